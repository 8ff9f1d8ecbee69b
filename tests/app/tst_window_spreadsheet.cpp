/*
 * Drives the pay-sheet main window through its buttons and actions, then checks what it recorded.
 * Each test builds a fresh Session, adds months and rows, and constructs TfrmMainGZT over the
 * Session's data module and folder. It then compares the messages, dialog titles, proposed file
 * names and started programs that the Session's ui and shell collected. The last test reads an
 * exported .csv back through TfrmExcelLoadIn into a second month, so export and import are checked
 * against each other.
 */
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "app/uMain.h"
#include "platform/grid/DBGrid.h"
#include "paysheet/ShownSheet.h"
#include "spreadsheet/Import.h"
#include "spreadsheet/SheetFile.h"
#include "spreadsheet/uEleGZBill.h"
#include "spreadsheet/uExcelLoadIn.h"

#include <QFile>
#include <QPushButton>
#include <QToolButton>

class TestWindowSpreadsheet : public QObject {
    Q_OBJECT
private slots:
    void withoutAMonth()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        // With no pay month chosen, Button13 and ToolButton7 each give the same choose-a-month
        // message, ToolButton5 reports that no query ran, and no dialog is opened.
        w.Button13->click();
        w.ToolButton7->click();
        w.ToolButton5->click(); // the sheet is not open
        QCOMPARE(s.ui.messages, (QStringList{"请首先建立/选择工资发放月度！", "请首先建立/选择工资发放月度！",
                                             "查询过程没有执行，没有数据库可以发送！"}));
        QVERIFY(s.ui.dialogTitles.isEmpty());
    }

    void payslipsUseTheChosenTemplate()
    {
        Session s;
        s.addMonth("202612");
        TfrmMainGZT w(s.dm, s.folder.path());
        w.Button13->click(); // opened and cancelled
        // Once a month exists, Button13 opens exactly one dialog, and its title begins with the
        // electronic payslip caption.
        QCOMPARE(s.ui.dialogTitles.size(), 1);
        QVERIFY(s.ui.dialogTitles[0].startsWith("生成电子工资条"));
    }

    void exportOpensTheWorkbookAndEnablesTheGridAgain()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 100}});
        TfrmMainGZT w(s.dm, s.folder.path());
        w.Excel1->trigger();
        // Excel1 writes the sheet under Export/, with the month in the name and an .xls ending,
        // and asks the shell to start it exactly once.
        QCOMPARE(s.shell.started.size(), size_t(1));
        const QString file = s.shell.started[0].first;
        QVERIFY(file.startsWith(s.folder.file("Export/工资表_202612_")) && file.endsWith(".xls"));
        QVERIFY(w.gridDetail->isEnabled());
        // Even when the shell fails, the message still names the saved workbook and the grid comes
        // back enabled, so the failure path restores the grid as well.
        s.shell.fails = true; // no spreadsheet program
        w.ToolButton5->click();
        QCOMPARE(s.ui.messages.size(), 1);
        QVERIFY(s.ui.messages[0].startsWith("系统不能连接到Excel,请确认Excel是否安装！\n工资表已保存为：\n" + s.folder.file("Export/工资表_202612_")));
        QVERIFY(w.gridDetail->isEnabled());
    }

    // 导出Excel文件: the file the operator names, no spreadsheet program needed; a .csv of
    // the sheet imports back into another month as the same rows.
    void exportFileGoesWhereTheOperatorChose()
    {
        Session s;
        s.addMonth("202612");
        s.addMonth("202701");
        s.setShowFloat(1); // amounts to the fen: what the sheet shows is what is stored
        s.addRow("202612", "财务部", "张三", {{"GZ1", 3000.5}, {"KK1", 200}});
        s.addRow("202612", "技术部", "李四", {{"GZ2", 10}});
        s.storeTotals("202612");
        TfrmMainGZT w(s.dm, s.folder.path());
        // Locating the month in dsGZMonth is how the test selects it before exporting.
        QVERIFY(w.dsGZMonth.locate("GZMonth", "202612", false)); // the operator picks the month
        w.TBExportFile->click(); // the chooser is cancelled
        QVERIFY(s.ui.messages.isEmpty());
        // The proposed name is built from the month with an .xlsx ending, and the chooser uses the
        // shared export filter constant.
        QVERIFY2(s.ui.proposed.last().endsWith("/工资表_202612.xlsx"), qPrintable(s.ui.proposed.last()));
        QCOMPARE(s.ui.filters.last(), spreadsheet::kExportFileFilter);

        const QString csv = s.folder.file("出去的 工资.csv");
        s.ui.answerFile(csv);
        // A .csv path containing a space and Chinese characters is written directly, and no
        // program is started.
        w.TBExportFile->click();
        QCOMPARE(s.ui.messages.last(), "工资表已导出到：\n" + csv);
        QVERIFY(s.shell.started.empty());

        // A target inside folders that do not exist yields the save-error message instead of an
        // exception.
        s.ui.answerFile(s.folder.file("no/such/folder/x.xlsx"));
        w.TBExportFile->click();
        QVERIFY(s.ui.messages.last().startsWith("保存文件发生错误！\n"));

        // The field list comes from the columns the grid shows, so the import maps the exported
        // columns back one to one.
        TfrmExcelLoadIn in(s.company, "202701", spreadsheet::ImportFieldList(paysheet::ReadShownSheet(*w.gridDetail)));
        QVERIFY(in.OpenSource(csv));
        QVERIFY(in.UpdateData()); // the 合计 line is skipped
        // ifnull keeps a blank amount from turning the whole concatenated line null, so rows with
        // unset items still compare by value.
        const QString row = "select DepartName||':'||EmpName||':'||ifnull(GZ1,'')||':'||ifnull(GZ2,'')||':'||ifnull(KK1,'')||':'||GZTotal "
                            "from TGZ where GZMonth=? order by ID";
        QCOMPARE(s.column(row, {"202701"}), s.column(row, {"202612"}));
    }
};

int main(int argc, char** argv)
{
    return slip_test::runTests<TestWindowSpreadsheet>(argc, argv);
}

#include "tst_window_spreadsheet.moc"
