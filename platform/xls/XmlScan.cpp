/*
 * Turns a stream of UTF-8 XML bytes, pulled in chunks from a Source callback, into start, end and
 * text tokens, one per call to next(). Bytes sit in m_buf from m_pos onward; more() drops what has
 * been read and appends the next chunk, so names, attributes and texts are string_views into m_buf
 * that stay valid only until the following next() or more(). A stack of open qualified names
 * checks that each end tag matches its start and that there is a single root. Entity references
 * are left raw and resolved only when a text or an attribute is asked for. takeTextChild and
 * walkElement read common shapes straight from the buffer instead of token by token.
 */
#include "platform/xls/XmlScan.h"

#include "platform/xls/XlsError.h"

#include <charconv>
#include <cstring>

namespace xls {

namespace {

bool blank(std::string_view s)
{
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return false;
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Drops any namespace prefix: "x:row" gives "row", and "r:id" gives "id".
std::string_view localName(std::string_view qualified)
{
    const size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Encodes one code point as 1 to 4 UTF-8 bytes, by the ranges below 0x80, 0x800 and 0x10000. For
// example, 233 (0xE9) gives 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

// Copies the text and replaces the five predefined entities and decimal or hexadecimal character
// references. For example, "a&amp;b" gives "a&b", and "&#233;" gives the two UTF-8 bytes of
// U+00E9. Any other entity is refused, because no DTD is ever read that could declare one.
std::string ResolveReferences(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        const size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        const size_t semi = raw.find(';', amp);
        // A reference longer than 12 bytes from '&' to ';' is refused as unterminated, so a stray
        // '&' cannot make the search run across the whole text.
        if (semi == std::string_view::npos || semi - amp > 12)
            throw XlsError(QStringLiteral("The part is no well-formed XML: a reference without its end"));
        const std::string_view ref = raw.substr(amp + 1, semi - amp - 1);
        if (ref == "amp")
            out += '&';
        else if (ref == "lt")
            out += '<';
        else if (ref == "gt")
            out += '>';
        else if (ref == "quot")
            out += '"';
        else if (ref == "apos")
            out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            unsigned long code = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            // Code 0, UTF-16 surrogates and anything past U+10FFFF are refused, because none of
            // them is a character XML can hold.
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code == 0 || code > 0x10FFFF
                || (code >= 0xD800 && code <= 0xDFFF))
                throw XlsError(QStringLiteral("The part is no well-formed XML: a character reference '&%1;'")
                                   .arg(QString::fromUtf8(ref.data(), qsizetype(ref.size()))));
            appendUtf8(out, char32_t(code));
        } else {
            throw XlsError(QStringLiteral("The part is no well-formed XML: an undeclared entity '&%1;'")
                               .arg(QString::fromUtf8(ref.data(), qsizetype(std::min<size_t>(ref.size(), 12)))));
        }
        i = semi + 1;
    }
    return out;
}

// A chunk of at least 1 byte keeps more() from asking the source for nothing and taking that as
// the end.
XmlScan::XmlScan(Source source, size_t chunk) : m_source(std::move(source)), m_chunk(std::max<size_t>(chunk, 1)) {}

// Resumes inside elements already open, so the root counts as seen and no byte order mark is
// looked for.
XmlScan::XmlScan(Source source, size_t chunk, std::vector<std::string> openElements)
    : m_source(std::move(source)), m_chunk(std::max<size_t>(chunk, 1)), m_open(std::move(openElements))
{
    m_rootSeen = !m_open.empty();
    m_started = true;
}

void XmlScan::fail(const char* what) const
{
    throw XlsError(QStringLiteral("The part is no well-formed XML: %1").arg(QString::fromLatin1(what)));
}

// Frees the consumed prefix before reading, so the buffer holds only unread bytes plus one chunk.
// Any view taken earlier becomes invalid here. Once the source returns 0, m_ended stays set and
// the source is not called again.
bool XmlScan::more()
{
    if (m_ended)
        return false;
    m_buf.erase(0, m_pos); // what is read is let go; views of it end here
    m_pos = 0;
    const size_t had = m_buf.size();
    m_buf.resize(had + m_chunk);
    const size_t n = m_source(m_buf.data() + had, m_chunk);
    m_buf.resize(had + n);
    m_fed += n;
    if (n == 0)
        m_ended = true;
    return n > 0;
}

bool XmlScan::next()
{
    m_attributes.clear();
    m_textIsCdata = false;
    // A self-closing tag was reported as a Start; its End comes on this call without reading
    // anything.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_token = Token::End;
        m_open.pop_back();
        return true;
    }
    for (;;) {
        if (m_pos >= m_buf.size()) {
            if (!more()) {
                if (!m_open.empty())
                    fail("the document ends inside an element");
                if (!m_rootSeen)
                    fail("the document holds no element");
                m_token = Token::None;
                return false;
            }
            continue;
        }
        if (m_buf[m_pos] != '<') {
            // Text runs up to the next '<'. When that is not yet in the buffer, more is read. Only
            // the new bytes are searched: `searched` is the old unread length, which becomes the
            // offset of the new bytes once more() has moved the unread part to the front.
            size_t lt = m_buf.find('<', m_pos);
            while (lt == std::string::npos) {
                const size_t searched = m_buf.size() - m_pos;
                if (!more())
                    break;
                lt = m_buf.find('<', searched);
            }
            if (lt == std::string::npos) { // text up to the end
                if (!m_open.empty())
                    fail("the document ends inside an element");
                if (!blank(std::string_view(m_buf).substr(m_pos)))
                    fail("text follows the document");
                m_pos = m_buf.size();
                continue;
            }
            const std::string_view t(m_buf.data() + m_pos, lt - m_pos);
            m_pos = lt;
            // Outside the root only whitespace is allowed. The UTF-8 byte order mark is skipped,
            // and a UTF-16 one refused, only before anything else has been read.
            if (m_open.empty()) {
                std::string_view outside = t;
                if (!m_started && outside.substr(0, 3) == "\xEF\xBB\xBF")
                    outside.remove_prefix(3); // the byte order mark, first in the document only
                if (!m_started && (outside.substr(0, 2) == "\xFF\xFE" || outside.substr(0, 2) == "\xFE\xFF"))
                    fail("it is encoded in UTF-16");
                m_started = true;
                if (!blank(outside))
                    fail("text outside the root element");
                continue;
            }
            // A text token is always the whole run up to the next tag; it is never cut at a chunk
            // boundary.
            m_text = t;
            m_token = Token::Text;
            return true;
        }
        if (readTag())
            return true;
    }
}

// Returns false for comments and processing instructions, which are skipped so that next() keeps
// looking, and true when a token was produced.
bool XmlScan::readTag()
{
    m_started = true;
    // Enough of the tag to tell its kind.
    while (m_buf.size() - m_pos < 9 && more()) {
    }
    const std::string_view head = std::string_view(m_buf).substr(m_pos, 9);
    // The position of `needle` at or after `from` (relative to the tag's start), reading
    // more as needed; fails at the end of the input.
    auto find = [&](std::string_view needle, size_t from) {
        for (;;) {
            const size_t at = m_buf.find(needle, m_pos + from);
            if (at != std::string::npos)
                return at - m_pos;
            from = m_buf.size() - m_pos >= needle.size() ? m_buf.size() - m_pos - needle.size() + 1 : 0;
            if (!more())
                fail("the document ends inside a tag");
        }
    };
    if (head.substr(0, 4) == "<!--") {
        m_pos += find("-->", 4) + 3;
        return false;
    }
    if (head.substr(0, 2) == "<?") {
        m_pos += find("?>", 2) + 2;
        return false;
    }
    if (head.substr(0, 9) == "<![CDATA[") {
        const size_t end = find("]]>", 9);
        if (m_open.empty())
            fail("text outside the root element");
        // CDATA is copied into m_cdata and flagged, so its '&' is kept literally and never
        // resolved.
        m_cdata.assign(m_buf, m_pos + 9, end - 9);
        m_pos += end + 3;
        m_textIsCdata = true;
        m_text = m_cdata;
        m_token = Token::Text;
        return true;
    }
    // Any other declaration, a DOCTYPE among them, is refused, so no entities or external content
    // are ever declared.
    if (head.substr(0, 2) == "<!")
        fail("it declares a document type or another markup declaration");

    // A start or end tag, read in one pass; one cut by the end of what is in is read
    // again once more of the input is.
    while (!readWholeTag())
        if (!more())
            fail("the document ends inside a tag");
    return true;
}

// Returns false, without moving m_pos or pushing anything, when the tag runs past the buffered
// bytes. The caller can then read more and parse the same tag again from its start.
bool XmlScan::readWholeTag()
{
    const char* b = m_buf.data();
    const size_t n = m_buf.size();
    size_t p = m_pos + 1;
    if (p >= n)
        return false;
    if (b[p] == '/') {
        const void* gt = memchr(b + p, '>', n - p);
        if (!gt)
            return false;
        const size_t e = size_t(static_cast<const char*>(gt) - b);
        std::string_view qualified(b + p + 1, e - p - 1);
        // "</row >" is accepted, since whitespace may come before the '>' of an end tag.
        while (!qualified.empty() && isSpace(qualified.back()))
            qualified.remove_suffix(1);
        // Compares the full qualified name with the open start tag, so "<x:c>" cannot be closed by
        // "</c>".
        if (m_open.empty() || !SameText(m_open.back(), qualified))
            fail("an end tag does not match its start tag");
        m_open.pop_back();
        m_name = localName(qualified);
        m_token = Token::End;
        m_pos = e + 1;
        return true;
    }
    m_attributes.clear();
    const size_t nameStart = p;
    while (p < n && !isSpace(b[p]) && b[p] != '/' && b[p] != '>')
        ++p;
    if (p >= n)
        return false;
    const std::string_view qualified(b + nameStart, p - nameStart);
    if (qualified.empty())
        fail("a tag without a name");
    if (qualified.find_first_of("<=\"'") != std::string_view::npos)
        fail("a tag name with characters a name cannot hold");
    bool selfClosing = false;
    for (;;) {
        while (p < n && isSpace(b[p]))
            ++p;
        if (p >= n)
            return false;
        if (b[p] == '>') {
            ++p;
            break;
        }
        if (b[p] == '/') {
            if (p + 1 >= n)
                return false;
            if (b[p + 1] != '>')
                fail("a '/' inside a tag");
            selfClosing = true;
            p += 2;
            break;
        }
        // An attribute: name = "value" or 'value'.
        const size_t attrStart = p;
        while (p < n && b[p] != '=' && !isSpace(b[p]) && b[p] != '>' && b[p] != '/')
            ++p;
        const std::string_view attr(b + attrStart, p - attrStart);
        while (p < n && isSpace(b[p]))
            ++p;
        if (p >= n)
            return false;
        if (attr.empty() || b[p] != '=')
            fail("an attribute without a value");
        ++p;
        while (p < n && isSpace(b[p]))
            ++p;
        if (p >= n)
            return false;
        if (b[p] != '"' && b[p] != '\'')
            fail("an attribute value without quotes");
        const char quote = b[p++];
        const void* close = memchr(b + p, quote, n - p);
        if (!close)
            return false;
        const size_t valueEnd = size_t(static_cast<const char*>(close) - b);
        const std::string_view value(b + p, valueEnd - p);
        if (value.find('<') != std::string_view::npos)
            fail("a '<' inside an attribute value");
        // Names keep only their local part, while values stay raw; attribute() resolves references
        // later.
        m_attributes.emplace_back(localName(attr), value);
        p = valueEnd + 1;
        if (p >= n)
            return false;
        if (!isSpace(b[p]) && b[p] != '>' && b[p] != '/')
            fail("attributes not apart");
    }
    // A start tag is accepted after the root has closed only when it is the root of a new
    // document, which this check refuses.
    if (m_open.empty() && m_rootSeen)
        fail("a second root element");
    m_rootSeen = true;
    m_open.emplace_back(qualified);
    m_name = localName(qualified);
    m_token = Token::Start;
    // A self-closing element stays on the open stack until next() reports its End.
    m_pendingEnd = selfClosing;
    m_pos = p;
    return true;
}

// Returns an empty view both for an absent attribute and for an empty one; hasAttribute tells the
// two apart. The first match in tag order wins.
std::string_view XmlScan::rawAttribute(std::string_view name) const
{
    for (const auto& [n, v] : m_attributes)
        if (SameText(n, name))
            return v;
    return {};
}

bool XmlScan::hasAttribute(std::string_view name) const
{
    for (const auto& a : m_attributes)
        if (SameText(a.first, name))
            return true;
    return false;
}

QString XmlScan::attribute(std::string_view name) const
{
    const std::string_view raw = rawAttribute(name);
    if (raw.find('&') == std::string_view::npos)
        return QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    const std::string resolved = ResolveReferences(raw);
    return QString::fromUtf8(resolved.data(), qsizetype(resolved.size()));
}

std::string XmlScan::textBytes() const
{
    if (m_textIsCdata || m_text.find('&') == std::string_view::npos)
        return std::string(m_text);
    return ResolveReferences(m_text);
}

QString XmlScan::text() const
{
    if (m_textIsCdata || m_text.find('&') == std::string_view::npos)
        return QString::fromUtf8(m_text.data(), qsizetype(m_text.size()));
    const std::string resolved = ResolveReferences(m_text);
    return QString::fromUtf8(resolved.data(), qsizetype(resolved.size()));
}

// Takes in one step an element that holds only `<child>text</child>` and then ends. For example,
// after "<c r=\"A1\">" with "<v>12</v></c>" buffered, textAt is 3, the '<' of "</v>" is at 5,
// childEnd is 8 and elementEnd is 12; "12" is appended, and the scanner stands on the End of c. If
// the shape differs or is not fully buffered, the function returns false and nothing is consumed.
bool XmlScan::takeTextChild(std::string_view child, std::string& bytes)
{
    if (m_token != Token::Start || m_pendingEnd)
        return false;
    // <child>text</child></element>
    const std::string_view in = std::string_view(m_buf).substr(m_pos);
    const std::string& element = m_open.back();
    const size_t textAt = child.size() + 2;
    if (in.size() < textAt || in[0] != '<' || !SameText(in.substr(1, child.size()), child) || in[textAt - 1] != '>')
        return false;
    const size_t lt = in.find('<', textAt);
    const size_t childEnd = lt + 2 + child.size(), elementEnd = childEnd + 3 + element.size();
    if (lt == std::string_view::npos || elementEnd >= in.size() || in[lt + 1] != '/'
        || !SameText(in.substr(lt + 2, child.size()), child) || in[childEnd] != '>' || in[childEnd + 1] != '<'
        || in[childEnd + 2] != '/' || !SameText(in.substr(childEnd + 3, element.size()), element) || in[elementEnd] != '>')
        return false;
    const std::string_view t = in.substr(textAt, lt - textAt);
    if (t.find('&') == std::string_view::npos)
        bytes.append(t);
    else
        bytes.append(ResolveReferences(t));
    m_name = localName(in.substr(childEnd + 3, element.size()));
    m_open.pop_back();
    m_token = Token::End;
    m_pos += elementEnd + 1;
    return true;
}

// Reads to the current element's end and collects its descendant text when `text` is given. The
// fast path needs the text and the end tag already in the buffer; otherwise the element is walked
// token by token, starting at depth 1 for the start that was already read.
void XmlScan::walkElement(std::string* text)
{
    // The usual element first: only text up to its own end tag, all of it read in.
    if (m_token == Token::Start && !m_pendingEnd) {
        const size_t lt = m_buf.find('<', m_pos);
        const std::string& open = m_open.back();
        const size_t close = lt + 2 + open.size(); // where the end tag's '>' is
        if (lt != std::string::npos && close < m_buf.size() && m_buf[lt + 1] == '/' && m_buf[close] == '>'
            && SameText(std::string_view(m_buf).substr(lt + 2, open.size()), open)) {
            const std::string_view t(m_buf.data() + m_pos, lt - m_pos);
            if (text) {
                if (t.find('&') == std::string_view::npos)
                    text->append(t);
                else
                    text->append(ResolveReferences(t));
            }
            m_name = localName(std::string_view(m_buf.data() + lt + 2, open.size()));
            m_open.pop_back();
            m_token = Token::End;
            m_pos = close + 1;
            return;
        }
    }
    int depth = 1;
    while (depth > 0 && next()) {
        if (isStart())
            ++depth;
        else if (isEnd())
            --depth;
        else if (text && isText() && (m_textIsCdata || m_text.find('&') == std::string_view::npos))
            text->append(m_text);
        else if (text && isText())
            text->append(ResolveReferences(m_text));
    }
}

// Joins all text inside the element, nested text included, and leaves the scanner on the element's
// End.
QString XmlScan::elementText()
{
    std::string bytes;
    walkElement(&bytes);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace xls
