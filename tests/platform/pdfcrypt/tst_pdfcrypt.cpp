#include "tests/support/Files.h"
#include "tests/support/TestMain.h"

#include "platform/error/SlipError.h"
#include "platform/pdfcrypt/HashLanes.h"
#include "platform/pdfcrypt/PdfCrypt.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

namespace {

// A one-page PDF with a line of text, as Qt writes it.
QByteArray PageWith(const QString& text)
{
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

// `openssl enc -d` of one or more whole AES blocks: an outside reading of our keys.
QByteArray OpensslDecrypt(const char* cipher, const QByteArray& key, const QByteArray& iv, const QByteArray& data)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in")), out = dir.filePath(QStringLiteral("out"));
    WriteBytes(in, data);
    QStringList args{"enc", "-d", QString::fromLatin1(cipher), "-nopad", "-K", QString::fromLatin1(key.toHex()), "-in", in, "-out", out};
    if (!iv.isEmpty())
        args << "-iv" << QString::fromLatin1(iv.toHex());
    if (RunTool(QStringLiteral("openssl"), args).first != 0)
        return {};
    return ReadBytes(out);
}

} // namespace

// Password protection read back by three outside readers (qpdf, poppler, mupdf) and the
// keys by openssl.
class TestPdfCrypt : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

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
        QTest::newRow("127 bytes") << QByteArray(127, 'p') << QByteArray();
        // Readers take a password's first 127 bytes: what follows them does not count.
        QTest::newRow("over 127 bytes") << QByteArray(127, 'q') + "tail" << QByteArray(127, 'q') + "other";
    }
    void opensWithItsPasswordsOnly()
    {
        QFETCH(QByteArray, user);
        QFETCH(QByteArray, alsoOpens);
        const QString pdf = written(pdfcrypt::EncryptPdf(PageWith(QStringLiteral("实发工资 12465478.40")), user, "owner-of-the-file"),
                                    QStringLiteral("%1.pdf").arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_')));
        const QString userArg = QStringLiteral("--password=") + QString::fromUtf8(user);

        const auto [asUser, shownToUser] = RunTool(QStringLiteral("qpdf"), {"--show-encryption", userArg, pdf});
        QCOMPARE(asUser, 0);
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

        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--check", pdf}).first != 0);
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--check", userArg + "0", pdf}).first != 0 || user.size() >= 127);
        QVERIFY(RunTool(QStringLiteral("qpdf"), {"--check", "--password=31002x", pdf}).first != 0);

        if (user.size() <= 32) { // pdftotext keeps at most 32 bytes of the password it is given
            const auto [poppler, popplerText] = RunTool(QStringLiteral("pdftotext"), {"-upw", QString::fromUtf8(user), pdf, "-"});
            QCOMPARE(poppler, 0);
            QVERIFY2(popplerText.contains(QStringLiteral("实发工资 12465478.40")), qPrintable(popplerText));
        }
        const auto [mupdf, mupdfText] = RunTool(QStringLiteral("mutool"), {"draw", "-F", "txt", "-p", QString::fromUtf8(user), pdf});
        QCOMPARE(mupdf, 0);
        QVERIFY2(mupdfText.contains(QStringLiteral("实发工资 12465478.40")), qPrintable(mupdfText));
        QVERIFY(RunTool(QStringLiteral("mutool"), {"draw", "-F", "txt", "-p", "wrong", pdf}).first != 0);
        if (!alsoOpens.isEmpty())
            QCOMPARE(RunTool(QStringLiteral("qpdf"), {"--check", "--password=" + QString::fromUtf8(alsoOpens), pdf}).first, 0);
    }

    void eachFileHasItsOwnKeysAndNoPlainText()
    {
        const QByteArray page = PageWith(QStringLiteral("应发合计 12465678.90"));
        const QByteArray a = pdfcrypt::EncryptPdf(page, "310021"), b = pdfcrypt::EncryptPdf(page, "310021");
        QVERIFY(a != b);
        auto keyOf = [&](const QByteArray& bytes, const QString& name) {
            const auto [rc, says] = RunTool(QStringLiteral("qpdf"), {"--show-encryption", "--show-encryption-key", "--password=310021",
                                                                   written(bytes, name)});
            return rc == 0 ? says.section(QStringLiteral("Encryption key = "), 1).section('\n', 0, 0) : QString();
        };
        const QString keyA = keyOf(a, QStringLiteral("a.pdf")), keyB = keyOf(b, QStringLiteral("b.pdf"));
        QCOMPARE(keyA.size(), 64);
        QVERIFY(keyA != keyB);
        // Neither the password nor the page's first stream as written unencrypted stand in
        // the files.
        const qsizetype stream = page.indexOf("stream\n");
        QVERIFY(stream > 0);
        const QByteArray plainStream = page.mid(stream + 7, 32);
        for (const QByteArray& file : {a, b}) {
            QVERIFY(!file.contains("310021"));
            QVERIFY(!file.contains(plainStream));
        }
    }

    // The entries qpdf copies are read back with openssl: the file key unwraps from UE with
    // the user's key hash, and Perms opens with the file key to the permissions.
    void keysUnwrapAsReadersUnwrapThem()
    {
        const pdfcrypt::R6Keys keys = pdfcrypt::MakeR6Keys("31002X", "owner");
        QCOMPARE(keys.u.size(), 48);
        QCOMPARE(keys.o.size(), 48);
        const QByteArray userKey = pdfcrypt::PasswordHash("31002X", keys.u.mid(40, 8));
        QCOMPARE(OpensslDecrypt("-aes-256-cbc", userKey, QByteArray(16, '\0'), keys.ue).toHex(), keys.fileKey.toHex());
        const QByteArray ownerKey = pdfcrypt::PasswordHash("owner", keys.o.mid(40, 8), keys.u);
        QCOMPARE(OpensslDecrypt("-aes-256-cbc", ownerKey, QByteArray(16, '\0'), keys.oe).toHex(), keys.fileKey.toHex());
        const QByteArray perms = OpensslDecrypt("-aes-256-ecb", keys.fileKey, {}, keys.perms);
        QCOMPARE(perms.size(), 16);
        QCOMPARE(perms.left(12).toHex(), QByteArray("c4faffffffffffff54616462")); // -1340, 0xFF x4, "Tadb"
        // The validation hash is what the user's password hashes to with its salt.
        QCOMPARE(keys.u.left(32), pdfcrypt::PasswordHash("31002X", keys.u.mid(32, 8)));
        QVERIFY(keys.u.left(32) != pdfcrypt::PasswordHash("31002x", keys.u.mid(32, 8)));
    }

    // Hashes made eight at a time equal those made one by one, for every length of
    // password and message the lanes can be given, more jobs than lanes and than chains in
    // flight, a user entry for some and, for others, one that waits for an earlier job's
    // hash: lanes that end early must neither lose nor spoil their neighbours' hashes.
    void hashesInLanesEqualOneByOne_data()
    {
        QTest::addColumn<int>("jobCount");
        QTest::addColumn<int>("longestPassword");
        QTest::newRow("too few for the lanes") << 5 << 16;
        QTest::newRow("the fewest the lanes take") << 16 << 40;
        QTest::newRow("many, every length") << 41 << 140;
        QTest::newRow("more than in flight") << 150 << 127;
    }

    void hashesInLanesEqualOneByOne()
    {
        QFETCH(int, jobCount);
        QFETCH(int, longestPassword);
        if (!pdfcrypt::HashLanesAvailable())
            QSKIP("this processor has no AES-NI and AVX-512: the hashes are made one by one");
        std::vector<pdfcrypt::HashJob> lanes;
        for (int i = 0; i < jobCount; ++i) {
            pdfcrypt::HashJob job;
            // Lengths 0.., salts and user entries of their own: each message a different
            // length, odd and even numbers of blocks, a tail of one or two blocks.
            job.password = QByteArray("身份证号310021X").repeated(10).left((i * 7) % (longestPassword + 1));
            job.salt = QByteArray::number(10000000 + i * 7919).left(8);
            if (i % 3 == 1)
                job.userEntry = QByteArray::number(i).repeated(48).left(48);
            if (i % 3 == 2) { // an owner's: the user's hash in front of the user's salts
                job.userEntry = QByteArray::number(i).repeated(16).left(16);
                job.after = i - 1;
            }
            lanes.push_back(job);
        }
        std::vector<pdfcrypt::HashJob> single = lanes;
        pdfcrypt::PasswordHashes(lanes);
        pdfcrypt::PasswordHashesOneByOne(single);
        for (int i = 0; i < jobCount; ++i) {
            QCOMPARE(lanes[size_t(i)].hash.size(), 32);
            QCOMPARE(lanes[size_t(i)].hash.toHex(), single[size_t(i)].hash.toHex());
            if (i % 3 == 2) // and the one it waited for was the one it took in
                QCOMPARE(lanes[size_t(i)].hash, pdfcrypt::PasswordHash(lanes[size_t(i)].password, lanes[size_t(i)].salt,
                                                                       lanes[size_t(i - 1)].hash + single[size_t(i)].userEntry.mid(32)));
        }
    }

    void notAPdfIsRefused()
    {
        QVERIFY_THROWS_EXCEPTION(slip::Error, pdfcrypt::EncryptPdf("%PDF-1.4\nnot really", "310021"));
        QVERIFY_THROWS_EXCEPTION(slip::Error, pdfcrypt::EncryptPdf(QByteArray(), "310021"));
    }
};

SLIP_TEST_MAIN(TestPdfCrypt)

#include "tst_pdfcrypt.moc"
