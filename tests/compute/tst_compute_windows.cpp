/*
 * Exercises, as an operator would, the social insurance scheme dialog, the pay computation window
 * and the tax client export, each on a fresh Session database. addPerson appends to the employee
 * directory by reading every entry, adding one and storing the whole list back; setCell types into
 * a table cell that must already exist. Scheme tests edit parts in TfrmSIScheme and read the
 * stored schemes back. Compute tests script ShowComputePay's dialog through answerDialog callbacks
 * and compare TGZ before and after. The tax file is written and then read back by openpyxl under
 * python3.
 */
#include "tests/support/Files.h"
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "compute/TaxClientFile.h"
#include "compute/uComputePay.h"
#include "compute/uSIScheme.h"
#include "payroll/Employees.h"
#include "payroll/Schemes.h"
#include "platform/db/Connection.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>

// The windows of computed pay and the tax client's file, as the operator uses them.

namespace {

const QString kIdZhang = QStringLiteral("11010519491231002X");

// Because the whole directory is read and stored again, each call keeps the people already added;
// set, when given, fills further fields before storing.
void addPerson(Session& s, const QString& dept, const QString& name, const std::function<void(payroll::Employee&)>& set = {})
{
    payroll::Employee e;
    e.department = dept;
    e.name = name;
    if (set)
        set(e);
    std::vector<payroll::Employee> all = payroll::ReadDirectory(s.dm.ADOLocal);
    all.push_back(e);
    payroll::StoreDirectory(s.dm.ADOLocal, all);
}

// QTableWidget::item returns null for a cell that was never filled, so this works only on cells
// the dialog has already populated.
void setCell(QTableWidget* t, int row, int col, const QString& text)
{
    t->item(row, col)->setText(text);
}

} // namespace

class TestSchemeWindow : public QObject {
    Q_OBJECT
private slots:
    // A new scheme starts from the usual four parts; edited cells are stored on save.
    void newSchemeEditedAndStored()
    {
        Session s;
        TfrmSIScheme dlg(s.company);
        // ReadyData must succeed before any click, and the new scheme takes its name from the
        // queued text answer.
        QVERIFY(dlg.ReadyData());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("社保公积金设置"));
        s.ui.answerText(QStringLiteral("北京2025年7月起"));
        dlg.cmdAddSchemeClick();
        QCOMPARE(dlg.cmbScheme->count(), 1);
        QTableWidget* t = dlg.partsTable(0);
        // A new scheme starts with four parts, and row 1 is medical insurance.
        QCOMPARE(t->rowCount(), 4);
        QCOMPARE(t->item(1, TfrmSIScheme::ColName)->text(), QStringLiteral("医疗保险"));
        setCell(t, 1, TfrmSIScheme::ColEmpFixed, "3");
        setCell(t, 0, TfrmSIScheme::ColFrom, "202507");
        // A floor typed with a thousands separator, 6,821, is accepted and stored as 6821 yuan.
        setCell(t, 0, TfrmSIScheme::ColFloor, "6,821");
        setCell(t, 0, TfrmSIScheme::ColCeiling, "35283");
        // Unit index 1 and rounding index 1 come back as a rounding unit of 10 and Rounding::Up on
        // the pension part.
        qobject_cast<QComboBox*>(t->cellWidget(0, TfrmSIScheme::ColUnit))->setCurrentIndex(1);
        qobject_cast<QComboBox*>(t->cellWidget(0, TfrmSIScheme::ColRounding))->setCurrentIndex(1);
        dlg.cmdAddPartClick();
        setCell(t, 4, TfrmSIScheme::ColName, "补充公积金");
        // The 5% rate is stored as employeeRate 50000, which is the percent times 10000.
        setCell(t, 4, TfrmSIScheme::ColEmpRate, "5%");
        // Base index 2 stores BaseKind::FundSchemeRate, and the item combo takes the new part's
        // name, so the fifth part carries both.
        qobject_cast<QComboBox*>(t->cellWidget(4, TfrmSIScheme::ColBase))->setCurrentIndex(2);
        qobject_cast<QComboBox*>(t->cellWidget(4, TfrmSIScheme::ColItem))->setCurrentText("补充公积金");
        QVERIFY(dlg.SaveData());
        const std::vector<payroll::Scheme> stored = payroll::ReadSchemes(s.dm.ADOLocal);
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(stored[0].name, QStringLiteral("北京2025年7月起"));
        QCOMPARE(stored[0].parts.size(), size_t(5));
        const payroll::SchemePart& pension = stored[0].parts[0];
        QCOMPARE(pension.validFrom, 202507);
        QCOMPARE(pension.floor, payroll::Amount(payroll::Money::fromYuan(6821)));
        QCOMPARE(pension.roundUnit, qint64(10));
        QVERIFY(pension.rounding == payroll::Rounding::Up);
        QCOMPARE(stored[0].parts[1].employeeFixed, payroll::Money::fromYuan(3));
        QCOMPARE(stored[0].parts[4].employeeRate, qint64(50000));
        QVERIFY(stored[0].parts[4].base == payroll::BaseKind::FundSchemeRate);
        QCOMPARE(stored[0].parts[4].item, QStringLiteral("补充公积金"));
        // A successful save clears the modified flag.
        QVERIFY(!dlg.modified());
    }

    // Every fault at once, naming scheme, row and column; nothing stored.
    void faultsListedAndNothingStored()
    {
        Session s;
        TfrmSIScheme dlg(s.company);
        QVERIFY(dlg.ReadyData());
        s.ui.answerText(QStringLiteral("上海"));
        dlg.cmdAddSchemeClick();
        QTableWidget* t = dlg.partsTable(0);
        // One save meets three faults: a non-numeric rate, a start month not in yyyyMM, and a
        // floor above its ceiling. All three are reported together, each naming the scheme, the
        // row or part, and the column.
        setCell(t, 0, TfrmSIScheme::ColEmpRate, "八");
        setCell(t, 1, TfrmSIScheme::ColFrom, "2025-7");
        setCell(t, 2, TfrmSIScheme::ColFloor, "9000");
        setCell(t, 2, TfrmSIScheme::ColCeiling, "8000");
        QVERIFY(!dlg.SaveData());
        QCOMPARE(s.ui.messages.last(), QStringLiteral("以下3处需要改正，社保方案没有保存：\n"
                                                      "方案“上海”第1行 个人比例%：“八”不是0到100之间、最多4位小数的百分比\n"
                                                      "方案“上海”第2行 起始月份：“2025-7”应为yyyyMM（如202507），或留空表示一直适用\n"
                                                      "方案“上海”的“失业保险”的基数下限高于上限"));
        QVERIFY(payroll::ReadSchemes(s.dm.ADOLocal).empty());
        // Leaving with the edits asks first; 否 keeps the window.
        QSignalSpy finished(&dlg, &QDialog::finished);
        // reject() asks before discarding edits; answering no keeps the dialog open with no
        // finished signal, and answering yes closes it.
        s.ui.answerYes(false);
        dlg.reject();
        QCOMPARE(s.ui.questions.last(), QStringLiteral("社保方案已修改但没有保存，确认放弃修改并退出吗？"));
        QCOMPARE(finished.count(), 0);
        s.ui.answerYes(true);
        dlg.reject();
        QCOMPARE(finished.count(), 1);
        QVERIFY(payroll::ReadSchemes(s.dm.ADOLocal).empty());
    }
};

class TestComputeWindow : public QObject {
    Q_OBJECT
private slots:
    // The change list names person, item, old and new; 取消 stores nothing, 确定 stores.
    void changesShownThenStoredOnOK()
    {
        Session s;
        s.setShowFloat(1);
        // The additional deduction of 1000 yuan is kept on the directory entry, not on the pay
        // row.
        addPerson(s, "财务部", "张三", [](payroll::Employee& e) { e.additional[0] = payroll::Money::fromYuan(1000); });
        s.addMonth("202601");
        s.addRow("202601", "财务部", "张三", {{"GZ1", 10000}, {"KK1", 800}, {"KK2", 200}, {"KK3", 50}, {"KK4", 450}});
        const QStringList before = s.dump("TGZ");
        // One change row is expected, with the item in column 2, the old value (shown as （空） when
        // empty) in column 3, the new value in column 4, and OK enabled.
        s.ui.answerDialog([](QDialog& d) {
            auto& w = dynamic_cast<TfrmComputePay&>(d);
            if (w.windowTitle() != QStringLiteral("计算工资 - 202601") || w.gridChanges->rowCount() != 1
                || w.gridChanges->item(0, 2)->text() != QStringLiteral("个人所得税") || w.gridChanges->item(0, 3)->text() != QStringLiteral("（空）")
                || w.gridChanges->item(0, 4)->text() != QStringLiteral("75.00") || !w.cmdOK->isEnabled())
                return int(QDialog::Accepted) + 10; // a wrong window fails the checks below
            w.cmdCancel->click();
            return w.result();
        });
        // Cancel makes ShowComputePay return false and leaves TGZ exactly as dumped before.
        QVERIFY(!ShowComputePay(s.company, "202601", {}, nullptr));
        QCOMPARE(s.dump("TGZ"), before);
        s.ui.answerDialog([](QDialog& d) {
            dynamic_cast<TfrmComputePay&>(d).cmdOK->click();
            return d.result();
        });
        QVERIFY(ShowComputePay(s.company, "202601", {}, nullptr));
        // GZTotal 8425 is 10000 − 800 − 200 − 50 − 450 − 75, the tax just computed.
        QCOMPARE(s.column("select KK5||'|'||GZTotal from TGZ"), QStringList{"75.0|8425.0"});
        QCOMPARE(s.ui.messages.last(), QStringLiteral("工资已计算并保存：1人，1项金额变动。"));
    }

    // A month not named by its tax month asks for it once; a wrong answer is refused.
    void taxMonthAskedForAMonthNamedOtherwise()
    {
        Session s;
        // 年终奖 names no yyyyMM, so the tax month is asked through a text prompt; 2026-12 is refused
        // with a message, and 202612 is accepted and stored in TGZMonth.TaxMonth.
        addPerson(s, "财务部", "张三", [](payroll::Employee& e) { e.hireDate = QDate(2026, 12, 1); });
        s.addMonth("年终奖");
        s.addRow("年终奖", "财务部", "张三", {{"GZ1", 10000}});
        s.ui.answerText(QStringLiteral("2026-12"));
        QVERIFY(!ShowComputePay(s.company, "年终奖", {}, nullptr));
        QVERIFY(s.ui.messages.last().startsWith("“2026-12”不是纳税月份"));
        s.ui.answerText(QStringLiteral("202612"));
        QString title;
        s.ui.answerDialog([&](QDialog& d) {
            auto& w = dynamic_cast<TfrmComputePay&>(d);
            title = w.lblSummary->text();
            w.cmdOK->click();
            return d.result();
        });
        QVERIFY(ShowComputePay(s.company, "年终奖", {}, nullptr));
        QVERIFY(title.startsWith("纳税月份：2026年12月"));
        QCOMPARE(s.column("select TaxMonth from TGZMonth where GZMonth='年终奖'"), QStringList{"202612"});
        // Asked once: the stored tax month answers from now on.
        s.ui.answerDialog([](QDialog& d) { return int(d.result()); });
        ShowComputePay(s.company, "年终奖", {}, nullptr);
        QCOMPARE(s.ui.prompts.size(), 2);
    }

    // A division by zero: the window says who and which item, and 确定 is off.
    void faultDisablesOK()
    {
        Session s;
        s.addMonth("202612");
        // The row gives no 出勤天数, so GZ3's formula divides by zero when the month is computed.
        s.dm.ADOLocal.execute("update TGZSet set TaxKind=0 where GZField1='KK5'");
        s.dm.ADOLocal.execute("update TGZSet set Formula='基本工资/出勤天数' where GZMonth='202612' and GZField1='GZ3'");
        s.addRow("202612", "技术部", "李四", {{"GZ1", 6000}});
        // ComputeMonth is called directly and the window is built from its result, without going
        // through ShowComputePay.
        payroll::MonthComputation c = payroll::ComputeMonth(s.dm.ADOLocal, "202612", 0, {}, s.company.amountFormat());
        TfrmComputePay w(s.company, c);
        QVERIFY(!w.cmdOK->isEnabled());
        QVERIFY(!w.lblFault->isHidden());
        // The fault names the person, the department and GZ3's caption, and says nothing was
        // saved; SaveData refuses as well.
        QCOMPARE(w.lblFault->text(), QStringLiteral("李四（技术部）的“绩效工资”：除数为0，本次计算的结果都没有保存"));
        QVERIFY(!w.SaveData());
    }
};

class TestTaxClientFile : public QObject {
    Q_OBJECT
private slots:
    // The file read back by openpyxl: the two sheets, their titles, each person once with the
    // tax month's figures, ID cards as text, amounts as numbers.
    void readBackWithOpenpyxl()
    {
        Session s;
        s.setShowFloat(1);
        addPerson(s, "财务部", "张三", [](payroll::Employee& e) {
            e.idCard = kIdZhang;
            e.hireDate = QDate(2020, 1, 1);
            e.additional[0] = payroll::Money::fromYuan(2000);
            e.additional[3] = payroll::Money::fromYuan(1500);
        });
        // Both months get the same row, and only 202612 marks GZ7 exempt.
        for (const char* month : {"202611", "202612"}) {
            s.addMonth(month);
            s.addRow(month, "财务部", "张三", {{"GZ1", 10000}, {"GZ7", 300}, {"KK1", 800}, {"KK2", 203}, {"KK3", 50}, {"KK4", 1200}});
        }
        s.dm.ADOLocal.execute("update TGZSet set TaxKind=1 where GZMonth='202612' and GZField1='GZ7'"); // 交通补贴 exempt here
        s.addMonth("年终奖");
        // 年终奖 is bound to tax month 202612, and GZ10 becomes the one-time annual bonus with
        // TaxKind 2, so ReadTaxReturn for 202612 collects both months in that order.
        s.dm.ADOLocal.execute("update TGZMonth set TaxMonth='202612' where GZMonth='年终奖'");
        s.dm.ADOLocal.execute("update TGZSet set GZName='全年一次性奖金',TaxKind=2,ShowStu=0 where GZMonth='年终奖' and GZField1='GZ10'");
        s.addRow("年终奖", "财务部", "张三", {{"GZ10", 36000}, {"GZ1", 500}});
        const payroll::TaxReturn r = payroll::ReadTaxReturn(s.dm.ADOLocal, "202612", s.company.amountFormat());
        QCOMPARE(r.months, (QStringList{"202612", "年终奖"}));
        const QString path = s.folder.file("个税.xlsx");
        compute::WriteTaxClientFile(path, r);
        // The script prints the sheet names, then for each sheet its header row and every data
        // row, with numbers as %.2f and None as empty. It ends each sheet with the type of the ID
        // cell in the first data row and the number format of column E in that row.
        const auto [code, out] = RunTool("/usr/bin/python3", {"-c", R"(
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
print('sheets', '/'.join(wb.sheetnames))
for ws in wb.worksheets:
    rows = list(ws.iter_rows(values_only=True))
    print('|'.join(str(c) for c in rows[0]))
    for r in rows[1:]:
        print('|'.join('' if c is None else (('%.2f' % c) if isinstance(c, (int, float)) else c) for c in r))
    print('idtype', type(rows[1][3]).__name__, ws.cell(2, 5).number_format)
)", path});
        QCOMPARE(code, 0);
        const QStringList lines = out.trimmed().split('\n');
        QCOMPARE(lines.value(0), QStringLiteral("sheets 正常工资薪金收入/全年一次性奖金收入"));
        QCOMPARE(lines.value(1), compute::WageReturnTitles().join('|'));
        // 10,000 + 500 wages; 300 exempt; cumulative additional for 12 months.
        QCOMPARE(lines.value(2), QStringLiteral("|张三|居民身份证|%1|10500.00|300.00|800.00|203.00|50.00|1200.00|24000.00|0.00|0.00|18000.00|0.00|0.00|0.00|||||||").arg(kIdZhang));
        // The ID card is stored as text, so no digits are lost, and amounts carry a two-decimal
        // format.
        QCOMPARE(lines.value(3), QStringLiteral("idtype str 0.00"));
        QCOMPARE(lines.value(4), compute::BonusReturnTitles().join('|'));
        QCOMPARE(lines.value(5), QStringLiteral("|张三|居民身份证|%1|36000.00|||||").arg(kIdZhang));
    }

    // A person without an ID card is named, and no file is written.
    void personWithoutIdCardNamed()
    {
        Session s;
        addPerson(s, "财务部", "张三", [](payroll::Employee& e) { e.idCard = kIdZhang; });
        addPerson(s, "技术部", "李四");
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 10000}});
        s.addRow("202612", "技术部", "李四", {{"GZ1", 8000}});
        s.addRow("202612", "销售部", "王五", {{"GZ1", 8000}});
        // Both people lacking data are reported in one message before any save dialog: 王五 has no
        // directory entry, and 李四 has one with no ID card.
        compute::ExportTaxClientFile(s.company, "202612");
        QCOMPARE(s.ui.messages.last(), QStringLiteral("以下2人缺少申报所需的证件信息，个税申报表没有导出：\n"
                                                      "销售部 王五：职员档案中没有此人\n技术部 李四：职员档案中没有身份证号"));
        QVERIFY(s.ui.proposed.isEmpty()); // never asked where to save
    }
};

SLIP_TEST_MAIN(TestSchemeWindow, TestComputeWindow, TestTaxClientFile)

#include "tst_compute_windows.moc"
