#pragma once
#include "platform/db/Key.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace seal {

// A new recovery code: 24 characters of Crockford's base 32 (the digits and the letters
// without I, L, O, U), in six groups of four: 120 random bits.
QString NewRecoveryCode();
// A code as typed: spaces and dashes left out, letters in capitals, O read as 0 and I, L
// as 1. Empty when what is left is not 24 characters of the alphabet.
QString NormalizedRecoveryCode(const QString& typed);

// Random bytes from the system's generator.
QByteArray RandomBytes(int count);

// The 32-byte sealing key of a normalized code: PBKDF2-HMAC-SHA256 over salt.
inline constexpr int kSealRounds = 200000;
db::Secret SealingKey(const QString& normalizedCode, const QByteArray& salt);

// plain sealed under key: a fresh 12-byte nonce, the AES-256-GCM cipher text and its tag.
QByteArray Sealed(const db::Secret& key, const db::Secret& plain);
// What Sealed made, or nothing when key is not the one or the bytes were changed.
std::optional<db::Secret> Unsealed(const db::Secret& key, const QByteArray& sealed);

} // namespace seal
