/*
 * Turns a recovery code into a sealing key and seals secret bytes with it. A code from
 * NewRecoveryCode, or a typed one brought back by NormalizedRecoveryCode, goes to SealingKey,
 * which stretches it with PBKDF2 over a salt into 32 bytes. Sealed and Unsealed use that key with
 * AES-256-GCM over a layout of nonce, cipher text and tag. A code must be normalized first, since
 * any other spelling of it derives another key.
 */
#include "platform/seal/Seal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace seal {

namespace {

// Crockford's base 32: the digits and the letters without I, L, O and U.
constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr int kCodeLength = 24;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    // Owning the context here frees it on every exit, including the throws in Sealed.
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw std::bad_alloc();
    return ctx;
}

} // namespace

QByteArray RandomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("the random generator failed");
    return out;
}

QString NewRecoveryCode()
{
    const QByteArray random = RandomBytes(kCodeLength);
    QString code;
    for (int i = 0; i < kCodeLength; ++i) {
        if (i > 0 && i % 4 == 0)
            code += QLatin1Char('-');
        // 256 is a multiple of 32, so byte % 32 picks each character equally often, giving 5 bits
        // each and 120 bits for 24 characters.
        code += QLatin1Char(kAlphabet[static_cast<unsigned char>(random.at(i)) % 32]);
    }
    return code;
}

QString NormalizedRecoveryCode(const QString& typed)
{
    QString out;
    for (QChar c : typed) {
        if (c.isSpace() || c == QLatin1Char('-'))
            continue;
        c = c.toUpper();
        if (c == QLatin1Char('O'))
            c = QLatin1Char('0');
        else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
            c = QLatin1Char('1');
        // Code 0 is refused because strchr would match the string's terminator, and anything above
        // 127 is refused before the char cast. A U, which nothing above maps, fails here.
        if (c.unicode() == 0 || c.unicode() > 127 || !std::strchr(kAlphabet, char(c.unicode())))
            return QString();
        out += c;
    }
    // Empty input gives an empty string, and so does input that leaves 23 or 25 valid characters.
    return out.size() == kCodeLength ? out : QString();
}

db::Secret SealingKey(const QString& normalizedCode, const QByteArray& salt)
{
    const QByteArray code = normalizedCode.toLatin1();
    unsigned char key[32];
    if (PKCS5_PBKDF2_HMAC(code.constData(), int(code.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), kSealRounds, EVP_sha256(), sizeof key, key)
        != 1)
        throw std::runtime_error("the key derivation failed");
    db::Secret out(reinterpret_cast<const char*>(key), sizeof key);
    // The stack copy of the key is wiped once the Secret has been made from it.
    OPENSSL_cleanse(key, sizeof key);
    return out;
}

QByteArray Sealed(const db::Secret& key, const db::Secret& plain)
{
    if (key.size() != 32)
        throw std::invalid_argument("a sealing key has 32 bytes");
    QByteArray out = RandomBytes(kNonceBytes);
    // 32 plain bytes make 12 + 32 + 16 = 60. The pointer is taken after the resize, because the
    // resize may move the data.
    out.resize(kNonceBytes + qsizetype(plain.size()) + kTagBytes);
    auto* bytes = reinterpret_cast<unsigned char*>(out.data());
    CipherContext ctx = newContext();
    int n = 0;
    // The nonce is the first 12 bytes of out. GCM writes as many cipher bytes as plain ones, so
    // Final adds none and the tag goes right after them.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) != 1
        || EVP_EncryptUpdate(ctx.get(), bytes + kNonceBytes, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                             int(plain.size()))
               != 1
        || EVP_EncryptFinal_ex(ctx.get(), bytes + kNonceBytes + n, &n) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, bytes + kNonceBytes + plain.size()) != 1)
        throw std::runtime_error("sealing failed");
    return out;
}

std::optional<db::Secret> Unsealed(const db::Secret& key, const QByteArray& sealed)
{
    if (key.size() != 32 || sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
    // For example, 60 sealed bytes leave 32 cipher bytes; anything under 28 bytes was refused
    // above.
    const int length = int(sealed.size()) - kNonceBytes - kTagBytes;
    std::string plain(size_t(length), '\0');
    CipherContext ctx = newContext();
    int n = 0;
    unsigned char tag[kTagBytes];
    // The tag is set after the update and checked by DecryptFinal, so a wrong key or a changed
    // byte yields nullopt.
    std::memcpy(tag, bytes + kNonceBytes + length, kTagBytes);
    const bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.data()), bytes) == 1
        && EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, bytes + kNonceBytes, length) == 1
        && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag) == 1
        && EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &n) == 1;
    std::optional<db::Secret> out;
    if (ok)
        out.emplace(plain.data(), plain.size());
    // Wiped whether or not the tag matched.
    OPENSSL_cleanse(plain.data(), plain.size());
    return out;
}

} // namespace seal
