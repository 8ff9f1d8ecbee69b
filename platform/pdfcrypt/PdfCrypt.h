#pragma once
#include <QByteArray>

// Password protection of a PDF held in memory: AES-256 with the revision 6 security
// handler, written by libqpdf, which also makes the keys from the passwords.
namespace pdfcrypt {

// The PDF encrypted: opening needs userPassword (UTF-8; readers take its first 127 bytes);
// the owner password is random, made for this file alone and never kept. A reader may
// print (also at high quality) and extract for accessibility; no copying of text, no
// changes. Strings and streams are encrypted as they are, streams not decoded. Nothing is
// written to disk. Throws slip::Error.
QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword);

// The same with a given owner password (tests open a file as its owner).
QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword, const QByteArray& ownerPassword);

} // namespace pdfcrypt
