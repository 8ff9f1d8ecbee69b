/*
 * Keeps one process-wide state under a mutex: the target file, the program name and the secrets to
 * mask. SetFile and AddSecret fill it. Failure builds each line from it, masks and flattens the
 * line, rotates the file and appends, all under the same lock.
 */
#include "platform/log/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringList>

namespace slip::log {

namespace {

struct State {
    QMutex lock;
    QString file;
    QString program;
    QStringList secrets;
};

State& state()
{
    static State s;
    return s;
}

} // namespace

void SetFile(const QString& path, const QString& program)
{
    State& s = state();
    const QMutexLocker locked(&s.lock);
    s.file = path;
    s.program = program;
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());
}

void AddSecret(const QString& secret)
{
    State& s = state();
    const QMutexLocker locked(&s.lock);
    // Empty and repeated secrets are ignored, so masking never replaces an empty text.
    if (!secret.isEmpty() && !s.secrets.contains(secret))
        s.secrets << secret;
}

void Failure(const QString& what, const QString& cause)
{
    State& s = state();
    const QMutexLocker locked(&s.lock);
    if (s.file.isEmpty())
        return;
    QString line = QStringLiteral("%1 %2 %3: %4")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), s.program, what, cause);
    for (const QString& secret : s.secrets)
        line.replace(secret, QStringLiteral("***"));
    // Line breaks become spaces, so one failure stays one line.
    line.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The size is checked before writing, so the file can pass kMostBytes by one line. The old
    // ".1" is removed first because QFile::rename does not overwrite.
    if (QFileInfo(s.file).size() > kMostBytes) {
        QFile::remove(s.file + QStringLiteral(".1"));
        QFile::rename(s.file, s.file + QStringLiteral(".1"));
    }
    QFile f(s.file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((line + QLatin1Char('\n')).toUtf8());
}

} // namespace slip::log
