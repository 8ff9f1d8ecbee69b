/*
 * Fills a payslip template workbook once per pay row of a month and saves each filled copy as its
 * own file. WritePayslips reads the template's cells once into a flat list, row by row and column
 * by column. For each payslip it copies that list and applies what PayslipReplacements gives
 * through ApplyReplacements. It then hands both lists to writeCopy, which walks the sheet in the
 * same order, so a cell's index in either list is its place in the sheet. writeCopy writes only
 * the changed cells and then takes the edited copy away, so the shared template is read unchanged
 * for the next payslip.
 */
#include "spreadsheet/Payslips.h"

#include "common/Text.h"
#include "common/uCommon.h"
#include "payroll/Company.h"
#include "payroll/PayRow.h"
#include "data/Schema.h"
#include "platform/db/RecordSet.h"
#include "platform/xls/XlsTable.h"
#include "platform/xls/XlsWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

#include <optional>

namespace spreadsheet {

namespace {

// A template cell that holds one amount placeholder and nothing else ("[GZ3]", "[GZTotal]").
bool isAmountCell(const QString& cell)
{
    // Anchored at both ends, so a cell such as "实发：[GZTotal]" is not an amount cell and stays
    // text; case is ignored, so "[gz3]" counts too.
    static const QRegularExpression amount(QStringLiteral("^\\[(GZ\\d+|KK\\d+|YFTotal|KKTotal|GZTotal|OneDayMOney|WorkDays)\\]$"),
                                           QRegularExpression::CaseInsensitiveOption);
    return amount.match(cell.trimmed()).hasMatch();
}

// Writes the template with the changed cells to path: an amount cell as a number in the
// amount format (a spreadsheet can sum it), any other as text; false, and why, when it
// could not.
bool writeCopy(xls::XlsTable& sheet, const QStringList& cells, const QStringList& texts, int numberFormat, const QString& path,
               QString& why)
{
    try {
        // i advances in the same row-then-column order in which WritePayslips collected the cells,
        // so texts[i] and cells[i] both belong to the cell at the current row and column c.
        int i = 0;
        for (sheet.first(); !sheet.eof(); sheet.next())
            for (int c = 0; c < sheet.columnCount(); ++c, ++i) {
                if (texts[i] == cells[i])
                    continue;
                // Only a text that parses as a number, in a cell that held a lone amount
                // placeholder, becomes a number; "-" for an empty or disabled amount, and an empty
                // text, are written as text. A day count gets number format 0 instead of the
                // amount format.
                bool number = false;
                const double value = texts[i].toDouble(&number);
                if (number && isAmountCell(cells[i]))
                    sheet.setNumber(c, value, cells[i].contains(QLatin1String("WorkDays"), Qt::CaseInsensitive) ? 0 : numberFormat);
                else
                    sheet.setValue(c, texts[i]);
            }
        xls::SaveFileAtomically(path, sheet.takeEditedCopy());
        return true;
    } catch (const slip::Error& e) {
        sheet.takeEditedCopy(); // forget this file's changes
        // The reason is judged from the folder, not from the error: first a missing folder, then
        // one that cannot be written, and only otherwise the writer's own message.
        const QFileInfo folder(QFileInfo(path).absolutePath());
        why = !folder.isDir()        ? QStringLiteral("存放文件夹不存在")
              : !folder.isWritable() ? QStringLiteral("没有写入存放文件夹的权限")
                                     : QStringLiteral("文件不能写入（%1）").arg(e.message());
        return false;
    }
}

constexpr int kFailedListed = 20;

} // namespace

std::vector<Replacement> PayslipReplacements(const payroll::Payslip& slip, const QString& company, int sequence)
{
    // The fixed placeholders come first; a missing day count gives an empty text, which
    // ApplyReplacements turns into "-".
    std::vector<Replacement> r{
        {QStringLiteral("[单位名称]"), company},
        {QStringLiteral("[EmpName]"), slip.name},
        {QStringLiteral("[GZMonth]"), slip.month},
        {QStringLiteral("[WorkDays]"), slip.workDays ? QString::number(*slip.workDays) : QString()},
        {QStringLiteral("[OneDayMOney]"), slip.amountText(slip.dayRate)},
        {QStringLiteral("[SortIdx]"), QString::number(sequence)},
        {QStringLiteral("[YFTotal]"), slip.amountText(slip.earningsTotal)},
        {QStringLiteral("[KKTotal]"), slip.amountText(slip.deductionsTotal)},
        {QStringLiteral("[GZTotal]"), slip.amountText(slip.netPay)}};
    const std::vector<payroll::PayslipItem>& items = slip.items;
    // From an item field such as "GZ3" makes the pair "[工资项目3]" and "[GZ3]"; a field not starting
    // with GZ (any letter case) is taken as a deduction, so "KK7" gives "[扣款项目7]" and "[KK7]".
    auto placeholders = [](const QString& field) {
        const QString n = field.mid(2);
        const bool earning = field.startsWith(QLatin1String("GZ"), Qt::CaseInsensitive);
        return std::pair{(earning ? QStringLiteral("[工资项目") : QStringLiteral("[扣款项目")) + n + QLatin1Char(']'),
                         QLatin1Char('[') + field.left(2).toUpper() + n + QLatin1Char(']')};
    };
    // Closing up: with shown earnings in fields GZ2 and GZ5, the first earnings place ("[工资项目1]",
    // "[GZ1]") gets GZ2's caption and amount, the second gets GZ5's, and every later earnings
    // place is blanked, not set to "-". The places are taken from the schema's columns, so every
    // place of both types gets an entry.
    if (slip.format.hideZero) {
        for (const auto& [type, columns] : {std::pair{0, schema::EarningsColumns()}, std::pair{1, schema::DeductionColumns()}}) {
            const std::vector<const payroll::PayslipItem*> shown = slip.shownItems(type);
            for (qsizetype k = 0; k < columns.size(); ++k) {
                const auto [caption, amount] = placeholders(columns[k]);
                const bool filled = size_t(k) < shown.size();
                r.push_back({caption, filled ? shown[size_t(k)]->caption : QString(), !filled});
                r.push_back({amount, filled ? slip.amountText(shown[size_t(k)]->amount) : QString(), !filled});
            }
        }
        return r;
    }
    for (const payroll::PayslipItem& item : items) {
        const auto [caption, amount] = placeholders(item.field);
        // A disabled item shows "-" in both its caption and its amount place.
        r.push_back({caption, item.enabled ? item.caption : QStringLiteral("-")});
        r.push_back({amount, item.enabled ? slip.amountText(item.amount) : QStringLiteral("-")});
    }
    // Columns the month's item set lacks (a set made before all thirty existed).
    auto has = [&items](const QString& f) {
        return std::any_of(items.begin(), items.end(),
                           [&](const payroll::PayslipItem& i) { return i.field.compare(f, Qt::CaseInsensitive) == 0; });
    };
    // Blank entries for the columns the item set lacks, e.g. a set without KK9 still empties
    // "[扣款项目9]" and "[KK9]".
    for (const auto& [columns, captionKey] : {std::pair{schema::EarningsColumns(), QStringLiteral("工资项目")},
                                              std::pair{schema::DeductionColumns(), QStringLiteral("扣款项目")}})
        for (const QString& f : columns)
            if (!has(f)) {
                r.push_back({QLatin1Char('[') + captionKey + f.mid(2) + QLatin1Char(']'), QString(), true});
                r.push_back({QLatin1Char('[') + f + QLatin1Char(']'), QString(), true});
            }
    return r;
}

void ApplyReplacements(QStringList& cells, const std::vector<Replacement>& replacements)
{
    for (const Replacement& r : replacements) {
        // A blank entry always gives nothing; a text of only spaces, or an empty one, gives "-";
        // any other text is kept as it is, untrimmed.
        const QString text = r.blank ? QString() : r.text.trimmed().isEmpty() ? QStringLiteral("-") : r.text;
        for (QString& cell : cells) {
            // Replacements run in list order, so each one acts on the cells as the earlier ones
            // left them.
            const qsizetype at = cell.indexOf(r.placeholder);
            if (at >= 0)
                cell.replace(at, r.placeholder.size(), text);
        }
    }
}

QString PayslipFileName(int sequence, const QString& name)
{
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('_');
    // For example, sequence 7 and the name "李/四" give "0007_李_四.xls".
    return PadLeftZeros(QString::number(sequence), 4) + QLatin1Char('_') + safe + QStringLiteral(".xls");
}

PayslipRun WritePayslips(const payroll::Company& company, const QString& month, const QString& templatePath,
                         const QString& folder, const std::function<void(int done, int total)>& progress,
                         const payroll::OutputScope& scope)
{
    const payroll::MonthSlips read = payroll::ReadMonthSlips(company, month);
    // The sequence numbers below count only the payslips in scope, starting at 1 for the first of
    // them.
    const std::vector<payroll::Payslip> slips = payroll::InScope(read.slips, scope);
    // The template's cells below its first row, read once. A template that cannot be read
    // writes no file; each pay row's file is then counted as not written.
    std::optional<xls::XlsTable> sheet;
    QStringList cells;
    try {
        sheet = xls::XlsTable::open(xls::LoadedWorkbook::read(templatePath), kPayslipSheet);
        for (sheet->first(); !sheet->eof(); sheet->next())
            for (int c = 0; c < sheet->columnCount(); ++c)
                cells << sheet->value(c);
    } catch (const xls::XlsError&) {
        sheet.reset();
    }
    const QString unreadable = QStringLiteral("工资条模板文件不能读取");

    PayslipRun run;
    const int total = int(slips.size());
    int sequence = 1;
    for (const payroll::Payslip& slip : slips) {
        const QString name = PayslipFileName(sequence, slip.name);
        QStringList texts = cells;
        ApplyReplacements(texts, PayslipReplacements(slip, read.company, sequence));
        // why starts as the unreadable-template reason, so a template that could not be opened
        // reports that; writeCopy replaces it when the failure is in writing.
        QString why = unreadable;
        // The number format is looked up for each payslip from its own amount format's picture.
        if (sheet && writeCopy(*sheet, cells, texts, xls::BuiltInNumberFormat(slip.format.amount.picture()), QDir(folder).filePath(name), why)) {
            ++run.written;
        } else {
            run.failed << name;
            // Only the first failure's reason is kept, even when later files fail for another
            // reason.
            if (run.reason.isEmpty())
                run.reason = why;
        }
        // Progress is told for failed files too, so done always reaches total.
        if (progress)
            progress(sequence, total);
        ++sequence;
    }
    return run;
}

QString PayslipRunSummary(const PayslipRun& run)
{
    QString text = QStringLiteral("生成工资条结束！");
    if (run.failed.isEmpty())
        return text;
    // For example, 25 failures list the first 20 names joined by "、", then "等25个文件", then the
    // first reason.
    text += QStringLiteral("\n%1个文件没有生成：%2").arg(run.failed.size()).arg(run.failed.mid(0, kFailedListed).join(QStringLiteral("、")));
    if (run.failed.size() > kFailedListed)
        text += QStringLiteral("等%1个文件").arg(run.failed.size());
    return text + QStringLiteral("\n原因：") + run.reason;
}

} // namespace spreadsheet
