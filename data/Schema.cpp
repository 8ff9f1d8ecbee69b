#include "data/Schema.h"

#include "platform/db/Connection.h"

#include <QDir>

#include <array>
#include <QFile>
#include <QFileInfo>

namespace schema {

namespace {

// Declared text lengths are enforced, as the original engine did: in characters by the
// column's CHECK, in GBK bytes (the program's measure) by the program's own connection
// (temporary triggers, see InstallTextLimits). The stored schema names only SQLite's own
// collations and functions, so any SQLite/SQLCipher tool can read and write the file.
struct TextColumn {
    const char* name;
    int length;
    const char* collation; // nullptr: binary
};

QString textColumn(const TextColumn& c)
{
    const QString name = QString::fromLatin1(c.name);
    return QStringLiteral("%1 VARCHAR(%2)%3 CHECK (length(%1) <= %2)")
        .arg(name)
        .arg(c.length)
        .arg(c.collation ? QStringLiteral(" COLLATE ") + QString::fromLatin1(c.collation) : QString());
}

const QString kHideZeroColumn = QStringLiteral("HideZero INTEGER DEFAULT 0");
const QString kMailPauseColumn = QStringLiteral("Pause INTEGER DEFAULT 0");
constexpr TextColumn kParaText[] = {{"EntName", 100, nullptr}, {"LogPass", 50, nullptr}, {"ClientVer", 50, nullptr}};
constexpr TextColumn kMonthText[] = {{"GZMonth", 50, "NOCASE"}};
// Names of departments, people and positions are ordered in Chinese by the program's own
// statements (ORDER BY ... COLLATE CHINESE), not by their declaration.
constexpr TextColumn kPayRowText[] = {{"GZMonth", 50, "NOCASE"},   {"DepartName", 50, nullptr},
                                      {"EmpName", 50, nullptr},    {"ZWName", 20, nullptr},
                                      {"QM", 10, nullptr},         {"EMail", 20, nullptr}};
constexpr TextColumn kItemText[] = {{"GZMonth", 50, "NOCASE"}, {"GZField1", 10, "NOCASE"}, {"GZName", 50, nullptr}};
constexpr TextColumn kEmployeeText[] = {{"DepartName", 50, nullptr}, {"EmpName", 50, nullptr}, {"ZWName", 20, nullptr},
                                        {"Mobile", 20, nullptr},     {"EMail", 100, nullptr},  {"IDCard", 18, nullptr},
                                        {"SlipPass", 50, nullptr},   {"Memo", 100, nullptr},   {"SchemeName", 50, nullptr},
                                        {"HireDate", 10, nullptr}};
// What computing the pay reads of a person, besides the texts: bases, the housing fund's
// rate (percent), the tax flags and the monthly special additional deductions.
const char* const kEmployeeNumbers[] = {"SocialBase FLOAT", "FundBase FLOAT", "FundRate FLOAT", "FirstIncome INTEGER",
                                        "Prior60k INTEGER", "BonusMerged INTEGER", "SA1 FLOAT", "SA2 FLOAT",
                                        "SA3 FLOAT", "SA4 FLOAT", "SA5 FLOAT", "SA6 FLOAT", "SA7 FLOAT"};
// The item properties of computed pay: the formula, and how the item counts for income tax
// (earnings: 0 taxable, 1 exempt, 2 the annual one-time bonus; deductions: 0 after tax,
// 1 before tax (专项扣除), 2 the income tax withheld).
constexpr TextColumn kItemFormula = {"Formula", 500, nullptr};
// A month that is not named yyyyMM (年终奖) names the tax month it belongs to.
constexpr TextColumn kMonthTaxMonth = {"TaxMonth", 6, nullptr};
constexpr TextColumn kSchemeText[] = {{"Name", 50, nullptr}};
constexpr TextColumn kSchemePartText[] = {{"PartName", 50, nullptr}, {"ValidFrom", 6, nullptr}, {"ItemCaption", 50, nullptr}};
constexpr TextColumn kMailParaText[] = {{"Server", 100, nullptr},   {"Account", 100, nullptr}, {"Password", 100, nullptr},
                                        {"FromName", 50, nullptr},  {"FromAddr", 100, nullptr}, {"Subject", 200, nullptr},
                                        {"Body", 2000, nullptr}};
constexpr TextColumn kMailLogText[] = {{"GZMonth", 50, "NOCASE"}, {"DepartName", 50, nullptr}, {"EmpName", 50, nullptr},
                                       {"EMail", 100, nullptr},   {"Reply", 500, nullptr}};

// The employee directory, the mail settings and the send log.
QString deliveryTablesSql()
{
    QStringList employee{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const TextColumn& c : kEmployeeText)
        employee << textColumn(c);
    for (const char* c : kEmployeeNumbers)
        employee << QString::fromLatin1(c);
    employee << QStringLiteral("UNIQUE (DepartName, EmpName)");
    QStringList mailPara{QStringLiteral("ID INTEGER PRIMARY KEY")};
    mailPara << textColumn(kMailParaText[0]) << QStringLiteral("Port INTEGER") << QStringLiteral("Security INTEGER");
    for (size_t i = 1; i < std::size(kMailParaText); ++i)
        mailPara << textColumn(kMailParaText[i]);
    mailPara << kMailPauseColumn;
    QStringList mailLog{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (size_t i = 0; i < 4; ++i)
        mailLog << textColumn(kMailLogText[i]);
    mailLog << QStringLiteral("State INTEGER") << QStringLiteral("At DATETIME") << textColumn(kMailLogText[4]);
    const QString sep = QStringLiteral(",\n  ");
    // IF NOT EXISTS: a copy made by another tool (sqlcipher_export keeps no version) runs
    // every step again and must arrive where the original is.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS TEmployee (\n  ") + employee.join(sep) + QStringLiteral(");\n")
           + QStringLiteral("CREATE TABLE IF NOT EXISTS TMailPara (\n  ") + mailPara.join(sep) + QStringLiteral(");\n")
           + QStringLiteral("CREATE TABLE IF NOT EXISTS TMailLog (\n  ") + mailLog.join(sep) + QStringLiteral(");\n")
           + QStringLiteral("CREATE INDEX IF NOT EXISTS TMailLog_Month ON TMailLog (GZMonth, DepartName, EmpName);\n");
}

// The social insurance and housing fund schemes with their parts: a part's rates apply from
// its month (yyyyMM) until a later row of the same part name.
QString computeTablesSql()
{
    QStringList scheme{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const TextColumn& c : kSchemeText)
        scheme << textColumn(c);
    scheme << QStringLiteral("UNIQUE (Name)");
    QStringList part{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT"), QStringLiteral("SchemeID INTEGER"),
                     QStringLiteral("SortIdx INTEGER")};
    part << textColumn(kSchemePartText[0]) << textColumn(kSchemePartText[1]);
    part << QStringLiteral("BaseKind INTEGER") << QStringLiteral("EmpRate FLOAT") << QStringLiteral("EmpFixed FLOAT")
         << QStringLiteral("ErRate FLOAT") << QStringLiteral("ErFixed FLOAT") << QStringLiteral("Floor FLOAT")
         << QStringLiteral("Ceiling FLOAT") << QStringLiteral("RoundUnit INTEGER") << QStringLiteral("RoundUp INTEGER");
    part << textColumn(kSchemePartText[2]);
    const QString sep = QStringLiteral(",\n  ");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS TSIScheme (\n  ") + scheme.join(sep) + QStringLiteral(");\n")
           + QStringLiteral("CREATE TABLE IF NOT EXISTS TSIPart (\n  ") + part.join(sep) + QStringLiteral(");\n");
}

QString tgzTableSql(const QString& table)
{
    QStringList tgz;
    tgz << QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT") << textColumn(kPayRowText[0])
        << textColumn(kPayRowText[1]) << textColumn(kPayRowText[2]) << textColumn(kPayRowText[3])
        << QStringLiteral("WorkDays FLOAT") << QStringLiteral("OneDayMOney FLOAT");
    for (const QString& c : EarningsColumns())
        tgz << c + QStringLiteral(" FLOAT");
    tgz << QStringLiteral("YFTotal FLOAT");
    for (const QString& c : DeductionColumns())
        tgz << c + QStringLiteral(" FLOAT");
    tgz << QStringLiteral("KKTotal FLOAT") << QStringLiteral("GZTotal FLOAT") << textColumn(kPayRowText[4])
        << textColumn(kPayRowText[5]) << QStringLiteral("LOGTime DATETIME");
    return QStringLiteral("CREATE TABLE %1 (\n  ").arg(table) + tgz.join(QStringLiteral(",\n  ")) + QStringLiteral(");\n");
}

// Temporary triggers of the connection (never stored in the file) refusing a text longer
// than its column in GBK bytes, one statement each; existing rows stay as they are until
// that column is written.
template <class Columns>
QStringList gbkTriggers(const char* table, const Columns& columns)
{
    QStringList sql;
    const QString t = QString::fromLatin1(table);
    for (const TextColumn& c : columns) {
        const QString col = QString::fromLatin1(c.name);
        const QString when = QStringLiteral("WHEN gbklength(NEW.%1) > %2 BEGIN SELECT RAISE(ABORT, '%1: at most %2 GBK bytes'); END")
                                 .arg(col).arg(c.length);
        sql << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1_%2_ins BEFORE INSERT ON main.%1 ").arg(t, col) + when;
        sql << QStringLiteral("CREATE TEMP TRIGGER IF NOT EXISTS %1_%2_upd BEFORE UPDATE OF %2 ON main.%1 ").arg(t, col) + when;
    }
    return sql;
}

struct TemplateItem {
    const char* field;
    const char* caption;
    int type;
    int sortIdx;
    int showStu;
    int taxKind = 0;
};

// What a small company pays and withholds; the rarer earnings start disabled.
constexpr TemplateItem kDeliveredItems[] = {
    {"GZ1", "基本工资", 0, 1, 0},  {"GZ2", "岗位工资", 0, 2, 0},  {"GZ3", "绩效工资", 0, 3, 0},
    {"GZ4", "加班费", 0, 4, 0},    {"GZ5", "全勤奖", 0, 5, 0},    {"GZ6", "工龄工资", 0, 6, 1},
    {"GZ7", "交通补贴", 0, 7, 0},  {"GZ8", "餐费补贴", 0, 8, 0},  {"GZ9", "通讯补贴", 0, 9, 1},
    {"GZ10", "其他补贴", 0, 10, 1},
    {"KK1", "养老保险", 1, 1, 0, 1},  {"KK2", "医疗保险", 1, 2, 0, 1},  {"KK3", "失业保险", 1, 3, 0, 1},
    {"KK4", "住房公积金", 1, 4, 0, 1}, {"KK5", "个人所得税", 1, 5, 0, 2},
};

} // namespace

namespace {

// One step per version: steps[v] brings a file of version v to v + 1.
using UpgradeStep = void (*)(db::Connection&);
void toVersion1(db::Connection&)
{
    // The first delivered files carry version 0 with the version 1 layout.
}

// The pay rows move to a table declared as tgzTableSql says now, keeping their IDs and
// the ID counter.
void rebuildPayRows(db::Connection& conn)
{
    QStringList columns;
    {
        db::Statement info(conn, QStringLiteral("PRAGMA table_info(TGZ)"));
        while (info.step())
            columns << info.columnValue(1).toString();
    }
    QVariant seq;
    {
        db::Statement st(conn, QStringLiteral("Select seq from sqlite_sequence where name='TGZ'"));
        if (st.step())
            seq = st.columnValue(0);
    }
    conn.execute(tgzTableSql(QStringLiteral("TGZ_new")));
    const QString list = columns.join(QLatin1Char(','));
    conn.execute(QStringLiteral("Insert into TGZ_new (%1) Select %1 from TGZ").arg(list));
    conn.execute(QStringLiteral("Drop table TGZ"));
    conn.execute(QStringLiteral("Alter table TGZ_new rename to TGZ"));
    conn.execute(QStringLiteral("Create index TGZ_Month ON TGZ (GZMonth)"));
    if (seq.isValid()) {
        conn.execute(QStringLiteral("Delete from sqlite_sequence where name='TGZ'"));
        conn.execute(QStringLiteral("Insert into sqlite_sequence (name, seq) values ('TGZ', ?)"), {seq});
    }
}

// Version 2 declared the pay rows' names in Chinese order and stored GBK length triggers
// in the file. Version 3 undoes both, and a file below 2 goes on to 3 in the same
// transaction, so it is never given them.
void toVersion2(db::Connection&)
{
}

// Moves the pay rows to a table declared with plain types (their IDs and the ID counter
// kept) and drops the length triggers stored in the file: the file then opens, sorts,
// vacuums and exports in any SQLite/SQLCipher tool.
void toVersion3(db::Connection& conn)
{
    rebuildPayRows(conn);
    QStringList triggers;
    {
        db::Statement st(conn, QStringLiteral("Select name from sqlite_master where type='trigger'"));
        while (st.step())
            triggers << st.columnValue(0).toString();
    }
    for (const QString& t : triggers)
        conn.execute(QStringLiteral("Drop trigger \"%1\"").arg(QString(t).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
}

// Version 4 adds the employee directory, the mail settings and the send log, empty.
void toVersion4(db::Connection& conn)
{
    conn.executeScript(deliveryTablesSql());
}

// Version 5 adds the parameter that leaves zero items off payslips, off by default. A copy
// without a version may have it already.
void toVersion5(db::Connection& conn)
{
    {
        db::Statement info(conn, QStringLiteral("PRAGMA table_info(TPara)"));
        while (info.step())
            if (info.columnValue(1).toString().compare(QLatin1String("HideZero"), Qt::CaseInsensitive) == 0)
                return;
    }
    conn.execute(QStringLiteral("Alter table TPara add column ") + kHideZeroColumn);
}

bool hasColumn(db::Connection& conn, const QString& table, const QString& column)
{
    db::Statement info(conn, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    while (info.step())
        if (info.columnValue(1).toString().compare(column, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void addColumn(db::Connection& conn, const QString& table, const QString& declaration)
{
    if (!hasColumn(conn, table, declaration.section(QLatin1Char(' '), 0, 0)))
        conn.execute(QStringLiteral("Alter table %1 add column %2").arg(table, declaration));
}

// Version 6 computes pay: item formulas and tax kinds, a month's tax month, what the
// directory holds for the computation, the schemes and the tax records. Deductions
// captioned as the delivered ones take their tax kind: the insurances and the housing
// fund before tax, 个人所得税 the tax withheld.
void toVersion6(db::Connection& conn)
{
    addColumn(conn, QStringLiteral("TGZSet"), textColumn(kItemFormula));
    addColumn(conn, QStringLiteral("TGZSet"), QStringLiteral("TaxKind INTEGER DEFAULT 0"));
    addColumn(conn, QStringLiteral("TGZMonth"), textColumn(kMonthTaxMonth));
    for (size_t i = 8; i < std::size(kEmployeeText); ++i)
        addColumn(conn, QStringLiteral("TEmployee"), textColumn(kEmployeeText[i]));
    for (const char* c : kEmployeeNumbers)
        addColumn(conn, QStringLiteral("TEmployee"), QString::fromLatin1(c));
    conn.executeScript(computeTablesSql());
    conn.execute(QStringLiteral("Update TGZSet set TaxKind=1 where GZType=1 and trim(GZName) in "
                                "('养老保险','医疗保险','失业保险','住房公积金')"));
    conn.execute(QStringLiteral("Update TGZSet set TaxKind=2 where GZType=1 and trim(GZName)='个人所得税'"));
}

// Version 7 keeps a pause between two messages for mail providers that limit the rate.
void toVersion7(db::Connection& conn)
{
    addColumn(conn, QStringLiteral("TMailPara"), kMailPauseColumn);
}

constexpr UpgradeStep kUpgradeSteps[kSchemaVersion] = {toVersion1, toVersion2, toVersion3, toVersion4,
                                                       toVersion5, toVersion6, toVersion7};

} // namespace

void UpgradeDatabase(db::Connection& conn)
{
    const int version = conn.schemaVersion();
    if (version > kSchemaVersion)
        throw db::NewerDatabaseError(QStringLiteral("The database has schema version %1; this program knows %2.")
                                         .arg(version).arg(kSchemaVersion));
    if (version == kSchemaVersion)
        return;
    db::Transaction tx(conn);
    for (int v = version; v < kSchemaVersion; ++v)
        kUpgradeSteps[v](conn);
    conn.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    tx.commit();
}

void InstallTextLimits(db::Connection& conn)
{
    for (const QStringList& triggers : {gbkTriggers("TPara", kParaText), gbkTriggers("TGZMonth", kMonthText),
                                        gbkTriggers("TGZ", kPayRowText), gbkTriggers("TGZSet", kItemText),
                                        gbkTriggers("TGZSet", std::array{kItemFormula}), gbkTriggers("TGZMonth", std::array{kMonthTaxMonth}),
                                        gbkTriggers("TSIScheme", kSchemeText), gbkTriggers("TSIPart", kSchemePartText),
                                        gbkTriggers("TEmployee", kEmployeeText), gbkTriggers("TMailPara", kMailParaText),
                                        gbkTriggers("TMailLog", kMailLogText)})
        for (const QString& trigger : triggers)
            conn.execute(trigger);
}

void StructUpdate(db::Connection& conn)
{
    db::Transaction tx(conn);
    auto addMissing = [&conn](const QString& prefix, int from, int to, int type) {
        for (int n = from; n <= to; ++n) {
            const QString field = prefix + QString::number(n);
            // GZField1 compares without regard to letter case: "gz15" counts as GZ15.
            db::Statement found(conn, QStringLiteral("Select count(*) from TGZSet where GZMonth=? and GZField1=?"));
            found.bind({kTemplateMonth, field});
            if (found.step() && found.columnValue(0).toLongLong() > 0)
                continue;
            conn.execute(QStringLiteral("Insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu) "
                                        "values (?,?,?,?,?,1)"),
                         {kTemplateMonth, field, QStringLiteral("工资项目"), type, n});
        }
    };
    addMissing(QStringLiteral("GZ"), 11, 20, 0);
    addMissing(QStringLiteral("KK"), 6, 10, 1);
    tx.commit();
}

QString ConnectionStringFor(const QString& programFolder)
{
    return ConnectionStringForFile(programFolder + kDatabaseFile);
}

QString ConnectionStringForFile(const QString& path)
{
    return QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=") + path
           + QStringLiteral(";Persist Security Info=False") + QStringLiteral(";Jet OLEDB:Database Password=")
           + kDatabasePassword;
}

void CheckDatabaseFile(const QString& path, const db::Key& key)
{
    db::Connection conn;
    conn.open(path, key, kSchemaVersion);
    // The pay tables: a file of ours without them is no payroll database.
    for (const char* table : {"TPara", "TGZMonth", "TGZ", "TGZSet"})
        conn.execute(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)));
    // Every page sound, as the engine checks it.
    db::Statement check(conn, QStringLiteral("PRAGMA integrity_check"));
    const QString verdict = check.step() ? check.columnValue(0).toString() : QString();
    if (verdict != QLatin1String("ok"))
        throw db::DbError(QStringLiteral("The database fails the integrity check: %1").arg(verdict.left(200)));
}

int PayRowTextBytes(const QString& column)
{
    for (const TextColumn& c : kPayRowText)
        if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0 && column.compare(QLatin1String("GZMonth"), Qt::CaseInsensitive) != 0)
            return c.length;
    return -1;
}

QStringList EarningsColumns()
{
    QStringList c;
    for (int n = 1; n <= 20; ++n)
        c << QStringLiteral("GZ%1").arg(n);
    return c;
}

QStringList DeductionColumns()
{
    QStringList c;
    for (int n = 1; n <= 10; ++n)
        c << QStringLiteral("KK%1").arg(n);
    return c;
}

QString TablesSql()
{
    QStringList tpara{textColumn(kParaText[0]), QStringLiteral("BillHeight FLOAT"), QStringLiteral("PrintDays INTEGER"),
                      QStringLiteral("ShowFloat INTEGER"), textColumn(kParaText[1]), textColumn(kParaText[2]),
                      kHideZeroColumn};
    const QStringList tmonth{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT"), textColumn(kMonthText[0]),
                             textColumn(kMonthTaxMonth)};
    const QStringList tset{QStringLiteral("ID INTEGER PRIMARY KEY AUTOINCREMENT"), textColumn(kItemText[0]),
                           textColumn(kItemText[1]), textColumn(kItemText[2]), QStringLiteral("GZType INTEGER"),
                           QStringLiteral("SortIdx INTEGER"), QStringLiteral("ShowStu INTEGER"), textColumn(kItemFormula),
                           QStringLiteral("TaxKind INTEGER DEFAULT 0")};
    const QString sep = QStringLiteral(",\n  ");
    return QStringLiteral("CREATE TABLE TPara (\n  ") + tpara.join(sep) + QStringLiteral(");\n")
           + QStringLiteral("CREATE TABLE TGZMonth (\n  ") + tmonth.join(sep) + QStringLiteral(");\n")
           + tgzTableSql(QStringLiteral("TGZ"))
           + QStringLiteral("CREATE TABLE TGZSet (\n  ") + tset.join(sep) + QStringLiteral(");\n")
           + QStringLiteral("CREATE INDEX TGZ_Month ON TGZ (GZMonth);\n")
           + QStringLiteral("CREATE INDEX TGZSet_Month ON TGZSet (GZMonth, GZType, SortIdx);\n") + deliveryTablesSql()
           + computeTablesSql();
}

void BuildDeliveredDatabase(const QString& path)
{
    const QString temp = path + QStringLiteral(".new");
    QFile::remove(temp);
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        db::Connection::createDatabase(temp, kDatabasePassword, TablesSql());
        db::Connection conn;
        conn.open(QStringLiteral("Data Source=%1;Jet OLEDB:Database Password=%2").arg(temp, kDatabasePassword));
        db::Transaction tx(conn);
        conn.execute(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
        conn.execute(QStringLiteral("Insert into TPara (EntName,BillHeight,PrintDays,ShowFloat,LogPass,ClientVer) "
                                    "values (?,?,?,?,?,?)"),
                     {QStringLiteral("示例科技有限公司"), kDefaultBillHeight, 0, 0, kInitialPassword, QStringLiteral("2026121001")});
        for (const TemplateItem& item : kDeliveredItems)
            conn.execute(QStringLiteral("Insert into TGZSet (GZMonth,GZField1,GZName,GZType,SortIdx,ShowStu,TaxKind) "
                                        "values (?,?,?,?,?,?,?)"),
                         {kTemplateMonth, QString::fromLatin1(item.field), QString::fromUtf8(item.caption), item.type,
                          item.sortIdx, item.showStu, item.taxKind});
        tx.commit();
        // One self-contained file: fold the write-ahead log back in and leave rollback journaling.
        conn.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        conn.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
    }
    QFile::remove(temp + QStringLiteral("-wal"));
    QFile::remove(temp + QStringLiteral("-shm"));
    QFile::remove(path);
    if (!QFile::rename(temp, path))
        throw db::DbError(QStringLiteral("Cannot write '%1'.").arg(path));
}

} // namespace schema
