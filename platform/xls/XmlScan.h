#pragma once
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xls {

// The same text; for the short names of a sheet's tags and attributes a loop is quicker
// than a call into the library.
inline bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// A small pull reader for the XML of spreadsheet packages (UTF-8): start and end tags,
// attributes, texts with the predefined and numeric character references, CDATA; comments
// and processing instructions skipped. Anything else is refused rather than guessed at: a
// document type (and with it every entity of its own), tags that do not match, a second
// root, text outside the root. It holds only the text not yet read, as its source gives it.
class XmlScan {
public:
    // The source fills a buffer and returns the bytes given, 0 at the end; it throws for
    // damaged input.
    using Source = std::function<size_t(char* buffer, size_t size)>;
    explicit XmlScan(Source source, size_t chunk = size_t(1) << 16);
    // A reader that starts inside a document, within these elements (outermost first, names
    // as written): what a reader from the start would be at after their start tags.
    XmlScan(Source source, size_t chunk, std::vector<std::string> openElements);

    enum class Token { None, Start, End, Text };

    // The next token; false at the end of the document. Throws XlsError when the input is
    // no well-formed XML of that kind.
    bool next();
    Token token() const { return m_token; }
    bool isStart() const { return m_token == Token::Start; }
    bool isEnd() const { return m_token == Token::End; }
    bool isText() const { return m_token == Token::Text; }

    // How many bytes of the source lie before the next token; whether the reader stands
    // between tokens there (not inside "<a/>", whose end is still to come); the elements it
    // is inside, outermost first, names as written.
    size_t offset() const { return m_fed - (m_buf.size() - m_pos); }
    bool betweenTokens() const { return !m_pendingEnd; }
    const std::vector<std::string>& openElements() const { return m_open; }

    // A start or end tag's name without its prefix ("x:row" is "row").
    std::string_view name() const { return m_name; }
    // An attribute of the start tag by its name without prefix, as written (references not
    // resolved); empty when it has none.
    std::string_view rawAttribute(std::string_view name) const;
    bool hasAttribute(std::string_view name) const;
    // The same, references resolved.
    QString attribute(std::string_view name) const;
    // The text of a text token, references resolved.
    QString text() const;
    // The text as UTF-8 bytes, references resolved.
    std::string textBytes() const;

    // From a start tag: the texts inside up to its end, inner elements' included; the end
    // tag is consumed.
    QString elementText();
    // The same as UTF-8 bytes, appended.
    void appendElementText(std::string& bytes) { walkElement(&bytes); }
    void skipElement() { walkElement(nullptr); }
    // From a start tag: when the element holds nothing but one child element `child` without
    // attributes, holding only text, all of it read in, that text is appended, the element
    // is consumed up to its end tag and true returned; otherwise nothing is read.
    bool takeTextChild(std::string_view child, std::string& bytes);

private:
    bool more(); // reads another chunk; false at the source's end
    void walkElement(std::string* text); // to the element's end, its texts appended when asked
    [[noreturn]] void fail(const char* what) const;
    bool readTag();
    bool readWholeTag(); // false: the tag goes on past what is in

    Source m_source;
    size_t m_chunk;
    std::string m_buf;
    size_t m_pos = 0;
    size_t m_fed = 0; // bytes the source has given
    bool m_ended = false;

    Token m_token = Token::None;
    std::string_view m_name;
    std::vector<std::pair<std::string_view, std::string_view>> m_attributes;
    std::string_view m_text;
    std::string m_cdata; // a CDATA section's text, held apart
    bool m_textIsCdata = false;
    bool m_pendingEnd = false; // a tag closed by "/>" reports its end next
    std::vector<std::string> m_open;
    bool m_rootSeen = false;
    bool m_started = false; // anything read: a byte order mark is no longer allowed
};

// Resolves the predefined and numeric character references of a text as written; throws
// XlsError for an unknown or malformed one.
std::string ResolveReferences(std::string_view raw);

} // namespace xls
