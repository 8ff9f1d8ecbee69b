/*
 * Tests the main window and the about box, each test on a fresh Session whose database and folder
 * the window is built on. The constructor itself runs the start steps, so most tests build
 * TfrmMainGZT and then check their effects: the title from IIS.INI, removal of backup leftovers,
 * the upgrade of template pay items, the loading of TPara and the first-run help. The Session
 * records messages and shell launches, so they are compared rather than shown. Two tests start
 * real processes: the staged program without a desktop, and the desktop install and uninstall
 * scripts.
 */
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"
#include "data/DatabaseLock.h"

#include "paysheet/PaySheet.h"

#include "TestPaths.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include "app/About.h"
#include "common/StartValues.h"
#include "common/uCommon.h"
#include "data/uDM.h"
#include "app/uMain.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Ui.h"
#include "platform/grid/DBGrid.h"

#include <QFile>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QProcessEnvironment>
#include <QImage>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

// Returns the BASE template items as field:name:type:SortIdx:ShowStu strings, ordered by type,
// then SortIdx, so earnings come before deductions and tests can check by index.
QStringList templateItems(TDM& dm)
{
    QStringList items;
    dm.GetDataBySQLToItems(QStringLiteral("select GZField1 || ':' || GZName || ':' || GZType || ':' || SortIdx || ':' || ShowStu "
                                          "from TGZSet where GZMonth='BASE' order by GZType, SortIdx"),
                           items, true);
    return items;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void title_data()
    {
        // An empty ini keeps the IIS.INI the session delivers; any other text is written as the
        // file.
        QTest::addColumn<QByteArray>("ini"); // "-" : no IIS.INI at all
        QTest::addColumn<QString>("title");
        QTest::newRow("delivered") << QByteArray("") << "鹪鹩工资条制作打印软件";
        QTest::newRow("no IIS.INI") << QByteArray("-") << "鹪鹩工资条制作打印软件";
        // An empty Brand gives the title with no prefix at all.
        QTest::newRow("empty brand") << QByteArray("[Last]\nBrand=\n") << "工资条制作打印软件";
        QTest::newRow("other brand") << QByteArray("[Last]\nBrand=百灵\n") << "百灵工资条制作打印软件";
    }
    void title()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, title);
        Session s;
        if (ini == "-")
            QFile::remove(s.folder.file(QStringLiteral("IIS.INI")));
        else if (!ini.isEmpty())
            s.folder.writeFile(QStringLiteral("IIS.INI"), ini);
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(w.windowTitle(), title);
        // ApplicationTitle must match the window title, since message boxes take it.
        QCOMPARE(ui::ApplicationTitle(), title);
        // The toolkit adds nothing to window titles.
        QVERIFY(QGuiApplication::applicationDisplayName() != title);
        // The about box shows the same title, both as window title and in its first label.
        TfrmAbout about;
        QCOMPARE(about.windowTitle(), title);
        QCOMPARE(about.Label1->text(), title);
    }

    void iniDefaults()
    {
        // Without IIS.INI the start values fall back to built-in ones: the brand of the delivered
        // title, some maker name and a home page starting with http.
        Session s;
        QFile::remove(s.folder.file(QStringLiteral("IIS.INI")));
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(startValues().brand, QStringLiteral("鹪鹩"));
        QVERIFY(!startValues().makerName.isEmpty());
        QVERIFY(startValues().homePage.startsWith(QStringLiteral("http")));
    }

    // What a killed backup left is gone once the program has started again.
    void startRemovesLeftovers()
    {
        Session s;
        // The two files have the shapes the start step removes: a backup- folder with a copy in
        // it, and a Bak file with more text after .GZBK.
        s.folder.writeFile(QStringLiteral("backup-Ab12Cd/ZYDB.dat"), "copy");
        s.folder.writeFile(QStringLiteral("Bak/20261210.GZBK.x1Y2z3"), "part");
        TfrmMainGZT w(s.dm, s.folder.path());
        // The whole folder must go, not only the file inside it.
        QVERIFY(!QFileInfo::exists(s.folder.file(QStringLiteral("backup-Ab12Cd"))));
        QVERIFY(!QFileInfo::exists(s.folder.file(QStringLiteral("Bak/20261210.GZBK.x1Y2z3"))));
    }

    // Without any desktop the program says so in one line and ends with an error code.
    void withoutADesktopOneLine()
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With all three variables removed the program is expected to stop by itself with exit
        // code 1 and only the one-line message on standard error.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(SLIP_STAGE_DIR "/SlipDesk"), {});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QCOMPARE(QString::fromUtf8(p.readAllStandardError()).trimmed(), QStringLiteral("需要图形桌面 (DISPLAY/WAYLAND_DISPLAY)"));
    }

    void structUpdateAddsMissingItemsOnce()
    {
        Session s;
        QVERIFY(s.connected);
        TfrmMainGZT w(s.dm, s.folder.path()); // its creation ran the upgrade once
        const QStringList after = templateItems(s.dm);
        // The checks at 10, 19, 25 and 29 fit 20 earnings GZ1 to GZ20 followed by 10 deductions
        // KK1 to KK10; added items get the generic name and ShowStu 1, while GZ1 keeps its own
        // name and ShowStu 0.
        QCOMPARE(after.size(), 30);
        QCOMPARE(after.at(10), QStringLiteral("GZ11:工资项目:0:11:1"));
        QCOMPARE(after.at(19), QStringLiteral("GZ20:工资项目:0:20:1"));
        QCOMPARE(after.at(25), QStringLiteral("KK6:工资项目:1:6:1"));
        QCOMPARE(after.at(29), QStringLiteral("KK10:工资项目:1:10:1"));
        QCOMPARE(after.at(0), QStringLiteral("GZ1:基本工资:0:1:0")); // existing items untouched
        // A second run must change nothing, so the upgrade adds only items that are absent.
        w.StructUpdate();
        QCOMPARE(templateItems(s.dm), after);
    }

    void structUpdateTreatsLowerCaseAsPresent()
    {
        Session s;
        // A template row whose field is gz15 in lower case counts as present: exactly one row
        // answers to GZ15, it keeps the name already there, and the total stays 30.
        s.dm.ADOLocal.execute(QStringLiteral(
            "insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) values ('BASE','gz15','自定',0,15,0)"));
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select count(*) from TGZSet where GZField1='GZ15'")), QStringLiteral("1"));
        QCOMPARE(s.dm.GetDataBySQL(QStringLiteral("select GZName from TGZSet where GZField1='GZ15'")), QStringLiteral("自定"));
        QCOMPARE(templateItems(s.dm).size(), 30);
    }

    void structUpdateWithoutDatabaseDoesNothing()
    {
        Session s;
        // With the connection closed the window must still build, show an empty month grid and put
        // up no message.
        s.dm.ADOLocal.close();
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(w.gridMonth->rowCount(), 0);
        QVERIFY(s.ui.messages.isEmpty());
        QCOMPARE(w.amountFormat(), QStringLiteral("0")); // parameters unreadable: designed format
    }

    void loadRegPara_data()
    {
        QTest::addColumn<QString>("update");
        QTest::addColumn<int>("printDays");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("password");
        // Each row updates TPara before the window loads it; ShowFloat=1 gives the two-decimal
        // format, NULLs fall back like the delivered row, and a password with a trailing blank
        // still counts as stored.
        QTest::newRow("delivered") << "" << 0 << "0" << "";
        QTest::newRow("decimals") << "update TPara set ShowFloat=1, PrintDays=1" << 1 << "0.00" << "";
        QTest::newRow("nulls") << "update TPara set ShowFloat=NULL, PrintDays=NULL, LogPass=NULL" << 0 << "0" << "";
        QTest::newRow("a password") << "update TPara set LogPass='Abc '" << 0 << "0" << "Abc ";
    }
    void loadRegPara()
    {
        QFETCH(QString, update);
        QFETCH(int, printDays);
        QFETCH(QString, format);
        QFETCH(QString, password);
        Session s;
        // The company name is set in every row, so each row also checks that the name is loaded.
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set EntName='某某公司'"));
        if (!update.isEmpty())
            s.dm.ADOLocal.execute(update);
        TfrmMainGZT w(s.dm, s.folder.path());
        QCOMPARE(w.company().printDays(), printDays);
        QCOMPARE(w.amountFormat(), format);
        QCOMPARE(data::HasStoredPassword(s.dm.ADOLocal), !password.isEmpty());
        QCOMPARE(w.company().name(), QStringLiteral("某某公司"));
        // A change of the stored row takes effect at the next load.
        s.dm.ADOLocal.execute(QStringLiteral("update TPara set ShowFloat=1"));
        // LoadRegPara rereads TPara, so the ShowFloat just written shows up in the amount format.
        w.LoadRegPara();
        QCOMPARE(w.amountFormat(), QStringLiteral("0.00"));
    }

    void firstRunShowsHelpOnce()
    {
        // The first activation shows the first-run message, opens the help page and writes
        // NotFirst.txt; the marker, not the window, decides whether this happens again.
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        w.FormActivate();
        QCOMPARE(s.ui.messages, QStringList{kFirstRunMessage});
        QCOMPARE(s.shell.opened, QStringList{s.folder.file(QStringLiteral("Help/WrenGZ.htm"))});
        QVERIFY(QFile::exists(s.folder.file(QStringLiteral("NotFirst.txt"))));
        w.FormActivate(); // later activations do nothing
        QCOMPARE(s.ui.messages.size(), 1);

        TfrmMainGZT again(s.dm, s.folder.path());
        again.FormActivate();
        QCOMPARE(s.ui.messages.size(), 1); // the marker is there

        QFile::remove(s.folder.file(QStringLiteral("NotFirst.txt")));
        TfrmMainGZT third(s.dm, s.folder.path());
        third.FormActivate();
        // Without the marker a new window shows the message again.
        QCOMPARE(s.ui.messages.size(), 2);
    }

    void markerFailureIsReported()
    {
        Session s;
        // A program folder that does not exist makes writing the marker fail; the first-run
        // message still comes, then a second one naming NotFirst.txt.
        TfrmMainGZT w(s.dm, s.folder.file(QStringLiteral("no/such/folder/")));
        w.FormActivate();
        QCOMPARE(s.ui.messages.size(), 2);
        QCOMPARE(s.ui.messages.at(0), kFirstRunMessage);
        QVERIFY(s.ui.messages.at(1).contains(QStringLiteral("NotFirst.txt")));
    }

    void toolBarAndMenus()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        // The expected order of the tool buttons is also the reading order checked further down
        // once the window is shown.
        const QList<QToolButton*> row{w.ToolButton15, w.ToolButton21, w.ToolButton1, w.ToolButton8, w.ToolButton5,
                                      w.TBExportFile, w.ToolButton7, w.TBEmployees, w.TBDatabase, w.ToolButton11,
                                      w.TBHelp, w.ToolButton2};
        QStringList captions;
        for (QToolButton* b : row)
            captions << b->text();
        QCOMPARE(captions, (QStringList{"工资编辑与打印", "工资项目参数设置", "基本参数", "设置登陆密码", "发送Excel",
                                        "导出Excel文件", "从Excel导入", "职员档案", "数据库维护", "在线升级", "帮助", "关闭"}));
        QStringList maintenance, help;
        // Separators are compared as "-", so a moved separator changes the expected lists.
        for (QAction* a : w.PopupMenu2->actions())
            maintenance << (a->isSeparator() ? QStringLiteral("-") : a->text());
        for (QAction* a : w.PopupMenu1->actions())
            help << (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(maintenance, (QStringList{"数据库备份", "数据库还原", "-", "数据清除"}));
        QCOMPARE(help, (QStringList{"动画教程", "-", "关于.."}));
        QCOMPARE(w.GroupBoxMonth->title(), QStringLiteral("工资发放月度"));
        QCOMPARE(w.GroupBoxMonth->width(), 175);
        QCOMPARE(w.GroupBoxDetail->title(), paysheet::kNoMonthCaption);
        // Detail grid titles join group and caption with "|"; the caption is read from the
        // template, so renaming GZ1 there changes it.
        QCOMPARE(w.gridDetail->column(w.gridDetail->columnOfField(QStringLiteral("GZ1"))).title,
                 QStringLiteral("应发工资|") + s.column(QStringLiteral("select GZName from TGZSet where GZMonth='BASE' and GZField1='GZ1'")).value(0));
        QStringList buttons;
        for (QPushButton* b : {w.Button4, w.Button5, w.Button6, w.Button7, w.Button8, w.Button14, w.Button9, w.Button10,
                               w.Button13, w.ButtonPdf, w.ButtonMail, w.ButtonSignOff})
            buttons << b->text();
        QCOMPARE(buttons, (QStringList{"增加明细", "修改明细", "删除明细", "打印明细表", "打印工资条", "POS工资条",
                                       "月度数据复制", "职员数据复制", "生成电子工资条", "PDF工资条", "邮件发送",
                                       "打印签收单"}));
        QCOMPARE(w.Excel1->text(), QStringLiteral("发送到&Excel"));
        QCOMPARE(w.gridMonth->column(0).title, QStringLiteral("编号"));
        QCOMPARE(w.gridMonth->column(1).title, QStringLiteral("发放月度"));

        // As the operator sees them: the tool buttons in that reading order (row by row, left
        // to right), and every caption whole on its button.
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Positions compare as (y, x) pairs, so each button must be lower than the one before, or
        // on the same row and further right: (10, 200) after (10, 120) passes, (40, 0) after (10,
        // 500) passes.
        auto at = [&w](QWidget* b) { const QPoint p = b->mapTo(&w, QPoint()); return std::pair(p.y(), p.x()); };
        for (qsizetype i = 1; i < row.size(); ++i)
            QVERIFY2(at(row[i]) > at(row[i - 1]), qPrintable(row[i]->text()));
        QList<QAbstractButton*> all(row.begin(), row.end());
        for (QPushButton* b : {w.Button4, w.Button5, w.Button6, w.Button7, w.Button8, w.Button14, w.Button9, w.Button10,
                               w.Button13, w.ButtonPdf, w.ButtonMail, w.ButtonSignOff})
            all << b;
        for (QAbstractButton* b : all)
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text() + " is cut"));
        // The whole window fits a screen 1024 pixels wide.
        QVERIFY2(w.minimumSizeHint().width() <= 1024, qPrintable(QString::number(w.minimumSizeHint().width())));
    }

    void updaterAndHelpGoThroughTheShell()
    {
        Session s;
        TfrmMainGZT w(s.dm, s.folder.path());
        // The update button starts SlipRenew from the program folder with no arguments, and the
        // help item opens the help page; both go through the session's shell, whose records are
        // read back here.
        w.ToolButton11->click();
        QCOMPARE(s.shell.started.size(), size_t(1));
        QCOMPARE(s.shell.started[0].first, s.folder.file(QStringLiteral("SlipRenew")));
        QCOMPARE(s.shell.started[0].second, QString());
        w.N13->trigger();
        QCOMPARE(s.shell.opened, QStringList{s.folder.file(QStringLiteral("Help/WrenGZ.htm"))});
    }

    void missingProgramsAreTold()
    {
        Session s;
        // With every launch failing, each one must give its own warning naming the path, in the
        // order triggered: help first, then the updater.
        s.shell.fails = true; // a desktop without browser or updater
        TfrmMainGZT w(s.dm, s.folder.path());
        w.N13->trigger();
        w.ToolButton11->click();
        QCOMPARE(s.ui.messages, (QStringList{CannotOpenMessage(s.folder.file(QStringLiteral("Help/WrenGZ.htm"))),
                                             CannotOpenMessage(s.folder.file(QStringLiteral("SlipRenew")))}));
        QCOMPARE(s.ui.icons, (QList<ui::Icon>{ui::Icon::Warning, ui::Icon::Warning}));
    }

    void aboutBox()
    {
        Session s;
        // The about box reads maker and home page from startValues when built, so they are set
        // before it is created.
        startValues().brand = QStringLiteral("鹪鹩");
        startValues().makerName = QStringLiteral("某工作室");
        startValues().homePage = QStringLiteral("https://example.org/");
        TfrmAbout about;
        QCOMPARE(about.Label2->text(), QStringLiteral("版本：1.3"));
        QCOMPARE(about.Label3->text(), kRightsPrefix + QStringLiteral("某工作室"));
        QCOMPARE(about.Label4->text(), QStringLiteral("网址："));
        QCOMPARE(about.Label5->text(), QStringLiteral("https://example.org/"));
        QCOMPARE(about.Button1->text(), QStringLiteral("确认(&E)"));
        QVERIFY(about.Button1->isDefault());
        // Clicking the home page label or the image opens the home page, once for each click.
        QTest::mouseClick(about.Label5, Qt::LeftButton);
        QTest::mouseClick(about.Image1, Qt::LeftButton);
        QCOMPARE(s.shell.opened, (QStringList{"https://example.org/", "https://example.org/"}));
        about.show();
        // Escape closes the box.
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
    }

    void monthListNewestFirst()
    {
        Session s;
        for (const char* m : {"202610", "202611", "202612"})
            s.dm.ADOLocal.execute(QStringLiteral("insert into TGZMonth (GZMonth) values (?)"), {QString::fromLatin1(m)});
        TfrmMainGZT w(s.dm, s.folder.path());
        // Months come newest first, and the first row becomes the current month and names the
        // detail group box.
        QCOMPARE(w.gridMonth->rowCount(), 3);
        QCOMPARE(w.gridMonth->cellText(0, 1), QStringLiteral("202612"));
        QCOMPARE(w.gridMonth->cellText(2, 1), QStringLiteral("202610"));
        QCOMPARE(w.CurrentMonth(), QStringLiteral("202612"));
        QCOMPARE(w.GroupBoxDetail->title(), QStringLiteral("月度[202612]工资发放明细表"));
    }

    // scripts/install-desktop.sh puts the program in the user's application menu, and
    // uninstall-desktop.sh takes it out; the entry is what desktop-file-validate accepts,
    // also for a program folder whose name holds blanks, $, " and %.
    void desktopLauncher_data()
    {
        QTest::addColumn<QString>("folderName"); // empty: the staged folder itself
        QTest::newRow("staged folder") << QString();
        QTest::newRow("blanks, dollar, quotes, percent") << QStringLiteral("工资 $b \"c\" 50%");
    }
    void desktopLauncher()
    {
        QFETCH(QString, folderName);
        // The test is skipped where the validator is absent, rather than failing.
        if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty())
            QSKIP("desktop-file-validate is not installed");
        // XDG_DATA_HOME points into a temporary folder, so the scripts write the menu entry and
        // icons there and not in the user's own data folder.
        QTemporaryDir data;
        QString folder = QFileInfo(QStringLiteral(SLIP_STAGE_DIR)).canonicalFilePath();
        // For the odd name, links to the staged program and icons make a program folder whose path
        // holds the hard characters.
        if (!folderName.isEmpty()) {
            folder = data.filePath(folderName);
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::link(QStringLiteral(SLIP_STAGE_DIR "/SlipDesk"), folder + "/SlipDesk"));
            QVERIFY(QFile::link(QStringLiteral(SLIP_STAGE_DIR "/Icons"), folder + "/Icons"));
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", data.path());
        auto script = [&](const QString& name, const QStringList& args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(SLIP_SOURCE_DIR "/scripts/") + name, args);
            p.waitForFinished(60000);
            // Output and error text are joined, so a failing script shows both in the test
            // message.
            return std::pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
        };
        const auto [installed, said] = script("install-desktop.sh", {folder});
        QVERIFY2(installed == 0, qPrintable(said));
        const QString entry = data.filePath("applications/slipdesk.desktop");
        QProcess validate;
        validate.start("desktop-file-validate", {entry});
        QVERIFY(validate.waitForFinished(30000));
        // The validator must pass the entry with exit code 0 and print nothing at all.
        QCOMPARE(validate.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(validate.readAllStandardOutput()), QString());
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains("Name[zh_CN]=工资条制作打印"));
        QVERIFY(text.contains("Categories=Office;Finance;"));
        // Inside the quotes " ` $ \ take a backslash, itself doubled in the file; % is doubled.
        QString exec = folder + "/SlipDesk";
        // For the folder name 工资 $b "c" 50% the expected Exec text holds \\$b, \\"c\\" and 50%%.
        exec.replace(QRegularExpression("([\"`$\\\\])"), "\\\\\\1").replace("%", "%%");
        QVERIFY2(text.contains("Exec=\"" + exec + "\"\n"), qPrintable(text));
        // Every icon size is installed as a square PNG of that size.
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            const QImage icon(data.filePath(QStringLiteral("icons/hicolor/%1x%1/apps/slipdesk.png").arg(size)));
            QVERIFY(icon.size() == QSize(size, size));
            QVERIFY(icon.hasAlphaChannel() && icon.pixelColor(0, 0).alpha() == 0); // no opaque square around it
        }
        // Uninstalling must succeed and remove both the entry and the icons.
        QCOMPARE(script("uninstall-desktop.sh", {}).first, 0);
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!QFile::exists(data.filePath("icons/hicolor/48x48/apps/slipdesk.png")));
    }
};

SLIP_TEST_MAIN(TestMainWindow)

#include "tst_mainwindow.moc"
