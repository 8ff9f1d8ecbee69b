/*
 * Builds the month's 工资签收单 as a shown sheet ready for the preview. It reads the month's payslips
 * and adds one row per slip with its net pay, a subtotal row where the department changes, and a
 * closing total row. Texts and values are kept in parallel, six per row, and only the amount
 * column carries a value.
 */
#include "printing/SignOff.h"

#include "common/Text.h"
#include "payroll/Company.h"
#include "payroll/Payslip.h"
#include "platform/db/Connection.h"

namespace printing {

namespace {

constexpr int kSigningRowHeight = 38; // screen pixels: about 10 mm on paper

paysheet::ShownColumn column(const QString& title, int width, Qt::Alignment align, bool amount)
{
    paysheet::ShownColumn c;
    c.title = c.caption = title;
    c.width = width;
    // Every column is centred vertically, whatever horizontal alignment it is given.
    c.alignment = align | Qt::AlignVCenter;
    c.type = amount ? db::FieldType::Float : db::FieldType::Text;
    return c;
}

} // namespace

paysheet::ShownSheet MonthSignOffSheet(const payroll::Company& company, const QString& month, QString& title)
{
    const payroll::MonthSlips read = payroll::ReadMonthSlips(company, month);
    const std::vector<payroll::Payslip>& slips = read.slips;
    const payroll::AmountFormat format = company.amountFormat();
    title = QStringLiteral("%1 %2 工资签收单").arg(read.company.trimmed(), month).trimmed();

    paysheet::ShownSheet sheet;
    sheet.open = true;
    sheet.rowHeight = kSigningRowHeight;
    sheet.columns = {column(QStringLiteral("序号"), 44, Qt::AlignHCenter, false),
                     column(QStringLiteral("部门"), 110, Qt::AlignLeft, false),
                     column(QStringLiteral("姓名"), 90, Qt::AlignLeft, false),
                     column(QStringLiteral("实发工资"), 100, Qt::AlignRight, true),
                     column(QStringLiteral("签字"), 170, Qt::AlignLeft, false),
                     column(QStringLiteral("日期"), 110, Qt::AlignLeft, false)};
    sheet.columns[2].field = QStringLiteral("EmpName"); // the columns a wide print repeats
    auto addRow = [&](const QStringList& texts, const QVariant& amount) {
        sheet.texts.push_back(texts);
        // The values row mirrors the texts row; only 实发工资 holds a stored amount.
        sheet.values.push_back({QVariant(), QVariant(), QVariant(), amount, QVariant(), QVariant()});
    };
    const QString none = QStringLiteral("（无部门）");
    payroll::Money total, subtotal;
    int people = 0, inDepartment = 0;
    for (size_t i = 0; i < slips.size(); ++i) {
        const payroll::Payslip& s = slips[i];
        const QString department = s.department.trimmed();
        ++people;
        ++inDepartment;
        // A slip with no net pay adds zero to both sums, while its own text comes from amountText.
        const payroll::Money net = s.netPay.value_or(payroll::Money());
        subtotal += net;
        total += net;
        addRow({QString::number(people), department, s.name, s.amountText(s.netPay), QString(), QString()}, net.toStored());
        // Groups are found by comparing each trimmed department with the next slip's, so slips
        // must arrive grouped: departments A, A, B get subtotals after the second and third rows.
        const bool lastOfDepartment = i + 1 == slips.size() || slips[i + 1].department.trimmed() != department;
        if (lastOfDepartment) {
            // The subtotal text uses the last slip's amountText; the total uses the company
            // format.
            addRow({QString(), (department.isEmpty() ? none : department) + QStringLiteral(" 小计"),
                    QStringLiteral("%1人").arg(inDepartment), s.amountText(subtotal), QString(), QString()},
                   subtotal.toStored());
            subtotal = {};
            inDepartment = 0;
        }
    }
    // The total row carries the number of all slips in the 姓名 column.
    addRow({QStringLiteral("合计"), QString(), QStringLiteral("%1人").arg(people), format.text(total), QString(), QString()},
           total.toStored());
    return sheet;
}

} // namespace printing
