// Reading .xlsx packages: a ZIP of XML parts, each parsed as a stream straight from the
// archive, so no part is ever held whole as a document tree.
#include "platform/xls/Biff.h"
#include "platform/xls/TextBook.h"
#include "platform/xls/XmlScan.h"

#include <QFile>
#include <QHash>

#include <zip.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace xls {

namespace {

// Ceilings for one member: beyond them a file is refused before anything is inflated.
constexpr zip_uint64_t kMaxMemberBytes = zip_uint64_t(512) << 20;
constexpr zip_uint64_t kMaxRatio = 200;            // inflated size per compressed byte
constexpr zip_uint64_t kRatioFreeBytes = 1u << 20; // small members may compress well
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

class Package {
public:
    explicit Package(const QString& path)
    {
        int code = 0;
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
        if ((st.valid & ZIP_STAT_SIZE) && (st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioFreeBytes
            && st.size / std::max<zip_uint64_t>(st.comp_size, 1) > kMaxRatio)
            throw XlsError(QStringLiteral("The part '%1' inflates %2 times: refused as a zip bomb")
                               .arg(member)
                               .arg(st.size / std::max<zip_uint64_t>(st.comp_size, 1)));
        if (st.valid & ZIP_STAT_ENCRYPTION_METHOD && st.encryption_method != ZIP_EM_NONE)
            throw XlsError(QStringLiteral("The package is encrypted"));
        statedSize = (st.valid & ZIP_STAT_SIZE) ? st.size : kMaxMemberBytes;
        return index;
    }

    zip_t* zip() const { return m_zip.get(); }

private:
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
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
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
    while (i < ref.size() && ((ref[i] >= 'A' && ref[i] <= 'Z') || (ref[i] >= 'a' && ref[i] <= 'z'))) {
        c = c * 26 + ((ref[i] & ~0x20) - 'A' + 1);
        if (c > kMaxColumns)
            return false;
        ++i;
    }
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
                xml.appendElementText(current);
            }
        } else if (xml.isEnd() && xml.name() == "si") {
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
            const QString target = targets.value(xml.attribute("id"));
            sheets.push_back({xml.attribute("name"), target.isEmpty() ? QString() : partPath(target)});
        }
    }
    return sheets;
}

// An attribute's whole number; `fallback` when it has none.
int numberAttribute(std::string_view raw, int fallback)
{
    raw = trimmed(raw);
    int n = 0;
    const auto [end, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), n);
    return raw.empty() || ec != std::errc() || end != raw.data() + raw.size() ? fallback : n;
}

// A hostile sheet is refused once it would hold more than a pay sheet ever needs.
void refuseIfTooLarge(const TextSheet& sheet)
{
    if (sheet.denseCells() > kMaxTextCells)
        throw XlsError(QStringLiteral("The sheet is too large to be read (over %1 cells)").arg(kMaxTextCells));
}

struct SheetContext {
    const std::vector<std::string>& strings;
    const Styles& styles;
    bool is1904 = false;
};

// Reads a sheet's rows and cells from where `part` stands into `sheet`, to the part's end or
// until hooks.stopBefore(xml) says to stop before the next token; hooks.atRow(xml) is told
// of each row's start tag.
template <class Hooks>
void readCells(Tokens& part, const SheetContext& ctx, TextSheet& sheet, Hooks& hooks)
{
    XmlScan& xml = part.xml();
    int row = -1, col = -1;
    std::string v, inline_, number;
    while (!hooks.stopBefore(xml) && part.next()) {
        if (!xml.isStart())
            continue;
        const std::string_view name = xml.name();
        if (SameText(name, "row")) {
            hooks.atRow(xml);
            const int n = numberAttribute(xml.rawAttribute("r"), 0);
            row = n >= 1 && n <= kMaxRows ? n - 1 : row + 1;
            if (row >= kMaxRows)
                throw XlsError(QStringLiteral("The sheet has more rows than a workbook can"));
            col = -1;
        } else if (SameText(name, "c")) {
            if (row < 0)
                row = 0;
            int r = row, c = col + 1;
            if (xml.hasAttribute("r") && !cellReference(xml.rawAttribute("r"), r, c))
                throw XlsError(QStringLiteral("A cell has the reference '%1'").arg(xml.attribute("r")));
            if (c >= kMaxColumns)
                throw XlsError(QStringLiteral("The sheet has more columns than a workbook can"));
            col = c;
            enum class Kind { Number, Shared, Inline, Boolean, Text };
            const std::string_view t = xml.rawAttribute("t");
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
            if (kind == Kind::Number && value.size() > 1 && value.front() == '+')
                value.remove_prefix(1);
            switch (kind) {
            case Kind::Shared: {
                const int i = numberAttribute(value, -1);
                if (i < 0 || i >= int(ctx.strings.size()))
                    throw XlsError(QStringLiteral("A cell names shared string %1, which does not exist")
                                       .arg(QString::fromUtf8(v.data(), qsizetype(std::min<size_t>(v.size(), 40)))));
                sheet.put(r, c, ctx.strings[size_t(i)]);
                break;
            }
            case Kind::Inline:
                sheet.put(r, c, unescapeOoxml(std::move(inline_)));
                inline_ = std::string();
                break;
            case Kind::Boolean:
                sheet.put(r, c, value == "1" ? std::string_view("TRUE") : std::string_view("FALSE"));
                break;
            case Kind::Text:
                sheet.put(r, c, unescapeOoxml(std::move(v)));
                v = std::string();
                break;
            case Kind::Number:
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
            refuseIfTooLarge(sheet);
        }
    }
}

// A large sheet read by two. A thread of its own inflates the part whole while the caller
// reads it from the start; once all is in, the thread reads the rest from a row half way
// between the caller and the end (a row that states its number) into a sheet of its own.
// The caller takes those cells when it arrives at that very row between tokens, inside the
// elements the thread assumed; anywhere else it reads on alone. Either way the cells, their
// order and the first fault are those of one reading from start to end.
class SplitSheet {
public:
    SplitSheet(const Package& pkg, const QString& member, const SheetContext& ctx) : m_in(pkg, member), m_ctx(ctx)
    {
        m_bytes.reset(new char[m_in.stated()]);
        m_thread = std::jthread([this](std::stop_token stop) { work(stop); });
    }
    ~SplitSheet()
    {
        {
            const std::lock_guard lock(m_lock); // not between the thread's check and its wait
            m_thread.request_stop();
        }
        m_changed.notify_all();
        m_thread.join(); // before the member is closed
    }
    SplitSheet(const SplitSheet&) = delete;
    SplitSheet& operator=(const SplitSheet&) = delete;

    // Whether a member of that stated size is read so: large, but not so large that holding
    // it whole would cost more memory than a pay sheet can want.
    static bool suits(zip_uint64_t stated) { return stated >= kFrom && stated <= kUpTo; }

    // The caller's bytes, as they are inflated.
    size_t read(char* buffer, size_t size)
    {
        std::unique_lock lock(m_lock);
        if (m_at == m_inflatedSize && !m_inflateEnded) {
            m_readerWaits = true;
            m_changed.wait(lock, [this] { return m_at < m_inflatedSize || m_inflateEnded; });
            m_readerWaits = false;
        }
        if (m_at == m_inflatedSize) {
            if (!m_error.isEmpty())
                throw XlsError(m_error);
            return 0;
        }
        const size_t take = std::min(size, m_inflatedSize - m_at);
        lock.unlock(); // bytes once in are not written again
        memcpy(buffer, m_bytes.get() + m_at, take);
        m_at += take;
        m_taken.store(m_at, std::memory_order_relaxed);
        return take;
    }

    // The caller's hooks into readCells.
    struct CallerHooks {
        SplitSheet& split;
        TextSheet& sheet;
        bool stopBefore(const XmlScan& xml)
        {
            return xml.offset() >= split.m_splitAt.load(std::memory_order_acquire) && split.takeRest(xml, sheet);
        }
        void atRow(const XmlScan& xml) { split.rowsLieIn(xml); }
    };

private:
    static constexpr zip_uint64_t kFrom = zip_uint64_t(1) << 20;
    static constexpr zip_uint64_t kUpTo = zip_uint64_t(64) << 20;
    static constexpr size_t kInflateStep = size_t(1) << 18;
    static constexpr size_t kNoSplit = std::numeric_limits<size_t>::max();

    // The thread's hooks: it stops when the caller no longer wants its cells, or when the
    // row it starts at does not give its number as the caller would read it (then the
    // caller could not go on from there as the thread did).
    struct RestHooks {
        SplitSheet& split;
        std::stop_token stop;
        bool first = true;
        bool unusable = false;
        bool stopBefore(const XmlScan&)
        {
            return unusable || stop.stop_requested() || split.m_abandoned.load(std::memory_order_relaxed);
        }
        void atRow(const XmlScan& xml)
        {
            if (first) {
                const int n = numberAttribute(xml.rawAttribute("r"), 0);
                unusable = n < 1 || n > kMaxRows;
            }
            first = false;
        }
    };

    // The elements rows lie in, as the caller found them at its first row.
    void rowsLieIn(const XmlScan& xml)
    {
        if (m_rowsKnown.load(std::memory_order_relaxed))
            return;
        const std::lock_guard lock(m_lock);
        m_rowsIn.assign(xml.openElements().begin(), xml.openElements().end() - 1);
        m_rowsKnown.store(true, std::memory_order_release);
    }

    // At or past the split: the rest's cells put after the caller's when the caller stands
    // exactly where the thread began, else the thread told to stop and the split forgotten.
    bool takeRest(const XmlScan& xml, TextSheet& sheet)
    {
        std::unique_lock lock(m_lock);
        const size_t at = m_splitAt.load(std::memory_order_relaxed);
        if (xml.offset() != at || !xml.betweenTokens() || xml.openElements() != m_rowsIn) {
            m_abandoned.store(true, std::memory_order_relaxed);
            m_splitAt.store(kNoSplit, std::memory_order_relaxed);
            return false;
        }
        m_changed.wait(lock, [this] { return m_restDone; });
        if (m_restUnusable) {
            m_splitAt.store(kNoSplit, std::memory_order_relaxed);
            return false;
        }
        if (!m_restError.isEmpty())
            throw XlsError(m_restError);
        sheet.putAll(m_rest);
        return true;
    }

    void work(std::stop_token stop)
    {
        QString error;
        bool all = false;
        try {
            all = inflateAll(stop);
        } catch (const XlsError& e) {
            error = e.message();
        } catch (const std::exception& e) { // nothing may leave the thread
            error = QStringLiteral("The part '%1' cannot be inflated: %2").arg(m_in.name(), QString::fromLocal8Bit(e.what()));
        }
        {
            const std::lock_guard lock(m_lock);
            m_error = error;
            m_inflateEnded = true;
        }
        m_changed.notify_all();
        if (all)
            readRest(stop);
    }

    // False when stopped.
    bool inflateAll(const std::stop_token& stop)
    {
        size_t in = 0;
        for (;;) {
            if (stop.stop_requested())
                return false;
            // Once it is full, a byte more is asked for: the member refuses one beyond what it states.
            const size_t room = std::min(kInflateStep, size_t(m_in.stated()) - in);
            char beyond;
            const size_t n = m_in.inflate(room > 0 ? m_bytes.get() + in : &beyond, room > 0 ? room : 1);
            if (n == 0)
                return true;
            in += n;
            bool wake = false;
            {
                const std::lock_guard lock(m_lock);
                m_inflatedSize = in;
                wake = m_readerWaits;
            }
            if (wake)
                m_changed.notify_all();
        }
    }

    // Once all is in: the rest from a row half way between the caller and the end.
    void readRest(const std::stop_token& stop)
    {
        const size_t end = m_inflatedSize;
        const std::string_view whole(m_bytes.get(), end);
        const size_t from = m_taken.load(std::memory_order_relaxed) + kInflateStep;
        if (!m_rowsKnown.load(std::memory_order_acquire) || from >= end)
            return;
        const size_t at = rowStatingItsNumber(whole, from + (end - from) / 2);
        if (at == std::string_view::npos)
            return;
        TextSheet rest;
        rest.reserve((end - at) / 20, (end - at) / 4);
        QString error;
        bool unusable = false;
        {
            const std::lock_guard lock(m_lock);
            m_splitAt.store(at, std::memory_order_release);
        }
        try {
            size_t next = at;
            Tokens part(m_in.name(),
                        [&](char* buffer, size_t size) {
                            const size_t take = std::min(size, end - next);
                            memcpy(buffer, whole.data() + next, take);
                            next += take;
                            return take;
                        },
                        m_rowsIn);
            RestHooks hooks{*this, stop};
            readCells(part, m_ctx, rest, hooks);
            unusable = hooks.unusable;
        } catch (const XlsError& e) {
            error = e.message();
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("The sheet is too large to be read");
        } catch (const std::exception& e) { // nothing may leave the thread
            error = QStringLiteral("The sheet cannot be read: %1").arg(QString::fromLocal8Bit(e.what()));
        }
        {
            const std::lock_guard lock(m_lock);
            m_rest = std::move(rest);
            m_restError = error;
            m_restUnusable = unusable;
            m_restDone = true;
        }
        m_changed.notify_all();
    }

    // Where the first "<row" at or after `from` starts whose tag states its number (r="n"),
    // npos when none is near.
    static size_t rowStatingItsNumber(std::string_view xml, size_t from)
    {
        constexpr size_t kLookAhead = size_t(1) << 16;
        for (size_t at = xml.find("<row", from); at != std::string_view::npos && at < from + kLookAhead;
             at = xml.find("<row", at + 4)) {
            const size_t close = xml.find('>', at);
            if (close == std::string_view::npos)
                return std::string_view::npos;
            const std::string_view tag = xml.substr(at, close - at);
            if (tag.size() < 5 || (tag[4] != ' ' && tag[4] != '\t' && tag[4] != '\r' && tag[4] != '\n'))
                continue;
            const size_t r = tag.find(" r=\"");
            if (r == std::string_view::npos)
                continue;
            const size_t digits = r + 4, quote = tag.find('"', digits);
            if (quote == std::string_view::npos || quote == digits)
                continue;
            if (std::all_of(tag.begin() + qsizetype(digits), tag.begin() + qsizetype(quote), [](char c) { return c >= '0' && c <= '9'; }))
                return at;
        }
        return std::string_view::npos;
    }

    OpenMember m_in;
    const SheetContext& m_ctx;
    std::unique_ptr<char[]> m_bytes; // the part as inflated: m_inflatedSize bytes of it so far

    std::mutex m_lock;
    std::condition_variable_any m_changed;
    size_t m_inflatedSize = 0;
    bool m_inflateEnded = false, m_readerWaits = false; // ended: all in, or failed (m_error)
    QString m_error;
    size_t m_at = 0;                // the caller's next byte
    std::atomic<size_t> m_taken{0}; // the same, for the thread

    std::atomic<bool> m_rowsKnown{false};
    std::vector<std::string> m_rowsIn;
    std::atomic<size_t> m_splitAt{kNoSplit};
    std::atomic<bool> m_abandoned{false};
    TextSheet m_rest;
    QString m_restError;
    bool m_restDone = false, m_restUnusable = false;
    std::jthread m_thread; // last: stopped and joined first
};

// The caller's hooks when it reads alone.
struct AloneHooks {
    bool stopBefore(const XmlScan&) { return false; }
    void atRow(const XmlScan&) {}
};

void readSheet(const Package& pkg, const QString& partName, const SheetContext& ctx, TextSheet& sheet)
{
    // A cell takes some 20 bytes of XML at the least ("<c r="A1"><v>1</v></c>"), its text fewer.
    const zip_uint64_t xmlBytes = pkg.statedSize(partName);
    sheet.reserve(size_t(xmlBytes / 20), size_t(xmlBytes / 4));
    if (SplitSheet::suits(xmlBytes)) {
        SplitSheet split(pkg, partName, ctx);
        Tokens part(partName, [&split](char* buffer, size_t size) { return split.read(buffer, size); });
        SplitSheet::CallerHooks hooks{split, sheet};
        readCells(part, ctx, sheet, hooks);
    } else {
        PartReader part(pkg, partName);
        AloneHooks hooks;
        readCells(part.tokens(), ctx, sheet, hooks);
    }
    refuseIfTooLarge(sheet); // the cells the thread read came in whole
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
    for (const SheetEntry& e : entries) {
        TextSheet sheet;
        sheet.name = e.name;
        if (!e.part.isEmpty() && pkg.has(e.part))
            readSheet(pkg, e.part, {strings, styles, is1904}, sheet);
        book.sheets.push_back(std::move(sheet));
    }
    return book;
}

} // namespace xls
