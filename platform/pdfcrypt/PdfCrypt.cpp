#include "platform/pdfcrypt/PdfCrypt.h"

#include "platform/error/SlipError.h"

#include <openssl/rand.h>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>

namespace pdfcrypt {

namespace {

// 16 random bytes as hex: as strong as the file key's own AES rounds need.
QByteArray randomOwnerPassword()
{
    QByteArray bytes(16, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), int(bytes.size())) != 1)
        throw slip::Error(QStringLiteral("The PDF cannot be encrypted: no random bytes from the system"));
    return bytes.toHex();
}

} // namespace

QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword)
{
    return EncryptPdf(pdf, userPassword, randomOwnerPassword());
}

QByteArray EncryptPdf(const QByteArray& pdf, const QByteArray& userPassword, const QByteArray& ownerPassword)
{
    // Readers take a password's first 127 bytes (ISO 32000-2); the file's keys must be
    // made from the same bytes, or a longer password opens nothing.
    const QByteArray user = userPassword.left(127), owner = ownerPassword.left(127);
    try {
        QPDF in;
        in.setAttemptRecovery(false); // our own fresh PDF: nothing to repair
        in.setSuppressWarnings(true); // a fault is thrown, and reported by the caller
        in.processMemoryFile("document", pdf.constData(), size_t(pdf.size()));
        QPDFWriter out(in);
        out.setOutputMemory();
        // The streams are taken as written: encrypted, not decoded and compressed anew.
        out.setDecodeLevel(qpdf_dl_none);
        out.setStreamDataMode(qpdf_s_preserve);
        // Print (at high quality too) and accessibility; no extracting, assembling,
        // annotating, filling in or changing. The metadata is encrypted with the rest.
        out.setR6EncryptionParameters(user.constData(), owner.constData(), true, false, false, false, false,
                                      false, qpdf_r3p_full, true);
        out.write();
        const std::shared_ptr<Buffer> written = out.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(written->getBuffer()), qsizetype(written->getSize()));
    } catch (const std::exception& e) {
        throw slip::Error(QStringLiteral("The PDF cannot be encrypted: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

} // namespace pdfcrypt
