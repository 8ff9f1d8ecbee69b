#include "platform/pdfcrypt/PdfCrypt.h"

#include "platform/error/SlipError.h"
#include "platform/pdfcrypt/HashLanes.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <array>
#include <memory>
#include <vector>

namespace pdfcrypt {

namespace {

[[noreturn]] void fail(const char* what)
{
    throw slip::Error(QStringLiteral("The PDF cannot be encrypted: %1").arg(QLatin1String(what)));
}

template <typename T, void (*Free)(T*)>
struct Freed {
    void operator()(T* p) const { Free(p); }
};
using Cipher = std::unique_ptr<EVP_CIPHER, Freed<EVP_CIPHER, EVP_CIPHER_free>>;
using Digest = std::unique_ptr<EVP_MD, Freed<EVP_MD, EVP_MD_free>>;
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, Freed<EVP_CIPHER_CTX, EVP_CIPHER_CTX_free>>;

// The algorithms, fetched once: a fetched algorithm may be used by any thread, and
// fetching it for every use would cost more than a round of the hash.
struct Algorithms {
    Cipher aes128Cbc, aes256Cbc, aes256Ecb;
    std::array<Digest, 3> sha2; // SHA-256, SHA-384, SHA-512
};

const Algorithms& algorithms()
{
    static const Algorithms a = [] {
        Algorithms made{Cipher(EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr)),
                        Cipher(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)),
                        Cipher(EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr)),
                        {Digest(EVP_MD_fetch(nullptr, "SHA256", nullptr)), Digest(EVP_MD_fetch(nullptr, "SHA384", nullptr)),
                         Digest(EVP_MD_fetch(nullptr, "SHA512", nullptr))}};
        return made;
    }();
    if (!a.aes128Cbc || !a.aes256Cbc || !a.aes256Ecb || !a.sha2[0] || !a.sha2[1] || !a.sha2[2])
        fail("the cryptographic library lacks AES or SHA-2");
    return a;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), n) != 1)
        fail("no random bytes from the system");
    return out;
}

// AES without padding over whole blocks; an empty iv for ECB.
QByteArray aes(const EVP_CIPHER* cipher, const QByteArray& key, const unsigned char* iv, const QByteArray& in)
{
    CipherContext ctx(EVP_CIPHER_CTX_new());
    QByteArray out(in.size(), Qt::Uninitialized);
    int written = 0;
    if (!ctx || EVP_EncryptInit_ex2(ctx.get(), cipher, reinterpret_cast<const unsigned char*>(key.constData()), iv, nullptr) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
        || EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                             reinterpret_cast<const unsigned char*>(in.constData()), int(in.size())) != 1
        || written != in.size())
        fail("AES failed");
    return out;
}

// A key wrapped for the U and O entries' companions: AES-256-CBC with a zero iv.
QByteArray wrap(const QByteArray& key, const QByteArray& fileKey)
{
    const unsigned char zero[16] = {};
    return aes(algorithms().aes256Cbc.get(), key, zero, fileKey);
}

// The seal of the permissions: P low byte first, four bytes 0xFF, "T" (metadata is
// encrypted), "adb", four random bytes; AES-256-ECB with the file key.
QByteArray seal(std::int32_t permissions, const QByteArray& fileKey)
{
    QByteArray block(16, '\xff');
    const auto p = std::uint32_t(permissions);
    for (int i = 0; i < 4; ++i)
        block[i] = char((p >> (8 * i)) & 0xff);
    block.replace(8, 8, QByteArray("Tadb") + randomBytes(4));
    return aes(algorithms().aes256Ecb.get(), fileKey, nullptr, block);
}

// The dictionary qpdf copies the entries from: a PDF of no pages whose trailer names the
// encryption dictionary, opened with the file key itself, so that qpdf derives nothing.
QByteArray keyHolder(const R6Keys& keys)
{
    QByteArray text("%PDF-1.7\n");
    std::vector<qsizetype> offsets;
    auto object = [&](const QByteArray& body) {
        offsets.push_back(text.size());
        text += QByteArray::number(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [] /Count 0 >>");
    object("<< /Filter /Standard /V 5 /R 6 /Length 256 /P " + QByteArray::number(keys.permissions) + " /O <" + keys.o.toHex()
           + "> /U <" + keys.u.toHex() + "> /OE <" + keys.oe.toHex() + "> /UE <" + keys.ue.toHex() + "> /Perms <"
           + keys.perms.toHex()
           + "> /EncryptMetadata true /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> /StmF /StdCF /StrF /StdCF >>");
    const qsizetype xref = text.size();
    text += "xref\n0 " + QByteArray::number(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype at : offsets)
        text += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray id = randomBytes(16).toHex();
    text += "trailer\n<< /Size " + QByteArray::number(offsets.size() + 1) + " /Root 1 0 R /Encrypt 3 0 R /ID [<" + id + "> <" + id
            + ">] >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return text;
}

} // namespace

QByteArray PasswordHash(const QByteArray& password, const QByteArray& salt, const QByteArray& userEntry)
{
    const Algorithms& algo = algorithms();
    const QByteArray pw = password.left(127);
    std::array<unsigned char, EVP_MAX_MD_SIZE> k{};
    unsigned int kLength = 0;
    const QByteArray first = pw + salt + userEntry;
    if (EVP_Digest(first.constData(), size_t(first.size()), k.data(), &kLength, algo.sha2[0].get(), nullptr) != 1)
        fail("SHA-256 failed");
    CipherContext ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        fail("no cipher context");
    std::vector<unsigned char> k1, e;
    for (int round = 1;; ++round) {
        // K1: the password, K and the user entry, 64 times; E: K1 under AES-128-CBC keyed
        // and started by K; the next K: E hashed by the SHA-2 its first 16 bytes choose.
        const size_t unit = size_t(pw.size()) + kLength + size_t(userEntry.size());
        k1.resize(unit * 64);
        std::copy(pw.begin(), pw.end(), k1.begin());
        std::copy(k.begin(), k.begin() + kLength, k1.begin() + pw.size());
        std::copy(userEntry.begin(), userEntry.end(), k1.begin() + pw.size() + kLength);
        for (size_t i = 1; i < 64; ++i)
            std::copy(k1.begin(), k1.begin() + qsizetype(unit), k1.begin() + qsizetype(i * unit));
        e.resize(k1.size());
        int written = 0;
        if (EVP_EncryptInit_ex2(ctx.get(), algo.aes128Cbc.get(), k.data(), k.data() + 16, nullptr) != 1
            || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1
            || EVP_EncryptUpdate(ctx.get(), e.data(), &written, k1.data(), int(k1.size())) != 1 || size_t(written) != e.size())
            fail("AES failed");
        unsigned int sum = 0; // E's first 16 bytes as a number, modulo 3
        for (int i = 0; i < 16; ++i)
            sum += e[size_t(i)];
        if (EVP_Digest(e.data(), e.size(), k.data(), &kLength, algo.sha2[sum % 3].get(), nullptr) != 1)
            fail("SHA-2 failed");
        // At least 64 rounds; then on until E's last byte is at most the round less 32.
        if (round >= 64 && int(e.back()) <= round - 32)
            break;
    }
    return QByteArray(reinterpret_cast<const char*>(k.data()), 32);
}

R6Keys MakeR6Keys(const QByteArray& userPassword, const QByteArray& ownerPassword, std::int32_t permissions)
{
    return MakeR6Keys(std::vector<QByteArray>{userPassword}, std::vector<QByteArray>{ownerPassword}, permissions).front();
}

std::vector<R6Keys> MakeR6Keys(const std::vector<QByteArray>& userPasswords, std::vector<QByteArray> ownerPasswords,
                               std::int32_t permissions)
{
    const size_t n = userPasswords.size();
    // 16 random bytes: as strong as the file key's own AES rounds need, and each byte
    // more lengthens every round of the owner's two hashes.
    ownerPasswords.resize(n);
    for (QByteArray& owner : ownerPasswords)
        if (owner.isEmpty())
            owner = randomBytes(16);
    // For each file: the user's two hashes, then the owner's two, which take in the U
    // entry and so begin when the user's validation hash is made.
    std::vector<R6Keys> keys(n);
    std::vector<HashJob> jobs;
    jobs.reserve(4 * n);
    for (size_t i = 0; i < n; ++i) {
        keys[i].permissions = permissions;
        keys[i].fileKey = randomBytes(32);
        const QByteArray userSalts = randomBytes(16), ownerSalts = randomBytes(16); // validation salt, key salt
        const int validation = int(jobs.size());
        jobs.push_back({userPasswords[i], userSalts.left(8), {}, {}});
        jobs.push_back({userPasswords[i], userSalts.mid(8), {}, {}});
        jobs.push_back({ownerPasswords[i], ownerSalts.left(8), userSalts, {}, validation});
        jobs.push_back({ownerPasswords[i], ownerSalts.mid(8), userSalts, {}, validation});
        keys[i].u = userSalts;
        keys[i].o = ownerSalts;
    }
    PasswordHashes(jobs);
    for (size_t i = 0; i < n; ++i) {
        keys[i].u.prepend(jobs[4 * i].hash);
        keys[i].ue = wrap(jobs[4 * i + 1].hash, keys[i].fileKey);
        keys[i].o.prepend(jobs[4 * i + 2].hash);
        keys[i].oe = wrap(jobs[4 * i + 3].hash, keys[i].fileKey);
        keys[i].perms = seal(permissions, keys[i].fileKey);
    }
    return keys;
}

QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword)
{
    return EncryptPdf(pdf, MakeR6Keys(std::vector<QByteArray>{userPassword}).front());
}

QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword, const QByteArray& ownerPassword)
{
    return EncryptPdf(pdf, MakeR6Keys(userPassword, ownerPassword));
}

QByteArray EncryptPdf(const QByteArray& pdf, const R6Keys& keys)
{
    const QByteArray holderText = keyHolder(keys);
    try {
        QPDF holder;
        holder.setAttemptRecovery(false);
        holder.setSuppressWarnings(true);
        holder.setPasswordIsHexKey(true);
        holder.processMemoryFile("keys", holderText.constData(), size_t(holderText.size()), keys.fileKey.toHex().constData());
        QPDF in;
        in.setAttemptRecovery(false); // our own fresh PDF: nothing to repair
        in.setSuppressWarnings(true); // a fault is thrown, and reported by the caller
        in.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        QPDFWriter out(in);
        out.setOutputMemory();
        // The streams are taken as written: encrypted, not decoded and compressed anew.
        out.setDecodeLevel(qpdf_dl_none);
        out.setStreamDataMode(qpdf_s_preserve);
        out.copyEncryptionParameters(holder);
        out.write();
        const std::shared_ptr<Buffer> written = out.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(written->getBuffer()), qsizetype(written->getSize()));
    } catch (const std::exception& e) {
        throw slip::Error(QStringLiteral("The PDF cannot be encrypted: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace pdfcrypt
