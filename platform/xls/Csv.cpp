// Reading .csv files as one sheet of texts.
#include "platform/xls/TextBook.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace xls {

namespace {

// 256 << 20 is 268,435,456 bytes. The size is checked before the read, so a larger file is never
// loaded.
constexpr qint64 kMaxCsvBytes = qint64(256) << 20;

// The separator seen most in the first line, outside quotes; comma when none is.
QChar guessSeparator(const QString& text)
{
    // Quotes toggle on every '"', so a newline inside a quoted field does not end the first line.
    // Only comma, semicolon and tab are counted.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == QLatin1Char('\n'))
            break;
        else if (c == QLatin1Char(','))
            ++comma;
        else if (c == QLatin1Char(';'))
            ++semicolon;
        else if (c == QLatin1Char('\t'))
            ++tab;
    }
    // Ties go to comma, then semicolon. For a first line "a;b,c\td" all three counts are 1: tab is
    // not more than comma, and semicolon is not more than comma, so comma wins.
    if (tab > comma && tab >= semicolon)
        return QLatin1Char('\t');
    if (semicolon > comma)
        return QLatin1Char(';');
    return QLatin1Char(',');
}

// The records of a .csv text put into `sheet`, a row each, split into fields at `separator`.
void splitRecords(const QString& text, QChar separator, TextSheet& sheet)
{
    int row = 0, column = 0;
    QString field;
    qint64 cells = 0;
    // Every field counts, empty ones too. The limit is tested before the put, so a sheet never
    // gets more than kMaxTextCells fields.
    auto keepField = [&] {
        if (++cells > kMaxTextCells)
            throw XlsError(QStringLiteral("The file is too large to be read (over %1 fields)").arg(kMaxTextCells));
        sheet.put(row, column++, field);
    };
    bool quoted = false, wasQuoted = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside quotes stands for one quote: "a""b" gives a"b.
                if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.trimmed().isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
            field.clear();
        } else if (c == separator) {
            keepField();
            field.clear();
            wasQuoted = false;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            keepField();
            ++row;
            column = 0;
            field.clear();
            wasQuoted = false;
        } else {
            field += c;
        }
    }
    // A last record without a line end is kept if it has text, follows a separator, or was quoted,
    // so a lone "" yields an empty field. A trailing line end leaves nothing to keep.
    if (!field.isEmpty() || column > 0 || wasQuoted)
        keepField();
    sheet.finish();
}

QString fromGbk(const QByteArray& bytes)
{
    // GB18030 is asked for, being a superset of GBK.
    QStringDecoder gbk("GB18030");
    if (!gbk.isValid())
        throw XlsError(QStringLiteral("No GBK decoder is available"));
    return gbk(bytes);
}

} // namespace

TextBook ReadCsv(const QString& path, CsvReading* how, const QString& chosen)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString()));
    if (f.size() > kMaxCsvBytes)
        throw XlsError(QStringLiteral("The file is too large for a .csv (%1 bytes)").arg(f.size()));
    QByteArray bytes = f.readAll();
    if (bytes.contains('\0'))
        throw XlsError(QStringLiteral("The file is no text file (it holds NUL bytes)"));
    QString text;
    QString encoding = QStringLiteral("UTF-8");
    // An explicit GBK choice wins. A UTF-8 BOM is stripped. Any other chosen name decodes as UTF-8
    // as is. With no choice, a strict UTF-8 decode falls back to GB18030 on any invalid sequence.
    if (chosen.compare(QLatin1String("GBK"), Qt::CaseInsensitive) == 0) {
        text = fromGbk(bytes);
        encoding = QStringLiteral("GBK");
    } else if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (!chosen.isEmpty()) {
        text = QString::fromUtf8(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = utf8(bytes);
        if (utf8.hasError()) {
            text = fromGbk(bytes);
            encoding = QStringLiteral("GBK");
        }
    }
    // The separator is guessed from the decoded text and reported to the caller along with the
    // encoding used.
    const QChar separator = guessSeparator(text);
    if (how)
        *how = {encoding, separator};
    TextBook book;
    TextSheet sheet;
    // completeBaseName drops only the last suffix: "sales.q1.csv" gives "sales.q1".
    sheet.name = QFileInfo(path).completeBaseName();
    splitRecords(text, separator, sheet);
    book.sheets.push_back(std::move(sheet));
    return book;
}

} // namespace xls
