/*
 * Implements the three dialog seams and the shorthands that reach whichever one `current()` has in
 * force. `QtUi` builds modal Qt boxes owned by the active window, captions them with a title kept
 * in one static, and gives their buttons Chinese texts. `ScriptedUi` answers from the front of its
 * queues and records every text it is shown; an empty queue counts as No or cancel and is noted in
 * `unanswered`. `ConsoleUi` prints each message as one line and refuses everything. The two filter
 * helpers turn the "text|pattern" filters into the file chooser's name filters and default suffix.
 */
#include "platform/ui/Ui.h"

#include <cstdio>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace ui {

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation.
// It stays empty until `SetApplicationTitle` writes it, and every box caption reads it.
QString& titleText()
{
    static QString t;
    return t;
}

QString title()
{
    return titleText();
}

} // namespace

void SetApplicationTitle(const QString& t) { titleText() = t; }
QString ApplicationTitle() { return titleText(); }

void ShowMessage(const QString& text) { current().message(text, Icon::Information); }
void ShowError(const QString& text) { current().message(text, Icon::Warning); }
QString FaultList(const QString& heading, const QStringList& faults)
{
    // With 45 faults the heading is followed by the first 30 lines and then a line giving the
    // total of 45. With exactly 30 faults no count line is added.
    constexpr int kListed = 30;
    QString text = heading + QLatin1Char('\n') + faults.mid(0, kListed).join(QLatin1Char('\n'));
    if (faults.size() > kListed)
        text += QStringLiteral("\n……共%1处").arg(faults.size());
    return text;
}

bool AskYesNo(const QString& text) { return current().question(text); }

void QtUi::message(const QString& text, Icon icon)
{
    // Only `Icon::Error` gives the critical box. `ShowError` passes `Warning`, so refusals and
    // failures show the warning icon.
    const auto kind = icon == Icon::Error     ? QMessageBox::Critical
                      : icon == Icon::Warning ? QMessageBox::Warning
                                              : QMessageBox::Information;
    QMessageBox box(kind, title(), text, QMessageBox::Ok, QApplication::activeWindow());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.exec();
}

bool QtUi::question(const QString& text)
{
    // Confirmations are warnings: they come before deleting, clearing or copying.
    QMessageBox box(QMessageBox::Warning, title(), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // No is the default button, so pressing Enter does not confirm the delete, clear or copy the
    // question guards.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtUi::inputText(const QString& caption, const QString& prompt, const QString& defaultText)
{
    QInputDialog dlg(QApplication::activeWindow());
    dlg.setWindowTitle(caption);
    dlg.setLabelText(prompt);
    dlg.setTextValue(defaultText);
    dlg.setOkButtonText(QStringLiteral("确定"));
    dlg.setCancelButtonText(QStringLiteral("取消"));
    // Cancel or closing the box gives nullopt. An accepted empty box returns an empty string,
    // which callers can tell apart from a cancel.
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    return dlg.textValue();
}

namespace {

// A chooser of the system's kind: filters as "text|pattern|text|pattern", the first
// pattern's extension added to a name typed without one.
QString chooseFile(QFileDialog::AcceptMode mode, const QString& caption, const QString& path, const QString& filter)
{
    QFileDialog dlg(QApplication::activeWindow(), caption);
    dlg.setAcceptMode(mode);
    // An open chooser takes only an existing file. A save chooser takes any name.
    dlg.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dlg.setOption(QFileDialog::ReadOnly, false);
    dlg.setNameFilters(QtNameFilters(filter));
    const QFileInfo start(path);
    // A folder, or a path ending in '/', opens in that folder with no name selected. Any other
    // path opens in its parent with the name preselected: "/data/out.xls" opens /data with out.xls
    // selected. An empty path leaves the dialog's own starting folder.
    if (start.isDir() || path.endsWith(QLatin1Char('/'))) {
        dlg.setDirectory(path);
    } else if (!path.isEmpty()) {
        dlg.setDirectory(start.absolutePath());
        dlg.selectFile(start.fileName());
    }
    const QString suffix = DefaultSuffix(filter);
    if (!suffix.isEmpty())
        dlg.setDefaultSuffix(suffix);
    // A cancel returns an empty text, as the `Ui` contract requires.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return QString();
    return dlg.selectedFiles().constFirst();
}

} // namespace

// Each text|pattern pair becomes one entry, with semicolons in the pattern turned into spaces.
// "Sheets|*.xls;*.xlsx" becomes "Sheets (*.xls *.xlsx)". A text that already holds '(' is kept as
// it stands, and a last text without a pattern is dropped. A filter with no '|' at all becomes the
// only entry.
QStringList QtNameFilters(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        out << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    if (out.isEmpty() && !filter.isEmpty())
        out << filter;
    return out;
}

// Takes the first pattern of the first pair: "*.xls;*.xlsx" gives "xls". "*.*" gives no suffix
// because a '*' remains after "*.", and fewer than two parts also give none.
QString DefaultSuffix(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    if (parts.size() < 2)
        return QString();
    const QString first = parts[1].section(QLatin1Char(';'), 0, 0).trimmed();
    return first.startsWith(QLatin1String("*.")) && !first.mid(2).contains(QLatin1Char('*')) ? first.mid(2) : QString();
}

QString QtUi::openFileName(const QString& caption, const QString& folder, const QString& filter)
{
    return chooseFile(QFileDialog::AcceptOpen, caption, folder, filter);
}

QString QtUi::saveFileName(const QString& caption, const QString& path, const QString& filter)
{
    // The dialog asks before a file is overwritten.
    return chooseFile(QFileDialog::AcceptSave, caption, path, filter);
}

QString QtUi::folderName(const QString& title, const QString& root)
{
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, root);
}

int QtUi::execDialog(QDialog& dialog)
{
    return dialog.exec();
}

int ScriptedUi::execDialog(QDialog& dialog)
{
    // The title is recorded before the queue is checked, so `dialogTitles` lists unanswered
    // dialogs too. Scripts are used first in, first out.
    dialogTitles << dialog.windowTitle();
    if (dialogs.empty()) {
        unanswered << dialog.windowTitle();
        return QDialog::Rejected;
    }
    DialogScript script = std::move(dialogs.front());
    dialogs.pop_front();
    return script(dialog);
}

void ScriptedUi::message(const QString& text, Icon icon)
{
    messages << text;
    icons << icon;
}

bool ScriptedUi::question(const QString& text)
{
    questions << text;
    // With no answer queued the question counts as No.
    if (answers.empty()) {
        unanswered << text;
        return false;
    }
    const bool yes = answers.front();
    answers.pop_front();
    return yes;
}

std::optional<QString> ScriptedUi::inputText(const QString& caption, const QString& prompt, const QString& defaultText)
{
    // The caption goes to `prompts`, but an unanswered box puts its prompt text in `unanswered`.
    prompts << caption;
    defaults << defaultText;
    if (texts.empty()) {
        unanswered << prompt;
        return std::nullopt;
    }
    const bool given = texts.front().has_value();
    const QString text = texts.front().value_or(QString());
    texts.pop_front();
    // A queued nullopt plays a cancel without counting as unanswered.
    if (!given)
        return std::nullopt;
    return text;
}

QString ScriptedUi::nextFile(const QString& caption)
{
    // Shared by the three choosers; an empty result means cancelled. `folderName` adds nothing to
    // `proposed` or `filters`, so those two lists line up only with the file choosers.
    prompts << caption;
    if (files.empty()) {
        unanswered << caption;
        return QString();
    }
    const QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedUi::openFileName(const QString& caption, const QString& folder, const QString& filter)
{
    proposed << folder;
    filters << filter;
    return nextFile(caption);
}

QString ScriptedUi::saveFileName(const QString& caption, const QString& path, const QString& filter)
{
    proposed << path;
    filters << filter;
    return nextFile(caption);
}
QString ScriptedUi::folderName(const QString& title, const QString&) { return nextFile(title); }

namespace {

void printLine(const QString& text)
{
    QString line = text;
    // "\r\n" is replaced first so it becomes one space, not two. After that each message is
    // exactly one output line.
    line.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed so each line appears at once even when output goes to a pipe.
    std::fflush(stdout);
}

} // namespace

void ConsoleUi::message(const QString& text, Icon)
{
    printLine(text);
}

bool ConsoleUi::question(const QString& text)
{
    // The assumed No is printed with the question, so the output shows what was decided.
    printLine(text + QStringLiteral(" -> 否"));
    return false;
}

std::optional<QString> ConsoleUi::inputText(const QString&, const QString& prompt, const QString&)
{
    printLine(prompt + QStringLiteral(" -> 取消"));
    return std::nullopt;
}

QString ConsoleUi::openFileName(const QString& caption, const QString&, const QString&)
{
    printLine(caption + QStringLiteral(" -> 取消"));
    return {};
}

QString ConsoleUi::saveFileName(const QString& caption, const QString&, const QString&)
{
    printLine(caption + QStringLiteral(" -> 取消"));
    return {};
}

QString ConsoleUi::folderName(const QString& title, const QString&)
{
    printLine(title + QStringLiteral(" -> 取消"));
    return {};
}

int ConsoleUi::execDialog(QDialog&)
{
    // No dialog is shown; every one reads as cancelled.
    return QDialog::Rejected;
}

} // namespace ui
