/*
 * Exercises the payroll program's delivery features from end to end: the employee directory's
 * checks, storage and import, the writing of password-protected PDF payslips, and the sending of
 * those payslips by e-mail, plus a check that the delivery windows show every text whole. Most
 * tests build a fresh Session that holds a database and a scratch folder, often filled through
 * TestPdfPayslips::fill. They then call the payroll and delivery functions or drive the dialogs
 * directly, and read results back through Session::column, the folder, qpdf, Python's email parser
 * or the support helpers. The mail tests need a local SMTP server whose maildir and ports come
 * from environment variables; TestMail::init skips them when the maildir variable is empty and
 * empties the maildir before each one, so every message count starts from zero.
 */
#include "tests/support/Files.h"
#include "tests/support/Session.h"
#include "tests/support/Shown.h"
#include "tests/support/TestMain.h"

#include "payroll/Employees.h"
#include "delivery/DirectorySheet.h"
#include "delivery/MailRun.h"
#include "delivery/PdfPayslip.h"
#include "delivery/uEmployees.h"
#include "delivery/uMailSend.h"
#include "delivery/uMailSettings.h"
#include "delivery/uPdfPayslips.h"
#include "platform/db/Connection.h"
#include "platform/xls/XlsTable.h"
#include "spreadsheet/Import.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QElapsedTimer>
#include <QTimer>
#include <QPushButton>
#include <QTableWidget>

#include "TestPaths.h"

using payroll::Employee;
// Registers Employee with Qt's meta-type system so it can be a QTest data column in
// faultsNameRowAndField_data and be read back with QFETCH; addColumn<Employee> needs this to
// compile.
Q_DECLARE_METATYPE(payroll::Employee)

namespace {

// Valid: a province, a real birth date, the check character.
const QString kIdZhang = QStringLiteral("11010519491231002X");
// A second valid ID card. Besides its row in idCards it is given to 王五, and in
// aStoppedRunSendsAndLogsNoMore also to 李四, so each of them gets an ID-card password.
const QString kIdWang = QStringLiteral("440524198001010013");

// Builds a directory entry with only the department, name and three contact fields set and every
// other field left at its default; an empty ID card, mobile or e-mail means the person has none,
// which several tests rely on to make a payslip or a message fail.
Employee entry(const QString& department, const QString& name, const QString& idCard = {}, const QString& mobile = {},
               const QString& email = {})
{
    Employee e;
    e.department = department;
    e.name = name;
    e.idCard = idCard;
    e.mobile = mobile;
    e.email = email;
    return e;
}

} // namespace

// The employee directory: its checks, its storage and where its entries come from.
class TestDirectory : public QObject {
    Q_OBJECT
private slots:
    // Each failing row breaks one rule of an 18-character ID card: a wrong check character, one
    // character short, a letter in the digits, the old 15-digit form, an unknown province, an
    // impossible date and a birth date in the future. The lower-case row shows that x is accepted
    // as the check character just like X.
    void idCards_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("check X") << kIdZhang << true;
        QTest::newRow("check x in lower case") << QString(kIdZhang).toLower() << true;
        QTest::newRow("check digit") << kIdWang << true;
        QTest::newRow("wrong check") << "110105194912310021" << false;
        QTest::newRow("17 characters") << "11010519491231002" << false;
        QTest::newRow("letter inside") << "11010519491A31002X" << false;
        QTest::newRow("15-digit old card") << "110105491231002" << false;
        QTest::newRow("no such province") << "990105194912310015" << false;
        QTest::newRow("30 February") << "110105194902300012" << false;
        QTest::newRow("born in the future") << "110105209901010012" << false;
    }
    // ValidIdCard must return exactly the row's expected value, so a rule that is too loose or too
    // strict fails the row that names it.
    void idCards()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        QCOMPARE(payroll::ValidIdCard(id), valid);
    }

    // The first entry, 财务部 张三 with a valid card, is always sound, so every fault lands on row 2
    // (第2行) and the sound row expects an empty string. The "twice" row repeats 张三 in the same
    // department. The long-name row has 26 CJK characters at 2 GBK bytes each, which is 52 bytes
    // and so over the 50-byte limit the message names.
    void faultsNameRowAndField_data()
    {
        QTest::addColumn<Employee>("second"); // the first entry is sound
        QTest::addColumn<QString>("fault");
        QTest::newRow("sound") << entry("技术部", "李四", kIdWang, "13912345678", "li.si@example.com") << "";
        QTest::newRow("no name") << entry("技术部", " ") << "第2行 姓名：不能为空";
        QTest::newRow("twice") << entry("财务部", "张三") << "第2行 姓名：同一部门中“张三”出现了两次";
        QTest::newRow("ID card") << entry("技术部", "李四", "110105194912310021")
                                 << "第2行 身份证号：“110105194912310021”的校验码不对（请核对每一位，尤其是最后一位）";
        QTest::newRow("mobile of 10 digits") << entry("技术部", "李四", {}, "1391234567") << "第2行 手机：“1391234567”不是以1开头的11位手机号";
        QTest::newRow("mobile not starting with 1") << entry("技术部", "李四", {}, "23912345678") << "第2行 手机：“23912345678”不是以1开头的11位手机号";
        QTest::newRow("e-mail without domain") << entry("技术部", "李四", {}, {}, "li.si@") << "第2行 电子邮箱：“li.si@”不是有效的电子邮箱地址";
        QTest::newRow("e-mail with blank") << entry("技术部", "李四", {}, {}, "li si@example.com") << "第2行 电子邮箱：“li si@example.com”不是有效的电子邮箱地址";
        QTest::newRow("name too long in GBK") << entry("技术部", QString(26, QChar(0x5F20)))
                                              << "第2行 “姓名”太长：最多50个字节（一个汉字占2个字节），请缩短后再保存！";
    }
    void faultsNameRowAndField()
    {
        QFETCH(Employee, second);
        QFETCH(QString, fault);
        // CheckDirectory gives an empty string when every entry passes; otherwise it gives the
        // message naming the row (counted from 1 in list order) and the field, which the dialog
        // later shows the operator word for word.
        QCOMPARE(payroll::CheckDirectory({entry("财务部", "张三", kIdZhang), second}), fault);
    }

    // Checks that ReadDirectory returns entries in pinyin order, that a lower-case check character
    // is stored upper-case, and that StoreDirectory replaces the whole directory with the list it
    // is given.
    void storedInPinyinOrderAndReplacedWhole()
    {
        Session s;
        // The entries are given out of order, and 张三's card uses a lower-case x, so both the
        // sorting and the upper-casing are seen on reading back.
        payroll::StoreDirectory(s.dm.ADOLocal, {entry("技术部", "王五"), entry("财务部", "张三", QString(kIdZhang).toLower()),
                                                 entry("财务部", "李四")});
        std::vector<Employee> read = payroll::ReadDirectory(s.dm.ADOLocal);
        QStringList names;
        for (const Employee& e : read)
            names << e.department + e.name;
        QCOMPARE(names, (QStringList{"财务部李四", "财务部张三", "技术部王五"})); // cai, ji; li, zhang
        QCOMPARE(read[1].idCard, kIdZhang); // x stored as X
        read.erase(read.begin());            // 李四 goes
        read[0].mobile = "13912345678";
        read.push_back(entry("销售部", "赵六"));
        // After this store 李四 is gone, 张三 has a mobile and 赵六 is new. Ordered by ID, 王五 still
        // comes before 张三, as in the first store, and 赵六 comes last.
        payroll::StoreDirectory(s.dm.ADOLocal, read);
        QCOMPARE(s.column("select DepartName||EmpName||':'||ifnull(Mobile,'') from TEmployee order by ID"),
                 (QStringList{"技术部王五:", "财务部张三:13912345678", "销售部赵六:"}));
        // One department and name once: the database refuses a second, and nothing changes.
        read.push_back(entry("销售部", "赵六"));
        // A second 销售部 赵六 breaks the unique department-and-name rule; the throw must leave the
        // earlier three rows, so the replace happens all or nothing.
        QVERIFY_THROWS_EXCEPTION(db::DbError, payroll::StoreDirectory(s.dm.ADOLocal, read));
        QCOMPARE(s.column("select count(*) from TEmployee"), QStringList{"3"});
    }

    // MissingFromPayRows lists the people on pay rows who are not in the given directory. 李四 is
    // given, so only 张三 comes back, once even though he has rows in two months, carrying the
    // position and e-mail set on his later row.
    void completedFromThePayRows()
    {
        Session s;
        s.addMonth("202611");
        s.addMonth("202612");
        s.addRow("202611", "财务部", "张三");
        s.addRow("202612", "财务部", "张三");
        s.addRow("202612", "技术部", "李四");
        s.dm.ADOLocal.execute("update TGZ set ZWName='会计', EMail='zs@example.com' where ID=(select max(ID) from TGZ where EmpName='张三')");
        const std::vector<Employee> missing = payroll::MissingFromPayRows(s.dm.ADOLocal, {entry("技术部", "李四")});
        QCOMPARE(missing.size(), size_t(1));
        QCOMPARE(missing[0].name + missing[0].position + missing[0].email, QStringLiteral("张三会计zs@example.com"));
    }

    // Imports a CSV through the spreadsheet connection. The nameless third data line is skipped
    // without a fault, so rowNames names only file rows 2 and 4; the header is row 1.
    void importedFromAWorkbook()
    {
        Session s;
        // The file exercises the parsing: a quoted "8,000" with a thousands comma, a 12% rate, a
        // lower-case x in the card, 否 and 是 flags, a date, and a rent amount in the last column.
        s.folder.writeFile("emp.csv", "姓名,部门,身份证号,电子邮箱,其他,社保基数,公积金比例,任职受雇日期,本年首次取得工资,住房租金\n"
                                      "张三,财务部,11010519491231002x,zs@example.com,x,\"8,000\",12%,2026-03-15,否,1500\n"
                                      ",无名,,,,,,,,\n李四,技术部,,,,,,,是,\n");
        xls::XlsConnection book;
        book.open(spreadsheet::SourceConnectionString(s.folder.file("emp.csv")));
        const std::unique_ptr<xls::Table> table = book.openTable(book.tableNames().first());
        const delivery::SheetEntries read = delivery::EntriesOfSheet(*table);
        QCOMPARE(read.faults, QStringList());
        QCOMPARE(read.rowNames, (QStringList{"Excel表中第2行", "Excel表中第4行"}));
        Employee zhang = entry("财务部", "张三", {}, "13912345678");
        zhang.firstIncome = true;
        std::vector<Employee> entries{zhang};
        // The import is merged into a directory that already holds 张三 with a mobile and the
        // first-income flag. 张三 is matched and replaced (replaced 1) and 李四 is appended (added 1).
        // Fields the file carries overwrite, while the mobile it lacks is kept.
        const auto [added, replaced] = payroll::MergeEntries(entries, read.entries, read.given);
        QCOMPARE(added, 1);
        QCOMPARE(replaced, 1);
        QCOMPARE(entries[0].mobile + entries[0].email, QStringLiteral("13912345678zs@example.com")); // kept and added
        QCOMPARE(entries[0].socialBase, payroll::Amount(payroll::Money::fromYuan(8000)));
        // The 12% from the file is held as the integer 120000, so 1% is stored as 10000.
        QCOMPARE(entries[0].fundRate, std::optional<qint64>(120000));
        QCOMPARE(entries[0].hireDate, QDate(2026, 3, 15));
        QVERIFY(!entries[0].firstIncome); // 否 in the file clears the flag
        // The file's 住房租金 of 1500 lands in additional[3].
        QCOMPARE(entries[0].additional[3], payroll::Amount(payroll::Money::fromYuan(1500)));
        QCOMPARE(entries[1].department + entries[1].name, QStringLiteral("技术部李四"));
        QVERIFY(entries[1].firstIncome);
    }

    // A single row with four bad values yields four faults, in column order, instead of stopping
    // at the first: 八千 is not a number, 120 is above 100, 30 February is no date, and 也许 is
    // neither 是 nor 否.
    void importNamesEveryFaultOfTheFile()
    {
        Session s;
        s.folder.writeFile("emp.csv", "姓名,部门,社保基数,公积金比例,任职受雇日期,本年首次取得工资\n"
                                      "张三,财务部,八千,120,2026-02-30,也许\n");
        xls::XlsConnection book;
        book.open(spreadsheet::SourceConnectionString(s.folder.file("emp.csv")));
        const std::unique_ptr<xls::Table> table = book.openTable(book.tableNames().first());
        QCOMPARE(delivery::EntriesOfSheet(*table).faults,
                 (QStringList{"Excel表中第2行 社保基数：“八千”不是金额", "Excel表中第2行 公积金比例：“120”不是0到100之间的百分比",
                              "Excel表中第2行 任职受雇日期：“2026-02-30”不是yyyy-MM-dd格式的日期",
                              "Excel表中第2行 本年首次取得工资：“也许”应为“是”或“否”"}));
    }

    // Drives the directory window: it starts empty, is filled from the pay rows, refuses to save
    // while an entry is wrong, then saves, and removes a deleted row on the next save.
    void dialogStoresNothingWhileAnEntryIsWrong()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三");
        TfrmEmployees dlg(s.company);
        QVERIFY(dlg.ReadyData());
        QCOMPARE(dlg.gridEmp->rowCount(), 0);
        dlg.cmdFromSheet->click();
        // 从工资表 adds the one pay-row person who is missing from the empty directory, 张三.
        QCOMPARE(dlg.gridEmp->rowCount(), 1);
        QCOMPARE(s.ui.messages.last(), QStringLiteral("从工资表补全了1名职员，请核对后保存。"));
        // Grid column 5 holds the ID card and column 2 the position (职务); both are made wrong here
        // so that a single save reports two faults.
        dlg.gridEmp->item(0, 5)->setText("110105194912310021");
        // Eleven CJK characters are 22 GBK bytes, over the 20-byte limit for 职务.
        dlg.gridEmp->item(0, 2)->setText(QString(11, QChar(0x5F20)));
        QVERIFY(!dlg.SaveData());
        // Every fault at once, each naming its row and column.
        QCOMPARE(s.ui.messages.last(), QStringLiteral("以下2处需要改正，职员档案没有保存：\n"
                                                      "第1行 “职务”太长：最多20个字节（一个汉字占2个字节），请缩短后再保存！\n"
                                                      "第1行 身份证号：“110105194912310021”的校验码不对（请核对每一位，尤其是最后一位）"));
        dlg.gridEmp->item(0, 2)->setText("会计");
        // The refused save wrote nothing: the table is still empty even after the position is
        // mended, because nothing has been saved yet.
        QCOMPARE(s.column("select count(*) from TEmployee"), QStringList{"0"});
        dlg.gridEmp->item(0, 5)->setText(kIdZhang);
        // 新增 appends an empty row, which is row 1 of the grid, filled in on the next two lines.
        dlg.cmdAdd->click();
        dlg.gridEmp->item(1, 0)->setText("技术部");
        dlg.gridEmp->item(1, 1)->setText("李四");
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.column("select DepartName||EmpName||ifnull(IDCard,'') from TEmployee order by ID"),
                 (QStringList{"财务部张三" + kIdZhang, "技术部李四"}));
        // After saving, the grid is shown in pinyin order, so row 1 is 技术部 李四.
        dlg.gridEmp->setCurrentCell(1, 0); // 技术部 李四 (pinyin order: cai before ji)
        // Queues a yes for the delete confirmation; the deletion reaches the database only with
        // the following SaveData.
        s.ui.answerYes(true);
        dlg.cmdDelete->click();
        QVERIFY(dlg.SaveData());
        QCOMPARE(s.column("select EmpName from TEmployee"), QStringList{"张三"});
    }
};

// The PDF payslips: what the employee opens, with which password, and what is refused.
class TestPdfPayslips : public QObject {
    Q_OBJECT
public:
    // A month of three: 张三 with an ID card, 王五 with an entry but no ID card, 李四 without
    // an entry. 张三's amounts strain the cells.
    static void fill(Session& s)
    {
        // Sets up the month of 202612, then changes TPara; reload makes s.company pick up the new
        // company name and display switches, so the payslips are drawn with them.
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TPara set EntName='示例科技有限公司', ShowFloat=1, PrintDays=1");
        s.company.reload();
        // The totals agree with the items: YFTotal 12465678.9 is GZ1 120000 plus GZ2 12345678.9,
        // and GZTotal 12465478.4 is that less KKTotal 200.5.
        s.addRow("202612", "财务部", "张三", {{"GZ1", 120000}, {"GZ2", 12345678.9}, {"KK1", 200.5}, {"WorkDays", 21.5},
                                          {"OneDayMOney", 230}, {"YFTotal", 12465678.9}, {"KK2", 0}, {"KKTotal", 200.5},
                                          {"GZTotal", 12465478.4}});
        s.addRow("202612", "技术部", "王五", {{"GZ1", 3000}});
        s.addRow("202612", "技术部", "李四", {{"GZ1", 4000}});
        s.dm.ADOLocal.execute("update TGZ set QM='含年终奖' where EmpName='张三'");
        // Only 张三 has both an entry and a card. 王五 has an entry without a card and 李四 has no
        // entry, which gives the two reasons for not writing a file that the summary names.
        payroll::StoreDirectory(s.dm.ADOLocal, {entry("财务部", "张三", kIdZhang, "13912345678"), entry("技术部", "王五")});
    }

private slots:
    // With default options the payslips are encrypted with the ID-card rule, so 张三's password is
    // the last six characters of kIdZhang, 31002X. The progress callback is called once per pay
    // row, including the two skipped, with done counting 1, 2, 3; returning true lets the run go
    // on.
    void encryptedWithTheRulesPassword()
    {
        Session s;
        fill(s);
        const QString out = s.folder.file("PDF");
        QDir().mkpath(out);
        delivery::PdfRunOptions o;
        o.folder = out;
        QList<int> steps;
        const delivery::PdfRun run = delivery::WritePdfPayslips(s.company, "202612", o, [&](int done, int) {
            steps << done;
            return true;
        });
        QCOMPARE(steps, (QList<int>{1, 2, 3}));
        QCOMPARE(run.written, 1);
        QCOMPARE(delivery::PdfRunSummary(run), QStringLiteral("生成PDF工资条结束！\n共生成1个文件。\n"
                                                             "2人没有生成：技术部 李四（职员档案中没有此人）、技术部 王五（没有身份证号）"));
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList{"202612_财务部_张三.pdf"}); // nothing else, nothing unencrypted
        const QString pdf = out + "/202612_财务部_张三.pdf";
        // qpdf reports the encryption with the right password; revision 6 and AESv3 are how qpdf
        // names AES-256 PDF encryption.
        const auto [shown, encryption] = RunTool(QStringLiteral("qpdf"), {"--show-encryption", "--password=31002X", pdf});
        QVERIFY2(encryption.contains("R = 6") && encryption.contains("AESv3"), qPrintable(encryption));
        QVERIFY(shown == 0);
        // Without a password, and with the check character in lower case, decryption fails: the
        // password must match exactly, case included.
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--decrypt", pdf, s.folder.file("plain.pdf")}).first != 0);
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--decrypt", "--password=31002x", pdf, s.folder.file("plain.pdf")}).first != 0);
        // Only the exact password decrypts, giving plain.pdf, whose text is then searched for each
        // expected label and amount.
        QCOMPARE(RunTool(QStringLiteral("qpdf"), {"--decrypt", "--password=31002X", pdf, s.folder.file("plain.pdf")}).first, 0);
        KeepForLooking(s.folder.file("plain.pdf"));
        const QString text = PdfText(s.folder.file("plain.pdf")).simplified();
        for (const char* seen : {"示例科技有限公司", "202612 工资条", "部门 财务部", "姓名 张三", "出勤天数 21.5", "日工资 230.00",
                                    "基本工资 120000.00", "12345678.90", "应发合计 12465678.90", "扣款合计 200.50",
                                    "实发工资 12465478.40", "备注：含年终奖"})
            QVERIFY2(text.contains(seen), qPrintable(QString(seen) + " not in: " + text));
        QCOMPARE(PaperFaults(s.folder.file("plain.pdf")), QStringList());
        // The password is in no file of the folder.
        QVERIFY(!ReadBytes(pdf).contains("31002X"));
    }

    // Every item enabled, long captions and large amounts: the rows get low and the texts
    // small, and still nothing is cut or drawn over another.
    void aFullPayslipKeepsEveryNumberWhole()
    {
        Session s;
        fill(s);
        // Every caption becomes the long prefix followed by its field name, for example
        // 年度特别绩效考核奖金GZ1, so the captions are as wide as they can get.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=0, GZName='年度特别绩效考核奖金'||GZField1 where GZMonth='202612'");
        QStringList set;
        // GZ1..GZ20 get 9876543.21 plus their number and KK1..KK10 get 1234567.89 plus theirs; for
        // example GZ3 holds 9876546.21.
        for (int i = 1; i <= 20; ++i)
            set << QStringLiteral("GZ%1=%2").arg(i).arg(9876543.21 + i, 0, 'f', 2);
        for (int i = 1; i <= 10; ++i)
            set << QStringLiteral("KK%1=%2").arg(i).arg(1234567.89 + i, 0, 'f', 2);
        s.dm.ADOLocal.execute("update TGZ set " + set.join(',') + ", ZWName='高级人力资源管理师' where EmpName='张三'");
        delivery::PdfRunOptions o;
        o.folder = s.folder.file("");
        o.encrypt = false;
        delivery::WritePdfPayslips(s.company, "202612", o);
        const QString pdf = o.folder + "/202612_财务部_张三.pdf";
        KeepForLooking(pdf);
        QCOMPARE(PaperFaults(pdf), QStringList());
        // All spaces are removed, so a caption, its field name and its amount can be found as one
        // run of text however the layout spaces them.
        const QString text = PdfText(pdf).simplified().remove(' ');
        const QStringList items = s.column("select GZField1 from TGZSet where GZMonth='202612'");
        // At least 15 enabled items must be listed for the month, so the check below covers a
        // crowded payslip rather than a near-empty one.
        QVERIFY(items.size() >= 15);
        for (const QString& item : items) {
            // The number after the two-letter prefix picks the amount: KK10 gives 10, so
            // 1234567.89 + 10 = 1234577.89 is expected beside its caption.
            const int i = item.mid(2).toInt();
            const double amount = item.startsWith("GZ") ? 9876543.21 + i : 1234567.89 + i;
            QVERIFY2(text.contains(QStringLiteral("年度特别绩效考核奖金%1%2").arg(item).arg(amount, 0, 'f', 2)), qPrintable(item + ": " + text));
        }
        QVERIFY2(text.contains(QStringLiteral("备注：含年终奖")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("部门财务部姓名张三职务高级人力资源管理师")), qPrintable(text)); // each in its cell
    }

    // The mobile rule takes the last six digits of 13912345678, 345678, and only 张三 has a mobile.
    // SlipPassword with no password set writes no file. Without encryption, all three people get a
    // file, even those lacking an entry or a card.
    void eachRuleAndNoEncryption_data()
    {
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("password");
        QTest::newRow("mobile") << true << int(delivery::PasswordRule::MobileLast6) << QStringList{"202612_财务部_张三.pdf"} << "345678";
        QTest::newRow("slip password, none set") << true << int(delivery::PasswordRule::SlipPassword) << QStringList{} << "";
        QTest::newRow("not encrypted") << false << 0
                                       << QStringList{"202612_技术部_李四.pdf", "202612_技术部_王五.pdf", "202612_财务部_张三.pdf"} << "";
    }
    void eachRuleAndNoEncryption()
    {
        QFETCH(bool, encrypt);
        QFETCH(int, rule);
        QFETCH(QStringList, files);
        QFETCH(QString, password);
        Session s;
        fill(s);
        delivery::PdfRunOptions o;
        o.folder = s.folder.file("");
        o.encrypt = encrypt;
        o.rule = delivery::PasswordRule(rule);
        delivery::WritePdfPayslips(s.company, "202612", o);
        // entryList already sorts by name, and both lists are sorted the same way before
        // comparing, so they match whatever the order of writing.
        QStringList written = QDir(o.folder).entryList({"*.pdf"}, QDir::Files, QDir::Name);
        written.sort();
        files.sort();
        QCOMPARE(written, files);
        for (const QString& f : files) {
            // qpdf --check exits 0 only when the file opens, with the row's password or, for
            // unencrypted files, with none.
            const QStringList args = password.isEmpty() ? QStringList{"--check", o.folder + "/" + f}
                                                        : QStringList{"--check", "--password=" + password, o.folder + "/" + f};
            QVERIFY2(RunTool(QStringLiteral("qpdf"), args).first == 0, qPrintable(f));
        }
    }

    // A month of a hundred, every seventh without a directory entry: the keys of many files
    // are made together, in more than one batch, yet each file opens with its own
    // employee's password and not with the next one's, the files without a password are
    // named in the sheet's order, and a stop leaves only whole files, as many as the run
    // says it wrote.
    void manyFilesEachOpenWithTheirOwnPassword_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("the whole month") << 0;
        QTest::newRow("stopped after 20") << 20;
    }
    // Of the 100 people, those with i % 7 == 3 (3, 10, …, 94: 14 in all) get no entry. The other
    // 86 get the mobile 1380013 followed by i in four digits, so with the mobile rule person 42's
    // password is 130042.
    void manyFilesEachOpenWithTheirOwnPassword()
    {
        QFETCH(int, stopAt);
        Session s;
        s.addMonth("202612");
        std::vector<Employee> entries;
        QStringList missing;
        for (int i = 0; i < 100; ++i) {
            const QString name = QStringLiteral("职员%1").arg(i, 3, 10, QLatin1Char('0'));
            s.addRow("202612", "生产部", name, {{"GZ1", 1000 + i}});
            if (i % 7 == 3)
                missing << QStringLiteral("生产部 %1（职员档案中没有此人）").arg(name);
            else
                entries.push_back(entry("生产部", name, {}, QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0'))));
        }
        payroll::StoreDirectory(s.dm.ADOLocal, entries);
        delivery::PdfRunOptions o;
        o.folder = s.folder.file("PDF");
        QDir().mkpath(o.folder);
        o.rule = delivery::PasswordRule::MobileLast6;
        int done = 0;
        const delivery::PdfRun run = delivery::WritePdfPayslips(s.company, "202612", o, [&](int n, int) {
            done = n;
            // Returning false once n equals stopAt asks the run to stop; done starts at 1, so a
            // stopAt of 0 never matches and the whole month runs.
            return n != stopAt;
        });
        QCOMPARE(run.stopped, stopAt != 0);
        // Every pay row processed ends up either written or named as not written, and together
        // they equal the last count reported.
        QCOMPARE(run.written + run.notWritten.size(), done);
        QVERIFY(done >= (stopAt ? stopAt : 100));
        // The people without a password are named in the sheet's order, so the run's list must be
        // the first part of the expected one.
        QCOMPARE(run.notWritten, missing.mid(0, run.notWritten.size()));
        // Hidden files are listed too, so a half-written or temporary file left by the stop would
        // make the count differ from run.written.
        const QStringList files = QDir(o.folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(files.size(), run.written);
        for (const QString& f : files) {
            // The third underscore section, 职员042.pdf, stripped of 职员 and .pdf, gives the person's
            // number 42.
            const int i = f.section('_', 2).remove(QStringLiteral("职员")).remove(QStringLiteral(".pdf")).toInt();
            QVERIFY2(i % 7 != 3, qPrintable(f));
            auto opens = [&](int j) {
                const QString password = QStringLiteral("13%1").arg(j, 4, 10, QLatin1Char('0'));
                return RunTool(QStringLiteral("qpdf"), {"--check", "--password=" + password, o.folder + "/" + f}).first == 0;
            };
            // Each file must open with its own person's password and not with the next person's,
            // which would show a key given to the wrong file.
            QVERIFY2(opens(i), qPrintable(f));
            QVERIFY2(!opens(i + 1), qPrintable(f));
        }
    }

    // Zero items left out: 张三's zero deduction (KK2) and the earnings nobody has are not
    // on the payslip; his non-zero items and totals are.
    void zeroItemsLeftOutOfThePdf_data()
    {
        QTest::addColumn<bool>("hideZero");
        QTest::newRow("left out") << true;
        QTest::newRow("kept") << false;
    }
    // 住房补贴 (GZ3) is an earning nobody has and 公积金 (KK2) is a deduction that is zero for 张三. With
    // HideZero set, both captions are absent from the text; with it clear, both appear. The
    // non-zero items and totals appear either way.
    void zeroItemsLeftOutOfThePdf()
    {
        QFETCH(bool, hideZero);
        Session s;
        fill(s);
        // reload makes the changed HideZero reach s.company before the payslips are written.
        s.dm.ADOLocal.execute("update TPara set HideZero=?", {hideZero ? 1 : 0});
        s.company.reload();
        s.dm.ADOLocal.execute("update TGZSet set GZName='住房补贴' where GZMonth='202612' and GZField1='GZ3'");
        s.dm.ADOLocal.execute("update TGZSet set GZName='公积金' where GZMonth='202612' and GZField1='KK2'");
        delivery::PdfRunOptions o;
        o.folder = s.folder.file("");
        o.encrypt = false;
        delivery::WritePdfPayslips(s.company, "202612", o);
        const QString pdf = o.folder + "/202612_财务部_张三.pdf";
        const QString text = PdfText(pdf).simplified();
        QVERIFY2(text.contains("基本工资 120000.00") && text.contains("12345678.90") && text.contains("200.50") &&
                     text.contains("实发工资 12465478.40"),
                 qPrintable(text));
        QCOMPARE(text.contains("住房补贴"), !hideZero);
        QCOMPARE(text.contains("公积金"), !hideZero);
        QCOMPARE(PaperFaults(pdf), QStringList());
    }

    // A Selected scope listing only 王五's pay-row ID writes his file alone, although without
    // encryption all three would otherwise be written.
    void onlyTheScopesFiles()
    {
        Session s;
        fill(s);
        delivery::PdfRunOptions o;
        o.folder = s.folder.file("");
        o.encrypt = false;
        o.scope.kind = payroll::OutputScope::Kind::Selected;
        o.scope.ids = {s.column("select ID from TGZ where EmpName='王五'").value(0).toLongLong()};
        QCOMPARE(delivery::WritePdfPayslips(s.company, "202612", o).written, 1);
        QCOMPARE(QDir(o.folder).entryList({"*.pdf"}, QDir::Files), QStringList{"202612_技术部_王五.pdf"});
    }

    // The window opens on a folder that does not exist, with encryption ticked and the ID-card
    // rule chosen.
    void dialogRunsWithProgressAndSays()
    {
        Session s;
        fill(s);
        TfrmPdfPayslips dlg(s.company, "202612", s.folder.file("no/such/folder"));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("生成PDF工资条 - 202612"));
        QVERIFY(dlg.chkEncrypt->isChecked());
        QCOMPARE(dlg.cmbRule->currentText(), QStringLiteral("身份证号后6位"));
        // Starting is refused until an existing folder is chosen, and the refusal is reported to
        // the operator.
        QVERIFY(!dlg.cmdStartClick());
        QCOMPARE(s.ui.messages.last(), QStringLiteral("请选择存在的文件夹用来存放PDF工资条！"));
        dlg.EditFolder->setText(s.folder.path());
        // Unticking encryption greys out the rule box, and the run then writes all three files.
        dlg.chkEncrypt->setChecked(false);
        QVERIFY(!dlg.cmbRule->isEnabled());
        QVERIFY(dlg.cmdStartClick());
        QCOMPARE(s.ui.messages.last(), QStringLiteral("生成PDF工资条结束！\n共生成3个文件。"));
        QCOMPARE(dlg.lblProgress->text(), QStringLiteral("3/3"));
        // After the run, 开始 is usable again and 停止 is not.
        QVERIFY(dlg.cmdStart->isEnabled() && !dlg.cmdStop->isEnabled());
    }
};

// Payslips by e-mail through a real SMTP server on 127.0.0.1 started by ./test
// (scripts/mail-server.sh); read back with Python's email parser.
class TestMail : public QObject {
    Q_OBJECT
private:
    // The maildir of the local SMTP server; an empty value means no server was started.
    QString maildir() const { return qEnvironmentVariable("SLIP_SMTP_MAILDIR"); }

    // Deletes every file in the maildir's new, cur and tmp folders, so a test sees only the
    // messages it sent.
    static void clear(const QString& maildir)
    {
        for (const char* sub : {"new", "cur", "tmp"})
            for (const QString& f : QDir(maildir + "/" + sub).entryList(QDir::Files))
                QFile::remove(maildir + "/" + sub + "/" + f);
    }

    // Every pay row of 202612 sent to the local server, the rule the ID card's; how many
    // were to go, and the run.
    static std::pair<size_t, delivery::MailRun> sendMonth(Session& s, int silenceSeconds, const delivery::MailProgress& progress)
    {
        // SendPayslipMails takes pointers into data.recipients, so data must stay alive and
        // unchanged until the call returns.
        const delivery::MonthRecipients data = delivery::ReadMonthRecipients(s.company, "202612");
        std::vector<const delivery::MailRecipient*> all;
        for (const delivery::MailRecipient& r : data.recipients)
            all.push_back(&r);
        // silenceSeconds is how long the sender waits for a silent server; the same plain settings
        // go both to the sender and to the run.
        delivery::MailSender sender(plainServer(), silenceSeconds);
        return {all.size(), delivery::SendPayslipMails(s.dm.ADOLocal, "202612", data.company, all, plainServer(),
                                                       delivery::PasswordRule::IdCardLast6, sender, progress)};
    }

    // Each stored message: envelope recipients, decoded subject, sender, the body's text,
    // the attachment's file name; attachments saved as <dir>/<n>.pdf.
    QJsonArray messages(const QString& saveTo) const
    {
        // Runs a Python script over the maildir and parses its JSON printout. Messages are ordered
        // by arrival, so the attachment of the n-th message is saved as <saveTo>/<n>.pdf, and
        // 0.pdf is the first message's.
        QProcess py;
        py.start("/usr/bin/python3", {"-c", R"(
import email, email.policy, json, mailbox, os, re, sys
out = []
box = mailbox.Maildir(sys.argv[1], create=False)
# In the order they arrived: a key is "<seconds>.M<microseconds>P<pid>Q<count>.<host>", its
# numbers not padded, so keys do not sort as texts.
def arrival(key):
    m = re.match(r'(\d+)\.M(\d+)P\d+Q(\d+)', key)
    return tuple(int(g) for g in m.groups()) if m else (0, 0, 0)
for n, key in enumerate(sorted(box.keys(), key=arrival)):
    m = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
    item = {'to': m['X-Envelope-To'], 'subject': str(m['Subject']), 'from': str(m['From']),
            'messageId': str(m['Message-ID'] or ''), 'date': str(m['Date'] or ''), 'body': '', 'file': ''}
    for part in m.walk():
        if part.get_content_maintype() == 'multipart':
            continue
        if part.get_filename():
            item['file'] = part.get_filename()
            path = os.path.join(sys.argv[2], '%d.pdf' % n)
            open(path, 'wb').write(part.get_payload(decode=True))
        elif part.get_content_type() == 'text/plain':
            item['body'] = part.get_content()
    out.append(item)
print(json.dumps(out, ensure_ascii=False))
)", maildir(), saveTo});
        // Waits up to a minute; if Python fails, the printout is no JSON array and the test sees
        // an empty array.
        py.waitForFinished(60000);
        return QJsonDocument::fromJson(py.readAllStandardOutput()).array();
    }

    // A short message to one address through a sender of its own.
    static delivery::SendResult sendOneTo(const delivery::MailSettings& settings, const QString& to)
    {
        // Allows the server five seconds of silence.
        delivery::MailSender sender(settings, 5);
        delivery::OutgoingMail mail;
        mail.to = to;
        mail.subject = "x";
        mail.body = "y";
        return sender.send(mail);
    }

    static delivery::MailSettings plainServer()
    {
        delivery::MailSettings m;
        m.server = "127.0.0.1";
        // The port of the plain SMTP server, read from SLIP_SMTP_PORT; security is None because
        // that server speaks unencrypted SMTP.
        m.port = qEnvironmentVariableIntValue("SLIP_SMTP_PORT");
        m.security = delivery::MailSettings::None;
        m.fromName = "工资专员";
        m.fromAddress = "hr@example.com";
        return m;
    }

private slots:
    // Runs before each TestMail test: it skips the test when there is no server, and otherwise
    // empties the maildir.
    void init()
    {
        if (maildir().isEmpty())
            QSKIP("no private SMTP server (scripts/mail-server.sh start)");
        clear(maildir());
    }

    // Sends the month from the send window: 张三 succeeds, 李四 fails for having no entry and so no
    // password, and the server refuses 王五's address. Then a repeat send needs the operator's yes,
    // and 重发失败 resends only the failures once 王五's address is mended.
    void eachPersonGetsTheirOwnLockedPayslip()
    {
        Session s;
        TestPdfPayslips::fill(s);
        std::vector<Employee> dir = payroll::ReadDirectory(s.dm.ADOLocal);
        dir[0].email = "zhang.san@example.com";           // 财务部 张三
        // The directory reads back in pinyin order, so dir[0] is 财务部 张三 and dir[1] is 技术部 王五.
        dir[1] = entry("技术部", "王五", kIdWang, {}, "refuse-wang@example.com");
        payroll::StoreDirectory(s.dm.ADOLocal, dir);
        s.dm.ADOLocal.execute("update TGZ set EMail='li@example.com' where EmpName='李四'"); // no entry: no password
        delivery::StoreMailSettings(s.dm.ADOLocal, plainServer());

        TfrmMailSend dlg(s.company, "202612");
        QVERIFY(dlg.ReadyData());
        // The grid rows follow the sheet's order: 张三, 李四, 王五. Column 4 shows each row's state.
        QCOMPARE(dlg.gridMail->rowCount(), 3);
        // Ticks every row here; the same button unticks every row further down.
        dlg.cmdAllClick();
        QVERIFY2(dlg.cmdSendClick(), qPrintable(s.ui.messages.join(" / ")));
        QVERIFY2(s.ui.messages.last().startsWith(QStringLiteral("发送结束！\n成功发送1封，2封失败。\n\n失败原因：")),
                 qPrintable(s.ui.messages.last()));

        const QJsonArray got = messages(s.folder.path());
        QCOMPARE(got.size(), 1);
        const QJsonObject m = got[0].toObject();
        QCOMPARE(m["to"].toString(), QStringLiteral("zhang.san@example.com"));
        QCOMPARE(m["subject"].toString(), QStringLiteral("示例科技有限公司202612工资条"));
        QCOMPARE(m["from"].toString(), QStringLiteral("工资专员 <hr@example.com>"));
        QVERIFY(m["messageId"].toString().endsWith("@example.com>"));
        QVERIFY(!m["date"].toString().isEmpty());
        QCOMPARE(m["file"].toString(), QStringLiteral("202612_财务部_张三.pdf"));
        const QString body = m["body"].toString();
        QVERIFY2(body.startsWith("张三，您好：") && body.contains("身份证号的后6位"), qPrintable(body));
        QVERIFY(!body.contains("31002X"));
        const QString pdf = s.folder.file("0.pdf");
        // The saved attachment opens with 31002X and not without a password.
        QCOMPARE(RunTool("qpdf", {"--check", "--password=31002X", pdf}).first, 0);
        QVERIFY(RunTool("qpdf", {"--check", pdf}).first != 0);

        // In TMailLog, State 0 means sent and 1 means failed; elsewhere 2 marks a message whose
        // outcome is unknown.
        QCOMPARE(s.column("select EmpName||':'||State from TMailLog order by ID"),
                 (QStringList{"张三:0", "李四:1", "王五:1"})); // in the sheet's order: cai, ji; li, wang
        const QString refused = s.column("select Reply from TMailLog where EmpName='王五'").value(0);
        // In Chinese what to do, with the server's own words beside it.
        QVERIFY2(refused.startsWith("服务器拒收这个收件人地址") && refused.contains("550 5.1.1") && refused.contains("User unknown"),
                 qPrintable(refused));
        QCOMPARE(dlg.gridMail->item(1, 4)->text(), QStringLiteral("失败：职员档案中没有此人"));
        QVERIFY(dlg.gridMail->item(0, 4)->text().startsWith("已发送 "));

        // Sent once: not again without the operator's yes.
        s.ui.answerYes(false);
        dlg.cmdAllClick(); // untick all
        dlg.gridMail->item(0, 0)->setCheckState(Qt::Checked);
        // The refused question leaves nothing to send, so cmdSendClick returns false and no second
        // message arrives.
        QVERIFY(!dlg.cmdSendClick());
        QCOMPARE(s.ui.questions.last(), QStringLiteral("张三本月已经发送成功，是否再次发送？"));
        QCOMPARE(messages(s.folder.path()).size(), 1);

        // 重发失败: only the failed, with 王五's address mended.
        dir = payroll::ReadDirectory(s.dm.ADOLocal);
        dir[1].email = "wang.wu@example.com";
        payroll::StoreDirectory(s.dm.ADOLocal, dir);
        // ReadyData reloads the grid after the directory change. 重发 then tries 李四, who still
        // fails, and 王五, who now succeeds, and leaves 张三's single log line alone.
        QVERIFY(dlg.ReadyData());
        QVERIFY(dlg.cmdResendClick());
        const QJsonArray after = messages(s.folder.path());
        QCOMPARE(after.size(), 2);
        QCOMPARE(after[1].toObject()["to"].toString(), QStringLiteral("wang.wu@example.com"));
        QCOMPARE(s.column("select count(*) from TMailLog where EmpName='张三'"), QStringList{"1"});

        // The password is in no file but the database: not in a log, not left behind.
        QDirIterator files(s.folder.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString f = files.next();
            if (!f.endsWith(".dat"))
                QVERIFY2(!ReadBytes(f).contains("31002X"), qPrintable(f));
        }
    }

    // An address with a line end in it, whatever brought it (here a pay row's, the
    // directory having none), never reaches the server: no extra RCPT TO, no message.
    void addressWithALineEndIsRefused()
    {
        Session s;
        TestPdfPayslips::fill(s);
        std::vector<Employee> dir = payroll::ReadDirectory(s.dm.ADOLocal);
        dir[0].email.clear(); // 财务部 张三: the pay row's address is taken
        payroll::StoreDirectory(s.dm.ADOLocal, dir);
        s.dm.ADOLocal.execute("update TGZ set EMail=? where EmpName='张三'", {"a@b.cn\r\nRCPT TO:<c>"}); // 20 bytes at most
        // Sent straight through a sender, the CRLF address is refused with a one-line Chinese
        // reply, so no extra RCPT TO reaches the server.
        const delivery::SendResult r = sendOneTo(plainServer(), "a@example.com\r\nRCPT TO:<evil@example.com>");
        QVERIFY(!r.sent);
        QVERIFY2(r.reply.startsWith("收件人的电子邮件地址无效"), qPrintable(r.reply));
        QVERIFY(!r.reply.contains('\n'));
        QVERIFY(!payroll::ValidEmail("a@example.com\n"));
        // Through the run: 张三 fails with why, nothing goes out.
        const auto [total, run] = sendMonth(s, 10, {});
        // In the full run, every recipient ends either sent or failed.
        QCOMPARE(run.sent + run.failed, int(total));
        QVERIFY(s.column("select Reply from TMailLog where EmpName='张三'").value(0).startsWith(QStringLiteral("收件人的电子邮件地址无效")));
        // Nothing arrives for the recipient smuggled into the pay row's address.
        for (const QJsonValue& m : messages(s.folder.path()))
            QVERIFY2(!m.toObject()["to"].toString().contains("b.cn") && m.toObject()["to"].toString() != "c",
                     qPrintable(m.toObject()["to"].toString()));
    }

    // With a Department scope for 财务部, the send window lists only 张三 and sends him alone, although
    // 王五 also has an address.
    void aDepartmentScopeSendsOnlyItsOwn()
    {
        Session s;
        TestPdfPayslips::fill(s);
        payroll::StoreDirectory(s.dm.ADOLocal, {entry("财务部", "张三", kIdZhang, {}, "zhang.san@example.com"),
                                                 entry("技术部", "王五", kIdWang, {}, "wang.wu@example.com")});
        delivery::StoreMailSettings(s.dm.ADOLocal, plainServer());
        payroll::OutputScope scope;
        scope.kind = payroll::OutputScope::Kind::Department;
        scope.department = "财务部";
        TfrmMailSend dlg(s.company, "202612", nullptr, scope);
        QVERIFY(dlg.ReadyData());
        QCOMPARE(dlg.gridMail->rowCount(), 1);
        dlg.cmdAllClick();
        QVERIFY(dlg.cmdSendClick());
        const QJsonArray got = messages(s.folder.path());
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].toObject()["to"].toString(), QStringLiteral("zhang.san@example.com"));
    }

    // The next person after 张三 is 李四, either with no payslip (no entry) or, with an entry, with a
    // payslip made ahead and ready to go.
    void aStoppedRunSendsAndLogsNoMore_data()
    {
        QTest::addColumn<bool>("nextReady");
        QTest::newRow("the next one has no payslip") << false;
        // Its "sending" line is committed while the current message is on the wire.
        QTest::newRow("the next one is ready to go") << true;
    }
    void aStoppedRunSendsAndLogsNoMore()
    {
        // The payslips after the current one are made ahead of the sending; a stop lets them
        // go: not sent, not logged, so the log says exactly who has theirs.
        QFETCH(bool, nextReady);
        Session s;
        TestPdfPayslips::fill(s);
        std::vector<Employee> entries{entry("财务部", "张三", kIdZhang, {}, "zhang.san@example.com"),
                                      entry("技术部", "王五", kIdWang, {}, "wang.wu@example.com")};
        if (nextReady)
            entries.push_back(entry("技术部", "李四", kIdWang, {}, "li.si@example.com"));
        payroll::StoreDirectory(s.dm.ADOLocal, entries);
        // The progress callback returns false once one message is done, so the run stops after 张三
        // and must neither send nor log anyone else.
        const auto [recipients, run] = sendMonth(s, 60, [](int done, int) { return done < 1; });
        QCOMPARE(recipients, size_t(3));
        QVERIFY(run.stopped);
        QCOMPARE(run.sent, 1);
        QCOMPARE(run.failed, 0);
        const QJsonArray got = messages(s.folder.path());
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0].toObject()["to"].toString(), QStringLiteral("zhang.san@example.com"));
        QCOMPARE(s.column("select EmpName||':'||State from TMailLog order by ID"), QStringList{"张三:0"});
    }

    // Here the server keeps silent for 张三's message, while the 60-second limit is far longer than
    // the test allows.
    void aStopWhileTheServerIsSilentSendsNoMore()
    {
        // While the server keeps silent the window is still asked (it stays drawn, and 停止
        // can be pressed); a stop cuts the message in hand at once, which stays "sending".
        Session s;
        TestPdfPayslips::fill(s);
        payroll::StoreDirectory(s.dm.ADOLocal, {entry("财务部", "张三", kIdZhang, {}, "stall@example.com"),
                                                 entry("技术部", "王五", kIdWang, {}, "wang.wu@example.com")});
        QList<int> asked;
        QElapsedTimer clock;
        clock.start();
        const auto [recipients, run] = sendMonth(s, 60, [&](int done, int) {
            asked << done;
            return asked.size() < 10; // about half a second of silence, then 停止
        });
        // Must finish within 10 s: the stop, not the 60-second time-out, ends the wait.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(run.stopped);
        QCOMPARE(run.sent, 0);
        QCOMPARE(run.failed, 0);
        QCOMPARE(run.unknown, 1);
        // The callback is called at least ten times with 0 done while the server is silent; this
        // repetition is what keeps the window responsive.
        QVERIFY(asked.count(0) >= 10);
        QCOMPARE(messages(s.folder.path()).size(), 0);
        QCOMPARE(s.column("select EmpName||':'||State from TMailLog order by ID"), QStringList{"张三:2"});
    }

    // With a two-second silence limit, 张三's message to a silent server fails with a time-out
    // reply, and the log records it as failed (1), not as sent.
    void aSilentServerTimesOutAndTheLogStaysTrue()
    {
        Session s;
        TestPdfPayslips::fill(s);
        std::vector<Employee> dir = payroll::ReadDirectory(s.dm.ADOLocal);
        dir[0].email = "stall@example.com";
        payroll::StoreDirectory(s.dm.ADOLocal, dir);
        delivery::StoreMailSettings(s.dm.ADOLocal, plainServer());
        TfrmMailSend dlg(s.company, "202612");
        dlg.silenceSeconds = 2;
        QVERIFY(dlg.ReadyData());
        dlg.gridMail->item(0, 0)->setCheckState(Qt::Checked);
        QVERIFY(!dlg.cmdSendClick());
        QCOMPARE(s.column("select State from TMailLog"), QStringList{"1"});
        const QString reply = s.column("select Reply from TMailLog").value(0);
        QVERIFY2(reply.startsWith("服务器2秒内没有响应，已超时"), qPrintable(reply));
    }

    // Gives the people of fill() these addresses in the directory (李四 has no entry).
    static void addresses(Session& s, const QString& zhang, const QString& wang)
    {
        std::vector<Employee> dir = payroll::ReadDirectory(s.dm.ADOLocal);
        dir[0].email = zhang;
        dir[1].email = wang;
        dir[1].idCard = kIdWang;
        payroll::StoreDirectory(s.dm.ADOLocal, dir);
        delivery::StoreMailSettings(s.dm.ADOLocal, plainServer());
    }

    // Each line moves as its result arrives, with the counts; 只显示失败 hides the others.
    void rowsMoveWhileMailGoesOut()
    {
        Session s;
        TestPdfPayslips::fill(s);
        addresses(s, "zs@example.com", "slow-ww@example.com");
        s.dm.ADOLocal.execute("update TGZ set EMail='ls@example.com' where EmpName='李四'"); // no directory entry: fails
        TfrmMailSend dlg(s.company, "202612");
        QVERIFY(dlg.ReadyData());
        QCOMPARE(dlg.CountsText(), QStringLiteral("已发送 0 / 失败 0 / 状态未知 0 / 未发送 3"));
        dlg.cmdAllClick();
        QStringList seen; // 张三's line, 王五's line and the counts, as the run goes
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            // Each snapshot joins the first three characters of 张三's state, 王五's state (row 2) and
            // the counts label.
            seen << dlg.gridMail->item(0, 4)->text().left(3) + "|" + dlg.gridMail->item(2, 4)->text() + "|" + dlg.lblCounts->text();
        });
        watch.start(50);
        QVERIFY(dlg.cmdSendClick());
        watch.stop();
        QVERIFY2(seen.contains("已发送|正在发送…|已发送 1 / 失败 1 / 状态未知 1 / 未发送 0"),
                 qPrintable(seen.join("\n") + s.column("select EmpName||':'||State||Reply from TMailLog").join("/")));
        // The final counts are 2 sent and 1 failed. With 只显示失败 ticked, only row 1, 李四, stays
        // visible.
        QCOMPARE(dlg.lblCounts->text(), QStringLiteral("已发送 2 / 失败 1 / 状态未知 0 / 未发送 0"));
        dlg.chkFailedOnly->setChecked(true);
        QCOMPARE((QList<bool>{dlg.gridMail->isRowHidden(0), dlg.gridMail->isRowHidden(1), dlg.gridMail->isRowHidden(2)}),
                 (QList<bool>{true, false, true}));
    }

    // A server that stops answering ends the run after one time-out, and says so.
    void aSilentServerEndsTheRun()
    {
        Session s;
        TestPdfPayslips::fill(s);
        addresses(s, "stall@example.com", "ww@example.com");
        TfrmMailSend dlg(s.company, "202612");
        dlg.silenceSeconds = 2;
        QVERIFY(dlg.ReadyData());
        dlg.cmdAllClick();
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!dlg.cmdSendClick());
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.column("select EmpName||':'||State from TMailLog order by ID"), QStringList{"张三:1"});
        QVERIFY2(s.ui.messages.last().startsWith("邮件服务器没有响应，发送已停止！"), qPrintable(s.ui.messages.last()));
        QCOMPARE(messages(QDir::tempPath()).size(), 0);
    }

    // 停止 cuts the message waiting on the wire: it stays 状态未知, and nothing waits for the
    // server's time-out.
    void stopCutsTheMessageOnTheWire()
    {
        Session s;
        TestPdfPayslips::fill(s);
        addresses(s, "stall@example.com", "ww@example.com");
        TfrmMailSend dlg(s.company, "202612");
        QVERIFY(dlg.ReadyData());
        dlg.cmdAllClick();
        QTimer::singleShot(800, &dlg, [&dlg] { dlg.cmdStopClick(); });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!dlg.cmdSendClick());
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(s.column("select EmpName||':'||State from TMailLog order by ID"), QStringList{"张三:2"});
        QCOMPARE(dlg.gridMail->item(0, 4)->text(), QStringLiteral("状态未知"));
        QVERIFY2(s.ui.messages.last().contains("1封中途停止（状态未知）"), qPrintable(s.ui.messages.last()));
    }

    // Sent before and 状态未知 are asked about apart; 只重发状态未知 sends those alone.
    void sentAndUnknownAreAskedApart()
    {
        Session s;
        TestPdfPayslips::fill(s);
        addresses(s, "zs@example.com", "ww@example.com");
        delivery::LogSending(s.dm.ADOLocal, "202612", "财务部", "张三", "zs@example.com", QDateTime::currentDateTime());
        const qint64 wang = delivery::LogSending(s.dm.ADOLocal, "202612", "技术部", "王五", "ww@example.com", QDateTime::currentDateTime());
        delivery::LogOutcome(s.dm.ADOLocal, wang, {true, "250"}, QDateTime::currentDateTime());
        TfrmMailSend dlg(s.company, "202612");
        QVERIFY(dlg.ReadyData());
        dlg.gridMail->item(0, 0)->setCheckState(Qt::Checked);
        dlg.gridMail->item(2, 0)->setCheckState(Qt::Checked);
        s.ui.answerYes(true);  // 王五 again: yes
        s.ui.answerYes(false); // 张三, whose state is unknown: no
        QVERIFY(dlg.cmdSendClick());
        QCOMPARE(s.ui.questions, (QStringList{"王五本月已经发送成功，是否再次发送？",
                                              "张三的工资条发送时中断，对方是否收到未知（状态未知），是否再次发送？"}));
        QJsonArray sent = messages(QDir::tempPath());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].toObject()["to"].toString(), QStringLiteral("ww@example.com"));
        // 只重发状态未知 then sends 张三's message alone, as the second message to arrive.
        QVERIFY(dlg.cmdResendUnknownClick());
        sent = messages(QDir::tempPath());
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[1].toObject()["to"].toString(), QStringLiteral("zs@example.com"));
    }

    // pauseSeconds survives a store and a read. With one pause between the two messages, the send
    // takes at least a second.
    void pauseBetweenMessages()
    {
        Session s;
        TestPdfPayslips::fill(s);
        addresses(s, "zs@example.com", "ww@example.com");
        delivery::MailSettings paced = plainServer();
        paced.pauseSeconds = 1;
        delivery::StoreMailSettings(s.dm.ADOLocal, paced);
        QCOMPARE(delivery::ReadMailSettings(s.dm.ADOLocal).pauseSeconds, 1);
        TfrmMailSend dlg(s.company, "202612");
        QVERIFY(dlg.ReadyData());
        dlg.cmdAllClick();
        QElapsedTimer clock;
        clock.start();
        const bool sent = dlg.cmdSendClick();
        QVERIFY2(sent, qPrintable(s.ui.messages.join("/") + s.column("select EmpName||':'||State||Reply from TMailLog").join("/")));
        QVERIFY2(clock.elapsed() >= 1000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(messages(QDir::tempPath()).size(), 2);
    }

    // 发送测试邮件 keeps the window live, says it is connecting and can be cut.
    void testSendCanBeCut()
    {
        Session s;
        delivery::MailSettings m = plainServer();
        m.fromAddress = "stall@example.com";
        delivery::StoreMailSettings(s.dm.ADOLocal, m);
        TfrmMailSettings dlg(s.company);
        QVERIFY(dlg.ReadyData());
        QString shown;
        QTimer::singleShot(500, &dlg, [&] {
            shown = dlg.lblTest->text() + "|" + dlg.cmdTest->text();
            dlg.cmdTest->click();
        });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!dlg.cmdTestClick());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(shown, QStringLiteral("正在连接127.0.0.1…|取消测试"));
        QVERIFY(s.ui.messages.isEmpty());
        QCOMPARE(dlg.cmdTest->text(), QStringLiteral("发送测试邮件"));
    }

    // A sending line with no outcome shows as 状态未知 when the window opens. 王五, who has no address
    // in fill(), shows 无邮箱.
    void aSendCutShortShowsUnknownAndAsks()
    {
        Session s;
        TestPdfPayslips::fill(s);
        // What a crash between "sending" and its outcome leaves.
        delivery::LogSending(s.dm.ADOLocal, "202612", "财务部", "张三", "zs@example.com", QDateTime::currentDateTime());
        TfrmMailSend dlg(s.company, "202612");
        QVERIFY(dlg.ReadyData());
        QCOMPARE(dlg.gridMail->item(0, 4)->text(), QStringLiteral("状态未知"));
        QCOMPARE(dlg.gridMail->item(2, 4)->text(), QStringLiteral("无邮箱")); // 王五
    }

    // A connection that cannot be made safely is refused and said in Chinese, with what to
    // change: a self-signed certificate, SSL against a server that speaks plain SMTP.
    void connectionFaultsSayWhatToChange_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("portVariable");
        QTest::addColumn<QString>("says");
        QTest::newRow("self-signed certificate") << int(delivery::MailSettings::StartTls) << "SLIP_SMTP_TLS_PORT"
                                                 << "服务器的证书未通过验证";
        QTest::newRow("SSL against a plain server") << int(delivery::MailSettings::Tls) << "SLIP_SMTP_PORT"
                                                    << "服务器不支持SSL，请在邮件设置中改选STARTTLS或无";
    }
    void connectionFaultsSayWhatToChange()
    {
        QFETCH(int, security);
        QFETCH(QString, portVariable);
        QFETCH(QString, says);
        delivery::MailSettings m = plainServer();
        // qEnvironmentVariableIntValue takes a C string, hence the Latin-1 conversion of the
        // variable's name.
        m.port = qEnvironmentVariableIntValue(portVariable.toLatin1().constData());
        m.security = security;
        const delivery::SendResult r = sendOneTo(m, "someone@example.com");
        QVERIFY(!r.sent);
        QVERIFY2(r.reply.startsWith(says), qPrintable(r.reply));
        // A refused connection delivers nothing to the maildir.
        QCOMPARE(messages(QDir::tempPath()).size(), 0);
    }

    // Forty CJK characters and an emoji, which is a surrogate pair in UTF-16, must fold into
    // encoded words no longer than 75 characters each, the limit RFC 2047 sets; a plain ASCII
    // subject passes through unchanged.
    void longSubjectsAreFoldedIntoShortWords()
    {
        const QByteArray words = delivery::EncodedWords(QString(40, QChar(0x5DE5)) + "😀");
        for (const QByteArray& w : words.split('\n'))
            QVERIFY2(w.trimmed().size() <= 75, w.constData());
        QCOMPARE(delivery::EncodedWords("plain subject"), QByteArray("plain subject"));
    }
};

// The new windows as the operator sees them: every button, box and label whole.
class TestDeliveryWindows : public QObject {
    Q_OBJECT
private slots:
    void nothingIsCut_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("职员档案") << "employees";
        QTest::newRow("生成PDF工资条") << "pdf";
        QTest::newRow("邮件设置") << "settings";
        QTest::newRow("邮件发送工资条") << "send";
    }
    // Builds the named window on fill()'s month, shows it and waits until it is on screen so its
    // layout is final. It keeps a screenshot, then requires CutTexts to find no clipped text.
    void nothingIsCut()
    {
        QFETCH(QString, window);
        Session s;
        TestPdfPayslips::fill(s);
        // The unique_ptr owns whichever dialog was built and deletes it when the test ends.
        std::unique_ptr<QDialog> dlg;
        if (window == "employees") {
            auto* d = new TfrmEmployees(s.company);
            QVERIFY(d->ReadyData());
            dlg.reset(d);
        } else if (window == "pdf") {
            dlg.reset(new TfrmPdfPayslips(s.company, "202612", s.folder.path()));
        } else if (window == "settings") {
            auto* d = new TfrmMailSettings(s.company);
            QVERIFY(d->ReadyData());
            dlg.reset(d);
        } else {
            auto* d = new TfrmMailSend(s.company, "202612");
            QVERIFY(d->ReadyData());
            dlg.reset(d);
        }
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        KeepShot(dlg->grab().toImage());
        QCOMPARE(CutTexts(*dlg), QStringList());
    }
};

// Runs the four test classes. The moc include that follows is needed because the Q_OBJECT classes
// are declared in this .cpp file.
SLIP_TEST_MAIN(TestDirectory, TestPdfPayslips, TestMail, TestDeliveryWindows)

#include "tst_delivery.moc"
