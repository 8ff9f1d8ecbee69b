/*
 * Encrypts one-page PDFs written by Qt with pdfcrypt::EncryptPdf and reads them back through
 * outside command-line tools. RunTool gives back a tool's exit code and its output. Each test
 * builds the plain page with PageWith, encrypts it, writes it with written, and then runs the
 * tools on the file. The tests check which passwords open a file and what it permits, that keys
 * and ciphertext differ between runs and hide the page's plain content, and that input that is not
 * a PDF is refused.
 */
#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

#include "platform/error/SlipError.h"
#include "platform/pdfcrypt/PdfCrypt.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

// A one-page PDF with a line of text, as Qt writes it.
QByteArray PageWith(const QString& text)
{
    // The inner block ends the painter and then the writer before bytes is returned, and that is
    // what finishes the PDF in the buffer.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&buffer);
        pdf.setTitle(QStringLiteral("工资条"));
        QPainter p(&pdf);
        p.setFont(QFont(QStringLiteral("WenQuanYi Micro Hei"), 12));
        p.drawText(QPointF(200, 400), text);
    }
    return bytes;
}

} // namespace

// Password protection read back by three outside readers (qpdf, poppler, mupdf).
class TestPdfCrypt : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // The tools need a path, not bytes; files go into m_dir, so they are removed along with the
    // test object.
    QString written(const QByteArray& bytes, const QString& name)
    {
        const QString path = m_dir.filePath(name);
        WriteBytes(path, bytes);
        return path;
    }

private slots:
    void opensWithItsPasswordsOnly_data()
    {
        QTest::addColumn<QByteArray>("user");
        QTest::addColumn<QByteArray>("alsoOpens"); // another password that must open it; empty when none
        QTest::newRow("six digits") << QByteArray("310021") << QByteArray();
        QTest::newRow("ID card ending in X") << QByteArray("31002X") << QByteArray();
        QTest::newRow("Chinese") << QString(QStringLiteral("工资条密码")).toUtf8() << QByteArray();
        // This is exactly the length readers keep, so the whole password still counts.
        QTest::newRow("127 bytes") << QByteArray(127, 'p') << QByteArray();
        // Readers take a password's first 127 bytes: what follows them does not count.
        QTest::newRow("over 127 bytes") << QByteArray(127, 'q') + "tail" << QByteArray(127, 'q') + "other";
    }
    void opensWithItsPasswordsOnly()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, alsoOpens);
        // The owner password differs from every user password, so the qpdf runs below can tell
        // which of the two a password matched.
        const QString pdf = written(pdfcrypt::EncryptPdf(PageWith(QStringLiteral("实发工资 12465478.40")), user, "owner-of-the-file"),
                                    QStringLiteral("%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        const QString userArg = QStringLiteral("--password=") + QString::fromUtf8(user);

        const auto [asUser, shownToUser] = RunTool(QStringLiteral("qpdf"), {"--show-encryption", userArg, pdf});
        QCOMPARE(asUser, 0);
        // These are qpdf's report lines as it prints them: the revision, the permission value and
        // the single permissions, with copying text out barred and high-resolution printing
        // allowed.
        for (const char* seen : {"R = 6", "P = -1340", "Supplied password is user password", "stream encryption method: AESv3",
                                 "extract for any purpose: not allowed", "print high resolution: allowed"})
            QVERIFY2(shownToUser.contains(QLatin1String(seen)), qPrintable(shownToUser));
        const auto [asOwner, shownToOwner] = RunTool(QStringLiteral("qpdf"), {"--show-encryption", "--password=owner-of-the-file", pdf});
        QCOMPARE(asOwner, 0);
        QVERIFY2(shownToOwner.contains(QLatin1String("Supplied password is owner password")), qPrintable(shownToOwner));
        // qpdf checks every stream and the sealed permissions; it names a fault on stderr.
        const auto [checked, checkSays] = RunTool(QStringLiteral("qpdf"), {"--check", userArg, pdf});
        QCOMPARE(checked, 0);
        QVERIFY2(!checkSays.contains(QLatin1String("WARNING")), qPrintable(checkSays));

        // Without a password, the check must fail.
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--check", pdf}).first != 0);
        // Appending a digit makes a wrong password, except when the password already fills 127
        // bytes: 127 'p' plus "0" is cut back to the 127 'p' and opens the file, so that row is
        // let through.
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--check", userArg + "0", pdf}).first != 0 || user.size() >= 127);
        // A lowercase x must not open the file whose password ends in a capital X, and it is
        // simply wrong for the other rows.
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--check", "--password=31002x", pdf}).first != 0);

        // The Chinese password is 5 characters of 3 UTF-8 bytes each, 15 bytes, so it runs here;
        // both long rows skip poppler.
        if (user.size() <= 32) { // pdftotext keeps at most 32 bytes of the password it is given
            const auto [poppler, popplerText] = RunTool(QStringLiteral("pdftotext"), {"-upw", QString::fromUtf8(user), pdf, "-"});
            QCOMPARE(poppler, 0);
            QVERIFY2(popplerText.contains(QStringLiteral("实发工资 12465478.40")), qPrintable(popplerText));
        }
        const auto [mupdf, mupdfText] = RunTool(QStringLiteral("mutool"), {"draw", "-F", "txt", "-p", QString::fromUtf8(user), pdf});
        QCOMPARE(mupdf, 0);
        QVERIFY2(mupdfText.contains(QStringLiteral("实发工资 12465478.40")), qPrintable(mupdfText));
        QVERIFY(RunTool(QStringLiteral("mutool"), {"draw", "-F", "txt", "-p", "wrong", pdf}).first != 0);
        // Only the over-127 row sets it: a different tail after the same 127 bytes must open the
        // file too.
        if (!alsoOpens.isEmpty())
            QCOMPARE(RunTool(QStringLiteral("qpdf"), {"--check", "--password=" + QString::fromUtf8(alsoOpens), pdf}).first, 0);
    }

    void eachFileHasItsOwnKeysAndNoPlainText()
    {
        const QByteArray page = PageWith(QStringLiteral("应发合计 12465678.90"));
        // The same page under the same password must give different files, so the output cannot
        // depend on these inputs alone.
        const QByteArray a = pdfcrypt::EncryptPdf(page, "310021"), b = pdfcrypt::EncryptPdf(page, "310021");
        QVERIFY(a != b);
        auto keyOf = [&](const QByteArray& bytes, const QString& name) {
            const auto [rc, says] = RunTool(QStringLiteral("qpdf"), {"--show-encryption", "--show-encryption-key", "--password=310021",
                                                                   written(bytes, name)});
            // This takes the rest of the line after the key label; a failed run gives an empty
            // string, which then fails the length check.
            return rc == 0 ? says.section(QStringLiteral("Encryption key = "), 1).section('\n', 0, 0) : QString();
        };
        const QString keyA = keyOf(a, QStringLiteral("a.pdf")), keyB = keyOf(b, QStringLiteral("b.pdf"));
        // This is the key's length as qpdf prints it.
        QCOMPARE(keyA.size(), 64);
        QVERIFY(keyA != keyB);
        // Neither the password nor the page's first stream as written unencrypted stand in
        // the files.
        const qsizetype stream = page.indexOf("stream\n");
        QVERIFY(stream > 0);
        // This skips the 7 characters of "stream\n" and takes the next 32 bytes of the unencrypted
        // stream as a fingerprint to search for.
        const QByteArray plainStream = page.mid(stream + 7, 32);
        for (const QByteArray& file : {a, b}) {
            QVERIFY(!file.contains("310021"));
            QVERIFY(!file.contains(plainStream));
        }
    }

    void notAPdfIsRefused()
    {
        // A bare header with nothing after it and empty input are both refused with slip::Error
        // rather than encrypted.
        QVERIFY_THROWS_EXCEPTION(slip::Error, pdfcrypt::EncryptPdf("%PDF-1.4\nnot really", "310021"));
        QVERIFY_THROWS_EXCEPTION(slip::Error, pdfcrypt::EncryptPdf(QByteArray(), "310021"));
    }
};

SLIP_TEST_MAIN(TestPdfCrypt)

#include "tst_pdfcrypt.moc"
