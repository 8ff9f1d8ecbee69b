/*
 * Keeps password or key bytes in a std::string that is wiped with OPENSSL_cleanse before release
 * or reuse, copies them deeply, and compares them with CRYPTO_memcmp. The text constructor also
 * wipes its own temporary UTF-8 buffer.
 */
#include "platform/db/Key.h"

#include <openssl/crypto.h>

namespace db {

Secret::Secret(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    m_bytes.assign(utf8.constData(), size_t(utf8.size()));
    OPENSSL_cleanse(utf8.data(), size_t(utf8.size()));
}

Secret::Secret(const char* data, size_t size)
    : m_bytes(data, size)
{
}

Secret& Secret::operator=(const Secret& other)
{
    if (this != &other) {
        // The old bytes are wiped before the buffer is reused for the new ones.
        wipe();
        m_bytes.assign(other.data(), other.size());
    }
    return *this;
}

Secret::~Secret()
{
    wipe();
}

void Secret::wipe()
{
    // The whole buffer: a short text may sit in the string's inner storage.
    if (m_bytes.capacity() > 0)
        OPENSSL_cleanse(m_bytes.data(), m_bytes.capacity());
    m_bytes.clear();
}

bool Secret::operator==(const Secret& other) const
{
    return size() == other.size() && CRYPTO_memcmp(data(), other.data(), size()) == 0;
}

} // namespace db
