#pragma once
#include <QByteArray>

#include <cstdint>
#include <vector>

// Password protection of a PDF held in memory: AES-256 with the revision 6 security
// handler. The password-derived entries are made here with OpenSSL; libqpdf writes the
// encrypted file from them.
namespace pdfcrypt {

// What a reader may do once the file is open: print (also at high quality) and extract
// for accessibility; no copying of text, no changes.
constexpr std::int32_t kPrintOnly = -1340;

// The encryption dictionary's password entries and the file key they protect.
struct R6Keys {
    QByteArray fileKey; // 32 bytes, random
    QByteArray u, o;    // 48 bytes each: hash, validation salt, key salt
    QByteArray ue, oe;  // the file key wrapped by the user's and the owner's password
    QByteArray perms;   // the permissions, sealed with the file key
    std::int32_t permissions = kPrintOnly;
};

// The hash of a password with an 8-byte salt (and, for the owner, the 48-byte U entry):
// the iterated SHA-2/AES hash of ISO 32000-2, 32 bytes. Passwords are taken as UTF-8
// bytes, at most the first 127.
QByteArray PasswordHash(const QByteArray& password, const QByteArray& salt, const QByteArray& userEntry = {});

// Fresh keys for one file: random file key and salts, both passwords hashed.
R6Keys MakeR6Keys(const QByteArray& userPassword, const QByteArray& ownerPassword, std::int32_t permissions = kPrintOnly);

// Fresh keys for many files at once, their hashes made side by side (HashLanes.h): a
// file of its own for each user password. An owner password not given is 16 random bytes,
// made for that file alone and never kept.
std::vector<R6Keys> MakeR6Keys(const std::vector<QByteArray>& userPasswords, std::vector<QByteArray> ownerPasswords = {},
                               std::int32_t permissions = kPrintOnly);

// The PDF encrypted: opening needs userPassword; the owner password is random, made for
// this file alone and never kept. Strings and streams are encrypted as they are, streams
// not decoded. Nothing is written to disk. Throws slip::Error.
QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword);

// The same with a given owner password (tests open a file as its owner).
QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword, const QByteArray& ownerPassword);

// The PDF encrypted with keys made beforehand; each set of keys is for one file only.
QByteArray EncryptPdf(const QByteArray& pdf, const R6Keys& keys);

} // namespace pdfcrypt
