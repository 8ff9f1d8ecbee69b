/*
 * Checks the ui layer through ui::ScriptedUi, installed with ui::ScopedUi. ScriptedUi records
 * every message, icon and question, and it answers from queues filled before the call. With it in
 * place, the tests drive error handling (an error thrown in an event handler, RunStep, Quietly),
 * yes/no and text prompts, and folder choice without a real dialog. The other tests use real
 * widgets to check focus moving on Enter and page keys passing a spin box. They also check the
 * failure log, with its masking and rotation, and the Chinese toolkit translation.
 */
#include "tests/support/TestMain.h"

#include "platform/ui/Ui.h"
#include "platform/ui/Application.h"
#include "platform/ui/UiHelpers.h"

#include <QAction>
#include <QDialog>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDate>
#include <QDialogButtonBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

class TestUi : public QObject {
    Q_OBJECT
private slots:
    void uncaughtErrorIsShownAndTheProgramGoesOn()
    {
        // The scope is declared after s, so it is torn down while s still exists.
        ui::ScriptedUi s;
        ui::ScopedUi scope(s);
        struct Throwing : QObject {
            // Every event sent here throws. The shown message is a fixed lead-in, a line break and
            // the error's own text, with a warning icon, and sendEvent reports the event as not
            // handled.
            bool event(QEvent*) override { throw slip::Error(QStringLiteral("disk full")); }
        } target;
        QEvent e(QEvent::User);
        QVERIFY(!QCoreApplication::sendEvent(&target, &e));
        QCOMPARE(s.messages, QStringList{QStringLiteral("程序发生错误，当前操作已中止：\ndisk full")});
        QCOMPARE(s.icons, QList<ui::Icon>{ui::Icon::Warning});
    }

    void runStepShowsTheMessageOfAFailedStep()
    {
        ui::ScriptedUi s;
        ui::ScopedUi scope(s);
        int done = 0;
        // RunStep returns true when the step finishes and false when it throws slip::Error; the
        // user sees the step's caption, not "disk full".
        QVERIFY(ui::RunStep(QStringLiteral("存储数据发生错误！"), [&] { ++done; }));
        QVERIFY(!ui::RunStep(QStringLiteral("存储数据发生错误！"), [&] { throw slip::Error(QStringLiteral("disk full")); }));
        QCOMPARE(done, 1);
        QCOMPARE(s.messages, QStringList{QStringLiteral("存储数据发生错误！")});
        // Ignored failures show nothing; errors that are no program errors are not taken.
        QVERIFY(!ui::Quietly([] { throw slip::Error(QStringLiteral("gone")); }));
        QCOMPARE(s.messages.size(), 1);
        // A std::logic_error passes through RunStep uncaught.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ui::RunStep(QString(), [] { throw std::logic_error("bug"); }));
    }

    void scriptedAnswersAndRecords()
    {
        ui::ScriptedUi s;
        ui::ScopedUi scope(s);
        // Answers are queued ahead and used in order: one yes and two text answers, the second a
        // cancel.
        s.answerYes(true);
        s.answerText(QStringLiteral("202612"));
        s.answerText(std::nullopt);
        ui::ShowMessage(QStringLiteral("一"));
        QVERIFY(ui::AskYesNo(QStringLiteral("问？")));
        QVERIFY(!ui::AskYesNo(QStringLiteral("再问？"))); // unanswered is No
        // The first prompt gets the queued text; the second gets an empty optional, as a cancelled
        // input does.
        QCOMPARE(ui::current().inputText(QStringLiteral("c"), QStringLiteral("p"), QString()), std::optional<QString>(QStringLiteral("202612")));
        QCOMPARE(ui::current().inputText(QStringLiteral("c"), QStringLiteral("p"), QString()), std::optional<QString>());
        QCOMPARE(s.messages, QStringList{QStringLiteral("一")});
        QCOMPARE(s.questions, (QStringList{QStringLiteral("问？"), QStringLiteral("再问？")}));
        // Every question is recorded, and those with no queued answer are also listed in
        // unanswered.
        QCOMPARE(s.unanswered, QStringList{QStringLiteral("再问？")});
    }

    void selectFolder()
    {
        ui::ScriptedUi s;
        ui::ScopedUi scope(s);
        s.answerFile(QStringLiteral("/home/op/工资条"));
        QString folder = QStringLiteral("stale");
        QVERIFY(ui::SelectFolder(nullptr, QStringLiteral("选择文件夹"), QString(), folder));
        QCOMPARE(folder, QStringLiteral("/home/op/工资条"));
        // With no answer left, the choice fails and the folder is cleared rather than kept.
        QVERIFY(!ui::SelectFolder(nullptr, QStringLiteral("选择文件夹"), QString(), folder));
        QCOMPARE(folder, QString());
    }

    void enterMovesFocus_data()
    {
        QTest::addColumn<bool>("fromMemo");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("focused");
        // The disabled box sits between first and second, so Enter from first must skip it.
        QTest::newRow("one-line box, Enter") << false << int(Qt::Key_Return) << int(Qt::NoModifier) << "second";
        QTest::newRow("one-line box, keypad Enter") << false << int(Qt::Key_Enter) << int(Qt::NoModifier) << "second";
        QTest::newRow("one-line box, other key") << false << int(Qt::Key_A) << int(Qt::NoModifier) << "first";
        // In the memo, plain Enter is left for new lines. With Ctrl it moves on, and since the
        // memo is the last control, the focus wraps to first.
        QTest::newRow("memo, Enter stays") << true << int(Qt::Key_Return) << int(Qt::NoModifier) << "memo";
        QTest::newRow("memo, Ctrl+Enter moves") << true << int(Qt::Key_Return) << int(Qt::ControlModifier) << "first";
    }
    void enterMovesFocus()
    {
        QFETCH(bool, fromMemo);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, focused);
        QDialog dlg;
        auto* layout = new QVBoxLayout(&dlg);
        auto* first = new QLineEdit(&dlg);
        first->setObjectName(QStringLiteral("first"));
        auto* disabled = new QLineEdit(&dlg);
        disabled->setEnabled(false);
        auto* second = new QLineEdit(&dlg);
        second->setObjectName(QStringLiteral("second"));
        auto* memo = new QPlainTextEdit(&dlg);
        memo->setObjectName(QStringLiteral("memo"));
        for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(disabled),
                           static_cast<QWidget*>(second), static_cast<QWidget*>(memo)})
            layout->addWidget(w);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QWidget* from = fromMemo ? static_cast<QWidget*>(memo) : first;
        from->setFocus();
        // Focus changes arrive as events, so this waits until the focus has really moved.
        QTRY_COMPARE(QApplication::focusWidget(), from);
        ui::EnterToNextControl(from, key, Qt::KeyboardModifiers(modifiers));
        // This lets the focus change made by EnterToNextControl be delivered before it is read.
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    }

    // A failed step's cause goes to the log, secrets masked; the log is rotated when big.
    void failedStepsAreLogged()
    {
        QTemporaryDir dir;
        // The Log folder does not exist yet in the fresh temporary directory, so the logger has to
        // create it.
        const QString file = dir.filePath(QStringLiteral("Log/SlipDesk.log"));
        slip::log::SetFile(file, QStringLiteral("SlipDesk"));
        // Registered secrets are replaced by *** wherever they appear in a logged message.
        slip::log::AddSecret(QStringLiteral("s3cret-key"));
        ui::ScriptedUi scripted;
        ui::ScopedUi scope(scripted);
        QVERIFY(!ui::RunStep(QStringLiteral("读取数据库发生错误！"),
                             [] { throw slip::Error(QStringLiteral("no such table: TGZ (key s3cret-key)")); }));
        QVERIFY(!ui::Quietly([] { throw slip::Error(QStringLiteral("disk I/O error")); }));
        QCOMPARE(scripted.messages, QStringList{QStringLiteral("读取数据库发生错误！")});
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(f.readAll());
        f.close();
        // An entry is the program name, the step's caption, a colon and the masked error text.
        QVERIFY2(log.contains(QStringLiteral("SlipDesk 读取数据库发生错误！: no such table: TGZ (key ***)")), qPrintable(log));
        QVERIFY(log.contains(QStringLiteral("disk I/O error")));
        QVERIFY(!log.contains(QStringLiteral("s3cret")));
        // There are exactly two entries, the RunStep failure and the Quietly one; the message
        // shown to the user adds no entry of its own.
        QCOMPARE(log.count(QLatin1Char('\n')), 2);
        // 3000 entries of over 100 characters each, some 300 KB, must force at least one rotation
        // into the .1 file.
        for (int i = 0; i < 3000; ++i)
            slip::log::Failure(QStringLiteral("step"), QString(100, QLatin1Char('x')));
        QVERIFY(QFileInfo(file + QStringLiteral(".1")).exists());
        // Each file may pass the limit by up to 1024 bytes, room for the entry that crosses it.
        QVERIFY(QFileInfo(file).size() <= slip::log::kMostBytes + 1024);
        QVERIFY(QFileInfo(file + QStringLiteral(".1")).size() <= slip::log::kMostBytes + 1024);
        // This points the log away from the temporary directory, which is removed when this test
        // ends.
        slip::log::SetFile(QString(), QString());
    }

    // The toolkit's own dialogs speak Chinese once its translation is in.
    void toolkitTextsAreChinese()
    {
        // This installs the toolkit's translation into the running application and reports whether
        // it loaded.
        QVERIFY(ui::InstallToolkitTranslation(*qApp));
        // Dates as the file chooser shows them: Chinese month and day, not "13 Dec 2026".
        QCOMPARE(QLocale().toString(QDate(2026, 12, 13), QLocale::LongFormat).left(5), QStringLiteral("2026年"));
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text().left(1), QStringLiteral("是"));
        QCOMPARE(box.button(QDialogButtonBox::No)->text().left(1), QStringLiteral("否"));
        QPrinter printer;
        QPageSetupDialog setup(&printer);
        // The page setup dialog's title must no longer be the English one.
        QVERIFY2(!setup.windowTitle().contains(QLatin1String("Page")), qPrintable(setup.windowTitle()));
    }

    // Page keys reach the window's shortcuts while a page box has the focus.
    void pageKeysPassAPageBox()
    {
        QDialog dlg;
        auto* layout = new QVBoxLayout(&dlg);
        auto* box = new QSpinBox(&dlg);
        layout->addWidget(box);
        int last = 0;
        auto* action = new QAction(&dlg);
        // The action counts how often Ctrl+End reaches the dialog's shortcuts.
        action->setShortcut(QKeySequence(QStringLiteral("Ctrl+End")));
        dlg.addAction(action);
        QObject::connect(action, &QAction::triggered, [&] { ++last; });
        // This is set before the box gets focus; the test expects exactly one trigger for one
        // press.
        ui::LetPageKeysThrough(box);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        box->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(last, 1);
    }
};

SLIP_TEST_MAIN(TestUi)

#include "tst_ui.moc"
