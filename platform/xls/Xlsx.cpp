// Reading .xlsx packages: a ZIP of XML parts, each parsed as a stream straight from the
// archive, so no part is ever held whole as a document tree.
#include "platform/xls/Biff.h"
#include "platform/xls/TextBook.h"
#include "platform/xls/XmlScan.h"

#include <QFile>
#include <QHash>

#include <zip.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

namespace xls {

namespace {

// Ceilings for one member: beyond them a file is refused before anything is inflated.
constexpr zip_uint64_t kMaxMemberBytes = zip_uint64_t(512) << 20;
constexpr zip_uint64_t kMaxRatio = 200;            // inflated size per compressed byte
constexpr zip_uint64_t kRatioFreeBytes = 1u << 20; // small members may compress well
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// Deleters for unique_ptr. The archive is opened read-only, so discarding it writes nothing back.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Owns the opened archive and looks members up by name. All parts are read through it, and it must
// outlive every OpenMember made from it.
class Package {
public:
    explicit Package(const QString& path)
    {
        int code = 0;
        // On failure zip_open sets only an error code, which is turned into libzip's message for
        // the thrown XlsError.
        m_zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code));
        if (!m_zip) {
            zip_error_t error;
            zip_error_init_with_code(&error, code);
            const QString why = QString::fromUtf8(zip_error_strerror(&error));
            zip_error_fini(&error);
            throw XlsError(QStringLiteral("The file is no readable .xlsx package: %1").arg(why));
        }
    }

    bool has(const QString& member) const { return locate(member) >= 0; }

    // The inflated size a member states, 0 when it states none.
    zip_uint64_t statedSize(const QString& member) const
    {
        zip_stat_t st;
        zip_stat_init(&st);
        // The result is capped at kMaxMemberBytes and is used only to size reservations, so a
        // false stated size cannot make them huge.
        const zip_int64_t index = locate(member);
        return index >= 0 && zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)
                   ? std::min(st.size, kMaxMemberBytes)
                   : 0;
    }

    // The member's index, checked for size before anything is inflated; throws XlsError
    // for a member that is missing, too large or encrypted.
    zip_int64_t checkedMember(const QString& member, zip_uint64_t& statedSize) const
    {
        const zip_int64_t index = locate(member);
        if (index < 0)
            throw XlsError(QStringLiteral("The package has no part '%1'").arg(member));
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) != 0)
            throw XlsError(QStringLiteral("The part '%1' cannot be read").arg(member));
        if ((st.valid & ZIP_STAT_SIZE) && st.size > kMaxMemberBytes)
            throw XlsError(QStringLiteral("The part '%1' is too large (%2 bytes)").arg(member).arg(st.size));
        // Members of 1 MiB or less are exempt from the ratio check. For example, a 10 MiB member
        // compressed to 10 KiB inflates about 1024 times, which is over 200, so it is refused.
        if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioFreeBytes
            && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > kMaxRatio)
            throw XlsError(QStringLiteral("The part '%1' inflates %2 times: refused as a zip bomb")
                               .arg(member)
                               .arg(st.size / std::max<zip_uint64_t>(st.comp_size, 1)));
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
            throw XlsError(QStringLiteral("The package is encrypted"));
        // When the size is unknown, the ceiling becomes the limit that OpenMember::inflate
        // enforces.
        statedSize = (st.valid & ZIP_STAT_SIZE) ? st.size : kMaxMemberBytes;
        return index;
    }

    zip_t* zip() const { return m_zip.get(); }

private:
    // Tries the exact name first, then the name without regard to case, for packages whose part
    // names differ only in case.
    zip_int64_t locate(const QString& member) const
    {
        const zip_int64_t i = zip_name_locate(m_zip.get(), member.toUtf8().constData(), 0);
        return i >= 0 ? i : zip_name_locate(m_zip.get(), member.toUtf8().constData(), ZIP_FL_NOCASE);
    }

    std::unique_ptr<zip_t, ZipCloser> m_zip;
};

// One member opened for inflating: its bytes as asked, never more than it states, a
// damaged one refused.
class OpenMember {
public:
    OpenMember(const Package& pkg, const QString& member) : m_member(member)
    {
        // All size and encryption checks run before zip_fopen_index, so nothing is inflated from a
        // refused member.
        const zip_int64_t index = pkg.checkedMember(member, m_stated);
        m_in.reset(zip_fopen_index(pkg.zip(), zip_uint64_t(index), 0));
        if (!m_in)
            throw XlsError(QStringLiteral("The part '%1' cannot be opened: %2")
                               .arg(member, QString::fromUtf8(zip_strerror(pkg.zip()))));
    }

    const QString& name() const { return m_member; }
    zip_uint64_t stated() const { return m_stated; }

    // Up to `size` bytes; 0 at the end. Throws XlsError.
    size_t inflate(char* buffer, size_t size)
    {
        const zip_int64_t n = zip_fread(m_in.get(), buffer, size);
        if (n < 0)
            throw XlsError(QStringLiteral("The part '%1' is damaged: %2")
                               .arg(m_member, QString::fromUtf8(zip_file_strerror(m_in.get()))));
        m_total += zip_uint64_t(n);
        // Counts every byte inflated. A member stating 1000 bytes that yields a 1001st byte is
        // refused even when its stated size was false.
        if (m_total > m_stated)
            throw XlsError(QStringLiteral("The part '%1' holds more than it states").arg(m_member));
        return size_t(n);
    }

private:
    QString m_member;
    std::unique_ptr<zip_file_t, ZipFileCloser> m_in;
    zip_uint64_t m_stated = 0, m_total = 0;
};

// A part's XML tokens, with the part's name in what they throw.
class Tokens {
public:
    // The scanner reads 64 KiB chunks. Passing openElements resumes a part as if those elements
    // were already open.
    explicit Tokens(const QString& member, XmlScan::Source source, std::vector<std::string> openElements = {})
        : m_member(member), m_xml(std::move(source), size_t(1) << 16, std::move(openElements))
    {
    }

    // next() throws XlsError for a part that is damaged, holds more than it states or is
    // no XML.
    XmlScan& xml() { return m_xml; }
    bool next()
    {
        try {
            return m_xml.next();
        } catch (const XlsError& e) {
            // The same error is thrown again, with the part's name in front of it.
            throw XlsError(QStringLiteral("'%1': %2").arg(m_member, e.message()));
        }
    }
    QString elementText() { return m_xml.elementText(); }
    void skipElement() { m_xml.skipElement(); }

private:
    QString m_member;
    XmlScan m_xml;
};

// One part of a package read as XML tokens, inflated as the reading goes: never more of it
// in memory than a chunk and the token being read.
class PartReader {
public:
    // m_bytes is declared before m_tokens, so it already exists when the scanner's source lambda
    // first calls it; reordering these members would break this.
    PartReader(const Package& pkg, const QString& member)
        : m_bytes(pkg, member), m_tokens(member, [this](char* buffer, size_t size) { return m_bytes.inflate(buffer, size); })
    {
    }

    Tokens& tokens() { return m_tokens; }
    XmlScan& xml() { return m_tokens.xml(); }
    bool next() { return m_tokens.next(); }
    QString elementText() { return m_tokens.elementText(); }
    void skipElement() { m_tokens.skipElement(); }

private:
    OpenMember m_bytes;
    Tokens m_tokens;
};

// "_x000D_" and the like stand for characters XML cannot hold.
QString unescapeOoxml(const QString& s)
{
    // Most texts hold no escape, and those are returned without copying.
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        // An escape is "_x", 4 hex digits and "_". For example, in "a_x000D_b" the escape at index
        // 1 gives U+000D, and i jumps to the closing '_'. A sequence whose digits are not hex is
        // copied as it stands.
        if (s.at(i) == QLatin1Char('_') && i + 6 < s.size() && s.at(i + 1) == QLatin1Char('x')
            && s.at(i + 6) == QLatin1Char('_')) {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// A part's path from a relationship target, relative to "xl/" unless it starts with "/".
QString partPath(const QString& target)
{
    // "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml"; "/xl/a.xml" gives "xl/a.xml";
    // "./a.xml" gives "xl/a.xml".
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    QString t = target;
    while (t.startsWith(QLatin1String("./")))
        t = t.mid(2);
    return QStringLiteral("xl/") + t;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// "BC12" as 0-based row and column; false when it is no cell reference.
bool cellReference(std::string_view ref, int& row, int& col)
{
    size_t i = 0;
    int c = 0;
    // Letters are read in base 26 with A as 1, in either case because of the & ~0x20. For example,
    // "BC12": B gives 2, then 2*26+3 gives 55, so the column is 54 and the row is 11.
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        c = c * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        // Stopping past column 16384 also keeps a long run of letters from overflowing int.
        if (c > kMaxColumns)
            return false;
        ++i;
    }
    // Refused when there are no letters or no digits after them.
    if (i == 0 || i == ref.size())
        return false;
    int r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    if (ec != std::errc() || end != ref.data() + ref.size() || r < 1 || r > kMaxRows)
        return false;
    row = r - 1;
    col = c - 1;
    return true;
}

// Flags each cellXfs entry by its position, so a cell's "s" attribute indexes the vector directly.
// An unknown index counts as no date.
struct Styles {
    std::vector<bool> xfIsDate;
    bool isDate(int xf) const { return xf >= 0 && xf < int(xfIsDate.size()) && xfIsDate[size_t(xf)]; }
};

Styles readStyles(const Package& pkg)
{
    Styles styles;
    if (!pkg.has(QStringLiteral("xl/styles.xml")))
        return styles;
    PartReader part(pkg, QStringLiteral("xl/styles.xml"));
    XmlScan& xml = part.xml();
    QHash<int, QString> formats;
    bool inCellXfs = false;
    while (part.next()) {
        if (xml.isStart()) {
            const std::string_view name = xml.name();
            if (name == "numFmt") {
                // Custom number formats by id. They are looked up when an xf refers to one, so
                // they must come before cellXfs, as they do in styles.xml.
                formats.insert(xml.attribute("numFmtId").toInt(), xml.attribute("formatCode"));
            } else if (name == "cellXfs") {
                inCellXfs = true;
            } else if (name == "xf" && inCellXfs) {
                const int id = xml.attribute("numFmtId").toInt();
                styles.xfIsDate.push_back(IsBuiltInDateFormat(id) || (formats.contains(id) && IsDateFormat(formats.value(id))));
            }
        } else if (xml.isEnd() && xml.name() == "cellXfs") {
            inCellXfs = false;
        }
    }
    return styles;
}

// The same for UTF-8 bytes; the escapes are rare, so only a text holding one is converted.
std::string unescapeOoxml(std::string&& bytes)
{
    // The escape check runs on the bytes, so only texts that hold "_x" go through QString.
    if (bytes.find("_x") == std::string::npos)
        return std::move(bytes);
    return unescapeOoxml(QString::fromUtf8(bytes.data(), qsizetype(bytes.size()))).toStdString();
}

std::vector<std::string> readSharedStrings(const Package& pkg)
{
    std::vector<std::string> strings;
    if (!pkg.has(QStringLiteral("xl/sharedStrings.xml")))
        return strings;
    PartReader part(pkg, QStringLiteral("xl/sharedStrings.xml"));
    XmlScan& xml = part.xml();
    std::string current;
    bool inItem = false;
    while (part.next()) {
        if (xml.isStart()) {
            const std::string_view name = xml.name();
            if (name == "si") {
                inItem = true;
                current.clear();
            } else if (name == "rPh" || name == "phoneticPr") {
                part.skipElement(); // a reading aid, not part of the text
            } else if (name == "t" && inItem) {
                // Every run's <t> is appended, so rich text becomes one plain string.
                xml.appendElementText(current);
            }
        } else if (xml.isEnd() && xml.name() == "si") {
            // A string's position in the vector is the index that "s" cells name.
            strings.push_back(unescapeOoxml(std::move(current)));
            current = std::string();
            inItem = false;
        }
    }
    return strings;
}

struct SheetEntry {
    QString name;
    QString part;
};

// Lists the sheets in workbook order, each with its part path from the relationships. It also sets
// is1904 when the workbook uses the 1904 date system.
std::vector<SheetEntry> readWorkbook(const Package& pkg, bool& is1904)
{
    QHash<QString, QString> targets;
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (pkg.has(rels)) {
        PartReader part(pkg, rels);
        XmlScan& xml = part.xml();
        while (part.next())
            if (xml.isStart() && xml.name() == "Relationship")
                targets.insert(xml.attribute("Id"), xml.attribute("Target"));
    }
    std::vector<SheetEntry> sheets;
    PartReader part(pkg, QStringLiteral("xl/workbook.xml"));
    XmlScan& xml = part.xml();
    while (part.next()) {
        if (!xml.isStart())
            continue;
        if (xml.name() == "workbookPr") {
            const std::string_view v = xml.rawAttribute("date1904");
            is1904 = v == "1" || v == "true";
        } else if (xml.name() == "sheet") {
            // localName turns "r:id" into "id", so this finds the relationship. A sheet without a
            // resolvable target gets an empty part and is read as an empty sheet.
            const QString target = targets.value(xml.attribute("id"));
            sheets.push_back({xml.attribute("name"), target.isEmpty() ? QString() : partPath(target)});
        }
    }
    return sheets;
}

// An attribute's whole number; `fallback` when it has none.
int numberAttribute(std::string_view raw, int fallback)
{
    // " 7 " gives 7; "", "7x" and a value past int's range give the fallback.
    raw = trimmed(raw);
    int n = 0;
    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
    return raw.empty() || ec != std::errc() || end != raw.data() + raw.size() ? fallback : n;
}

struct SheetContext {
    const std::vector<std::string>& strings;
    const Styles& styles;
    bool is1904 = false;
    // The text of earlier sheets counts toward kMaxTextBytes, so the limit holds for the whole
    // workbook.
    qint64 textBefore = 0; // the text the workbook's earlier sheets hold
};

// A hostile sheet is refused once it would hold more than a pay sheet ever needs: cells,
// or text (a long shared string named by many cells) before it is added.
void refuseIfTooLarge(const TextSheet& sheet, const SheetContext& ctx, size_t adding = 0)
{
    // With `adding`, this runs before a shared string is put, so one long string named by many
    // cells is refused before it is copied again.
    if (sheet.denseCells() > kMaxTextCells)
        throw XlsError(QStringLiteral("The sheet is too large to be read (over %1 cells)").arg(kMaxTextCells));
    if (ctx.textBefore + sheet.textBytes() + qint64(adding) > kMaxTextBytes)
        throw XlsError(QStringLiteral("The workbook's cell texts are too large to be read (over %1 MB in all)").arg(kMaxTextBytes >> 20));
}

// Reads a sheet's rows and cells into `sheet`, to the part's end.
void readCells(Tokens& part, const SheetContext& ctx, TextSheet& sheet)
{
    XmlScan& xml = part.xml();
    int row = -1, col = -1;
    std::string v, inline_, number;
    while (part.next()) {
        if (!xml.isStart())
            continue;
        const std::string_view name = xml.name();
        if (SameText(name, "row")) {
            // A row without a valid "r" is taken as the row after the previous one; the first such
            // row is 0.
            const int n = numberAttribute(xml.rawAttribute("r"), 0);
            row = n >= 1 && n <= kMaxRows ? n - 1 : row + 1;
            if (row >= kMaxRows)
                throw XlsError(QStringLiteral("The sheet has more rows than a workbook can"));
            col = -1;
        } else if (SameText(name, "c")) {
            // A cell before any row element goes into row 0.
            if (row < 0)
                row = 0;
            // Without "r", the cell sits one column right of the previous cell in the row, or in
            // column 0 for the first.
            int r = row, c = col + 1;
            if (xml.hasAttribute("r") && !cellReference(xml.rawAttribute("r"), r, c))
                throw XlsError(QStringLiteral("A cell has the reference '%1'").arg(xml.attribute("r")));
            if (c >= kMaxColumns)
                throw XlsError(QStringLiteral("The sheet has more columns than a workbook can"));
            col = c;
            enum class Kind { Number, Shared, Inline, Boolean, Text };
            const std::string_view t = xml.rawAttribute("t");
            // A missing or unknown "t" reads as a number. Formula strings ("str") and errors ("e")
            // keep their text as written.
            const Kind kind = SameText(t, "s")                  ? Kind::Shared
                              : SameText(t, "inlineStr")         ? Kind::Inline
                              : SameText(t, "b")                 ? Kind::Boolean
                              : SameText(t, "str") || SameText(t, "e") ? Kind::Text
                                                           : Kind::Number;
            const int xf = numberAttribute(xml.rawAttribute("s"), 0);
            v.clear();
            inline_.clear();
            bool hasInline = false;
            // Mostly a cell holds just its value, read in one step; anything else is walked.
            int depth = xml.takeTextChild("v", v) ? 0 : 1;
            while (depth > 0 && part.next()) {
                if (xml.isStart()) {
                    if (SameText(xml.name(), "v")) {
                        xml.appendElementText(v); // as bytes: numbers and indexes need no QString
                    } else if (SameText(xml.name(), "is")) {
                        hasInline = true;
                        ++depth;
                    } else if (SameText(xml.name(), "t") && hasInline) {
                        xml.appendElementText(inline_);
                    } else if (SameText(xml.name(), "rPh")) {
                        part.skipElement();
                    } else {
                        ++depth;
                    }
                } else if (xml.isEnd()) {
                    --depth;
                }
            }
            std::string_view value = trimmed(v);
            // "+5" becomes "5"; a lone "+" is kept and is refused below.
            if (kind == Kind::Number && value.size() > 1 && value.front() == '+')
                value.remove_prefix(1);
            switch (kind) {
            case Kind::Shared: {
                // The index is checked against the table, and the message shows at most 40 bytes
                // of the raw value.
                const int i = numberAttribute(value, -1);
                if (i < 0 || i >= int(ctx.strings.size()))
                    throw XlsError(QStringLiteral("A cell names shared string %1, which does not exist")
                                       .arg(QString::fromUtf8(v.data(), qsizetype(std::min<size_t>(v.size(), 40)))));
                refuseIfTooLarge(sheet, ctx, ctx.strings[size_t(i)].size());
                sheet.put(r, c, ctx.strings[size_t(i)]);
                break;
            }
            case Kind::Inline:
                // The buffer is moved out and then replaced by a fresh one, so the next cell never
                // sees a moved-from string.
                sheet.put(r, c, unescapeOoxml(std::move(inline_)));
                inline_ = std::string();
                break;
            case Kind::Boolean:
                // Only "1" reads as TRUE; any other value reads as FALSE.
                sheet.put(r, c, value == "1" ? std::string_view("TRUE") : std::string_view("FALSE"));
                break;
            case Kind::Text:
                sheet.put(r, c, unescapeOoxml(std::move(v)));
                v = std::string();
                break;
            case Kind::Number:
                // An empty value puts nothing. Undated text that IsGeneralNumberText accepts is
                // kept as written. Otherwise the value is parsed as a double and written as a
                // date, or as a general number, with `number` reused between cells.
                if (!v.empty() && !ctx.styles.isDate(xf) && IsGeneralNumberText(value)) {
                    sheet.put(r, c, value); // what parsing and formatting it would give
                } else if (!v.empty()) {
                    double d = 0;
                    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), d);
                    if (value.empty() || ec != std::errc() || end != value.data() + value.size())
                        throw XlsError(QStringLiteral("A number cell holds '%1'")
                                           .arg(QString::fromUtf8(v.data(), qsizetype(std::min<size_t>(v.size(), 40)))));
                    if (ctx.styles.isDate(xf)) {
                        sheet.put(r, c, DateText(d, ctx.is1904));
                    } else {
                        number.clear();
                        AppendGeneralNumber(d, number);
                        sheet.put(r, c, number);
                    }
                }
                break;
            }
            // Checks again after every cell, so a sheet is refused once it passes either limit.
            refuseIfTooLarge(sheet, ctx);
        }
    }
}

void readSheet(const Package& pkg, const QString& partName, const SheetContext& ctx, TextSheet& sheet)
{
    // A cell takes some 20 bytes of XML at the least ("<c r="A1"><v>1</v></c>"), its text fewer.
    const zip_uint64_t xmlBytes = pkg.statedSize(partName);
    // Reserves from the stated part size: a 2 MB part reserves room for about 100000 cells and 500
    // KB of text. An unknown size gives 0, and nothing is reserved.
    sheet.reserve(size_t(xmlBytes / 20), size_t(xmlBytes / 4));
    PartReader part(pkg, partName);
    readCells(part.tokens(), ctx, sheet);
    sheet.finish();
}

} // namespace

TextBook ReadXlsx(const QString& path)
{
    const Package pkg(path);
    if (!pkg.has(QStringLiteral("xl/workbook.xml")))
        throw XlsError(QStringLiteral("The package holds no workbook (xl/workbook.xml)"));
    bool is1904 = false;
    const std::vector<SheetEntry> entries = readWorkbook(pkg, is1904);
    const std::vector<std::string> strings = readSharedStrings(pkg);
    const Styles styles = readStyles(pkg);
    TextBook book;
    qint64 text = 0;
    // Sheets are read one at a time after the shared strings and styles they depend on. The
    // running total of text carries the workbook-wide limit into each later sheet.
    for (const SheetEntry& e : entries) {
        TextSheet sheet;
        sheet.name = e.name;
        if (!e.part.isEmpty() && pkg.has(e.part))
            readSheet(pkg, e.part, {strings, styles, is1904, text}, sheet);
        text += sheet.textBytes();
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

} // namespace xls
