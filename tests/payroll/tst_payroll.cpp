/*
 * Exercises the payroll core through Qt Test, covering four areas: Money parsing, conversion from
 * stored doubles and text rounding; the TotalsRule that decides which item slots count and sums a
 * row; writing and re-reading a PayRow; and building a month's payslips and default sheet view.
 * Data-driven cases pair a _data slot, which declares columns and adds rows, with a slot that
 * QFETCHes them. Database cases build a Session, add a month and rows to its local database, then
 * call the code under test with s.dm.ADOLocal or s.company.
 */
#include "tests/support/Session.h"
#include "tests/support/TestMain.h"

#include "payroll/Company.h"
#include "payroll/Money.h"
#include "payroll/PayRow.h"
#include "payroll/Payslip.h"
#include "payroll/SheetView.h"

// The payroll core: money in fen, the one rule of a row's totals and its precision, the
// pay row as stored, the payslip value of a month.

Q_DECLARE_METATYPE(std::optional<qint64>)

class TestMoney : public QObject {
    Q_OBJECT
private slots:
    // A row with an empty optional expects parse to reject the text. Otherwise rounding is half
    // away from zero at the fen: "-2.345" is -234.5 fen and becomes -235.
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<qint64>>("cents"); // none: no amount
        QTest::newRow("whole") << "4500" << std::optional<qint64>(450000);
        QTest::newRow("blanks around") << "  12.3 " << std::optional<qint64>(1230);
        QTest::newRow("thousands") << "4,500.50" << std::optional<qint64>(450050);
        // "1.005" is exactly 100.5 fen and becomes 101, while "1.0049999" on the next row stays
        // 100. This shows parse rounds the decimal text itself; as a double, 1.005 lies just below
        // the half.
        QTest::newRow("half a fen rounds away") << "1.005" << std::optional<qint64>(101);
        QTest::newRow("just under half a fen") << "1.0049999" << std::optional<qint64>(100);
        QTest::newRow("negative half") << "-2.345" << std::optional<qint64>(-235);
        QTest::newRow("plus sign") << "+7" << std::optional<qint64>(700);
        QTest::newRow("point only after digits") << "3." << std::optional<qint64>(300);
        QTest::newRow("leading point") << ".5" << std::optional<qint64>(50);
        // An exponent is accepted: 1.5E+3 is 1500 yuan, which is 150000 fen.
        QTest::newRow("exponent") << "1.5E+3" << std::optional<qint64>(150000);
        QTest::newRow("largest typed") << "9999999999.99" << std::optional<qint64>(999999999999);
        QTest::newRow("empty") << "" << std::optional<qint64>();
        QTest::newRow("chinese numeral") << "三千" << std::optional<qint64>();
        // Thousands groups must have three digits, so "45,00" fails while "4,500.50" above parses.
        QTest::newRow("bad grouping") << "45,00" << std::optional<qint64>();
        QTest::newRow("two points") << "1.2.3" << std::optional<qint64>();
        QTest::newRow("sign alone") << "-" << std::optional<qint64>();
    }
    // Presence is compared first, and cents only when both sides have a value. A wrong acceptance
    // or rejection therefore fails on the first compare.
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<qint64>, cents);
        const std::optional<payroll::Money> m = payroll::Money::parse(text);
        QCOMPARE(m.has_value(), cents.has_value());
        if (m)
            QCOMPARE(m->cents(), *cents);
    }

    // Database amounts arrive as doubles, and fromStored reads the decimal a double was written
    // as. For example, 2.675 is held slightly below 2.675 in binary, yet it gives 268 fen, not
    // 267.
    void storedValuesOnTheirDecimalValue_data()
    {
        QTest::addColumn<double>("stored");
        QTest::addColumn<qint64>("cents");
        QTest::newRow("2.675 is 2.68") << 2.675 << qint64(268);
        QTest::newRow("1.005 is 1.01") << 1.005 << qint64(101);
        QTest::newRow("0.285 is 0.29") << 0.285 << qint64(29);
        QTest::newRow("negative") << -1234.565 << qint64(-123457);
        // The double 0.1 + 0.2 is 0.30000000000000004, and it still gives exactly 30 fen.
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << qint64(30);
        QTest::newRow("large") << 12345678.9 << qint64(1234567890);
    }
    void storedValuesOnTheirDecimalValue()
    {
        QFETCH(double, stored);
        QFETCH(qint64, cents);
        QCOMPARE(payroll::Money::fromStored(stored).cents(), cents);
        // The reverse direction: toStored gives cents divided by 100 as a double, matching the
        // plain division for each case.
        QCOMPARE(payroll::Money::fromCents(cents).toStored(), double(cents) / 100);
    }

    // text(decimals) rounds half away from zero at the shown precision. For example, 250 fen at
    // zero decimals is 2.50, shown as "3", and -250 fen is shown as "-3".
    void textAndRounding_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("two decimals") << qint64(123405) << 2 << "1234.05";
        QTest::newRow("whole, half away") << qint64(250) << 0 << "3";
        QTest::newRow("whole, below half") << qint64(249) << 0 << "2";
        QTest::newRow("negative half away") << qint64(-250) << 0 << "-3";
        // -40 fen at zero decimals rounds to zero and is shown as "0" with no minus sign.
        QTest::newRow("negative rounding to zero") << qint64(-40) << 0 << "0";
        QTest::newRow("one decimal") << qint64(1234) << 1 << "12.3";
        QTest::newRow("small negative") << qint64(-5) << 2 << "-0.05";
    }
    void textAndRounding()
    {
        QFETCH(qint64, cents);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        QCOMPARE(payroll::Money::fromCents(cents).text(decimals), text);
    }

    // scaled(n, d) multiplies by n/d and rounds once at the fen. Here 682100 × 8 / 100 is exactly
    // 54568, so no rounding is needed.
    void scaledOnce()
    {
        using payroll::Money;
        using payroll::Rounding;
        // 8% of 6,821.00; 0.5% of 3,333.33 (16.66665 is 16.67); any part of a fen up.
        QCOMPARE(Money::fromCents(682100).scaled(8, 100).cents(), qint64(54568));
        QCOMPARE(Money::fromCents(333333).scaled(5, 1000).cents(), qint64(1667));
        // With Rounding::Up, 333333 × 2 / 1000 is 666.666 fen, which becomes 667.
        QCOMPARE(Money::fromCents(333333).scaled(2, 1000, Rounding::Up).cents(), qint64(667));
        // To the jiao, any fen rounds up (Shanghai); to the yuan, half away.
        QCOMPARE(Money::fromCents(12301).roundedTo(10, Rounding::Up).cents(), qint64(12310));
        // An amount already on a whole jiao is left as it is.
        QCOMPARE(Money::fromCents(12300).roundedTo(10, Rounding::Up).cents(), qint64(12300));
        // Up rounds away from zero for negatives: -12301 becomes -12310, not -12300.
        QCOMPARE(Money::fromCents(-12301).roundedTo(10, Rounding::Up).cents(), qint64(-12310));
        // rounded(0) goes to whole yuan: 123.50 becomes 124.00, which is 12400 fen.
        QCOMPARE(Money::fromCents(12350).rounded(0).cents(), qint64(12400));
    }
};

// A TotalsRule pairs a set of counted slots with an AmountFormat. The cases below show that totals
// round each item at the format's precision before adding. For example, two items of 1000.4 at
// zero decimals total 2000, not the 2001 a rounded sum would give.
class TestTotalsRule : public QObject {
    Q_OBJECT

    // Earnings in GZ1.., deductions in KK1..; all counted.
    static payroll::ItemAmounts amounts(const QList<double>& earnings, const QList<double>& deductions)
    {
        // Slots that get no value stay empty, and the totals then skip them.
        payroll::ItemAmounts a;
        for (int i = 0; i < earnings.size(); ++i)
            a[size_t(i)] = payroll::Money::parse(QString::number(earnings[i], 'f', 3));
        for (int i = 0; i < deductions.size(); ++i)
            a[size_t(payroll::kEarningsSlots + i)] = payroll::Money::parse(QString::number(deductions[i], 'f', 3));
        return a;
    }

private slots:
    // A row's shown items always add up to its shown totals, with decimals on and off.
    void shownItemsAddUpToShownTotals_data()
    {
        QTest::addColumn<QList<double>>("earnings");
        QTest::addColumn<QList<double>>("deductions");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("yf");
        QTest::addColumn<QString>("kk");
        QTest::addColumn<QString>("net");
        // 1.005 shows as 1.01 and 2.004 as 2.00, so earnings are 3.01. Net is 3.01 - 0.50 = 2.51.
        QTest::newRow("half fen, decimals") << QList<double>{1.005, 2.004} << QList<double>{0.5} << 2 << "3.01" << "0.50" << "2.51";
        QTest::newRow("0.4 twice, whole") << QList<double>{1000.4, 1000.4} << QList<double>{} << 0 << "2000" << "0" << "2000";
        // Each 0.5 shows as 1 (half away from zero), so earnings are 2, deductions 1 and net 1.
        QTest::newRow("0.5 twice, whole") << QList<double>{0.5, 0.5} << QList<double>{0.5} << 0 << "2" << "1" << "1";
        QTest::newRow("0.4 twice, decimals") << QList<double>{1000.4, 1000.4} << QList<double>{} << 2 << "2000.80" << "0.00"
                                            << "2000.80";
        QTest::newRow("negative, whole") << QList<double>{-2.5, 10} << QList<double>{} << 0 << "7" << "0" << "7";
        // -0.005 shows as -0.01 and the 0.005 deduction as 0.01, so net is -0.01 - 0.01 = -0.02.
        QTest::newRow("negative, decimals") << QList<double>{-0.005} << QList<double>{0.005} << 2 << "-0.01" << "0.01"
                                           << "-0.02";
        // With no items at all, the totals are still zero amounts formatted at the precision.
        QTest::newRow("nothing") << QList<double>{} << QList<double>{} << 2 << "0.00" << "0.00" << "0.00";
    }
    void shownItemsAddUpToShownTotals()
    {
        QFETCH(QList<double>, earnings);
        QFETCH(QList<double>, deductions);
        QFETCH(int, decimals);
        QFETCH(QString, yf);
        QFETCH(QString, kk);
        QFETCH(QString, net);
        const payroll::AmountFormat format{decimals};
        // Calling set() on an empty SlotSet marks every slot, so all items count.
        const payroll::TotalsRule rule(payroll::SlotSet().set(), format);
        const payroll::ItemAmounts a = amounts(earnings, deductions);
        const payroll::RowTotals t = rule.totals(a);
        QCOMPARE(format.text(t.earnings), yf);
        QCOMPARE(format.text(t.deductions), kk);
        QCOMPARE(format.text(t.net), net);
        // What the sheet shows of each item, added up as a person with a calculator would.
        payroll::Money shownEarnings, shownDeductions;
        // Each non-empty slot's shown text is parsed back and added to its side. The result must
        // equal the rule's totals.
        for (int s = 0; s < payroll::kItemSlots; ++s)
            if (a[size_t(s)])
                (payroll::IsDeductionSlot(s) ? shownDeductions : shownEarnings) +=
                    *payroll::Money::parse(format.text(a[size_t(s)]));
        QCOMPARE(format.text(shownEarnings), yf);
        QCOMPARE(format.text(shownDeductions), kk);
        QCOMPARE(format.text(shownEarnings - shownDeductions), net);
    }

    // The month's counted items: its enabled ones; BASE's for a side it enables none of.
    void countsTheMonthsEnabledItemsOnly()
    {
        Session s;
        s.addMonth("202612");
        // ShowStu=1 on the GZ3 row disables that item for the month, as the asserts below show.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612' and GZField1='GZ3'");
        // {0} is an AmountFormat with zero decimals.
        const payroll::TotalsRule rule = payroll::TotalsRule::ofMonth(s.dm.ADOLocal, "202612", {0});
        QVERIFY(rule.counts(payroll::ItemSlot(u"GZ1")));
        QVERIFY(!rule.counts(payroll::ItemSlot(u"GZ3")));
        payroll::ItemAmounts a;
        a[0] = payroll::Money::fromYuan(3000);
        // Slot 2 is GZ3, so its 777 is left out and earnings stay 3000.
        a[2] = payroll::Money::fromYuan(777);
        QCOMPARE(rule.totals(a).earnings, payroll::Money::fromYuan(3000));
        // Every deduction disabled: BASE's deductions count, as the entry dialog shows them.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612' and GZType=1");
        const payroll::TotalsRule fallback = payroll::TotalsRule::ofMonth(s.dm.ADOLocal, "202612", {0});
        QVERIFY(fallback.counts(payroll::ItemSlot(u"KK1")));
    }

    // ItemSlot maps GZ1..GZ20 to 0..19 and KK1..KK10 to 20..29, ignoring case. A leading zero, an
    // out-of-range number, another name or a trailing blank gives -1.
    void itemSlots()
    {
        QCOMPARE(payroll::ItemSlot(u"GZ1"), 0);
        QCOMPARE(payroll::ItemSlot(u"gz20"), 19);
        QCOMPARE(payroll::ItemSlot(u"KK1"), 20);
        QCOMPARE(payroll::ItemSlot(u"kk10"), 29);
        for (const char16_t* bad : {u"GZ0", u"GZ21", u"KK11", u"GZ01", u"YFTotal", u"GZ", u"GZ1 "})
            QCOMPARE(payroll::ItemSlot(bad), -1);
        // SlotField goes back from a slot to its field name, in upper case.
        QCOMPARE(payroll::SlotField(29), QStringLiteral("KK10"));
    }
};

// The pay row as stored: a value nobody changed keeps its bytes; totals by the rule.
class TestPayRowStore : public QObject {
    Q_OBJECT
private slots:
    void unchangedRowKeepsItsBytes_data()
    {
        QTest::addColumn<int>("showFloat");
        QTest::newRow("whole") << 0;
        QTest::newRow("decimals") << 1;
    }
    // Runs once with whole amounts and once with two decimals.
    void unchangedRowKeepsItsBytes()
    {
        QFETCH(int, showFloat);
        Session s;
        s.addMonth("202612");
        // setShowFloat selects whole or decimal amounts, and the rule below takes the company's
        // amount format from it.
        s.setShowFloat(showFloat);
        // Stored by another tool with more decimals than the format keeps; totals as the
        // rule gives them.
        const payroll::TotalsRule rule = payroll::TotalsRule::ofMonth(s.dm.ADOLocal, "202612", s.company.amountFormat());
        payroll::PayRow row;
        row.month = "202612";
        row.department = "A";
        row.name = "甲";
        row.workDays = 21.5;
        row.dayRate = payroll::Money::fromStored(303.48);
        row.amounts[0] = payroll::Money::fromStored(5000.4);
        row.amounts[1] = payroll::Money::fromStored(0.333);
        row.amounts[payroll::kEarningsSlots] = payroll::Money::fromStored(10.5);
        const qint64 id = payroll::StorePayRow(s.dm.ADOLocal, row, rule);
        // GZ2 is rewritten with a third decimal after storing, the kind of value the format does
        // not keep.
        s.dm.ADOLocal.execute("update TGZ set GZ2=0.333 where ID=?", {id});
        const QStringList before = s.dump("TGZ");
        const std::optional<payroll::PayRow> read = payroll::ReadPayRow(s.dm.ADOLocal, id);
        QVERIFY(read);
        // The row as read is passed both as the row and as the previous row. Since nothing
        // differs, the table dump, totals included, must stay byte for byte the same.
        payroll::StorePayRow(s.dm.ADOLocal, *read, rule, &*read);
        QCOMPARE(s.dump("TGZ"), before);
        // A changed item is written; the totals follow the rule.
        payroll::PayRow changed = *read;
        changed.amounts[0] = payroll::Money::fromYuan(6000);
        payroll::StorePayRow(s.dm.ADOLocal, changed, rule, &*read);
        // Only GZ1 is written. GZ2 keeps its stored 0.333 because that item did not change.
        QCOMPARE(s.column("select GZ1||'|'||GZ2 from TGZ"), QStringList{"6000.0|0.333"});
        // With decimals: 6000 + 0.33 = 6000.33, minus 10.5 gives 5989.83. With whole amounts: 6000
        // + 0 = 6000, 10.5 rounds to 11, and net is 5989.
        QCOMPARE(s.column("select YFTotal||'|'||KKTotal||'|'||GZTotal from TGZ"),
                 QStringList{showFloat ? "6000.33|10.5|5989.83" : "6000.0|11.0|5989.0"});
    }
};

// The payslip value of a month: one per pay row, in department and name order, with every
// item of the month's set and the employee's amounts.
class TestPayslipValue : public QObject {
    Q_OBJECT
private slots:
    void payslipsOfASmallMonth()
    {
        Session s;
        s.addMonth("202612");
        s.addMonth("202611");
        s.addRow("202612", "技术部", "王五", {{"GZ1", 5000}, {"KK2", 10.5}, {"GZTotal", 4989.5}});
        s.addRow("202612", "财务部", "张三", {{"GZ1", 3000}, {"WorkDays", 21.5}, {"OneDayMOney", 142.86}});
        s.addRow("202612", "财务部", "李四", {{"GZ2", 200}});
        // This row is in another month and must not show up among the slips of 202612.
        s.addRow("202611", "财务部", "赵六", {{"GZ1", 1}}); // another month
        s.dm.ADOLocal.execute("update TGZ set ZWName='会计', EMail='zs@example.com', QM='已核' where EmpName='张三'");
        // Disables GZ2 for the month, so its item is kept but marked not enabled.
        s.dm.ADOLocal.execute("update TGZSet set ShowStu=1 where GZMonth='202612' and GZField1='GZ2'");
        // A caption that names no column of ours never reaches the statement.
        s.dm.ADOLocal.execute("update TGZSet set GZField1='GZ1);--' where GZMonth='202612' and GZField1='GZ10'");
        payroll::PayslipFormat format;
        // The slips come only from pay rows of the month. The following asserts check field, item
        // and rounding details on them.
        const std::vector<payroll::Payslip> slips = payroll::MonthPayslips(s.dm.ADOLocal, "202612", format);
        QStringList order;
        for (const payroll::Payslip& p : slips)
            order << p.department + ":" + p.name;
        QCOMPARE(order, (QStringList{"财务部:李四", "财务部:张三", "技术部:王五"})); // cai, ji; li, zhang
        const payroll::Payslip& zhang = slips[1];
        QCOMPARE(zhang.month, QStringLiteral("202612"));
        QCOMPARE(zhang.position, QStringLiteral("会计"));
        QCOMPARE(zhang.email, QStringLiteral("zs@example.com"));
        QCOMPARE(zhang.remark, QStringLiteral("已核"));
        QCOMPARE(*zhang.workDays, 21.5);
        QCOMPARE(zhang.dayRate->cents(), qint64(14286));
        QCOMPARE(zhang.items.size(), size_t(15)); // the delivered set: ten earnings, five deductions
        QCOMPARE(zhang.items[0].caption, QStringLiteral("基本工资"));
        QCOMPARE(zhang.item(0)->amount, std::optional(payroll::Money::fromYuan(3000)));
        // GZ2 is still among the items but has enabled false.
        QVERIFY(!zhang.item(1)->enabled);
        // KK1 has no amount for this row, so its item's amount is empty rather than zero.
        QVERIFY(!zhang.item(payroll::kEarningsSlots)->amount);
        // GZ10's row now names no column, so item(9) finds nothing.
        QVERIFY(!zhang.item(9)); // GZ10's item names no column of ours
        QCOMPARE(slips[2].item(payroll::ItemSlot(u"KK2"))->amount->cents(), qint64(1050));
        // The net pay of 4989.50 yuan is 498950 fen.
        QCOMPARE(slips[2].netPay->cents(), qint64(498950));
        QCOMPARE(s.column("select count(*) from TGZ"), QStringList{"4"}); // nothing was dropped

        // Outputs laid out by column read the same values by column name, in the slip's format.
        QCOMPARE(zhang.text(payroll::PayslipField::of(u"empname")), QStringLiteral("张三"));
        QCOMPARE(zhang.text(payroll::PayslipField::of(u"GZ1")), QStringLiteral("3000.00"));
        QCOMPARE(zhang.text(payroll::PayslipField::of(u"KK2")), QStringLiteral("0.00")); // empty reads 0
        QCOMPARE(zhang.text(payroll::PayslipField::of(u"WorkDays")), QStringLiteral("21.50"));
        // LOGTime reads as empty text on this slip.
        QCOMPARE(zhang.text(payroll::PayslipField::of(u"LOGTime")), QString());
        QVERIFY(zhang.hides(payroll::PayslipField::of(u"GZ2"))); // disabled
        // Switching to whole yuan makes the same net pay of 4989.50 read as 4990, rounded half
        // away from zero.
        format.amount = {0};
        const auto whole = payroll::MonthPayslips(s.dm.ADOLocal, "202612", format);
        QCOMPARE(whole[2].amountText(whole[2].netPay), QStringLiteral("4990"));
        // InOrderOf keeps the order of the given ids and skips the unknown 999, so two slips
        // remain.
        const auto picked = payroll::InOrderOf(slips, {slips[2].id, 999, slips[0].id});
        QCOMPARE(picked.size(), size_t(2));
        QCOMPARE(picked[0].name + picked[1].name, QStringLiteral("王五李四"));
    }

    void zeroItemsLeftOutWhenAsked()
    {
        Session s;
        s.addMonth("202612");
        s.addRow("202612", "A", "甲", {{"GZ1", 3000}, {"GZ2", 0}});
        // HideZero is a company setting, so the company is reloaded before the slips are read.
        s.dm.ADOLocal.execute("update TPara set HideZero=1");
        s.company.reload();
        const payroll::Payslip slip = payroll::ReadMonthSlips(s.company, "202612").slips.front();
        QVERIFY(!slip.hides(payroll::PayslipField::of(u"GZ1")));
        QVERIFY(slip.hides(payroll::PayslipField::of(u"GZ2"))); // 0
        QVERIFY(slip.hides(payroll::PayslipField::of(u"GZ3"))); // empty
        // Of the month's items, only GZ1 (3000) is left once zero and empty items are hidden.
        QCOMPARE(slip.shownItems(0).size(), size_t(1));
    }

    // What an output takes of the sheet when no window made it: rows by department and
    // name, columns titled by the month's items.
    void defaultView()
    {
        Session s;
        s.addMonth("202612");
        // The 技术部 row is added first, yet the view lists 财务部 first: cai comes before ji.
        const qint64 b = s.addRow("202612", "技术部", "乙");
        const qint64 a = s.addRow("202612", "财务部", "甲");
        const payroll::SheetView view = payroll::DefaultView(s.company, "202612");
        QCOMPARE(view.order, (std::vector<qint64>{a, b}));
        // The column count matches the 44 columns the shown-sheet test reads from the grid.
        QCOMPARE(view.columns.size(), size_t(44));
        // A title is group and caption joined by a bar, and caption() returns the part after it.
        QCOMPARE(view.columns[8].title, QStringLiteral("应发工资|基本工资"));
        QCOMPARE(view.columns[8].caption(), QStringLiteral("基本工资"));
        QVERIFY(!view.columns[6].visible); // days: not printed as delivered
    }
};

SLIP_TEST_MAIN(TestMoney, TestTotalsRule, TestPayRowStore, TestPayslipValue)

#include "tst_payroll.moc"
