/*
 * Builds the tax-client import workbook for one month's tax return and runs its export.
 * ExportTaxClientFile reads the return with payroll::ReadTaxReturn. It refuses the return when
 * people lack a directory entry or an ID number, or when there are no wage lines. It then asks for
 * a path under the company's Export folder and calls WriteTaxClientFile. That writer fills a wage
 * sheet, and a bonus sheet only when there are bonuses. titledSheet lays out both sheets in the
 * column order of WageReturnTitles or BonusReturnTitles, and xls::SaveXlsx saves them.
 */
#include "compute/TaxClientFile.h"

#include "data/uDM.h"
#include "payroll/Company.h"
#include "payroll/TaxYear.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "platform/xls/SheetLayout.h"
#include "platform/xls/XlsError.h"

#include <QDir>

namespace compute {

namespace {

// Every person is written with this ID type, since only line.idCard is read for the ID number.
const QString kIdCardType = QStringLiteral("居民身份证");

// A sheet with its titles in row 1, bold and bordered, columns as wide as their titles.
xls::SheetLayout titledSheet(const QString& name, const QStringList& titles)
{
    xls::SheetLayout sheet;
    sheet.name = name;
    xls::Format title;
    title.bold = true;
    title.border = true;
    title.halign = xls::HAlign::Center;
    // For example, "*姓名" has 3 characters, and 3*2.2+2 = 8.6 is raised to 10; "累计3岁以下婴幼儿照护" has 12
    // characters and gets 28.4.
    for (int c = 0; c < titles.size(); ++c) {
        sheet.setText(0, c, titles[c], title);
        // A CJK character takes two columns of width; the ID card needs 18.
        sheet.widths[c] = std::max(10.0, titles[c].size() * 2.2 + 2);
    }
    // Column 3 holds the ID number. It is set after the loop so that it overrides the width worked
    // out from its title.
    sheet.widths[3] = 22;
    // Keeps the title row in view while scrolling.
    sheet.page.frozenRows = 1;
    return sheet;
}

// Fills columns 0–3, which both sheets share, so each sheet's figures start at column 4.
void person(xls::SheetLayout& sheet, int row, const payroll::TaxReturnLine& line)
{
    sheet.setText(row, 0, QString()); // 工号: the directory keeps none
    sheet.setText(row, 1, line.name);
    sheet.setText(row, 2, kIdCardType);
    sheet.setText(row, 3, line.idCard);
}

void amount(xls::SheetLayout& sheet, int row, int col, payroll::Money m)
{
    sheet.setNumber(row, col, m.toStored(), QStringLiteral("0.00"));
}

} // namespace

// The column order of the wage sheet. WriteTaxClientFile depends on identity in 0–3, figures from
// 4, and the place of "其他". The list is built once.
const QStringList& WageReturnTitles()
{
    static const QStringList titles{
        QStringLiteral("工号"),         QStringLiteral("*姓名"),         QStringLiteral("*证件类型"),       QStringLiteral("*证件号码"),
        QStringLiteral("本期收入"),     QStringLiteral("本期免税收入"),  QStringLiteral("基本养老保险费"),  QStringLiteral("基本医疗保险费"),
        QStringLiteral("失业保险费"),   QStringLiteral("住房公积金"),    QStringLiteral("累计子女教育"),    QStringLiteral("累计继续教育"),
        QStringLiteral("累计住房贷款利息"), QStringLiteral("累计住房租金"), QStringLiteral("累计赡养老人"), QStringLiteral("累计3岁以下婴幼儿照护"),
        QStringLiteral("累计个人养老金"), QStringLiteral("企业(职业)年金"), QStringLiteral("商业健康保险"), QStringLiteral("税延养老保险"),
        QStringLiteral("其他"),         QStringLiteral("准予扣除的捐赠额"), QStringLiteral("减免税额"),    QStringLiteral("备注")};
    return titles;
}

const QStringList& BonusReturnTitles()
{
    static const QStringList titles{QStringLiteral("工号"),     QStringLiteral("*姓名"),          QStringLiteral("*证件类型"),
                                    QStringLiteral("*证件号码"), QStringLiteral("*全年一次性奖金额"), QStringLiteral("免税收入"),
                                    QStringLiteral("其他"),     QStringLiteral("准予扣除的捐赠额"), QStringLiteral("减免税额"),
                                    QStringLiteral("备注")};
    return titles;
}

void WriteTaxClientFile(const QString& path, const payroll::TaxReturn& r)
{
    std::vector<xls::SheetLayout> sheets;
    xls::SheetLayout wages = titledSheet(QStringLiteral("正常工资薪金收入"), WageReturnTitles());
    // Row 0 holds the titles, so data starts at row 1.
    int row = 1;
    for (const payroll::TaxReturnLine& line : r.wages) {
        person(wages, row, line);
        // These six figures fill columns 4–9. The entries of line.additional follow from column
        // 10, in their own order.
        const payroll::Money figures[] = {line.income, line.exempt, line.pension, line.medical, line.unemployment, line.fund};
        int col = 4;
        for (payroll::Money m : figures)
            amount(wages, row, col++, m);
        for (payroll::Money m : line.additional)
            amount(wages, row, col++, m);
        // "其他" is found by its title (index 20) instead of by counting. It stays blank when the
        // amount is zero.
        col = int(WageReturnTitles().indexOf(QStringLiteral("其他")));
        if (!line.other.isZero())
            amount(wages, row, col, line.other);
        ++row;
    }
    sheets.push_back(std::move(wages));
    // The bonus sheet is left out when no one had a bonus.
    if (!r.bonuses.empty()) {
        xls::SheetLayout bonuses = titledSheet(QStringLiteral("全年一次性奖金收入"), BonusReturnTitles());
        row = 1;
        for (const payroll::TaxReturnLine& line : r.bonuses) {
            person(bonuses, row, line);
            // Column 4 is "*全年一次性奖金额".
            amount(bonuses, row, 4, line.bonus);
            ++row;
        }
        sheets.push_back(std::move(bonuses));
    }
    xls::SaveXlsx(path, sheets);
}

QString ProposedTaxClientPath(const QString& programFolder, int taxMonth)
{
    // programFolder is joined without a separator, so it must already end in one.
    return programFolder + QStringLiteral("Export/个税申报_%1.xlsx").arg(taxMonth);
}

void ExportTaxClientFile(payroll::Company& company, const QString& month)
{
    payroll::TaxReturn r;
    // Database errors are logged and then shown with a general read message. Other slip::Error
    // messages are shown as they are. In both cases nothing is exported.
    try {
        r = payroll::ReadTaxReturn(company.conn(), month, company.amountFormat());
    } catch (const db::DbError& e) {
        slip::log::Failure(QStringLiteral("reading the tax return of a month"), e.message());
        ui::ShowError(kReadDbError);
        return;
    } catch (const slip::Error& e) {
        ui::ShowError(e.message());
        return;
    }
    // Both kinds of fault are collected first, so the user sees every name at once. A single fault
    // stops the export.
    QStringList faults;
    for (const QString& who : r.notInDirectory)
        faults << who + QStringLiteral("：职员档案中没有此人");
    for (const QString& who : r.withoutIdCard)
        faults << who + QStringLiteral("：职员档案中没有身份证号");
    if (!faults.isEmpty()) {
        ui::ShowError(ui::FaultList(QStringLiteral("以下%1人缺少申报所需的证件信息，个税申报表没有导出：").arg(faults.size()), faults));
        return;
    }
    if (r.wages.empty()) {
        ui::ShowError(QStringLiteral("纳税月份%1没有工资数据，没有可导出的内容。").arg(payroll::TaxMonthText(r.taxMonth)));
        return;
    }
    // Makes the company's Export folder before the dialog proposes a file inside it.
    QDir().mkpath(company.path(QStringLiteral("Export")));
    const QString path = ui::current().saveFileName(QStringLiteral("导出个税申报表"), ProposedTaxClientPath(company.folder(), r.taxMonth),
                                                    QStringLiteral("Excel 工作簿 (*.xlsx)"));
    // An empty path ends the export with no message.
    if (path.isEmpty())
        return;
    // A false result from RunStep ends here, before the success message.
    if (!ui::RunStep(QStringLiteral("无法写入文件“%1”！").arg(QDir::toNativeSeparators(path)), [&] { WriteTaxClientFile(path, r); }))
        return;
    // The summary counts wage lines, and adds bonus lines only when there are any.
    QString what = QStringLiteral("正常工资薪金收入%1人").arg(r.wages.size());
    if (!r.bonuses.empty())
        what += QStringLiteral("，全年一次性奖金收入%1人").arg(r.bonuses.size());
    ui::ShowMessage(QStringLiteral("个税申报表已导出到：\n%1\n纳税月份%2（工资月度：%3），%4。")
                        .arg(QDir::toNativeSeparators(path), payroll::TaxMonthText(r.taxMonth), r.months.join(QStringLiteral("、")), what));
}

} // namespace compute
