/*
 * Checks the text helpers behind record-set display formats without any database: number pictures,
 * half-away rounding, general number text, date-time pictures, rewriting TOP into LIMIT, and
 * connection-string parsing. Each test reads its rows from its _data twin. A new case is one more
 * newRow line whose values match the addColumn calls in order.
 */
#pragma once
#include "platform/db/Connection.h"
#include "platform/db/DisplayFormat.h"
#include "platform/db/JetSql.h"

#include <QTest>

class TestDisplayFormat : public QObject {
    Q_OBJECT
private slots:
    /* Values such as 2.675 and 1.115 lie just below the half in binary, so these rows show that
       formatFloat rounds the decimal value half away from zero. 2.675 gives 2.68, not the 2.67
       that rounding the stored double would give. */
    void numberPictures_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("half up on the decimal value") << 2.675 << "0.00" << "2.68";
        QTest::newRow("0.125") << 0.125 << "0.00" << "0.13";
        QTest::newRow("1.005") << 1.005 << "0.00" << "1.01";
        QTest::newRow("1.115, binary just below the half") << 1.115 << "0.00" << "1.12";
        QTest::newRow("8.345 negative") << -8.345 << "0.00" << "-8.35";
        QTest::newRow("clearly below the half") << 4000.2449 << "0.00" << "4000.24";
        QTest::newRow("near a whole from below") << 2.9999999999999996 << "0.00" << "3.00";
        QTest::newRow("negative half away") << -0.5 << "0" << "-1";
        QTest::newRow("positive half") << 0.5 << "0" << "1";
        QTest::newRow("-2.5 away") << -2.5 << "0" << "-3";
        QTest::newRow("carry into a new digit") << 9.995 << "0.00" << "10.00";
        QTest::newRow("99.5 whole") << 99.5 << "0" << "100";
        /* A value that rounds to zero prints without a sign: -0.004 at two decimals becomes 0.00,
           not -0.00. */
        QTest::newRow("no minus zero") << -0.004 << "0.00" << "0.00";
        QTest::newRow("zero with decimals") << 0.0 << "0.00" << "0.00";
        QTest::newRow("zero whole") << 0.0 << "0" << "0";
        QTest::newRow("tiny") << 1e-7 << "0.00" << "0.00";
        QTest::newRow("A4 height") << 296.78 << "0.00" << "296.78";
        /* The suffix after the digit placeholder is kept in the output as written, so 12 becomes
           12 followed by it. */
        QTest::newRow("count suffix") << 12.0 << "0条" << "12条";
        QTest::newRow("thousands") << 1234567.891 << "#,##0.00" << "1,234,567.89";
        QTest::newRow("optional decimals") << 2.5 << "0.##" << "2.5";
        QTest::newRow("large amount") << 12345678.125 << "0.00" << "12345678.13";
        /* An empty picture gives the same text as general formatting, so 3.0 prints as 3 with no
           decimals. */
        QTest::newRow("empty picture is general") << 3.0 << "" << "3";
    }
    void numberPictures()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        QCOMPARE(db::formatFloat(value, format), expected);
    }

    /* roundHalfAway returns a double, so expected values are compared as numbers. With 0 decimals,
       1499.5 goes up to 1500, and the negative case mirrors the positive one. */
    void roundHalfAway_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.675") << 2.675 << 2 << 2.68;
        QTest::newRow("-2.675") << -2.675 << 2 << -2.68;
        QTest::newRow("whole") << 1499.5 << 0 << 1500.0;
        QTest::newRow("unchanged") << 300.0 << 2 << 300.0;
    }
    void roundHalfAway()
    {
        QFETCH(double, value);
        QFETCH(int, decimals);
        QFETCH(double, expected);
        QCOMPARE(db::roundHalfAway(value, decimals), expected);
    }

    /* generalNumberText keeps 15 significant digits, so 1/3 prints as fifteen threes. 0.1 + 0.2 is
       stored as 0.30000000000000004 and prints as 0.3, because that noise lies past the fifteenth
       digit. Minus zero prints as 0. */
    void generalText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("height") << 296.78 << "296.78";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("minus zero") << -0.0 << "0";
        QTest::newRow("integer") << 3.0 << "3";
        QTest::newRow("binary noise hidden") << 0.1 + 0.2 << "0.3";
        QTest::newRow("15 digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("negative") << -1500.25 << "-1500.25";
    }
    void generalText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(db::generalNumberText(value), expected);
    }

    /* In these pictures nn means minutes, and mm right after an hour also means minutes. Single
       letters drop leading zeros, so for 4 March 2026 09:05:07 the picture d/m/yyyy h:n gives
       4/3/2026 9:5. */
    void dateTimes_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("log time") << "yy-MM-dd hh:nn" << "26-03-04 09:05";
        QTest::newRow("mm after hour is minutes") << "yyyy-mm-dd hh:mm:ss" << "2026-03-04 09:05:07";
        QTest::newRow("short parts") << "d/m/yyyy h:n" << "4/3/2026 9:5";
    }
    void dateTimes()
    {
        QFETCH(QString, format);
        QFETCH(QString, expected);
        const QDateTime t(QDate(2026, 3, 4), QTime(9, 5, 7));
        QCOMPARE(db::formatDateTime(t, format), expected);
    }

    /* translateJetSql moves a TOP n that follows the select keywords to a LIMIT n at the end,
       keeping DISTINCT in place. It leaves text inside quotes alone. */
    void dialect_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("top 1") << "Select Top 1 * from TPara" << "Select * from TPara LIMIT 1";
        QTest::newRow("distinct top") << "select distinct top 5 EmpName from TGZ order by EmpName"
                                      << "select distinct EmpName from TGZ order by EmpName LIMIT 5";
        QTest::newRow("plain") << "select * from  TGZMonth Order by ID Desc" << "select * from  TGZMonth Order by ID Desc";
        QTest::newRow("top inside a value is not touched") << "select * from T where A='Top 3 '"
                                                           << "select * from T where A='Top 3 '";
    }
    void dialect()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(db::translateJetSql(sql), expected);
    }

    /* Keys match regardless of case, and spaces around keys and values are trimmed, as the
       lower-case string shows. Keys other than the data source and the password do not disturb
       parsing. */
    void connectionString()
    {
        const auto cs = db::ConnectionString::parse(QStringLiteral(
            "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=/opt/工资/DB/ZYDB.dat;Persist Security Info=False;"
            "Jet OLEDB:Database Password=mqtv31905726"));
        QCOMPARE(cs.dataSource, QStringLiteral("/opt/工资/DB/ZYDB.dat"));
        QCOMPARE(cs.password, QStringLiteral("mqtv31905726"));
        const auto lower = db::ConnectionString::parse(QStringLiteral("data source = x.dat ; jet oledb:database password=p"));
        QCOMPARE(lower.dataSource, QStringLiteral("x.dat"));
        QCOMPARE(lower.password, QStringLiteral("p"));
    }
};

