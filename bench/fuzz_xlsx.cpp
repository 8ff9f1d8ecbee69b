// libFuzzer target for the .xlsx reader: any package must read or fail with XlsError.
// An input starting "PK" is taken as a whole package. Any other input is split at the byte
// 0x1E into the parts of a package (workbook, its relationships, the first sheet, shared
// strings, styles) that is zipped here, so mutations reach the XML readers instead of
// dying on a checksum.
#include "platform/xls/TextBook.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <zip.h>

#include <cstddef>
#include <cstdint>

namespace {

const char* const kParts[] = {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml",
                              "xl/sharedStrings.xml", "xl/styles.xml"};

bool zipParts(const QString& path, const QList<QByteArray>& parts)
{
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!z)
        return false;
    for (qsizetype i = 0; i < parts.size() && i < qsizetype(std::size(kParts)); ++i) {
        zip_source_t* src = zip_source_buffer(z, parts[i].constData(), zip_uint64_t(parts[i].size()), 0);
        if (!src || zip_file_add(z, kParts[i], src, ZIP_FL_OVERWRITE) < 0) {
            zip_source_free(src);
            zip_discard(z);
            return false;
        }
    }
    return zip_close(z) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xlsx"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.startsWith("PK")) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return 0;
    } else if (!zipParts(path, bytes.split('\x1e'))) {
        return 0;
    }
    try {
        const xls::TextBook book = xls::ReadXlsx(path);
        for (size_t i = 0; i < book.sheets.size(); ++i) {
            xls::TextTable t(std::make_shared<const xls::TextBook>(book), int(i));
            for (t.first(); !t.eof(); t.next())
                for (int c = 0; c < t.columnNames().size(); ++c)
                    (void)t.value(c);
        }
    } catch (const xls::XlsError&) {
        // refused cleanly: what the reader promises
    }
    return 0;
}
