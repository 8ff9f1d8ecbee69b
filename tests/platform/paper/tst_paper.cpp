#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

#include "platform/paper/Paper.h"
#include "platform/paper/Sheet.h"

#include <QTemporaryDir>

namespace {

const QSizeF kA5Across(595.276, 419.528);

struct Boxed {
    QRectF box;
    QString text;
    double points;
    bool bold;
    int align;
    bool wrap;
};

// The texts framed in their boxes, as a layout draws them.
paper::SheetDrawing Framed(const std::vector<Boxed>& texts)
{
    return [texts](paper::Sheet& sheet) {
        for (const Boxed& t : texts) {
            sheet.frame(t.box, 0.5, Qt::black);
            sheet.text(t.box.adjusted(2, 0, -2, 0), t.text, t.points, t.bold, t.align, t.wrap);
        }
    };
}

// The box around everything a page's texts draw, in points from the top left.
QRectF InkOfTexts(const QString& pdf)
{
    QRectF all;
    for (const QJsonValue& t : PdfDrawing(pdf).value(QStringLiteral("texts")).toArray()) {
        const QJsonArray b = t.toObject().value(QStringLiteral("box")).toArray();
        all |= QRectF(QPointF(b[0].toDouble(), b[1].toDouble()), QPointF(b[2].toDouble(), b[3].toDouble()));
    }
    return all;
}

QString PdfInfo(const QString& pdf, const QString& field)
{
    for (const QString& line : RunTool(QStringLiteral("pdfinfo"), {pdf}).second.split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed();
    return {};
}

} // namespace

// Pages of our own PDF writer read back by mupdf, poppler and qpdf, and held against the
// same pages through Qt's writer.
class TestSheetPdf : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The page in a file; ours also kept for a person to look at.
    QString write(const QByteArray& pdf, const QString& name, bool keep = true)
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".pdf"));
        WriteBytes(path, pdf);
        if (keep)
            KeepForLooking(path);
        return path;
    }

private slots:
    void textsStayInTheirBoxes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRectF>("box");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<int>("align");
        QTest::addColumn<bool>("wrap");
        const int right = Qt::AlignRight | Qt::AlignVCenter, left = Qt::AlignLeft | Qt::AlignVCenter;
        QTest::newRow("caption") << "基本工资" << QRectF(40, 40, 120, 20) << 10.0 << false << left << false;
        QTest::newRow("amount at the right") << "120000.00" << QRectF(40, 70, 120, 20) << 10.0 << false << right << false;
        QTest::newRow("amount shrunk to its narrow box") << "12465478.40" << QRectF(40, 100, 46, 20) << 10.0 << true << right << false;
        QTest::newRow("bold title in the middle") << "示例科技有限公司" << QRectF(40, 130, 400, 28) << 15.0 << true
                                                 << int(Qt::AlignCenter) << false;
        QTest::newRow("Chinese and Latin") << "部门：Finance 财务部 No.7" << QRectF(40, 170, 200, 20) << 9.5 << false << left << false;
        QTest::newRow("remark wrapped") << "备注：含年终奖及十二月加班费，another line of words that must wrap at spaces 已核对"
                                        << QRectF(40, 200, 220, 60) << 12.0 << false << left << true;
    }
    void textsStayInTheirBoxes()
    {
        QFETCH(QString, text);
        QFETCH(QRectF, box);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(int, align);
        QFETCH(bool, wrap);
        const paper::SheetDrawing draw = Framed({{box, text, points, bold, align, wrap}});
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
        const QString ours = write(paper::SheetPdf(kA5Across, QStringLiteral("页"), draw), tag);
        const QString qts = write(paper::PainterSheetPdf(kA5Across, QStringLiteral("页"), draw), tag + QStringLiteral("-qt"), false);
        QCOMPARE(PdfInfo(ours, QStringLiteral("Producer")), QStringLiteral("SlipDesk"));
        QCOMPARE(PdfInfo(ours, QStringLiteral("Page size")), QStringLiteral("595.276 x 419.528 pts"));
        QCOMPARE(RunTool(QStringLiteral("qpdf"), {"--check", ours}).first, 0);

        // Nothing reaches past the frame; the words read as drawn.
        QCOMPARE(PaperFaults(ours), QStringList());
        QCOMPARE(PdfText(ours).remove(QRegularExpression(QStringLiteral("\\s"))), QString(text).remove(' '));
        if (wrap)
            return;
        const QRectF drawn = InkOfTexts(ours);
        QVERIFY2(!drawn.isEmpty(), qPrintable(text));
        const QRectF inner = box.adjusted(2, 0, -2, 0);
        QVERIFY2(drawn.left() >= inner.left() - 0.5 && drawn.right() <= inner.right() + 0.5, qPrintable(text));
        QVERIFY2(drawn.top() >= box.top() - 0.5 && drawn.bottom() <= box.bottom() + 0.5, qPrintable(text));
        if (align & Qt::AlignRight)
            QVERIFY2(std::abs(drawn.right() - inner.right()) < 1.0, qPrintable(text));
        if (align & Qt::AlignHCenter)
            QVERIFY2(std::abs(drawn.center().x() - inner.center().x()) < 1.0, qPrintable(text));
        // Where Qt's writer puts the same text, within a point and Qt's rounding of Latin
        // widths: the same size chosen, the same line placed in the box.
        const QRectF qt = InkOfTexts(qts);
        QVERIFY2(!qt.isEmpty(), qPrintable(text));
        for (const auto& [a, b] : {std::pair{drawn.left(), qt.left()}, {drawn.right(), qt.right()}, {drawn.top(), qt.top()},
                                   {drawn.bottom(), qt.bottom()}})
            QVERIFY2(std::abs(a - b) < 1.0 + 0.015 * qt.width(), qPrintable(QStringLiteral("%1: ours %2, Qt's %3").arg(text).arg(a).arg(b)));
    }

    // The glyphs used are embedded, with their characters, and nothing more of the font.
    void theFontIsASubsetWithItsCharacters()
    {
        const QString pdf = write(paper::SheetPdf(kA5Across, QStringLiteral("页"),
                                                  Framed({{QRectF(40, 40, 300, 24), QStringLiteral("实发工资 ÀÉ½ 12465478.40"), 12, true,
                                                           Qt::AlignLeft | Qt::AlignVCenter, false}})),
                                  QStringLiteral("subset"));
        const QString fonts = RunTool(QStringLiteral("pdffonts"), {pdf}).second;
        QVERIFY2(fonts.contains(QRegularExpression(QStringLiteral("[A-Z]{6}\\+WenQuanYiMicroHei +CID TrueType +Identity-H +yes yes yes"))),
                 qPrintable(fonts));
        QVERIFY2(ReadBytes(pdf).size() < 20000, "more of the font than the page needs");
        // Accented letters and ½ are built of other glyphs in this font: they come along.
        QCOMPARE(PdfText(pdf).trimmed(), QStringLiteral("实发工资 ÀÉ½ 12465478.40"));
        QCOMPARE(PaperFaults(pdf), QStringList());
        // mupdf draws every glyph (a glyph missing from the subset draws as nothing).
        const auto [rc, trace] = RunTool(QStringLiteral("mutool"), {"trace", pdf});
        QCOMPARE(rc, 0);
        QVERIFY(!trace.contains(QLatin1String("warning")));
    }

    // A character the print font lacks would print as an empty box: such a page goes
    // through Qt's writer, which takes the glyph from another font.
    void aCharacterTheFontLacksGoesThroughQt()
    {
        const QString lacking = QString::fromUcs4(U"\U00020000", 1); // CJK extension B
        const QString pdf = write(paper::SheetPdf(kA5Across, QStringLiteral("页"),
                                                  Framed({{QRectF(40, 40, 300, 24), QStringLiteral("姓名：") + lacking + QStringLiteral("三"),
                                                           12, false, Qt::AlignLeft | Qt::AlignVCenter, false}})),
                                  QStringLiteral("lacking"));
        QVERIFY2(PdfInfo(pdf, QStringLiteral("Producer")).startsWith(QLatin1String("Qt")), qPrintable(PdfInfo(pdf, QStringLiteral("Producer"))));
        QVERIFY(PdfText(pdf).contains(QStringLiteral("姓名：")));
    }
};

// The size a text is fitted at: the largest that fits (one line first, down to 80 %, then
// wrapped if it may), found in a few tries whatever the starting size, so that a template's
// 144-point title costs a handful of measurements, not one per quarter point.
class TestFitting : public QObject {
    Q_OBJECT
private slots:
    void largestFittingSizeInFewTries_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("oneLineUpTo"); // fits on one line at this size and below
        QTest::addColumn<double>("wrappedUpTo");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("wrapped");
        QTest::newRow("fits as it is") << 9.0 << 12.0 << 12.0 << true << 9.0 << false;
        QTest::newRow("a little smaller") << 9.0 << 8.0 << 12.0 << true << 8.0 << false;
        QTest::newRow("wrapped rather than much smaller") << 10.0 << 6.0 << 9.5 << true << 9.5 << true;
        QTest::newRow("no wrapping: smaller") << 10.0 << 6.0 << 9.5 << false << 6.0 << false;
        QTest::newRow("nothing fits: the floor") << 10.0 << 1.0 << 1.0 << true << paper::kFloorPoints << true;
        QTest::newRow("a 144-point title in a small box") << 144.0 << 7.25 << 7.0 << true << 7.25 << false;
    }
    void largestFittingSizeInFewTries()
    {
        QFETCH(double, start);
        QFETCH(double, oneLineUpTo);
        QFETCH(double, wrappedUpTo);
        QFETCH(bool, wrap);
        QFETCH(double, points);
        QFETCH(bool, wrapped);
        int tries = 0;
        const paper::FitChoice c = paper::ChooseFit(
            start, wrap, [&](double size) { return ++tries, size <= oneLineUpTo + 1e-9; },
            [&](double size) { return ++tries, size <= wrappedUpTo + 1e-9; });
        QCOMPARE(c.points, points);
        QCOMPARE(c.wrapped, wrapped);
        QVERIFY2(tries <= 40, qPrintable(QString::number(tries))); // a quarter-point walk from 144 takes over 1,100
    }
};

SLIP_TEST_MAIN(TestSheetPdf, TestFitting)

#include "tst_paper.moc"
