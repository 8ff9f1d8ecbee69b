/*
 * Checks that ReadShownSheet copies a pay sheet grid into a ShownSheet value that matches the grid
 * column by column and cell by cell. The compared parts are field, title, group, caption,
 * visibility, width, alignment, format, type, cell texts and values, and footer texts. The copy
 * stays as read after its record set closes. The tests also check that an operator's column width
 * survives the sheet being prepared again, and that OpenSheetRows and in-memory sorting order rows
 * by department, then by name in pinyin order. SheetFixture supplies a grid f.grid over a record
 * set f.rs for a given amount format.
 */
#include "tests/support/SheetFixture.h"
#include "tests/support/TestMain.h"

#include "common/Text.h"
#include "paysheet/PaySheet.h"
#include "paysheet/ShownSheet.h"
#include "platform/db/RecordSet.h"
#include "platform/grid/DBGrid.h"

// The pay sheet as shown, read without a window.


class TestShownSheet : public QObject {
    Q_OBJECT
private slots:
    // The same checks run with whole amounts and with two decimals.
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
        // false sorts EmpName in descending order, the way a second title click would.
        f.rs.sort(QStringLiteral("EmpName"), false); // as sorted by a title click
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        QVERIFY(sheet.open);
        QCOMPARE(sheet.columnCount(), 44);
        QCOMPARE(sheet.rowCount(), 3);
        QVERIFY(sheet.hasFooter());
        // Every grid column is compared, hidden ones included.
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
        // The name column's footer counts the rows.
        QCOMPARE(sheet.footerTexts[sheet.columnOfField("EmpName")], QStringLiteral("3条"));
        // The footer sums GZ1 and shows it in the column's format, so 7000.25 reads 7000 with
        // whole amounts.
        QCOMPARE(sheet.footerTexts[sheet.columnOfField("GZ1")],
                 format == kWholeFormat ? QStringLiteral("7000") : QStringLiteral("7000.25"));
        QVERIFY(sheet.footerTexts[sheet.columnOfField("OneDayMOney")].isEmpty()); // no aggregate
        // WorkDays keeps the decimal format under either amount format.
        QCOMPARE(sheet.columns[sheet.columnOfField("WorkDays")].format, kDecimalFormat);
        QCOMPARE(sheet.columns[sheet.columnOfField("GZTotal")].format, format);
        QCOMPARE(sheet.columns[sheet.columnOfField("GZTotal")].type, db::FieldType::Float);
        QCOMPARE(sheet.rowHeight, 0); // the grid has no row height of its own
    }

    void isAValueThatStaysAsRead()
    {
        SheetFixture f(kWholeFormat);
        const paysheet::ShownSheet sheet = paysheet::ReadShownSheet(f.grid);
        // Closing the record set after reading must not change the value already read.
        f.rs.close();
        QCOMPARE(sheet.rowCount(), 3);
        // A read from the closed grid is marked not open and has no rows, but it still lists every
        // column.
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
        // The dragged width of 155 survives the sheet being prepared again, and the shown sheet
        // reads it too.
        QCOMPARE(f.grid.columnWidth(name), 155);
        QCOMPARE(paysheet::ReadShownSheet(f.grid).columns[name].width, 155);
    }
};

class TestSheetOrder : public QObject {
    Q_OBJECT
private slots:
    void pinyinOrder_data()
    {
        QTest::addColumn<QStringList>("names"); // in the order stored
        QTest::addColumn<QStringList>("ordered");
        // In pinyin these are chen, li, wang, zhang and zhao.
        QTest::newRow("surnames") << QStringList{"张三", "李四", "王五", "赵六", "陈七"}
                                  << QStringList{"陈七", "李四", "王五", "张三", "赵六"};
        // Latin names come before Chinese ones and ignore case: Alice, bob, then an, zhou.
        QTest::newRow("letters first, case ignored") << QStringList{"周", "bob", "Alice", "安"}
                                                     << QStringList{"Alice", "bob", "安", "周"};
        // With the same surname, the second character decides: fang, lei, wei.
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
        // OpenSheetRows opens the month's rows already in department and name order.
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
        // The 财务部 row comes first although it was added second, since cai comes before ji.
        QCOMPARE(rs.fieldByName(QStringLiteral("DepartName")).asString(), QStringLiteral("财务部")); // cai, ji
    }
};

SLIP_TEST_MAIN(TestShownSheet, TestSheetOrder)

#include "tst_paysheet.moc"
