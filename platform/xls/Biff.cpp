/*
 * Reads Excel 97-2003 (BIFF8) workbooks into memory. `open` reads the file, `fromFile` finds the
 * "Workbook" stream in the compound file, and `fromStream` reads the global records before each
 * worksheet. The global records are shared strings, number formats, fonts, cell formats, date
 * mode, sheet references, defined names and sheet offsets. Date-ness is worked out once per cell
 * format between these two steps. Each sheet's cells go into a sorted `CellMap` that keeps numbers
 * raw and texts as indexes into the shared-string table or the sheet's own list. `text` formats
 * numbers only when asked, as a date or a general number. `ContinuedReader` joins a record with
 * its CONTINUE records for strings, and any malformed input raises `XlsError`.
 */
#include "platform/xls/Biff.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/Cfb.h"

#include <QDateTime>
#include <QFile>

#include <cmath>
#include <cstring>

namespace xls {

namespace {

// Reads across a record and its CONTINUE records, as the string rules want: characters
// that run on start the next part with a fresh flags byte, everything else does not.
class ContinuedReader {
public:
    // The first part is the record's payload past its fixed header; the following parts are the
    // data of the CONTINUE records after it.
    explicit ContinuedReader(std::vector<QByteArray> parts) : m_parts(std::move(parts)) {}

    bool atEnd()
    {
        skipEmpty();
        return m_part >= m_parts.size();
    }
    // Crosses part boundaries freely with no flags byte. It throws once all parts are used up.
    QByteArray bytes(qsizetype n)
    {
        QByteArray out;
        while (n > 0) {
            skipEmpty();
            if (m_part >= m_parts.size())
                throw XlsError(QStringLiteral("A string runs past the end of its record"));
            const qsizetype take = std::min(n, avail());
            out += m_parts[m_part].mid(m_off, take);
            m_off += take;
            n -= take;
        }
        return out;
    }
    // Reads `size` bytes, possibly spanning parts, as one unsigned value.
    quint32 number(int size) { return readU(bytes(size), 0, size); }
    // An XLUnicodeString's characters after its header.
    QString chars(int count, bool high)
    {
        QString out;
        out.reserve(count);
        bool first = true;
        while (count > 0) {
            // A string that runs on into the next part starts that part with a flags byte whose
            // bit 0 sets the width of the remaining characters. One string can therefore switch
            // between 8-bit and 16-bit characters.
            if (!first && avail() == 0) {
                nextPart();
                high = (number(1) & 1) != 0;
            } else if (first && avail() == 0) {
                nextPart(); // a string never starts split; a part boundary is only a boundary
                if (m_part >= m_parts.size())
                    throw XlsError(QStringLiteral("A string runs past the end of its record"));
            }
            first = false;
            const int width = high ? 2 : 1;
            // Takes as many whole characters as the part holds. With 5 sixteen-bit characters left
            // and 4 bytes available, n is 2 and the rest come from the next part. A single byte
            // left for a 16-bit character gives n = 0 and the error below.
            const qsizetype n = std::min<qsizetype>(count, avail() / width);
            if (n == 0)
                throw XlsError(QStringLiteral("A string's characters are cut"));
            const char* p = m_parts[m_part].constData() + m_off;
            if (high) {
                // Sixteen-bit characters are read low byte first.
                for (qsizetype i = 0; i < n; ++i)
                    out += QChar(char16_t(quint8(p[2 * i]) | (quint8(p[2 * i + 1]) << 8)));
            } else {
                for (qsizetype i = 0; i < n; ++i)
                    out += QChar(char16_t(quint8(p[i])));
            }
            m_off += n * width;
            count -= int(n);
        }
        return out;
    }
    // A whole string: cch (8 or 16 bits), flags, optional run and ext sizes, characters,
    // then the run and ext bytes, which are skipped.
    QString string(bool shortCount)
    {
        // If flags is 0x09, the characters are 16-bit and a 2-byte run count follows, whose 4-byte
        // runs are skipped after the text. With cch 0 the flags and the sizes are still read and
        // skipped.
        const int cch = int(number(shortCount ? 1 : 2));
        const quint8 flags = quint8(number(1));
        const int runs = (flags & 0x08) ? int(number(2)) : 0;
        const quint32 ext = (flags & 0x04) ? number(4) : 0;
        const QString s = cch ? chars(cch, flags & 1) : QString();
        // Skipping the run and extension bytes leaves the reader at the start of the next string,
        // which the shared-string loop relies on.
        skip(qsizetype(runs) * 4 + ext);
        return s;
    }
    void skip(qsizetype n) { bytes(n); }

private:
    qsizetype avail() const { return m_part < m_parts.size() ? m_parts[m_part].size() - m_off : 0; }
    void nextPart()
    {
        ++m_part;
        m_off = 0;
    }
    void skipEmpty()
    {
        while (m_part < m_parts.size() && avail() == 0)
            nextPart();
    }

    std::vector<QByteArray> m_parts;
    // The part being read and the offset inside it.
    size_t m_part = 0;
    qsizetype m_off = 0;
};

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    // Unknown error codes show as "#ERR" followed by the code in decimal.
    default: return QStringLiteral("#ERR%1").arg(code);
    }
}

} // namespace

// A number format holds date tokens outside quotes, brackets and escapes.
bool IsDateFormat(const QString& f)
{
    // "yyyy-mm-dd" and "[h]:mm" are dates, because the 'm' after the bracket counts. "0.00",
    // "[Red]0" and "\"days\"0" are not dates. A backslash, '_' or '*' also skips the character
    // that follows it.
    bool quoted = false, bracket = false;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == QLatin1Char('[')) {
            bracket = true;
        } else if (c == QLatin1Char(']')) {
            bracket = false;
        } else if (bracket) {
            continue;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (QStringLiteral("ymdhsYMDHS").contains(c)) {
            return true;
        }
    }
    return false;
}

QString DateText(double serial, bool is1904)
{
    // Negative values, NaN and values past 2958465.99999 are shown as plain numbers.
    if (!(serial >= 0) || serial > 2958465.99999)
        return GeneralNumber(serial);
    double whole = std::floor(serial);
    // The fraction is rounded to whole seconds. A value that rounds up to 86400 carries into the
    // next day, so 1.9999999 reads as day 2 with no time shown.
    qint64 secs = std::llround((serial - whole) * 86400.0);
    if (secs >= 86400) {
        whole += 1;
        secs -= 86400;
    }
    const qint64 days = qint64(whole);
    QString date;
    if (is1904) {
        date = QDate(1904, 1, 1).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    } else if (days == 60) {
        date = QStringLiteral("1900-02-29"); // the day the 1900 system believes in
    } else {
        // In the 1900 system serial 1 is 1900-01-01, counted from 1899-12-31, and serial 59 is
        // 1900-02-28. From serial 61 on the count starts at 1899-12-30, so 61 is 1900-03-01 and
        // serial 60 keeps the non-existent 1900-02-29.
        date = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days).toString(QStringLiteral("yyyy-MM-dd"));
    }
    if (secs == 0)
        return date;
    const QString time = QTime(0, 0).addSecs(int(secs)).toString(QStringLiteral("hh:mm:ss"));
    // In the 1900 system a value below one day shows only its time: 0.5 gives "12:00:00".
    return days == 0 && !is1904 ? time : date + QLatin1Char(' ') + time;
}

void AppendGeneralNumber(double value, std::string& out)
{
    // Catches -0 as well, which is written "0".
    if (value == 0) {
        out += '0';
        return;
    }
    // Whole numbers and cents, the usual amounts, without the general conversion: the
    // same text as 15 significant digits give.
    if (std::abs(value) < 1e13) {
        // This path handles values below 1e13 that are exact in cents. For 12.5, cents are 1250
        // and frac is 50: no hundredths digit is written, then "5" and the point, then "12",
        // giving "12.5". A value such as 0.123 fails the check and uses the 'g' path.
        const qint64 cents = std::llround(value * 100);
        if (double(cents) / 100 == value) {
            // Digits written backwards into a buffer, then appended at once.
            char buf[32];
            char* end = buf + sizeof buf;
            char* p = end;
            quint64 rest = quint64(cents < 0 ? -cents : cents);
            const int frac = int(rest % 100);
            if (frac % 10)
                *--p = char('0' + frac % 10);
            if (frac != 0) {
                *--p = char('0' + frac / 10);
                *--p = '.';
            }
            rest /= 100;
            do {
                *--p = char('0' + rest % 10);
                rest /= 10;
            } while (rest);
            if (cents < 0)
                *--p = '-';
            out.append(p, size_t(end - p));
            return;
        }
    }
    out += QString::number(value, 'g', 15).toStdString();
}

bool IsGeneralNumberText(std::string_view text)
{
    // Such a text is a whole number of cents below 1e15 divided by 100: the double read from
    // it and the double GeneralNumber makes of its cents are both the one nearest to that
    // fraction, and its digits are the ones GeneralNumber writes.
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // The whole part has 1 to 13 digits and no leading zero except "0" itself. So "012" and
    // fourteen-digit numbers are refused.
    if (whole.empty() || whole.size() > 13 || (whole.size() > 1 && whole.front() == '0'))
        return false;
    // A point needs one or two decimals with no trailing zero. "12.5" passes, while "12.50", "12."
    // and "1.234" fail.
    if (point != std::string_view::npos && (decimals.empty() || decimals.size() > 2 || decimals.back() == '0'))
        return false;
    for (const std::string_view part : {whole, decimals})
        for (const char c : part)
            if (c < '0' || c > '9')
                return false;
    return !(negative && whole == "0" && decimals.empty()); // "-0" is written "0"
}

QString GeneralNumber(double value)
{
    std::string text;
    AppendGeneralNumber(value, text);
    // The text holds only ASCII characters, so Latin-1 reads it unchanged.
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

double RkValue(quint32 rk)
{
    double v;
    // With bit 1 set, the upper 30 bits are a signed integer recovered by an arithmetic shift:
    // 0x1F6 gives 125. Otherwise they are the top of a double whose low 34 bits are zero.
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    // Bit 0 divides by 100, so 0x1F7 gives 1.25.
    return (rk & 1) ? v / 100.0 : v;
}

Cell& CellMap::operator[](const Key& key)
{
    // Entries stay sorted by key. Records mostly arrive in order, so a key past the last one is
    // appended directly. Any other key is found by binary search and inserted there, and an
    // existing key returns its cell.
    if (m_cells.empty() || m_cells.back().first < key) {
        m_cells.push_back({key, Cell{}});
        return m_cells.back().second;
    }
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), key,
                               [](const Entry& e, const Key& k) { return e.first < k; });
    if (it == m_cells.end() || it->first != key)
        it = m_cells.insert(it, {key, Cell{}});
    return it->second;
}

// A hit on the hinted entry moves the hint to the next one. A binary-search hit also sets the hint
// just past it, and a miss leaves the hint unchanged.
CellMap::const_iterator CellMap::find(const Key& key) const
{
    // Cells are mostly read in order: the one after the last found comes first.
    if (m_hint < m_cells.size() && m_cells[m_hint].first == key)
        return m_cells.begin() + qsizetype(m_hint++);
    const auto it = std::lower_bound(m_cells.begin(), m_cells.end(), key,
                                     [](const Entry& e, const Key& k) { return e.first < k; });
    if (it == m_cells.end() || it->first != key)
        return m_cells.end();
    m_hint = size_t(it - m_cells.begin()) + 1;
    return it;
}

const Cell& CellMap::at(const Key& key) const
{
    const auto it = find(key);
    // An absent cell throws `std::out_of_range` rather than returning a default.
    if (it == end())
        throw std::out_of_range("no such cell");
    return it->second;
}

std::vector<Record> ReadRecords(const QByteArray& stream, qsizetype from, bool stopAtEof, bool copyData)
{
    std::vector<Record> out;
    // The reserve is only an estimate based on size.
    out.reserve(size_t(std::max<qsizetype>(0, stream.size() - from) / 16)); // cell records run about 16 bytes
    qsizetype pos = from;
    // Each record has a 2-byte id, a 2-byte length and its payload. Fewer than 4 trailing bytes
    // end the loop.
    while (pos + 4 <= stream.size()) {
        Record r;
        r.pos = pos;
        r.id = u16(stream, pos);
        const quint16 len = u16(stream, pos + 2);
        if (pos + 4 + len > stream.size())
            throw XlsError(QStringLiteral("Record 0x%1 at %2 is truncated").arg(r.id, 4, 16, QLatin1Char('0')).arg(pos));
        // Without copying, the data points into `stream`, which must outlive the returned records.
        r.data = copyData ? stream.mid(pos + 4, len) : QByteArray::fromRawData(stream.constData() + pos + 4, len);
        pos += 4 + len;
        const bool eof = r.id == kEof;
        out.push_back(std::move(r));
        if (eof && stopAtEof)
            return out;
        if (r.id == 0 && len == 0 && stopAtEof)
            break; // zero padding after the last record
    }
    if (stopAtEof)
        throw XlsError(QStringLiteral("The workbook stream ends before its EOF record"));
    return out;
}

Workbook Workbook::fromStream(const QByteArray& stream)
{
    Workbook wb;
    wb.readGlobals(stream);
    // The date flags need every XF and FORMAT record from the globals. Sheets are read after them
    // because cells check their XF index and shared-string index against the globals.
    for (int xf = 0; xf < int(wb.m_xfs.size()); ++xf)
        wb.m_xfIsDate.push_back(wb.xfShowsDate(xf));
    for (SheetData& s : wb.m_sheets)
        wb.readSheet(stream, s);
    return wb;
}

Workbook Workbook::fromFile(const QByteArray& file)
{
    const CompoundFile cf = CompoundFile::parse(file);
    const int wb = cf.find(QStringLiteral("Workbook"));
    if (wb < 0) {
        // A "Book" stream marks the older BIFF5 format. The EncryptionInfo and EncryptedPackage
        // pair marks a password-protected package, so these are reported apart from a file with no
        // workbook.
        if (cf.find(QStringLiteral("Book")) >= 0)
            throw XlsError(QStringLiteral("This is an Excel 5.0/95 (BIFF5) workbook; only Excel 97-2003 (BIFF8) workbooks are read"));
        if (cf.find(QStringLiteral("EncryptionInfo")) >= 0 && cf.find(QStringLiteral("EncryptedPackage")) >= 0)
            throw XlsError(QStringLiteral("The workbook is encrypted (an .xlsx with an opening password)"));
        throw XlsError(QStringLiteral("The file holds no workbook"));
    }
    return fromStream(cf.streamData(wb));
}

Workbook Workbook::open(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw XlsError(QStringLiteral("Cannot open \"%1\": %2").arg(path, f.errorString()));
    // The whole file is read into memory before parsing.
    return fromFile(f.readAll());
}

void Workbook::readGlobals(const QByteArray& stream)
{
    const std::vector<Record> recs = ReadRecords(stream, 0, true, false);
    // The first record must be BOF with version 0x0600, which is BIFF8.
    if (recs.empty() || recs[0].id != kBof || recs[0].data.size() < 4)
        throw XlsError(QStringLiteral("The workbook stream does not start with BOF"));
    if (u16(recs[0].data, 0) != 0x0600)
        throw XlsError(QStringLiteral("Not a BIFF8 workbook (version 0x%1)").arg(u16(recs[0].data, 0), 0, 16));
    std::vector<int> sheetOfBound; // BOUNDSHEET index -> worksheet index or -1
    int fontCount = 0;
    for (size_t i = 1; i < recs.size(); ++i) {
        const Record& r = recs[i];
        const QByteArray& d = r.data;
        switch (r.id) {
        case kFilePass:
            // Reading stops at once for an encrypted workbook.
            throw XlsError(QStringLiteral("The workbook is encrypted (password protected)"));
        case kBoundSheet: {
            ContinuedReader name({d.mid(6)});
            SheetData s;
            // Bytes 0-3 give the offset of the sheet's BOF in the stream; the short name starts at
            // byte 6.
            s.offset = u32(d, 0);
            const quint8 type = u8(d, 5);
            s.name = name.string(true);
            // Only type 0 sheets are kept. `sheetOfBound` still gets one entry per BOUNDSHEET, so
            // reference indexes by BOUNDSHEET position stay valid.
            if (type == 0) {
                sheetOfBound.push_back(int(m_sheets.size()));
                m_sheets.push_back(std::move(s));
            } else {
                sheetOfBound.push_back(-1);
            }
            break;
        }
        case kSst: {
            // After the 8-byte header the strings run across any CONTINUE records that follow.
            // Reading stops at the unique count from offset 4, or earlier if the data ends.
            std::vector<QByteArray> parts{d.mid(8)};
            for (size_t j = i + 1; j < recs.size() && recs[j].id == kContinue; ++j)
                parts.push_back(recs[j].data);
            const quint32 unique = u32(d, 4);
            ContinuedReader sst(std::move(parts));
            for (quint32 k = 0; k < unique && !sst.atEnd(); ++k)
                m_sst.push_back(sst.string(false));
            break;
        }
        case kFormat: {
            ContinuedReader f({d.mid(2)});
            m_formats[u16(d, 0)] = f.string(false);
            break;
        }
        case kFont:
            ++fontCount;
            // A font counts as bold when its weight at offset 6 is 700 or more.
            m_fontBold.push_back(u16(d, 6) >= 700);
            break;
        case kXf: {
            Xf xf;
            xf.font = u16(d, 0);
            xf.format = u16(d, 2);
            xf.align = u8(d, 6);
            xf.borders = u16(d, 10);
            m_xfs.push_back(xf);
            break;
        }
        case kDateMode:
            m_1904 = u16(d, 0) == 1;
            break;
        case kExternSheet: {
            const quint16 n = u16(d, 0);
            for (quint16 k = 0; k < n; ++k)
                m_externSheets.push_back(u16(d, 2 + 6 * k + 2));
            break;
        }
        case kName: {
            const quint16 grbit = u16(d, 0);
            const int cch = u8(d, 3);
            const int cce = u16(d, 4);
            if (grbit & 0x20)
                break; // built-in names (print areas and the like) are no tables
            ContinuedReader n({d.mid(14)});
            const QString name = n.chars(cch, (n.number(1) & 1) != 0);
            const QByteArray rgce = n.bytes(cce);
            // Only a name whose formula is a single tArea3d token becomes a table. Rows come from
            // bytes 3 and 5, and columns from bytes 7 and 9 with their top flag bits masked off.
            if (rgce.size() >= 11 && (quint8(rgce[0]) & 0x1F) == 0x1B) { // tArea3d
                DefinedName dn;
                dn.name = name;
                const quint16 ixti = u16(rgce, 1);
                dn.range = {u16(rgce, 3), u16(rgce, 5), u16(rgce, 7) & 0x3FFF, u16(rgce, 9) & 0x3FFF};
                // The ixti indexes EXTERNSHEET, whose entry indexes BOUNDSHEET, which
                // `sheetOfBound` turns into a worksheet index. The name is kept only when this
                // gives 0 or more.
                if (ixti < m_externSheets.size()) {
                    const int bound = m_externSheets[ixti];
                    dn.sheet = bound < int(sheetOfBound.size()) ? sheetOfBound[size_t(bound)] : -1;
                }
                if (dn.sheet >= 0)
                    m_names.push_back(dn);
            }
            break;
        }
        default:
            break;
        }
    }
    for (const Xf& xf : m_xfs) {
        // No font number 4 is used, so XF font numbers above 4 are one past their FONT record's
        // position: font 5 is the fifth record, at index 4. The check runs only when some FONT
        // record was read.
        const int font = xf.font < 4 ? xf.font : xf.font - 1;
        if (font >= int(m_fontBold.size()) && fontCount > 0)
            throw XlsError(QStringLiteral("A cell format names font %1, which does not exist").arg(xf.font));
    }
}

bool Workbook::isDateXf(int xf) const
{
    // Throws for an unknown XF. It is valid only after `fromStream` has filled the flags.
    return m_xfIsDate.at(size_t(xf));
}

bool Workbook::xfShowsDate(int xf) const
{
    // A cell format shows a date when its number format is a built-in date format, or a FORMAT
    // string with date tokens.
    const int f = m_xfs.at(size_t(xf)).format;
    if (IsBuiltInDateFormat(f))
        return true;
    const auto it = m_formats.find(f);
    return it != m_formats.end() && IsDateFormat(it->second);
}

QString Workbook::numberText(double value, int xf) const
{
    return isDateXf(xf) ? DateText(value, m_1904) : GeneralNumber(value);
}

void Workbook::readSheet(const QByteArray& stream, SheetData& sheet)
{
    if (sheet.offset >= quint32(stream.size()))
        throw XlsError(QStringLiteral("Sheet '%1' lies outside the workbook stream").arg(sheet.name));
    const std::vector<Record> recs = ReadRecords(stream, sheet.offset, true, false);
    if (recs.empty() || recs[0].id != kBof)
        throw XlsError(QStringLiteral("Sheet '%1' does not start with BOF").arg(sheet.name));
    size_t cellCount = 0;
    // MULRK carries 6 bytes per cell and MULBLANK 2. Every other record is counted as one cell,
    // which can only overestimate.
    for (const Record& r : recs)
        cellCount += r.id == kMulRk ? size_t(r.data.size()) / 6 : r.id == kMulBlank ? size_t(r.data.size()) / 2 : 1;
    sheet.cells.reserve(cellCount);
    auto checkXf = [this](int xf) {
        if (xf < 0 || xf >= int(m_xfs.size()))
            throw XlsError(QStringLiteral("A cell names format %1, which does not exist").arg(xf));
        return xf;
    };
    auto put = [&sheet](int row, int col, int xf, const QString& text, bool value) {
        Cell c;
        c.xf = xf;
        c.hasValue = value;
        // An empty text leaves the cell's default kind. `value` is false only for blanks and
        // untyped formula results.
        if (!text.isEmpty()) {
            c.kind = Cell::Kind::Own;
            c.textIndex = int(sheet.texts.size());
            sheet.texts.push_back(text);
        }
        sheet.cells[{row, col}] = c;
    };
    auto putShared = [&sheet](int row, int col, int xf, int index) {
        sheet.cells[{row, col}] = Cell{0, xf, index, Cell::Kind::Shared, true};
    };
    auto putNumber = [&sheet](int row, int col, int xf, double number) {
        sheet.cells[{row, col}] = Cell{number, xf, -1, Cell::Kind::Number, true};
    };
    for (size_t i = 1; i < recs.size(); ++i) {
        const Record& r = recs[i];
        const QByteArray& d = r.data;
        // Records of an embedded substream are not cells of this sheet.
        if (r.id == kBof) {
            // An embedded substream (a chart): skip to its EOF.
            while (i < recs.size() && recs[i].id != kEof)
                ++i;
            continue;
        }
        switch (r.id) {
        case kLabelSst: {
            const quint32 isst = u32(d, 6);
            // The shared-string index is checked here, so `text` can index `m_sst` later.
            if (isst >= m_sst.size())
                throw XlsError(QStringLiteral("A cell names shared string %1 of %2").arg(isst).arg(m_sst.size()));
            putShared(u16(d, 0), u16(d, 2), checkXf(u16(d, 4)), int(isst));
            break;
        }
        case kLabel:
        case kRString: {
            // Only the characters are kept; an RSTRING's formatting runs after them are ignored.
            ContinuedReader s({d.mid(6)});
            const int cch = int(s.number(2));
            const quint8 flags = quint8(s.number(1));
            put(u16(d, 0), u16(d, 2), checkXf(u16(d, 4)), cch ? s.chars(cch, flags & 1) : QString(), true);
            break;
        }
        case kNumber: {
            const int xf = checkXf(u16(d, 4));
            putNumber(u16(d, 0), u16(d, 2), xf, f64(d, 6));
            break;
        }
        case kRk: {
            const int xf = checkXf(u16(d, 4));
            putNumber(u16(d, 0), u16(d, 2), xf, RkValue(u32(d, 6)));
            break;
        }
        case kMulRk: {
            // 4 header bytes, 6 per cell (XF and RK) and a 2-byte last column make up the record.
            // Three cells take 24 bytes, give n = 3, and the last column must be first + 2.
            if (d.size() < 6 || (d.size() - 6) % 6 != 0)
                throw XlsError(QStringLiteral("A MULRK record has a bad length"));
            const int row = u16(d, 0), first = u16(d, 2);
            const int n = int((d.size() - 6) / 6);
            if (u16(d, d.size() - 2) != first + n - 1)
                throw XlsError(QStringLiteral("A MULRK record's columns do not add up"));
            for (int k = 0; k < n; ++k) {
                const int xf = checkXf(u16(d, 4 + 6 * k));
                putNumber(row, first + k, xf, RkValue(u32(d, 6 + 6 * k)));
            }
            break;
        }
        case kBlank:
            // A BLANK never replaces a cell that already holds a value.
            if (!sheet.cells.count({u16(d, 0), u16(d, 2)}))
                put(u16(d, 0), u16(d, 2), checkXf(u16(d, 4)), QString(), false);
            break;
        case kMulBlank: {
            // 4 header bytes, 2 per cell and a 2-byte last column. Unlike BLANK, these entries
            // overwrite existing cells.
            if (d.size() < 6 || (d.size() - 6) % 2 != 0)
                throw XlsError(QStringLiteral("A MULBLANK record has a bad length"));
            const int row = u16(d, 0), first = u16(d, 2);
            const int n = int((d.size() - 6) / 2);
            for (int k = 0; k < n; ++k)
                put(row, first + k, checkXf(u16(d, 4 + 2 * k)), QString(), false);
            break;
        }
        case kBoolErr: {
            const quint8 v = u8(d, 6);
            // Byte 6 is the value and byte 7 tells whether it is an error code or a boolean.
            const bool isError = u8(d, 7) != 0;
            put(u16(d, 0), u16(d, 2), checkXf(u16(d, 4)),
                isError ? errorText(v) : (v ? QStringLiteral("TRUE") : QStringLiteral("FALSE")), true);
            break;
        }
        case kFormula: {
            const int row = u16(d, 0), col = u16(d, 2), xf = checkXf(u16(d, 4));
            // When the result's last two bytes are not 0xFFFF, the 8 bytes at offset 6 are a plain
            // double.
            if (u16(d, 12) != 0xFFFF) {
                putNumber(row, col, xf, f64(d, 6));
                break;
            }
            switch (u8(d, 6)) {
            case 0: { // the text follows in a STRING record
                size_t j = i + 1;
                // SHRFMLA, ARRAY and TABLE records may sit between a text formula and its STRING
                // record.
                while (j < recs.size() && (recs[j].id == kShrFmla || recs[j].id == kArray || recs[j].id == kTable))
                    ++j;
                if (j >= recs.size() || recs[j].id != kString)
                    throw XlsError(QStringLiteral("A text formula has no STRING record"));
                std::vector<QByteArray> parts{recs[j].data};
                for (size_t k = j + 1; k < recs.size() && recs[k].id == kContinue; ++k)
                    parts.push_back(recs[k].data);
                ContinuedReader s(std::move(parts));
                put(row, col, xf, s.string(false), true);
                // Moving past the STRING record keeps it from being read again; its CONTINUE
                // records fall to `default`.
                i = j;
                break;
            }
            case 1:
                put(row, col, xf, u8(d, 8) ? QStringLiteral("TRUE") : QStringLiteral("FALSE"), true);
                break;
            case 2:
                put(row, col, xf, errorText(u8(d, 8)), true);
                break;
            default:
                put(row, col, xf, QString(), false);
            }
            break;
        }
        case kMergedCells: {
            const quint16 n = u16(d, 0);
            for (quint16 k = 0; k < n; ++k)
                sheet.merges.push_back({u16(d, 2 + 8 * k), u16(d, 4 + 8 * k), u16(d, 6 + 8 * k), u16(d, 8 + 8 * k)});
            break;
        }
        case kColInfo: {
            // Columns past 255 are clamped. The width at offset 4 is stored in its raw units.
            const int first = u16(d, 0), last = std::min<int>(u16(d, 2), 255);
            for (int c = first; c <= last; ++c)
                sheet.colWidths[c] = u16(d, 4);
            break;
        }
        default:
            break;
        }
    }
}

int Workbook::sheetIndex(const QString& name) const
{
    // Case-insensitive; returns the first match, or -1 when there is none.
    for (int i = 0; i < sheetCount(); ++i)
        if (m_sheets[size_t(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString Workbook::text(int sheet, int row, int col) const
{
    const auto& cells = m_sheets.at(size_t(sheet)).cells;
    const auto it = cells.find({row, col});
    if (it == cells.end())
        return QString();
    const Cell& c = it->second;
    switch (c.kind) {
    case Cell::Kind::Number:
        // Numbers are formatted each time they are read, by their XF's date flag.
        return numberText(c.number, c.xf);
    case Cell::Kind::Shared:
        return m_sst.at(size_t(c.textIndex));
    case Cell::Kind::Own:
        return m_sheets.at(size_t(sheet)).texts.at(size_t(c.textIndex));
    case Cell::Kind::Blank:
        break;
    }
    return QString();
}

CellFormat Workbook::format(int sheet, int row, int col) const
{
    CellFormat f;
    const auto& cells = m_sheets.at(size_t(sheet)).cells;
    const auto it = cells.find({row, col});
    // A missing cell or an unknown XF gives a default `CellFormat`.
    if (it == cells.end() || it->second.xf >= int(m_xfs.size()))
        return f;
    const Xf& xf = m_xfs[size_t(it->second.xf)];
    const int font = xf.font < 4 ? xf.font : xf.font - 1;
    f.bold = font < int(m_fontBold.size()) && m_fontBold[size_t(font)];
    // In the alignment byte, bits 0-2 are horizontal, bit 3 is wrap and bits 4-6 are vertical.
    f.halign = HAlign(xf.align & 0x07);
    f.wrap = (xf.align & 0x08) != 0;
    f.valign = VAlign((xf.align >> 4) & 0x07);
    for (int b = 0; b < 4; ++b)
        f.borders[b] = (xf.borders >> (4 * b)) & 0x0F;
    f.formatIndex = xf.format;
    return f;
}

} // namespace xls
