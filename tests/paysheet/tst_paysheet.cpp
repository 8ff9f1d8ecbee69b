#include "tests/support/SheetFixture.h"
#include "tests/support/TestMain.h"

#include "common/Text.h"
#include "paysheet/PaySheet.h"
#include "paysheet/Payslip.h"
#include "paysheet/RowTotals.h"
#include "paysheet/ShownSheet.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"

// The pay sheet as shown, read without a window, and the row totals.


class TestShownSheet : public QObject {
    Q_OBJECT
private slots:
    void matchesTheGridCellByCell_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("whole amounts") << kWholeFormat;
        QTest::newRow("two decimals") << kDecimalFormat;
    }
    void matchesTheGridCellByCell()
    {
        QFETCH(QString, format);
        SheetFixture f(format);
        f.rs.sort(QStringLiteral("EmpName"), false); // as sorted by a title click
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        QVERIFY(sheet.open);
        QCOMPARE(sheet.columnCount(), 44);
        QCOMPARE(sheet.rowCount(), 3);
        QVERIFY(sheet.hasFooter());
        for (int c = 0; c < f.grid.columnCount(); ++c) {
            const grid::Column& g = f.grid.column(c);
            const paysheet::ShownColumn& col = sheet.columns[c];
            QCOMPARE(col.field, g.fieldName);
            QCOMPARE(col.title, g.title);
            QCOMPARE(col.group, g.group());
            QCOMPARE(col.caption, g.caption());
            QCOMPARE(col.visible, g.visible);
            QCOMPARE(col.width, f.grid.columnWidth(c));
            QCOMPARE(col.alignment, g.alignment);
            QCOMPARE(sheet.footerTexts[c], f.grid.footerText(c));
            for (int r = 0; r < 3; ++r)
                QCOMPARE(sheet.texts[r][c], f.grid.cellText(r, c));
        }
        // Hidden columns are there with their cells.
        const int mail = sheet.columnOfField("EMail"), gz6 = sheet.columnOfField("gz6");
        QVERIFY(!sheet.columns[mail].visible);
        QVERIFY(!sheet.columns[gz6].visible);
        QCOMPARE(sheet.values[0][gz6].toDouble(), 50.0); // 张三 (zhang), first in descending pinyin order
        QCOMPARE(sheet.texts[1][sheet.columnOfField("EmpName")], QStringLiteral("王五"));
        QCOMPARE(sheet.texts[0][sheet.columnOfField("SortIdx")], QStringLiteral("1"));
        QCOMPARE(sheet.footerTexts[sheet.columnOfField("SortIdx")], QStringLiteral("合计"));
        QCOMPARE(sheet.footerTexts[sheet.columnOfField("EmpName")], QStringLiteral("3条"));
        QCOMPARE(sheet.footerTexts[sheet.columnOfField("GZ1")],
                 format == kWholeFormat ? QStringLiteral("7000") : QStringLiteral("7000.25"));
        QVERIFY(sheet.footerTexts[sheet.columnOfField("OneDayMOney")].isEmpty()); // no aggregate
        QCOMPARE(sheet.columns[sheet.columnOfField("WorkDays")].format, kDecimalFormat);
        QCOMPARE(sheet.columns[sheet.columnOfField("GZTotal")].format, format);
        QCOMPARE(sheet.columns[sheet.columnOfField("GZTotal")].type, db::FieldType::Float);
        QCOMPARE(sheet.rowHeight, 0); // the grid has no row height of its own
    }

    void isAValueThatStaysAsRead()
    {
        SheetFixture f(kWholeFormat);
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        f.rs.close();
        QCOMPARE(sheet.rowCount(), 3);
        const paysheet::ShownSheet closed = paysheet::ReadShownSheet(f.grid);
        QVERIFY(!closed.open);
        QCOMPARE(closed.rowCount(), 0);
        QCOMPARE(closed.columnCount(), 44);
    }

    void operatorWidthIsKept()
    {
        SheetFixture f(kWholeFormat);
        const int name = f.grid.columnOfField(QStringLiteral("EmpName"));
        f.grid.header()->resizeSection(name, 155); // dragged by the operator
        paysheet::ApplyDayColumns(f.grid, 1);       // the sheet is prepared again
        QCOMPARE(f.grid.columnWidth(name), 155);
        QCOMPARE(paysheet::ReadShownSheet(f.grid).columns[name].width, 155);
    }
};

class TestRowTotals : public QObject {
    Q_OBJECT
private slots:
    void totals_data()
    {
        QTest::addColumn<QList<double>>("earnings");
        QTest::addColumn<QList<double>>("deductions");
        QTest::addColumn<int>("decimals"); // -1: no rounding
        QTest::addColumn<double>("yf");
        QTest::addColumn<double>("kk");
        QTest::addColumn<double>("net");
        QTest::newRow("two decimals, half away") << QList<double>{1.005, 2.004} << QList<double>{0.5} << 2 << 3.01
                                                 << 0.5 << 2.51;
        QTest::newRow("whole, from the rounded totals") << QList<double>{2.5} << QList<double>{1.5} << 0 << 3.0 << 2.0
                                                        << 1.0;
        QTest::newRow("negative rounds away from zero") << QList<double>{-2.5} << QList<double>{} << 0 << -3.0 << 0.0
                                                        << -3.0;
        QTest::newRow("no rounding") << QList<double>{1.25, 0.001} << QList<double>{0.5} << -1 << 1.251 << 0.5 << 0.751;
        QTest::newRow("nothing") << QList<double>{} << QList<double>{} << 2 << 0.0 << 0.0 << 0.0;
    }
    void totals()
    {
        QFETCH(QList<double>, earnings);
        QFETCH(QList<double>, deductions);
        QFETCH(int, decimals);
        QFETCH(double, yf);
        QFETCH(double, kk);
        QFETCH(double, net);
        const paysheet::RowTotals t = paysheet::ComputeRowTotals(
            {earnings.begin(), earnings.end()}, {deductions.begin(), deductions.end()},
            decimals < 0 ? std::nullopt : std::optional<int>(decimals));
        QCOMPARE(t.earnings, yf);
        QCOMPARE(t.deductions, kk);
        QCOMPARE(t.net, net);
    }
};

class TestSheetOrder : public QObject {
    Q_OBJECT
private slots:
    void pinyinOrder_data()
    {
        QTest::addColumn<QStringList>("names"); // in the order stored
        QTest::addColumn<QStringList>("ordered");
        QTest::newRow("surnames") << QStringList{"张三", "李四", "王五", "赵六", "陈七"}
                                  << QStringList{"陈七", "李四", "王五", "张三", "赵六"};
        QTest::newRow("letters first, case ignored") << QStringList{"周", "bob", "Alice", "安"}
                                                     << QStringList{"Alice", "bob", "安", "周"};
        QTest::newRow("same first character") << QStringList{"王芳", "王伟", "王磊"}
                                              << QStringList{"王芳", "王磊", "王伟"};
    }
    void pinyinOrder()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ordered);
        Session s;
        for (const QString& n : names)
            s.addRow(QStringLiteral("202612"), QStringLiteral("技术部"), n);
        db::RecordSet rs(s.dm.ADOLocal);
        paysheet::OpenSheetRows(rs, QStringLiteral("202612"));
        auto shownNames = [&rs] {
            QStringList out;
            for (rs.first(); !rs.eof(); rs.next())
                out << rs.fieldByName(QStringLiteral("EmpName")).asString();
            return out;
        };
        QCOMPARE(shownNames(), ordered);
        // A title click sorts in memory in the same order.
        rs.sort(QStringLiteral("EmpName"), false);
        QStringList reversed = ordered;
        std::reverse(reversed.begin(), reversed.end());
        QCOMPARE(shownNames(), reversed);
        rs.sort(QStringLiteral("EmpName"), true);
        QCOMPARE(shownNames(), ordered);
    }

    void departmentsBeforeNames()
    {
        Session s;
        s.addRow(QStringLiteral("202612"), QStringLiteral("技术部"), QStringLiteral("安"));
        s.addRow(QStringLiteral("202612"), QStringLiteral("财务部"), QStringLiteral("周"));
        db::RecordSet rs(s.dm.ADOLocal);
        paysheet::OpenSheetRows(rs, QStringLiteral("202612"));
        QCOMPARE(rs.fieldByName(QStringLiteral("DepartName")).asString(), QStringLiteral("财务部")); // cai, ji
    }
};

// The payslip value of a month: one per pay row, in department and name order, with the
// items it is given and the employee's amounts.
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
        s.addRow("202611", "财务部", "赵六", {{"GZ1", 1}}); // another month
        s.dm.ADOLocal.execute("update TGZ set ZWName='会计', EMail='zs@example.com', QM='已核' where EmpName='张三'");
        std::vector<payitems::PayItem> items(4);
        items[0].field = "KK2", items[0].name = "医疗保险", items[0].type = 1;
        items[1].field = "gz1", items[1].name = "基本工资";
        items[2].field = "GZ2", items[2].name = "岗位工资", items[2].showStu = 1;
        items[3].field = "GZ1); drop table TGZ; --", items[3].name = "坏的字段"; // names no column of ours
        const std::vector<paysheet::Payslip> slips = paysheet::MonthPayslips(s.dm.ADOLocal, "202612", items);
        QStringList order;
        for (const paysheet::Payslip& p : slips)
            order << p.department + ":" + p.name;
        QCOMPARE(order, (QStringList{"财务部:李四", "财务部:张三", "技术部:王五"})); // cai, ji; li, zhang
        const paysheet::Payslip& zhang = slips[1];
        QCOMPARE(zhang.month, QStringLiteral("202612"));
        QCOMPARE(zhang.position, QStringLiteral("会计"));
        QCOMPARE(zhang.email, QStringLiteral("zs@example.com"));
        QCOMPARE(zhang.remark, QStringLiteral("已核"));
        QCOMPARE(zhang.workDays.toDouble(), 21.5);
        QCOMPARE(zhang.dayRate.toDouble(), 142.86);
        QCOMPARE(zhang.items.size(), size_t(4));
        QCOMPARE(zhang.items[0].caption, QStringLiteral("医疗保险"));
        QVERIFY(zhang.items[0].amount.isNull());
        QCOMPARE(zhang.items[1].amount.toDouble(), 3000.0);
        QVERIFY(!zhang.items[2].enabled);
        QVERIFY(zhang.items[3].amount.isNull());
        QCOMPARE(slips[2].items[0].amount.toDouble(), 10.5);
        QCOMPARE(slips[2].netPay.toDouble(), 4989.5);
        QCOMPARE(s.column("select count(*) from TGZ"), QStringList{"4"}); // nothing was dropped

        // Outputs laid out by column read the same values by column name, in the slip's format.
        QCOMPARE(zhang.value("empname").toString(), QStringLiteral("张三"));
        QCOMPARE(zhang.value("GZ1").toDouble(), 3000.0);
        QVERIFY(zhang.value("GZ3").isNull()); // not on this payslip
        QVERIFY(zhang.value("LOGTime").isNull());
        QCOMPARE(zhang.amountText(zhang.value("KK2")), QStringLiteral("0.00"));
        const auto whole = paysheet::MonthPayslips(s.dm.ADOLocal, "202612", items, {QStringLiteral("0")});
        QCOMPARE(whole[2].amountText(whole[2].netPay), QStringLiteral("4990"));
        const auto picked = paysheet::InOrderOf(slips, {slips[2].id, 999, slips[0].id});
        QCOMPARE(picked.size(), size_t(2));
        QCOMPARE(picked[0].name + picked[1].name, QStringLiteral("王五李四"));
    }
};

SLIP_TEST_MAIN(TestShownSheet, TestRowTotals, TestSheetOrder, TestPayslipValue)

#include "tst_paysheet.moc"
