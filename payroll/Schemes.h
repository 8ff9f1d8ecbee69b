#pragma once
#include "payroll/Money.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace db {
class Connection;
}

namespace payroll {

// Rates are kept in millionths: 8% is 80000, 0.5% is 5000.
inline constexpr qint64 kRateScale = 1000000;

// Which of a person's bases a part is computed on.
enum class BaseKind {
    Social = 0,        // 社保基数
    Fund = 1,          // 公积金基数, at the person's 公积金比例 when the directory has one
    FundSchemeRate = 2 // 公积金基数, always at the part's own rate (补充公积金)
};
// Their captions, in the order of their values.
QStringList BaseKindCaptions();

// One part of a social insurance and housing fund scheme (养老保险, 住房公积金, …) as it
// applies from a month.
struct SchemePart {
    qint64 id = 0;
    QString name;
    int validFrom = 0; // yyyyMM as 202507; 0: always
    BaseKind base = BaseKind::Social;
    qint64 employeeRate = 0, employerRate = 0; // millionths
    Money employeeFixed, employerFixed;        // added to the share (Beijing medical: 2% + 3.00)
    Amount floor, ceiling;                     // of the base; none: no bound
    qint64 roundUnit = 1;                      // fen: 1 (0.01), 10 (0.1), 100 (1)
    Rounding rounding = Rounding::HalfAway;    // Up: any remainder makes the next unit (见分进角)
    QString item;                              // the deduction item the employee's share fills; empty: none
};

struct Scheme {
    qint64 id = 0;
    QString name;
    std::vector<SchemePart> parts; // in the order the operator keeps them
};

// A person's share and the employer's of one part.
struct Contribution {
    Money employee, employer;
};

// The base a part is computed on: the person's, raised to the floor and lowered to the
// ceiling.
Money ClampedBase(const SchemePart& part, Money base);

// The shares of a part for a person's base, each rounded to the part's unit by its rule;
// `personFundRate` replaces the employee's rate of a BaseKind::Fund part.
Contribution Contribute(const SchemePart& part, Money base, std::optional<qint64> personFundRate = std::nullopt);

// The parts of a scheme in force in a month (yyyyMM): of each part name, the row with the
// latest start not after the month. Parts not yet started are left out.
std::vector<SchemePart> PartsInForce(const Scheme& scheme, int month);

// Every fault of the schemes as the operator is told it, each naming the scheme and the
// part: an empty or repeated name, a part name twice from the same month, a month that is
// no yyyyMM, a rate over 100%, a floor above the ceiling, a unit that is not 0.01, 0.1 or 1.
QStringList SchemeFaults(const std::vector<Scheme>& schemes);

// A new scheme's parts to start from: pension 8%/16%, medical 2%/9.5%, unemployment
// 0.5%/0.5%, housing fund 12%/12%, each filling the delivered item of its name.
std::vector<SchemePart> StarterParts();

// Every scheme with its parts. Throws db::DbError.
std::vector<Scheme> ReadSchemes(db::Connection& conn);

// Makes the stored schemes exactly these, in one transaction. Throws db::DbError; on
// failure nothing has changed.
void StoreSchemes(db::Connection& conn, const std::vector<Scheme>& schemes);

// A rate as the operator reads it ("8", "0.5", "2.25") and its millionths from a typed text
// ("8", "8%", "0.5"); none when the text is no rate from 0 to 100.
QString RateText(qint64 millionths);
std::optional<qint64> ParseRate(const QString& text);

} // namespace payroll
