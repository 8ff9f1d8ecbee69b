#include "data/uDM.h"
#include "data/Schema.h"

#include "platform/log/Log.h"

#include "common/StartValues.h"

#include <QFileInfo>

TDM::TDM(QObject* parent)
    : QObject(parent)
{
}

TDM::~TDM()
{
    ADOLocal.close();
}

bool TDM::DataModuleCreate()
{
    return ConnectTo(ExecutableFolder());
}

bool TDM::ConnectTo(const QString& programFolder)
{
    return ConnectTo(programFolder, schema::DeliveredKey());
}

bool TDM::ConnectTo(const QString& programFolder, const db::Key& key)
{
    m_connectError.clear();
    m_newerDatabase = false;
    m_locked = false;
    const QString path = programFolder + schema::kDatabaseFile;
    // The copy of a re-key that was killed before its rename.
    db::Connection::removeRekeyLeftovers(path);
    try {
        ADOLocal.open(path, key, schema::kSchemaVersion);
        // A database of another program opens too; ours has the parameters table.
        ADOLocal.execute(QStringLiteral("select count(*) from TPara"));
        schema::UpgradeDatabase(ADOLocal);
        schema::InstallTextLimits(ADOLocal);
        return true;
    } catch (const db::DbError& e) {
        slip::log::Failure(QStringLiteral("connect"), e.message());
        m_newerDatabase = dynamic_cast<const db::NewerDatabaseError*>(&e) != nullptr;
        m_locked = !m_newerDatabase && !ADOLocal.isConnected() && QFileInfo(path).size() > 0;
        ADOLocal.close();
        m_connectError = e.message();
        return false;
    }
}

QString TDM::GetDataBySQL(const QString& sql, const QVariantList& params)
{
    QString result;
    dsQuery.close();
    try {
        dsQuery.setSql(sql, params);
        dsQuery.open();
        if (!dsQuery.eof())
            result = dsQuery.field(0).asString();
    } catch (const db::DbError& e) {
        // Query functions report no errors: empty text is the answer, the cause is logged.
        slip::log::Failure(QStringLiteral("GetDataBySQL"), e.message());
    }
    return result;
}

void TDM::GetDataBySQLToItems(const QString& sql, QStringList& items, bool clearFirst, const QVariantList& params)
{
    dsQuery.close();
    try {
        dsQuery.setSql(sql, params);
        dsQuery.open();
    } catch (const db::DbError& e) {
        slip::log::Failure(QStringLiteral("GetDataBySQLToItems"), e.message());
        return; // the list stays as it was
    }
    if (clearFirst)
        items.clear();
    try {
        for (dsQuery.first(); !dsQuery.eof(); dsQuery.next()) {
            const QString v = dsQuery.field(0).asString();
            if (!v.isEmpty())
                items << v;
        }
    } catch (const db::DbError&) {
        // What was added stays; the loop just ends.
    }
}
