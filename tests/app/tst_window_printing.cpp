/*
 * Tests the main window's print buttons. Button7 opens the print preview, Button14 writes tmp.Txt
 * and shows it in the POS slip window, and Button8 sends pay strips through the report output
 * dialog. With several departments or a multi-row selection, an output-scope dialog first narrows
 * the output to the selected rows or to one department. Results are checked through text captured
 * from the scripted dialogs, files on disk and text read back from the PDF.
 */
#include "tests/support/Files.h"
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "app/uMain.h"
#include "paysheet/OutputScope.h"
#include "platform/grid/DBGrid.h"
#include "printing/uPOSPrint.h"
#include "platform/reportui/ReportUi.h"

#include <QLineEdit>
#include <QRadioButton>

#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// The operator sends the strips to a PDF file in the output dialog.
void answerStripsToFile(Session& s, const QString& pdf)
{
    // Chooses file output in the report output dialog, names the PDF and confirms, then returns
    // the dialog's own result.
    s.ui.answerDialog([pdf](QDialog& d) -> int {
        auto& out = dynamic_cast<report::TfrmOutputDialog&>(d);
        out.optFile->setChecked(true);
        out.editFileName->setText(pdf);
        out.cmdOK->click();
        return d.result();
    });
}

} // namespace

class TestWindowPrinting : public QObject {
    Q_OBJECT
private slots:
    // Without a month both buttons only show their messages: no dialog opens and no tmp.Txt is
    // written.
    void withoutAMonthNothingPrints()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        w.Button7->click();
        w.Button14->click();
        QCOMPARE(s.ui.messages, (QStringList{"无查询结果！", "没有用于打印的工资数据！"}));
        QVERIFY(s.ui.dialogTitles.isEmpty());
        QVERIFY(!QFile::exists(s.folder.file("tmp.Txt")));
    }

    void buttonsOpenThePreviewAndThePosSlips()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 856.5}});
        TfrmMainGZT w(s.dm, s.folder.path());
        QString shown;
        // The POS window's text is captured and the window is then rejected; the tab before the
        // name marks the employee's slip line.
        s.ui.answerDialog([&](QDialog& d) {
            shown = dynamic_cast<TfrmPosPrint&>(d).Memo1->toPlainText();
            return int(QDialog::Rejected);
        });
        w.Button14->click();
        QVERIFY(shown.contains("\t张三"));
        QVERIFY(QFile::exists(s.folder.file("tmp.Txt")));
        // Button7 opens the preview after the POS window, so the titles appear in click order,
        // with no message shown.
        w.Button7->click();
        QCOMPARE(s.ui.dialogTitles, (QStringList{"POS打印机打印", "打印预览窗口"}));
        QVERIFY(s.ui.messages.isEmpty());
    }
};

class TestWindowStrips : public QObject {
    Q_OBJECT
private slots:
    void stripsToAFileAndTheMissingTemplate()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 856.5}});
        TfrmMainGZT w(s.dm, s.folder.path());
        const QString pdf = s.folder.file("strips.pdf");
        answerStripsToFile(s, pdf);
        w.Button8->click();
        QVERIFY(QFile::exists(pdf));
        QVERIFY(s.ui.messages.isEmpty());

        // With the report template RPT/GZBill.RAV removed, Button8 shows the report engine's
        // message naming the missing file.
        QFile::remove(s.folder.file("RPT/GZBill.RAV"));
        w.Button8->click();
        QCOMPARE(s.ui.messages, QStringList{"The following reporting project does not exist:\n\"" + s.folder.file("RPT/GZBill.RAV") + "\""});
    }
};

// Printing for some: two selected rows, or one department, and nothing else.
class TestOutputScope : public QObject {
    Q_OBJECT
private:
    static void fill(Session& s)
    {
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 100}});
        s.addRow("202612", "财务部", "李四", {{"GZ1", 200}});
        s.addRow("202612", "技术部", "王五", {{"GZ1", 300}});
    }
    // Selects shown rows of the pay sheet, as Ctrl+click would.
    static void select(TfrmMainGZT& w, std::initializer_list<int> rows)
    {
        // Each index selects one cell in column 0. The Rows flag widens it to the whole row, and
        // ClearAndSelect drops any earlier selection.
        QItemSelection selection;
        for (int r : rows)
            selection.select(w.gridDetail->view()->model()->index(r, 0), w.gridDetail->view()->model()->index(r, 0));
        w.gridDetail->view()->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

private slots:
    void twoSelectedRowsPrintTwoStrips()
    {
        Session s;
        fill(s);
        TfrmMainGZT w(s.dm, s.folder.path());
        select(w, {0, 2}); // 李四 and 王五 in pinyin order (cai: li, zhang; ji: wang)
        s.ui.answerDialog([](QDialog& d) {
            auto& scope = dynamic_cast<paysheet::TfrmOutputScope&>(d);
            // The scope dialog must open with the selected-rows option already checked and
            // labelled with the count 2; otherwise this answer rejects.
            if (!scope.rbSelected->isChecked() || scope.rbSelected->text() != "选中的2行")
                return int(QDialog::Rejected);
            return int(QDialog::Accepted);
        });
        const QString pdf = s.folder.file("strips.pdf");
        answerStripsToFile(s, pdf);
        w.Button8->click();
        QCOMPARE(s.ui.dialogTitles.first(), QStringLiteral("输出范围"));
        const QString text = PdfText(pdf);
        // Only the two selected employees may appear in the PDF text.
        QVERIFY2(text.contains("李四") && text.contains("王五") && !text.contains("张三"), qPrintable(text));
    }

    void oneDepartmentsReceiptSlips()
    {
        Session s;
        fill(s);
        TfrmMainGZT w(s.dm, s.folder.path());
        s.ui.answerDialog([](QDialog& d) {
            auto& scope = dynamic_cast<paysheet::TfrmOutputScope&>(d);
            // Choosing the 技术部 department limits the slips to 王五, so the slip heading appears
            // exactly once.
            scope.rbDepartment->setChecked(true);
            scope.cmbDepartment->setCurrentText("技术部");
            return int(QDialog::Accepted);
        });
        QString shown;
        s.ui.answerDialog([&](QDialog& d) {
            shown = dynamic_cast<TfrmPosPrint&>(d).Memo1->toPlainText();
            return int(QDialog::Rejected);
        });
        w.Button14->click();
        QVERIFY(shown.contains("\t王五"));
        QVERIFY(!shown.contains("\t张三") && !shown.contains("\t李四"));
        QCOMPARE(shown.count("工资条"), 1);

        // Cancelling the question prints nothing.
        QFile::remove(s.folder.file("tmp.Txt"));
        w.Button14->click(); // no scripted answer: the scope question is cancelled
        QVERIFY(!QFile::exists(s.folder.file("tmp.Txt")));
    }

    // Two rows of one department with no multi-row selection go straight to the POS window, so its
    // title is the only one recorded.
    void oneDepartmentAndOneSelectionAskNothing()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 100}});
        s.addRow("202612", "财务部", "李四", {{"GZ1", 200}});
        TfrmMainGZT w(s.dm, s.folder.path());
        s.ui.answerDialog([](QDialog&) { return int(QDialog::Rejected); }); // the POS window
        w.Button14->click();
        QCOMPARE(s.ui.dialogTitles, QStringList{"POS打印机打印"});
    }
};

int main(int argc, char** argv)
{
    // Runs the three printing test classes in one executable.
    return slip_test::runTests<TestWindowPrinting, TestWindowStrips, TestOutputScope>(argc, argv);
}

#include "tst_window_printing.moc"
