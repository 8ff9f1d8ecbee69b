/*
 * Tests the payroll computation, from the tax and contribution rules up to a whole month's run on
 * a database. TestIncomeTax and TestSchemes call the tax tables, deductions, rate parsing and
 * scheme contributions directly and compare amounts as two-place text. TestFormula compiles
 * pay-item formulas against a fixed list of six items and evaluates them through a callback.
 * TestComputeMonth builds a company in a Session: directory employees, months and typed rows. It
 * then runs ComputeMonth, which only reports changes and problems, and, where the test needs it,
 * StoreComputation, which writes them to TGZ. Months are computed and stored in order, because a
 * month's cumulative tax reads the months already stored.
 */
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "payroll/ComputePay.h"
#include "payroll/Employees.h"
#include "payroll/Formula.h"
#include "payroll/IncomeTax.h"
#include "payroll/Schemes.h"
#include "payroll/TaxYear.h"
#include "platform/db/Connection.h"

// Computed pay: income tax by the cumulative method and the annual bonus apart, social
// insurance and housing fund from schemes, formula items, and a month's run as it is
// stored.

using payroll::Money;

namespace {

// Turns a plain yuan figure from the test data into Money through fromStored, so data rows can be
// written as doubles such as 12345.67.
Money yuan(double v)
{
    return Money::fromStored(v);
}

// Renders each amount to two places and joins them with single spaces, the form the expected
// strings in the data rows use, so one QCOMPARE checks a whole run of months.
QString moneyList(const std::vector<Money>& amounts)
{
    QStringList t;
    for (Money m : amounts)
        t << m.text(2);
    return t.join(QLatin1Char(' '));
}

} // namespace

class TestIncomeTax : public QObject {
    Q_OBJECT
private slots:
    // Month after month of equal wages, each month withholding the cumulative tax less what
    // was withheld before.
    void cumulativeMonths_data()
    {
        QTest::addColumn<double>("wages");
        QTest::addColumn<double>("special");
        QTest::addColumn<double>("additional");
        QTest::addColumn<int>("months");
        QTest::addColumn<QString>("taxes");
        // Worked through: 10,000 − 5,000 basic − 1,500 − 1,000 leaves 2,500 taxable in month one,
        // and 3% of that is 75. Month two's cumulative 5,000 gives 150, less the 75 already
        // withheld, so 75 again.
        QTest::newRow("official example 1") << 10000.0 << 1500.0 << 1000.0 << 3 << "75.00 75.00 75.00";
        // Here 18,500 is taxable each month: 555 at 3%. Month two's 37,000 × 10% − 2,520 = 1,180,
        // less 555 = 625. Month three's 55,500 gives 3,030, less 1,180 = 1,850.
        QTest::newRow("official example 2") << 30000.0 << 4500.0 << 2000.0 << 3 << "555.00 625.00 1850.00";
        // 10,000 is taxable each month. Three months at 3% give 300 each. Month four's 40,000
        // crosses into 10%: 1,480 less 900 = 580. From then on each month adds 1,000.
        QTest::newRow("a year of twelve months")
            << 20000.0 << 3000.0 << 2000.0 << 12
            << "300.00 300.00 300.00 580.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00 1000.00";
        // 5,000 of wages is wholly taken by the basic deduction, so nothing is due.
        QTest::newRow("under the deduction") << 5000.0 << 0.0 << 0.0 << 2 << "0.00 0.00";
    }
    void cumulativeMonths()
    {
        QFETCH(double, wages);
        QFETCH(double, special);
        QFETCH(double, additional);
        QFETCH(int, months);
        QFETCH(QString, taxes);
        // The fields hold year-to-date sums, so each pass adds one month's amounts and sets month
        // to the current number; CumulativeWageTax sees only this running state.
        payroll::CumulativeWages w;
        std::vector<Money> withheld;
        Money year;
        for (int m = 1; m <= months; ++m) {
            w.month = m;
            w.income += yuan(wages);
            w.special += yuan(special);
            w.additional += yuan(additional);
            const payroll::WageTax t = payroll::CumulativeWageTax(w);
            withheld.push_back(t.due);
            // Adding back what was withheld is what makes the next month's due the cumulative tax
            // less earlier withholding; without it each month would again be charged the whole
            // cumulative amount.
            w.withheld += t.due;
            year += t.due;
        }
        QCOMPARE(moneyList(withheld), taxes);
        if (months == 12)
            QCOMPARE(year.text(2), QStringLiteral("9480.00")); // the annual table on 120,000
    }

    void deductionFromTheMonthOfEmployment_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("firstMonth");
        QTest::addColumn<bool>("prior60k");
        QTest::addColumn<int>("deduction");
        QTest::newRow("January") << 1 << 1 << false << 5000;
        // The deduction counts 5,000 for each month from the month of employment: July through
        // September is three months, 15,000.
        QTest::newRow("joined in July, September") << 9 << 7 << false << 15000;
        // With prior60k the full 60,000 applies whatever the month, as the January and December
        // rows both show.
        QTest::newRow("60,000 rule from January") << 1 << 1 << true << 60000;
        QTest::newRow("60,000 rule in December") << 12 << 1 << true << 60000;
    }
    void deductionFromTheMonthOfEmployment()
    {
        QFETCH(int, month);
        QFETCH(int, firstMonth);
        QFETCH(bool, prior60k);
        QFETCH(int, deduction);
        QCOMPARE(payroll::BasicDeduction(month, firstMonth, prior60k), Money::fromYuan(deduction));
    }

    // The bracket edges, where one yuan more costs thousands.
    void bonusApart_data()
    {
        QTest::addColumn<double>("bonus");
        QTest::addColumn<QString>("tax");
        // The expected figures follow from dividing the bonus by twelve to pick the monthly rate.
        // 36,000 / 12 = 3,000 stays at 3%, giving 1,080. 36,001 / 12 passes 3,000, so 10% less 210
        // gives 3,390.10.
        QTest::newRow("36,000") << 36000.0 << "1080.00";
        QTest::newRow("36,001") << 36001.0 << "3390.10";
        QTest::newRow("144,000") << 144000.0 << "14190.00";
        // 144,001 / 12 passes 12,000 into 20%: 28,800.20 − 1,410 = 27,390.20.
        QTest::newRow("144,001") << 144001.0 << "27390.20";
        QTest::newRow("above 960,000") << 1000000.0 << "434840.00";
        QTest::newRow("none") << 0.0 << "0.00";
    }
    void bonusApart()
    {
        QFETCH(double, bonus);
        QFETCH(QString, tax);
        QCOMPARE(payroll::BonusTax(yuan(bonus)).text(2), tax);
    }

    void annualTable_data()
    {
        QTest::addColumn<double>("taxable");
        QTest::addColumn<QString>("tax");
        QTest::newRow("36,000 inclusive") << 36000.0 << "1080.00";
        // 36,000.01 × 10% − 2,520 = 1,080.001, which rounds to the fen as 1,080.00, so the annual
        // table has no jump at this edge.
        QTest::newRow("a fen above") << 36000.01 << "1080.00";
        // 960,000 × 35% − 85,920 = 250,080; above it, 1,000,000 × 45% − 181,920 = 268,080.
        QTest::newRow("960,000") << 960000.0 << "250080.00";
        QTest::newRow("above") << 1000000.0 << "268080.00";
        QTest::newRow("fen rounded half away") << 100.5 << "3.02"; // 3.015
    }
    void annualTable()
    {
        QFETCH(double, taxable);
        QFETCH(QString, tax);
        QCOMPARE(payroll::AnnualTableTax(yuan(taxable)).text(2), tax);
    }
};

class TestSchemes : public QObject {
    Q_OBJECT
private slots:
    void shares_data()
    {
        QTest::addColumn<double>("base");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("fixed");
        QTest::addColumn<double>("floor");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("share");
        // rate is text for ParseRate, and unit is in fen: 1 rounds to the fen, 10 to the jiao, 100
        // to the yuan. A zero floor or ceiling in a row leaves that bound unset in shares.
        QTest::newRow("pension 8%") << 10000.0 << "8" << 0.0 << 0.0 << 0.0 << 1 << false << "800.00";
        QTest::newRow("Beijing medical 2% + 3") << 10000.0 << "2" << 3.0 << 0.0 << 0.0 << 1 << false << "203.00";
        // 12,345.67 × 0.5% = 61.728, and rounding up to the jiao gives 61.80. 12,340 gives exactly
        // 61.70, which stays.
        QTest::newRow("Shanghai: a fen makes the next jiao") << 12345.67 << "0.5" << 0.0 << 0.0 << 0.0 << 10 << true << "61.80";
        QTest::newRow("Shanghai: a whole jiao stays") << 12340.0 << "0.5" << 0.0 << 0.0 << 0.0 << 10 << true << "61.70";
        // 7,384 × 7% = 516.88, which rounds half up to the yuan as 517.
        QTest::newRow("fund to whole yuan, half up") << 7384.0 << "7" << 0.0 << 0.0 << 0.0 << 100 << false << "517.00";
        // The base is clamped first: 3,000 is raised to the 6,821 floor (× 8% = 545.68), and
        // 50,000 is cut to the 35,283 ceiling (× 8% = 2,822.64).
        QTest::newRow("base under the floor") << 3000.0 << "8" << 0.0 << 6821.0 << 35283.0 << 1 << false << "545.68";
        QTest::newRow("base over the ceiling") << 50000.0 << "8" << 0.0 << 6821.0 << 35283.0 << 1 << false << "2822.64";
        // 6,821 × 0.2% = 13.642, which rounds to the fen as 13.64.
        QTest::newRow("unemployment 0.2%, fen half away") << 6821.0 << "0.2" << 0.0 << 0.0 << 0.0 << 1 << false << "13.64";
    }
    void shares()
    {
        QFETCH(double, base);
        QFETCH(QString, rate);
        QFETCH(double, fixed);
        QFETCH(double, floor);
        QFETCH(double, ceiling);
        QFETCH(int, unit);
        QFETCH(bool, up);
        QFETCH(QString, share);
        payroll::SchemePart p;
        // Both sides get the same rate, so their shares can differ only by the employee's fixed
        // amount, which the last check relies on. Each row's rate text must parse, since the
        // optional is dereferenced.
        p.employeeRate = *payroll::ParseRate(rate);
        p.employerRate = *payroll::ParseRate(rate);
        p.employeeFixed = yuan(fixed);
        if (floor > 0)
            p.floor = yuan(floor);
        if (ceiling > 0)
            p.ceiling = yuan(ceiling);
        p.roundUnit = unit;
        p.rounding = up ? payroll::Rounding::Up : payroll::Rounding::HalfAway;
        const payroll::Contribution c = payroll::Contribute(p, yuan(base));
        QCOMPARE(c.employee.text(2), share);
        // The employer's share is rounded by itself, without the employee's fixed amount.
        QCOMPARE((c.employee - c.employer).text(2), yuan(fixed).text(2));
    }

    void personsFundRateOnlyForTheFund()
    {
        payroll::SchemePart fund;
        fund.base = payroll::BaseKind::Fund;
        // Rates are millionths: 120,000 is 12% and 50,000 is 5%.
        fund.employeeRate = 120000;
        payroll::SchemePart extra = fund;
        extra.base = payroll::BaseKind::FundSchemeRate;
        extra.employeeRate = 50000;
        // A third argument to Contribute overrides a Fund part's rate: 70,000 gives 700 on 10,000
        // instead of 1,200. A FundSchemeRate part keeps its own 5% despite the same argument.
        QCOMPARE(payroll::Contribute(fund, Money::fromYuan(10000), 70000).employee, Money::fromYuan(700));
        QCOMPARE(payroll::Contribute(fund, Money::fromYuan(10000)).employee, Money::fromYuan(1200));
        QCOMPARE(payroll::Contribute(extra, Money::fromYuan(10000), 70000).employee, Money::fromYuan(500));
    }

    void rates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("millionths"); // -1: refused
        // A percent figure times 10,000 gives millionths: 8 → 80,000 and 0.5 → 5,000. A trailing %
        // is accepted.
        QTest::newRow("whole") << "8" << qint64(80000);
        QTest::newRow("with %") << "12%" << qint64(120000);
        QTest::newRow("decimals") << "0.5" << qint64(5000);
        // Four decimals of a percent is the finest rate millionths can hold; a fifth decimal is
        // refused.
        QTest::newRow("four decimals") << "0.1234" << qint64(1234);
        QTest::newRow("five decimals") << "0.12345" << qint64(-1);
        QTest::newRow("over 100") << "100.01" << qint64(-1);
        QTest::newRow("negative") << "-1" << qint64(-1);
        // A character that is not a digit is refused, while empty text parses as a zero rate
        // rather than a refusal.
        QTest::newRow("letters") << "八" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(0);
    }
    void rates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, millionths);
        const std::optional<qint64> r = payroll::ParseRate(text);
        // A refusal shows as -1 through value_or, the column's convention.
        QCOMPARE(r.value_or(-1), millionths);
        if (r)
            QCOMPARE(*payroll::ParseRate(payroll::RateText(*r)), *r);
    }

    // Bases and rates change every July: each part name's latest row not after the month.
    void partsInForceByMonth()
    {
        payroll::Scheme s;
        auto part = [](const char* name, int from, qint64 rate) {
            payroll::SchemePart p;
            p.name = QString::fromUtf8(name);
            p.validFrom = from;
            p.employeeRate = rate;
            return p;
        };
        // validFrom is yyyyMM, and 0 puts a part in force from the start. The two pension rows
        // differ only in month and rate.
        s.parts = {part("养老保险", 202407, 80000), part("医疗保险", 0, 20000), part("养老保险", 202507, 70000),
                   part("大病保险", 202601, 1000)};
        auto rates = [&](int month) {
            QStringList t;
            for (const payroll::SchemePart& p : payroll::PartsInForce(s, month))
                t << p.name + payroll::RateText(p.employeeRate);
            return t.join(QLatin1Char(' '));
        };
        // Before 202507 the older pension row at 8% wins, and the part not yet valid is left out.
        // The list follows the order in which each name first appears.
        QCOMPARE(rates(202506), QStringLiteral("养老保险8 医疗保险2"));
        QCOMPARE(rates(202507), QStringLiteral("养老保险7 医疗保险2"));
        // In 202601 the third part joins at 1,000 millionths, which RateText shows as 0.1.
        QCOMPARE(rates(202601), QStringLiteral("养老保险7 医疗保险2 大病保险0.1"));
    }

    void faultsNamed()
    {
        payroll::Scheme a;
        a.name = "北京";
        a.parts = payroll::StarterParts();
        // Each of the first four starter parts is broken in one way: floor above ceiling, a
        // rounding unit other than a fen, jiao or yuan, a month 13, and a rate above 100%.
        a.parts[0].floor = Money::fromYuan(9000);
        a.parts[0].ceiling = Money::fromYuan(8000);
        a.parts[1].roundUnit = 5;
        a.parts[2].validFrom = 202513;
        a.parts[3].employeeRate = 1000001;
        // The copy with the same name and no parts adds only the duplicate-name fault. The
        // expected list gives the part faults in part order, with the duplicate last.
        payroll::Scheme b = a;
        b.parts = {};
        QCOMPARE(payroll::SchemeFaults({a, b}),
                 (QStringList{"方案“北京”的“养老保险”的基数下限高于上限", "方案“北京”的“医疗保险”的舍入单位应为0.01、0.1或1",
                              "方案“北京”的“失业保险”的起始月份应为yyyyMM（如202507）",
                              "方案“北京”的“住房公积金”的比例应在0到100之间", "方案“北京”出现了两次"}));
    }

    void storedAndReadBack()
    {
        // Session supplies the database. StoreSchemes then ReadSchemes must give back every field
        // set here, as well as starter values that were never touched.
        Session s;
        payroll::Scheme a;
        a.name = "上海2025年7月起";
        a.parts = payroll::StarterParts();
        a.parts[0].validFrom = 202507;
        a.parts[0].floor = Money::fromYuan(7384);
        a.parts[0].ceiling = Money::fromYuan(36921);
        a.parts[0].roundUnit = 10;
        a.parts[0].rounding = payroll::Rounding::Up;
        a.parts[1].employeeFixed = Money::fromYuan(3);
        a.parts[3].base = payroll::BaseKind::Fund;
        payroll::StoreSchemes(s.dm.ADOLocal, {a});
        const std::vector<payroll::Scheme> read = payroll::ReadSchemes(s.dm.ADOLocal);
        QCOMPARE(read.size(), size_t(1));
        QCOMPARE(read[0].name, a.name);
        QCOMPARE(read[0].parts.size(), a.parts.size());
        const payroll::SchemePart& p = read[0].parts[0];
        QCOMPARE(p.validFrom, 202507);
        QCOMPARE(p.floor, payroll::Amount(Money::fromYuan(7384)));
        QCOMPARE(p.ceiling, payroll::Amount(Money::fromYuan(36921)));
        QCOMPARE(p.roundUnit, qint64(10));
        QVERIFY(p.rounding == payroll::Rounding::Up);
        QCOMPARE(p.employeeRate, qint64(80000));
        QCOMPARE(read[0].parts[1].employeeFixed, Money::fromYuan(3));
        // Not set above: this is the starter rate for parts[2], read back.
        QCOMPARE(read[0].parts[2].employeeRate, qint64(5000));
        QVERIFY(read[0].parts[3].base == payroll::BaseKind::Fund);
    }
};

class TestFormula : public QObject {
    Q_OBJECT
private slots:
    void refusedWhenSaved_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("message");
        // Each message names the item and a 1-based character position: in 基本工资*奖金系数 the unknown
        // name starts at the sixth character, after four characters and the *.
        QTest::newRow("unknown name") << "基本工资*奖金系数" << "项目“绩效工资”的公式第6个字符处：“奖金系数”不是本月的工资项目或可用的字段";
        QTest::newRow("syntax") << "基本工资*" << "项目“绩效工资”的公式第6个字符处：公式不完整";
        QTest::newRow("bracket") << "(基本工资+1" << "项目“绩效工资”的公式第8个字符处：缺少“)”";
        QTest::newRow("left over") << "基本工资 2" << "项目“绩效工资”的公式第6个字符处：多出了“2”";
        QTest::newRow("function") << "SUM(基本工资,1)" << "项目“绩效工资”的公式第1个字符处：没有名为“SUM”的函数";
        QTest::newRow("ROUND places") << "ROUND(基本工资,岗位工资)" << "项目“绩效工资”的公式第1个字符处：ROUND的第二个参数应是小数位数";
        // Unlike the tax item, items[2] keeps the default type, and its formula may not read the
        // earnings total.
        QTest::newRow("earnings total in earnings") << "应发合计*0.1" << "项目“绩效工资”的公式第1个字符处：“应发合计”只能用在扣款项目的公式中";
        QTest::newRow("operator without operand") << "基本工资*/2" << "项目“绩效工资”的公式第6个字符处：不能理解“/”";
    }
    void refusedWhenSaved()
    {
        QFETCH(QString, formula);
        QFETCH(QString, message);
        std::vector<payroll::PayItem> items = deliveredItems();
        // Only the third item's formula changes, which is why every expected message names that
        // item.
        items[2].formula = formula;
        try {
            // CompileMonthFormulas must throw FormulaError; reaching QFAIL means a bad formula was
            // accepted.
            payroll::CompileMonthFormulas(items);
            QFAIL("compiled");
        } catch (const payroll::FormulaError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void cycleNamedInOrder()
    {
        std::vector<payroll::PayItem> items = deliveredItems();
        // GZ1 reads GZ2, GZ2 reads GZ3, and GZ3 reads GZ1. The message walks the loop from the
        // first column back to itself.
        items[0].formula = "岗位工资*2";
        items[1].formula = "绩效工资+1";
        items[2].formula = "基本工资/2";
        try {
            payroll::CompileMonthFormulas(items);
            QFAIL("compiled");
        } catch (const payroll::FormulaError& e) {
            QCOMPARE(e.message(), QStringLiteral("公式循环引用：基本工资→岗位工资→绩效工资→基本工资"));
        }
    }

    void values_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("value"); // to six places
        QTest::newRow("precedence") << "1+2*3" << "7";
        QTest::newRow("full-width signs") << "（1＋2）×3÷4" << "2.25";
        // Values are rounded to six places before the comparison, so 1/3*3 must come back as 1.
        QTest::newRow("exact thirds") << "1/3*3" << "1";
        // Of the names used, only the day rate (300) is nonzero; the two 21.75s cancel.
        QTest::newRow("day rate") << "21.75/21.75*日工资" << "300";
        QTest::newRow("ROUND half away") << "ROUND(-2.5,0)" << "-3";
        QTest::newRow("MAX MIN") << "MAX(1,MIN(5,3),2)" << "3";
        // Conditions combine with 且 or OR, and field names match whatever their case: GZ1 and gz1
        // both read the first item's 5,000.
        QTest::newRow("IF with 且") << "IF(出勤天数>=21 且 GZ1>0,100,0)" << "100";
        QTest::newRow("IF with OR") << "IF(出勤天数<20 OR gz1=0,1,2)" << "2";
        // 岗位工资 is slot 1, which the callback answers with a default Decimal, counted as 0.
        QTest::newRow("empty counts 0") << "岗位工资+1" << "1";
        QTest::newRow("caption in brackets") << "[基本工资]*0.1" << "500";
    }
    void values()
    {
        QFETCH(QString, formula);
        QFETCH(QString, value);
        const std::vector<payroll::PayItem> items = deliveredItems();
        const payroll::FormulaNames names(items);
        const payroll::Formula f = payroll::Formula::compile(formula, "测试", false, names);
        // The callback answers each reference the formula reads: WorkDays 21, DayRate 300, the
        // first item 5,000, and anything else a default Decimal.
        const payroll::Decimal v = f.evaluate([](const payroll::FormulaRef& r) {
            using K = payroll::FormulaRef::Kind;
            if (r.kind == K::WorkDays)
                return payroll::Decimal::of(21);
            if (r.kind == K::DayRate)
                return payroll::Decimal::of(300);
            if (r.kind == K::Item && r.slot == 0)
                return payroll::Decimal::of(5000);
            return payroll::Decimal();
        });
        // Money::parse of the expected text is dereferenced directly, so every value column must
        // parse.
        QCOMPARE(v.rounded(6).toMoney().text(2), payroll::Money::parse(value)->text(2));
    }

    void divisionByZero()
    {
        const payroll::FormulaNames names(deliveredItems());
        const payroll::Formula f = payroll::Formula::compile("基本工资/出勤天数", "日薪", false, names);
        // Every reference evaluates to a default Decimal, so the divisor is zero and evaluate
        // throws Decimal::Error.
        QVERIFY_THROWS_EXCEPTION(payroll::Decimal::Error, f.evaluate([](const payroll::FormulaRef&) { return payroll::Decimal(); }));
    }

    // The order is by what reads what, not by column: GZ1 reads GZ5.
    void dependencyOrderBeatsColumnOrder()
    {
        std::vector<payroll::PayItem> items = deliveredItems();
        // Only the two items given formulas appear in the result, with GZ5 ahead of GZ1 because
        // GZ1 reads it.
        items[0].formula = "全勤奖*2";
        items[4].formula = "IF(出勤天数>=21,200,0)";
        const std::vector<payroll::CompiledItem> order = payroll::CompileMonthFormulas(items);
        QCOMPARE(order.size(), size_t(2));
        QCOMPARE(order[0].item.name, QStringLiteral("全勤奖"));
        QCOMPARE(order[1].item.name, QStringLiteral("基本工资"));
    }

private:
    static std::vector<payroll::PayItem> deliveredItems()
    {
        // Builds five earnings items, GZ1 to GZ5, plus the KK5 tax item with type 1 and taxKind 2.
        // The other tests index into this list, so its order matters.
        const char* names[] = {"基本工资", "岗位工资", "绩效工资", "加班费", "全勤奖"};
        std::vector<payroll::PayItem> items;
        for (int i = 0; i < 5; ++i) {
            payroll::PayItem it;
            it.field = QStringLiteral("GZ%1").arg(i + 1);
            it.name = QString::fromUtf8(names[i]);
            items.push_back(it);
        }
        payroll::PayItem tax;
        tax.field = "KK5";
        tax.name = "个人所得税";
        tax.type = 1;
        tax.taxKind = 2;
        items.push_back(tax);
        return items;
    }
};

// A month's run on a company's file.
class TestComputeMonth : public QObject {
    Q_OBJECT

    struct Company : Session {
        Company() { setShowFloat(1); }

        // Reads the whole directory, appends one employee and stores it all back, so persons
        // accumulate across calls. set lets a test fill in the scheme, bases or dates before the
        // store.
        void person(const QString& dept, const QString& name, const std::function<void(payroll::Employee&)>& set = {})
        {
            payroll::Employee e;
            e.department = dept;
            e.name = name;
            if (set)
                set(e);
            std::vector<payroll::Employee> all = payroll::ReadDirectory(dm.ADOLocal);
            all.push_back(e);
            payroll::StoreDirectory(dm.ADOLocal, all);
        }
        // Computes without writing: the result holds changes and problems, and only
        // StoreComputation puts them into TGZ.
        payroll::MonthComputation compute(const QString& month, int taxMonth = 0, payroll::OutputScope scope = {})
        {
            return payroll::ComputeMonth(dm.ADOLocal, month, taxMonth, scope, company.amountFormat());
        }
        payroll::MonthComputation computeAndStore(const QString& month, int taxMonth = 0)
        {
            payroll::MonthComputation c = compute(month, taxMonth);
            payroll::StoreComputation(dm.ADOLocal, c, company.amountFormat());
            return c;
        }
        // Formats one column of one person's row in a month to two places with SQLite's printf.
        // column may be an expression such as ifnull(KK5,0), and the result is empty when no row
        // matches.
        QString amount(const QString& month, const QString& name, const QString& column)
        {
            return column_(QStringLiteral("select printf('%.2f',%1) from TGZ where GZMonth=? and EmpName=?").arg(column), {month, name});
        }
        QString column_(const QString& sql, const QVariantList& params) { return column(sql, params).value(0); }
        // Overwrites the caption, tax kind and formula of one TGZSet field for one month, and sets
        // ShowStu to 0.
        void setItem(const QString& month, const QString& field, const QString& caption, int taxKind, const QString& formula = {})
        {
            dm.ADOLocal.execute("update TGZSet set GZName=?,TaxKind=?,Formula=?,ShowStu=0 where GZMonth=? and GZField1=?",
                                {caption, taxKind, formula, month, field});
        }
    };

    // Joins each problem's person name and reason with a full-width colon, or gives the reason
    // alone when the problem has no name.
    static QStringList problemTexts(const payroll::MonthComputation& c)
    {
        QStringList t;
        for (const payroll::ComputeProblem& p : c.problems)
            t << (p.name.isEmpty() ? p.reason : p.name + "：" + p.reason);
        return t;
    }

private slots:
    // The official examples through the program: wages typed, social insurance and fund
    // from a scheme, the special additional deduction from the directory, three months
    // computed and stored one after another.
    void officialExamplesMonthByMonth_data()
    {
        QTest::addColumn<double>("wages");
        QTest::addColumn<double>("base");
        QTest::addColumn<double>("additional");
        QTest::addColumn<QString>("insurance"); // per month: pension, medical, unemployment, fund
        QTest::addColumn<QString>("taxes");
        // A 10,000 base gives 8% + 2% + 0.5% + 4.5% = 1,500 of insurance, the same 1,500 that the
        // plain cumulative example deducts. On 30,000 the same rates give 4,500.
        QTest::newRow("10,000") << 10000.0 << 10000.0 << 1000.0 << "800.00 200.00 50.00 450.00" << "75.00 75.00 75.00";
        QTest::newRow("30,000") << 30000.0 << 30000.0 << 2000.0 << "2400.00 600.00 150.00 1350.00" << "555.00 625.00 1850.00";
    }
    void officialExamplesMonthByMonth()
    {
        QFETCH(double, wages);
        QFETCH(double, base);
        QFETCH(double, additional);
        QFETCH(QString, insurance);
        QFETCH(QString, taxes);
        Company s;
        payroll::Scheme scheme;
        scheme.name = "示例";
        scheme.parts = payroll::StarterParts();
        // parts[2] and parts[3] are the unemployment and fund parts, in the order of the insurance
        // column.
        scheme.parts[2].employeeRate = 5000;
        scheme.parts[3].employeeRate = 45000; // 1,500 in all on 10,000
        payroll::StoreSchemes(s.dm.ADOLocal, {scheme});
        s.person("财务部", "张三", [&](payroll::Employee& e) {
            e.scheme = "示例";
            e.socialBase = e.fundBase = yuan(base);
            e.additional[0] = yuan(additional);
            // A hire date well before 2026 keeps the deduction from starting mid-year.
            e.hireDate = QDate(2020, 5, 1);
        });
        QStringList withheld;
        for (const char* month : {"202601", "202602", "202603"}) {
            // Each month is added, typed, computed and stored before the next, so the cumulative
            // tax reads the months already stored.
            s.addMonth(month);
            s.addRow(month, "财务部", "张三", {{"GZ1", wages}});
            const payroll::MonthComputation c = s.computeAndStore(month);
            QCOMPARE(problemTexts(c), QStringList());
            QCOMPARE(c.computed, 1);
            QCOMPARE(QStringList({s.amount(month, "张三", "KK1"), s.amount(month, "张三", "KK2"), s.amount(month, "张三", "KK3"),
                                  s.amount(month, "张三", "KK4")})
                         .join(' '),
                     insurance);
            withheld << s.amount(month, "张三", "KK5");
            // The totals by the one rule.
            QCOMPARE(s.amount(month, "张三", "GZTotal"),
                     (yuan(wages) - yuan(base * 0.15) - Money::parse(withheld.last()).value()).text(2));
        }
        // Three months computed in turn must give the same taxes as the plain cumulative test.
        QCOMPARE(withheld.join(' '), taxes);
    }

    // Who joined when, and the rules of the deduction: months computed in a row.
    void deductionRulesThroughTheYear_data()
    {
        QTest::addColumn<QDate>("hired");
        QTest::addColumn<bool>("firstIncome");
        QTest::addColumn<bool>("prior60k");
        QTest::addColumn<double>("wages");
        QTest::addColumn<int>("fromMonth");
        QTest::addColumn<QString>("taxes");
        // Hired on July 12, the deduction starts in July: 10,000 is taxable each month, as in the
        // twelve-month plain case.
        QTest::newRow("joined in July") << QDate(2026, 7, 12) << false << false << 15000.0 << 7
                                        << "300.00 300.00 300.00 580.00 1000.00 1000.00";
        // With firstIncome the deduction counts from January. By September the 45,000 of wages
        // meets 45,000 of deduction, so tax starts in October on 10,000 of excess.
        QTest::newRow("first income of the year") << QDate(2026, 7, 1) << true << false << 15000.0 << 7
                                                  << "0.00 0.00 0.00 300.00 300.00 300.00";
        // 8,000 a month under the 60,000 rule: cumulative income first passes 60,000 in August,
        // where 64,000 leaves 4,000 × 3% = 120. Each later month adds 8,000 × 3% = 240.
        QTest::newRow("60,000 rule") << QDate(2019, 1, 1) << false << true << 8000.0 << 1
                                     << "0.00 0.00 0.00 0.00 0.00 0.00 0.00 120.00 240.00 240.00 240.00 240.00";
    }
    void deductionRulesThroughTheYear()
    {
        QFETCH(QDate, hired);
        QFETCH(bool, firstIncome);
        QFETCH(bool, prior60k);
        QFETCH(double, wages);
        QFETCH(int, fromMonth);
        QFETCH(QString, taxes);
        Company s;
        s.person("技术部", "李四", [&](payroll::Employee& e) {
            e.hireDate = hired;
            e.firstIncome = firstIncome;
            e.prior60k = prior60k;
        });
        // The company's earlier months exist without this person.
        for (int m = 1; m < fromMonth; ++m)
            s.addMonth(QStringLiteral("2026%1").arg(m, 2, 10, QChar('0')));
        QStringList withheld;
        for (int m = fromMonth; m <= 12; ++m) {
            const QString month = QStringLiteral("2026%1").arg(m, 2, 10, QChar('0'));
            s.addMonth(month);
            s.addRow(month, "技术部", "李四", {{"GZ1", wages}});
            const payroll::MonthComputation c = s.computeAndStore(month);
            QCOMPARE(problemTexts(c), QStringList());
            // ifnull turns a missing tax into 0.00, so months with nothing due still print.
            withheld << s.amount(month, "李四", "ifnull(KK5,0)");
        }
        QCOMPARE(withheld.join(' '), taxes);
    }

    // Months typed by hand before the program computed count as they stand.
    void typedMonthsCountAsTheyStand()
    {
        Company s;
        s.person("财务部", "张三");
        s.addMonth("202601");
        s.addRow("202601", "财务部", "张三", {{"GZ1", 10000}, {"KK5", 100}}); // 50 more than due
        s.addMonth("202602");
        s.addRow("202602", "财务部", "张三", {{"GZ1", 10000}});
        // Only February is computed, and January's typed 100 counts as withheld.
        s.computeAndStore("202602");
        QCOMPARE(s.amount("202602", "张三", "KK5"), QStringLiteral("200.00")); // 300 on 10,000 less 100
        QCOMPARE(s.amount("202601", "张三", "KK5"), QStringLiteral("100.00"));  // never touched
    }

    // The annual bonus in a month not named by its tax month: asked once and kept; taxed
    // apart once a year, the second as wages.
    void bonusTaxedApartOncePerYear()
    {
        Company s;
        s.person("财务部", "张三", [](payroll::Employee& e) { e.hireDate = QDate(2020, 1, 1); });
        s.person("财务部", "王五", [](payroll::Employee& e) {
            e.hireDate = QDate(2020, 1, 1);
            e.bonusMerged = true;
        });
        for (int m = 1; m <= 12; ++m) {
            const QString month = QStringLiteral("2026%1").arg(m, 2, 10, QChar('0'));
            s.addMonth(month);
            s.addRow(month, "财务部", "张三", {{"GZ1", 5000}});
            s.addRow(month, "财务部", "王五", {{"GZ1", 5000}});
        }
        for (const char* month : {"年终奖", "补发奖金"}) {
            s.addMonth(month);
            // Each bonus month gets GZ10 captioned as the annual bonus with tax kind 2, and both
            // persons receive 36,001 there.
            s.setItem(month, "GZ10", "全年一次性奖金", 2);
            s.addRow(month, "财务部", "张三", {{"GZ10", 36001}});
            s.addRow(month, "财务部", "王五", {{"GZ10", 36001}});
        }
        // The tax month 202612 is passed once here and kept in TGZMonth, which the next checks
        // read back.
        const payroll::MonthComputation first = s.computeAndStore("年终奖", 202612);
        QCOMPARE(first.taxMonth, 202612);
        QCOMPARE(s.column("select TaxMonth from TGZMonth where GZMonth='年终奖'"), QStringList{"202612"});
        QCOMPARE(s.amount("年终奖", "张三", "KK5"), QStringLiteral("3390.10"));
        // Merged: 60,000 of wages are all deducted; the 36,001 is wages: 36,001 × 10% − 2,520.
        QCOMPARE(s.amount("年终奖", "王五", "KK5"), QStringLiteral("1080.10"));
        s.computeAndStore("补发奖金", 202612);
        // The second bonus of the year is wages: cumulative 36,001 + 36,001 less 3,390.10 apart.
        QCOMPARE(s.amount("补发奖金", "张三", "KK5"), QStringLiteral("1080.10"));
        // Computed again, the first stays apart (it comes first), and nothing changes.
        const payroll::MonthComputation again = s.compute("年终奖");
        QVERIFY(again.changes.empty());
    }

    void whatCannotBeComputedIsNamed()
    {
        Company s;
        payroll::Scheme scheme;
        scheme.name = "北京";
        scheme.parts = payroll::StarterParts();
        payroll::StoreSchemes(s.dm.ADOLocal, {scheme});
        // Each person is set up to meet one problem; a row for a name missing from the directory
        // adds a sixth.
        s.person("A", "无方案", [](payroll::Employee& e) { e.hireDate = QDate(2026, 3, 1); });
        s.person("A", "无基数", [](payroll::Employee& e) { e.scheme = "北京"; });
        s.person("A", "未知方案", [](payroll::Employee& e) { e.scheme = "天津"; });
        s.person("A", "晚入职", [](payroll::Employee& e) {
            e.hireDate = QDate(2026, 5, 1);
            e.socialBase = e.fundBase = Money::fromYuan(8000);
            e.scheme = "北京";
        });
        s.person("A", "缺月份", [](payroll::Employee& e) {
            e.hireDate = QDate(2025, 1, 1);
            e.socialBase = e.fundBase = Money::fromYuan(8000);
            e.scheme = "北京";
        });
        // No 202602 month exists, and the person hired in 2025 needs it for the cumulative method.
        s.addMonth("202601");
        s.addMonth("202603");
        for (const char* name : {"无方案", "无基数", "未知方案", "晚入职", "缺月份", "不在档案"})
            s.addRow("202603", "A", name, {{"GZ1", 8000}});
        // A dump before and after shows that compute alone writes nothing.
        const QStringList before = s.dump("TGZ");
        const payroll::MonthComputation c = s.compute("202603");
        // The expected list is not in row order, so it also fixes the order in which problems are
        // reported.
        QCOMPARE(problemTexts(c),
                 (QStringList{"不在档案：职员档案中没有此人（部门和姓名都要一致）",
                              "缺月份：缺少2026年2月的工资数据，无法按累计预扣法计算个税",
                              "晚入职：任职受雇日期2026-05-01晚于纳税月份2026年3月",
                              "未知方案：社保方案“天津”不存在",
                              "无方案：职员档案中没有社保方案，社保公积金按现有金额",
                              "无基数：职员档案中没有社保基数（社保方案“北京”的“养老保险”要用）"}));
        QCOMPARE(c.inScope, 6);
        QCOMPARE(c.computed, 1); // 无方案: the tax only
        QCOMPARE(s.dump("TGZ"), before); // nothing stored before 确定
    }

    void divisionByZeroStoresNothing()
    {
        Company s;
        s.addMonth("202612");
        // The formula divides by WorkDays. The second person's row has none, so evaluation divides
        // by zero.
        s.setItem("202612", "GZ3", "绩效工资", 0, "基本工资/出勤天数*21.75");
        s.addRow("202612", "财务部", "张三", {{"GZ1", 5000}, {"WorkDays", 20}});
        s.addRow("202612", "技术部", "李四", {{"GZ1", 6000}});
        s.dm.ADOLocal.execute("update TGZSet set TaxKind=0 where GZField1='KK5'"); // formulas only
        const QStringList before = s.dump("TGZ");
        const payroll::MonthComputation c = s.compute("202612");
        // The fault names the person, department and item, and the whole run is dropped: there are
        // no changes, and storing it throws slip::Error while TGZ stays as it was.
        QCOMPARE(c.fault, QStringLiteral("李四（技术部）的“绩效工资”：除数为0，本次计算的结果都没有保存"));
        QVERIFY(c.changes.empty());
        QVERIFY_THROWS_EXCEPTION(slip::Error, payroll::StoreComputation(s.dm.ADOLocal, c, s.company.amountFormat()));
        QCOMPARE(s.dump("TGZ"), before);
    }

    // GZ1 reads GZ5, GZ5 is computed first; every item rounded to the fen before the totals
    // add them; typed items keep their stored bytes.
    void formulasInDependencyOrder()
    {
        Company s;
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TGZSet set TaxKind=0 where GZField1='KK5'");
        s.setItem("202612", "GZ1", "基本工资", 0, "全勤奖*10+日工资/3");
        s.setItem("202612", "GZ5", "全勤奖", 0, "IF(出勤天数>=21.75,200,0)");
        s.setItem("202612", "KK4", "住房公积金", 1, "ROUND(应发合计*0.07,0)");
        // WorkDays 21.75 meets the >= 21.75 test, so GZ5 is 200, and GZ1 = 200 × 10 + 100 / 3 =
        // 2,033.33 to the fen. GZ2 is typed as 0.333.
        const qint64 id = s.addRow("202612", "财务部", "张三", {{"WorkDays", 21.75}, {"OneDayMOney", 100}, {"GZ2", 0.333}});
        const payroll::MonthComputation c = s.computeAndStore("202612");
        // Three formula items change: GZ1, GZ5 and KK4.
        QCOMPARE(c.changes.size(), size_t(3));
        QCOMPARE(s.amount("202612", "张三", "GZ5"), QStringLiteral("200.00"));
        QCOMPARE(s.amount("202612", "张三", "GZ1"), QStringLiteral("2033.33")); // 2000 + 33.333…
        // 应发合计 = 2033.33 + 0.33 + 200 = 2233.66 → 156.36 → 156
        QCOMPARE(s.amount("202612", "张三", "KK4"), QStringLiteral("156.00"));
        // The typed GZ2 keeps its stored 0.333, though the totals count it as 0.33.
        QCOMPARE(s.column("select GZ2 from TGZ where ID=?", {id}), QStringList{"0.333"});
        QCOMPARE(s.amount("202612", "张三", "YFTotal"), QStringLiteral("2233.66"));
        // The 2,233.66 of earnings less the 156 fund deduction gives 2,077.66.
        QCOMPARE(s.amount("202612", "张三", "GZTotal"), QStringLiteral("2077.66"));
        // The change list names person, item, before and after.
        const payroll::ItemChange& first = c.changes.front();
        // The change list starts with GZ1 even though GZ5 was computed first.
        QCOMPARE(first.name + first.item, QStringLiteral("张三基本工资"));
        // before is empty because no value for GZ1 had been stored.
        QVERIFY(!first.before);
        QCOMPARE(first.after, payroll::Amount(yuan(2033.33)));
    }

    void onlyTheScopeIsComputed()
    {
        Company s;
        s.addMonth("202612");
        s.dm.ADOLocal.execute("update TGZSet set TaxKind=0 where GZField1='KK5'");
        s.setItem("202612", "GZ5", "全勤奖", 0, "200");
        s.addRow("202612", "财务部", "张三");
        s.addRow("202612", "技术部", "李四");
        payroll::OutputScope scope;
        // Department scope limits the computation to that department's rows, so StoreComputation
        // writes only those.
        scope.kind = payroll::OutputScope::Kind::Department;
        scope.department = "技术部";
        const payroll::MonthComputation c = s.compute("202612", 0, scope);
        payroll::StoreComputation(s.dm.ADOLocal, c, s.company.amountFormat());
        // The out-of-scope row keeps a null GZ5, printed empty through ifnull; the stored 200
        // concatenates as SQLite text 200.0.
        QCOMPARE(s.column("select EmpName||':'||ifnull(GZ5,'') from TGZ order by ID"), (QStringList{"张三:", "李四:200.0"}));
    }
};

// Registers the four test classes to run in one executable.
SLIP_TEST_MAIN(TestIncomeTax, TestSchemes, TestFormula, TestComputeMonth)

#include "tst_compute.moc"
