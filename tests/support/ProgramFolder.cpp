/*
 * Builds a throw-away program folder for one test and removes it afterwards. The constructor
 * copies in the delivered database, the IIS.INI, the help page and every file of the staged RPT
 * folder, and makes an empty Bak folder. Tests then reach the files through file(), connect a TDM
 * to the folder and add files with writeFile(). The destructor puts the process-wide start values
 * and clock back, so the next test starts from the same state.
 */
#include "tests/support/ProgramFolder.h"
#include "TestPaths.h"

#include "common/Clock.h"
#include "data/Schema.h"
#include "common/StartValues.h"
#include "data/uDM.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace {

void copyInto(const QString& from, const QString& to)
{
    // QFile::copy does not make folders, so a nested target such as "Help/WrenGZ.htm" needs its
    // parent made first.
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (!QFile::copy(from, to))
        throw std::runtime_error((QStringLiteral("cannot copy ") + from + QStringLiteral(" to ") + to).toStdString());
    // Owner read and write are set on every copy, so a test can change or replace the file
    // whatever rights the staged source had.
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace

ProgramFolder::ProgramFolder()
{
    const QString stage = QStringLiteral(SLIP_STAGE_DIR) + QLatin1Char('/');
    copyInto(QStringLiteral(SLIP_DELIVERED_DB), databaseFile());
    copyInto(stage + QStringLiteral("IIS.INI"), file(QStringLiteral("IIS.INI")));
    copyInto(stage + QStringLiteral("Help/WrenGZ.htm"), file(QStringLiteral("Help/WrenGZ.htm")));
    QDir().mkpath(file(QStringLiteral("Bak")));
    for (const QString& name : QDir(stage + QStringLiteral("RPT")).entryList(QDir::Files))
        copyInto(stage + QStringLiteral("RPT/") + name, file(QStringLiteral("RPT/") + name));
    // Clears the shared start values so that settings from an earlier test do not reach this
    // folder's test.
    startValues() = StartValues{};
}

ProgramFolder::~ProgramFolder()
{
    startValues() = StartValues{};
    Clock::reset();
}

QString ProgramFolder::path() const
{
    return m_dir.path() + QLatin1Char('/');
}

QString ProgramFolder::databaseFile() const
{
    return file(schema::kDatabaseFile);
}

bool ProgramFolder::connect(TDM& dm) const
{
    return dm.ConnectTo(path());
}

void ProgramFolder::writeFile(const QString& tail, const QByteArray& bytes) const
{
    QDir().mkpath(QFileInfo(file(tail)).absolutePath());
    QFile f(file(tail));
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}
