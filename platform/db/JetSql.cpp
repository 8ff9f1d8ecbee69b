/*
 * Rewrites a leading "select [distinct] top N" as a trailing "LIMIT N"; any other text is returned
 * unchanged.
 */
#include "platform/db/JetSql.h"

#include <QRegularExpression>

namespace db {

QString translateJetSql(const QString& sql)
{
    static const QRegularExpression top(
        QStringLiteral(R"(^(\s*select\s+(?:distinct\s+)?)top\s+(\d+)\s+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = top.match(sql);
    if (!m.hasMatch())
        return sql;
    QString rest = sql.mid(m.capturedEnd());
    while (rest.endsWith(QLatin1Char(';')) || rest.endsWith(QLatin1Char(' ')))
        rest.chop(1);
    // Example: "SELECT TOP 5 a FROM t;" becomes "SELECT a FROM t LIMIT 5".
    return m.captured(1) + rest + QStringLiteral(" LIMIT ") + m.captured(2);
}

} // namespace db
