/*
 * Writes a one-page PDF by hand. fill, frame and text append PDF operators to a content buffer, in
 * points with y flipped, and text records each glyph it draws against the character it came from.
 * finish then gathers those glyphs and the parts of any composite glyph among them, renumbers them
 * 0, 1, 2 … in ascending order, and rewrites the glyph strings in the content to the new numbers.
 * It then cuts a TrueType subset through TrueTypeFont and writes the page, font, widths, ToUnicode
 * and trailer objects. Every draw call must come before finish; the font object is shared
 * read-only and loaded once per thread.
 */
#include "platform/paper/PdfSheet.h"

#include "platform/paper/Paper.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFontDatabase>
#include <QRawFont>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace paper {

namespace {

quint16 u16(const QByteArray& b, qsizetype at)
{
    // Reads a big-endian 16-bit value, and gives 0 instead of reading past the end, so short
    // tables read as zeros rather than out of range.
    return at + 2 <= b.size() ? quint16((uchar(b[at]) << 8) | uchar(b[at + 1])) : 0;
}

// The same two bytes taken as signed, as the code reads bearings, ascent, descent and the bounding
// box.
qint16 s16(const QByteArray& b, qsizetype at)
{
    return qint16(u16(b, at));
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    // Two 16-bit reads, high word first; each half falls to 0 on its own when out of range.
    return (quint32(u16(b, at)) << 16) | u16(b, at + 2);
}

void put16(QByteArray& b, qsizetype at, quint16 v)
{
    // Overwrites two bytes in place; the caller must keep `at + 1` inside the buffer.
    b[at] = char(v >> 8);
    b[at + 1] = char(v & 0xff);
}

void append16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8)).append(char(v & 0xff));
}

void append32(QByteArray& b, quint32 v)
{
    append16(b, quint16(v >> 16));
    append16(b, quint16(v & 0xffff));
}

// A number as PDF writes it: at most three decimals, no exponent.
QByteArray num(double v)
{
    // Values nearer zero than half the last decimal become 0, so no "-0.000" is written. Trailing
    // zeros and then a bare point are cut: 1.500 gives "1.5", 10.000 gives "10", 0.0003 gives "0".
    // The loop stops at the point, so integer zeros survive.
    QByteArray s = QByteArray::number(std::abs(v) < 5e-4 ? 0.0 : v, 'f', 3);
    while (s.endsWith('0'))
        s.chop(1);
    if (s.endsWith('.'))
        s.chop(1);
    return s;
}

void appendHex4(QByteArray& b, quint16 v)
{
    // Four lowercase hex digits, high nibble first: 0x01a3 gives "01a3". Glyph strings in the
    // content and the ToUnicode entries are built from these.
    static const char digits[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4)
        b += digits[(v >> shift) & 0xf];
}

QByteArray rgb(const QColor& c)
{
    // Each component as a 0..1 fraction, the form the rg and RG operators take.
    return num(c.redF()) + ' ' + num(c.greenF()) + ' ' + num(c.blueF());
}

// A zlib stream, as /FlateDecode reads it, at the fastest level: the streams are small and
// a page is made in about a millisecond. Each thread keeps its compressor, whose tables
// would otherwise be allocated and cleared for every stream.
QByteArray deflated(const QByteArray& data)
{
    // deflateInit runs once, on this thread's first call; `ready` records whether it worked, so
    // the destructor at thread exit frees only a stream that was set up.
    struct Compressor {
        z_stream z{};
        bool ready = deflateInit(&z, Z_BEST_SPEED) == Z_OK;
        ~Compressor()
        {
            if (ready)
                deflateEnd(&z);
        }
    };
    thread_local Compressor c;
    // deflateReset clears the previous stream but keeps the allocated tables. Either failure
    // returns empty, which the caller takes to mean "store uncompressed".
    if (!c.ready || deflateReset(&c.z) != Z_OK)
        return {};
    // deflateBound is the most a single Z_FINISH call can produce for this input, so one deflate
    // call must reach Z_STREAM_END; anything else counts as failure.
    QByteArray out(qsizetype(deflateBound(&c.z, uLong(data.size()))), Qt::Uninitialized);
    c.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    c.z.avail_in = uInt(data.size());
    c.z.next_out = reinterpret_cast<Bytef*>(out.data());
    c.z.avail_out = uInt(out.size());
    if (deflate(&c.z, Z_FINISH) != Z_STREAM_END)
        return {};
    // total_out counts from the reset, so it is this stream's compressed length.
    out.truncate(qsizetype(c.z.total_out));
    return out;
}

// A text string of the document's properties: UTF-16 with its byte order mark.
QByteArray textString(const QString& text)
{
    QByteArray out("<feff");
    // Each UTF-16 code unit becomes four hex digits, so a character outside the basic plane comes
    // out as its two surrogates; "Ab" gives <feff00410062>.
    for (QChar c : text)
        appendHex4(out, c.unicode());
    return out + '>';
}

// The sum of a table's big-endian 32-bit words, the last one padded with zeros.
quint32 tableChecksum(const QByteArray& table)
{
    quint32 sum = 0;
    const auto* b = reinterpret_cast<const uchar*>(table.constData());
    for (qsizetype i = 0; i < table.size(); ++i)
        sum += quint32(b[i]) << (24 - 8 * (i % 4));
    return sum;
}

} // namespace

// The print font's tables, read once per thread: the outlines and metrics the subset is
// cut from.
class TrueTypeFont {
public:
    QRawFont raw;
    // Raw copies of the tables the subset is built from; cvt, fpgm and prep may be empty, and are
    // then left out of the subset.
    QByteArray head, hhea, maxp, hmtx, loca, glyf, cvt, fpgm, prep;
    QByteArray postscriptName;
    int unitsPerEm = 1000;
    int ascent = 0, descent = 0; // font units, descent below the baseline positive
    // glyphCount is maxp's glyph total; metricCount is how many glyphs have a full
    // advance-and-bearing pair in hmtx.
    int glyphCount = 0, metricCount = 0;
    // True when loca holds 32-bit offsets; otherwise it holds 16-bit offsets stored halved.
    bool longOffsets = false;

    bool load(const QRawFont& font)
    {
        raw = font;
        head = raw.fontTable("head");
        hhea = raw.fontTable("hhea");
        maxp = raw.fontTable("maxp");
        hmtx = raw.fontTable("hmtx");
        loca = raw.fontTable("loca");
        glyf = raw.fontTable("glyf");
        cvt = raw.fontTable("cvt ");
        fpgm = raw.fontTable("fpgm");
        prep = raw.fontTable("prep");
        // These minimum sizes cover every fixed offset read below (head's bounding box at 36..43
        // and field at 50, hhea up to 35, maxp 4..5), so those reads never fall back to 0.
        if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6 || loca.isEmpty() || glyf.isEmpty() || hmtx.isEmpty())
            return false;
        unitsPerEm = u16(head, 18);
        longOffsets = s16(head, 50) == 1;
        ascent = s16(hhea, 4);
        descent = -s16(hhea, 6);
        metricCount = u16(hhea, 34);
        glyphCount = u16(maxp, 4);
        // Refuses an hmtx without metricCount pairs or a loca without glyphCount + 1 entries, the
        // ranges advance and outline index into.
        if (unitsPerEm < 16 || metricCount < 1 || glyphCount < 1 || hmtx.size() < qsizetype(metricCount) * 4
            || loca.size() < qsizetype(glyphCount + 1) * (longOffsets ? 4 : 2))
            return false;
        // The name used in the PDF's font entries: only the family name's ASCII letters and digits
        // are kept; "Font" when none are left.
        for (QChar c : raw.familyName())
            if (c.isLetterOrNumber() && c.unicode() < 128)
                postscriptName += char(c.unicode());
        if (postscriptName.isEmpty())
            postscriptName = "Font";
        return true;
    }

    // Glyphs at or past metricCount share the last listed advance, hence the clamp.
    int advance(quint16 glyph) const { return u16(hmtx, 4 * qsizetype(std::min<int>(glyph, metricCount - 1))); }
    qint16 leftBearing(quint16 glyph) const
    {
        // Past the pairs, hmtx holds bearings only: with metricCount 10, glyph 12 is read at 4·10
        // + 2·2 = 44.
        return glyph < metricCount ? s16(hmtx, 4 * qsizetype(glyph) + 2)
                                   : s16(hmtx, 4 * qsizetype(metricCount) + 2 * qsizetype(glyph - metricCount));
    }
    // The width the PDF states, in thousandths of the size: what is measured and what is shown.
    int width(quint16 glyph) const { return int(std::lround(advance(glyph) * 1000.0 / unitsPerEm)); }

    QByteArray outline(quint16 glyph) const
    {
        if (glyph >= glyphCount)
            return {};
        // Entries glyph and glyph + 1 of loca bound the glyph's bytes; short offsets are doubled.
        const qsizetype from = longOffsets ? u32(loca, 4 * qsizetype(glyph)) : 2 * qsizetype(u16(loca, 2 * qsizetype(glyph)));
        const qsizetype to =
            longOffsets ? u32(loca, 4 * qsizetype(glyph) + 4) : 2 * qsizetype(u16(loca, 2 * qsizetype(glyph) + 2));
        // An empty range, as for a glyph with no outline, or one running past glyf gives empty
        // data, which the subset keeps as a zero-length glyph.
        if (from >= to || to > glyf.size())
            return {};
        return glyf.mid(from, to - from);
    }

    // A glyph's place in an ascending list of glyphs; 0 (the missing glyph) when not there.
    static quint16 NewNumber(const std::vector<quint16>& order, quint16 glyph)
    {
        // `order` must be ascending (finish builds it from a std::set). With order {0, 5, 17},
        // glyph 17 gives 2 and glyph 6 gives 0.
        const auto at = std::lower_bound(order.begin(), order.end(), glyph);
        return at != order.end() && *at == glyph ? quint16(at - order.begin()) : 0;
    }

    // The glyphs a composite glyph is built of, with where each index sits in its outline.
    static std::vector<std::pair<qsizetype, quint16>> components(const QByteArray& outline)
    {
        std::vector<std::pair<qsizetype, quint16>> out;
        // Only a negative contour count marks a composite; its records start after the 10-byte
        // header. Each record is flags, a glyph index, arguments of 4 bytes with flag 0x0001 or
        // else 2, then 2, 4 or 8 more bytes for flag 0x0008, 0x0040 or 0x0080. The walk ends when
        // flag 0x0020 is clear or a record would run past the outline.
        if (outline.size() < 10 || s16(outline, 0) >= 0)
            return out;
        qsizetype at = 10;
        for (;;) {
            if (at + 4 > outline.size())
                break;
            const quint16 flags = u16(outline, at);
            // The position kept is that of the index itself, so subset can overwrite it in place.
            out.emplace_back(at + 2, u16(outline, at + 2));
            at += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                at += 2;
            else if (flags & 0x0040)
                at += 4;
            else if (flags & 0x0080)
                at += 8;
            if (!(flags & 0x0020))
                break;
        }
        return out;
    }

    // A TrueType font of the glyphs `order` lists in ascending order (its first glyph 0),
    // renumbered to their places in that list; composite glyphs point at their parts' new
    // numbers.
    QByteArray subset(const std::vector<quint16>& order) const
    {
        QByteArray glyfOut, locaOut, hmtxOut;
        // Subset glyph i is order[i]: loca gets its start, glyf its outline with component indexes
        // renumbered, and hmtx a full pair, so every subset glyph has its own metrics.
        for (quint16 g : order) {
            append32(locaOut, quint32(glyfOut.size()));
            QByteArray data = outline(g);
            for (const auto& [at, part] : components(data))
                put16(data, at, NewNumber(order, part));
            glyfOut += data;
            // Each outline is padded to four bytes, so every long loca offset lands on a word
            // boundary.
            glyfOut.append(QByteArray((4 - glyfOut.size() % 4) % 4, '\0'));
            append16(hmtxOut, quint16(advance(g)));
            append16(hmtxOut, quint16(leftBearing(g)));
        }
        // The closing entry ends the last glyph, giving order.size() + 1 loca entries.
        append32(locaOut, quint32(glyfOut.size()));
        QByteArray headOut = head, hheaOut = hhea, maxpOut = maxp;
        headOut.replace(8, 4, QByteArray(4, '\0')); // checksum adjustment, set below
        put16(headOut, 50, 1);                      // long offsets
        // hmtx now holds a full pair for every subset glyph, so the pair count equals the glyph
        // count.
        put16(hheaOut, 34, quint16(order.size()));
        put16(maxpOut, 4, quint16(order.size()));

        // Listed in ascending tag order, so the directory comes out sorted.
        std::vector<std::pair<QByteArray, QByteArray>> tables{{"cvt ", cvt},      {"fpgm", fpgm},    {"glyf", glyfOut},
                                                              {"head", headOut},  {"hhea", hheaOut}, {"hmtx", hmtxOut},
                                                              {"loca", locaOut},  {"maxp", maxpOut}, {"prep", prep}};
        std::erase_if(tables, [](const auto& t) { return t.second.isEmpty(); });
        QByteArray font;
        const auto count = quint16(tables.size());
        quint16 power = 1, log2 = 0;
        // power is the largest power of two not above the table count, and log2 is its exponent.
        // Nine tables give 8 and 3, so the header holds 128, 3 and 144 − 128 = 16; six tables give
        // 64, 2 and 32.
        while (power * 2 <= count) {
            power *= 2;
            ++log2;
        }
        append32(font, 0x00010000);
        append16(font, count);
        append16(font, quint16(power * 16));
        append16(font, log2);
        append16(font, quint16(count * 16 - power * 16));
        // Bodies start after the 12-byte header and one 16-byte record per table. Each record
        // holds its table's checksum, offset and unpadded length, and bodies are padded to four
        // bytes so the next offset stays aligned.
        const qsizetype at = 12 + 16 * qsizetype(count);
        QByteArray bodies;
        qsizetype headAt = 0;
        for (const auto& [tag, data] : tables) {
            // Where head's body starts in the finished font, so its adjustment can be patched once
            // the whole file has been summed.
            if (tag == "head")
                headAt = at + bodies.size();
            font += tag;
            append32(font, tableChecksum(data));
            append32(font, quint32(at + bodies.size()));
            append32(font, quint32(data.size()));
            bodies += data;
            bodies.append(QByteArray((4 - bodies.size() % 4) % 4, '\0'));
        }
        font += bodies;
        // The sum is taken with the adjustment still zero. Because head starts on a four-byte
        // boundary, bytes 8..11 form one word, and once it is written the whole font sums to
        // 0xB1B0AFBA modulo 2^32.
        const quint32 adjustment = 0xB1B0AFBA - tableChecksum(font);
        font[headAt + 8] = char(adjustment >> 24);
        font[headAt + 9] = char((adjustment >> 16) & 0xff);
        font[headAt + 10] = char((adjustment >> 8) & 0xff);
        font[headAt + 11] = char(adjustment & 0xff);
        return font;
    }
};

// A line of a text as drawn: its glyphs and width at the size chosen.
struct PdfSheet::Run {
    // Glyphs are the font's own numbers; width is in points at the chosen size; trailingSpace is
    // the width of the spaces that end the line so far.
    QList<quint16> glyphs;
    double width = 0;
    double trailingSpace = 0;
};

struct PdfSheet::Piece {
    // A unit lines never splits. A space piece may be dropped where a line wraps; a lineBreak
    // piece forces a new line and carries no glyphs.
    QList<quint16> glyphs;
    bool space = false, lineBreak = false;
};

std::shared_ptr<const TrueTypeFont> PdfSheet::PrintTrueType()
{
    // QRawFont belongs to the thread that made it: each thread loads its own, once.
    thread_local const std::shared_ptr<const TrueTypeFont> font = []() -> std::shared_ptr<const TrueTypeFont> {
        auto loaded = std::make_shared<TrueTypeFont>();
        // A font whose tables fail load's checks leaves this thread with null for good.
        if (!loaded->load(QRawFont::fromFont(PrintFont(10), QFontDatabase::SimplifiedChinese)))
            return nullptr;
        return loaded;
    }();
    return font;
}

PdfSheet::PdfSheet(std::shared_ptr<const TrueTypeFont> font, const QSizeF& size) : m_font(std::move(font)), m_size(size)
{
    // Glyph 0 is always in the subset, mapped to character 0, which finish leaves out of the
    // ToUnicode map; every missing character is drawn with it.
    m_used.insert(0, 0);
}

PdfSheet::~PdfSheet() = default;

void PdfSheet::fill(const QRectF& box, const QColor& color)
{
    // PDF's origin is the page's bottom left, so the rectangle starts at page height −
    // box.bottom(): on an 842-point page, a box spanning 100 to 120 from the top starts at 722. f
    // fills it with the rg colour.
    m_content += rgb(color) + " rg " + num(box.left()) + ' ' + num(m_size.height() - box.bottom()) + ' ' + num(box.width()) + ' '
                 + num(box.height()) + " re f\n";
}

void PdfSheet::frame(const QRectF& box, double lineWidth, const QColor& color)
{
    // The same rectangle stroked: RG sets the stroke colour and w the line width in points.
    m_content += rgb(color) + " RG " + num(lineWidth) + " w " + num(box.left()) + ' ' + num(m_size.height() - box.bottom())
                 + ' ' + num(box.width()) + ' ' + num(box.height()) + " re S\n";
}

quint16 PdfSheet::glyphOf(uint codePoint)
{
    // The code point becomes a one-character string (two UTF-16 units beyond the basic plane) for
    // the lookup.
    const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&codePoint), 1);
    const QList<quint32> glyphs = m_font->raw.glyphIndexesForString(one);
    // Only a single glyph inside the glyph count is a match; anything else becomes glyph 0 and
    // marks the page incomplete. A glyph reached from two characters keeps the first as its text.
    const quint16 glyph = glyphs.size() == 1 && glyphs[0] < quint32(m_font->glyphCount) ? quint16(glyphs[0]) : 0;
    if (glyph == 0)
        m_complete = false;
    else if (!m_used.contains(glyph))
        m_used.insert(glyph, codePoint);
    return glyph;
}

double PdfSheet::widthOf(const QList<quint16>& glyphs, double points) const
{
    // Sums the widths the PDF will state, in thousandths, and scales them to points: glyphs of
    // 1000 and 500 at 10 points give 15.
    double units = 0;
    for (quint16 g : glyphs)
        units += m_font->width(g);
    return units * points / 1000;
}

std::vector<PdfSheet::Piece> PdfSheet::pieces(const QString& text, bool wrap)
{
    // Pieces that stay together on a line: a word of letters or digits, a space, one CJK
    // character; a line feed breaks a wrapped text and is a space in one line.
    std::vector<Piece> out;
    // Whether the previous code point can continue a word; a line break or any non-joining
    // character ends it.
    bool lastJoins = false;
    for (uint cp : text.toUcs4()) {
        if (cp == '\n' && wrap) {
            out.push_back({{}, false, true});
            lastJoins = false;
            continue;
        }
        // Without wrap, line feeds, returns and tabs are drawn as spaces and take a space's width.
        if (cp == '\n' || cp == '\r' || cp == '\t')
            cp = ' ';
        const bool space = QChar::isSpace(cp);
        // Letters and digits other than Han join the word before them, while Han, spaces and
        // punctuation stand alone: "ab, 中文" gives "ab", ",", " ", "中", "文".
        const bool joins = !space && QChar::isLetterOrNumber(cp) && QChar::script(cp) != QChar::Script_Han;
        // Spaces are looked up too, so a character without a glyph marks the page incomplete even
        // if its piece is later dropped at a wrap.
        const quint16 glyph = glyphOf(cp);
        if (joins && lastJoins)
            out.back().glyphs.append(glyph);
        else
            out.push_back({{glyph}, space, false});
        lastJoins = joins;
    }
    return out;
}

QList<PdfSheet::Run> PdfSheet::lines(const std::vector<Piece>& pieces, double points, double width, bool wrap) const
{
    // Starts with one empty line, so a text holding just one line feed yields two runs.
    QList<Run> out(1);
    for (const Piece& piece : pieces) {
        if (piece.lineBreak) {
            out.append(Run{});
            continue;
        }
        const double w = widthOf(piece.glyphs, points);
        // A piece moves to a new line only if the current one holds something, so a piece wider
        // than the box stays alone on its line and overflows. The 1e-6 lets exact fits pass.
        if (wrap && !out.last().glyphs.isEmpty() && out.last().width + w > width + 1e-6) {
            if (piece.space)
                continue; // a space where a line breaks is not drawn
            out.append(Run{});
        }
        out.last().glyphs += piece.glyphs;
        out.last().width += w;
        // Consecutive spaces add up, and any other piece resets the count, so only spaces at the
        // very end are counted.
        out.last().trailingSpace = piece.space ? out.last().trailingSpace + w : 0;
    }
    if (wrap)
        for (Run& run : out) // spaces at a wrapped line's end take no room
            run.width -= run.trailingSpace;
    return out;
}

void PdfSheet::text(const QRectF& box, const QString& text, double points, bool bold, int align, bool wrap, const QColor& color)
{
    if (text.isEmpty())
        return;
    const double lineHeight = double(m_font->ascent + m_font->descent) / m_font->unitsPerEm; // per point of size
    // Pieces are cut and glyphs looked up once; each size ChooseFit tries only re-measures them.
    const std::vector<Piece> parts = pieces(text, wrap);
    const FitChoice fit = ChooseFit(
        points, wrap,
        [&](double size) {
            // The pieces laid out unwrapped must form a single run within the width, one line
            // high. With wrap on, any line-feed piece starts a second run, so such a text never
            // passes this test.
            const QList<Run> one = lines(parts, size, box.width(), false);
            return one.size() == 1 && one[0].width <= box.width() && lineHeight * size <= box.height() + 1e-6;
        },
        [&](double size) {
            // Every line must be within the width and all lines together within the height; a
            // single piece wider than the box fails at that size.
            const QList<Run> many = lines(parts, size, box.width(), true);
            return std::all_of(many.begin(), many.end(), [&](const Run& r) { return r.width <= box.width() + 1e-6; })
                && lineHeight * size * many.size() <= box.height() + 1e-6;
        });
    const QList<Run> runs = lines(parts, fit.points, box.width(), fit.wrapped);
    // With ascent 880, descent 120 and 1000 units per em, lineHeight is 1.0, so three lines at 10
    // points stand 30 high. When the text is taller than the box, centring gives a negative gap
    // and the text overflows at top and bottom.
    const double height = lineHeight * fit.points * runs.size();
    double top = box.top();
    if (align & Qt::AlignBottom)
        top = box.bottom() - height;
    else if (align & Qt::AlignVCenter)
        top = box.top() + (box.height() - height) / 2;
    // /F1 is the name finish's page resources give the font; rg sets the colour the glyphs are
    // filled with.
    m_content += "BT /F1 " + num(fit.points) + " Tf " + rgb(color) + " rg ";
    // Mode 2 fills and then strokes. At 10 points the stroke is 0.3 wide, and 0 Tr is written for
    // other texts so that a bold text's mode does not carry over.
    if (bold) // the font has no bold face: the outlines are stroked as well as filled
        m_content += rgb(color) + " RG " + num(fit.points * 0.03) + " w 2 Tr ";
    else
        m_content += "0 Tr ";
    // Td moves relative to the previous line's start, and the first one in a BT block starts from
    // 0 0, hence the differences.
    double lastX = 0, lastY = 0;
    for (int i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        double x = box.left();
        if (align & Qt::AlignRight)
            x = box.right() - run.width;
        else if (align & Qt::AlignHCenter)
            x = box.left() + (box.width() - run.width) / 2;
        const double baseline = top + fit.points * (lineHeight * i + double(m_font->ascent) / m_font->unitsPerEm);
        const double y = m_size.height() - baseline;
        m_content += num(x - lastX) + ' ' + num(y - lastY) + " Td <";
        // Two-byte hex codes in the font's own numbering; finish rewrites them, relying on '<' and
        // '>' appearing in the content only around these strings.
        for (quint16 g : run.glyphs)
            appendHex4(m_content, g);
        m_content += "> Tj ";
        lastX = x;
        lastY = y;
    }
    m_content += "ET\n";
}

QByteArray PdfSheet::finish(const QString& title) const
{
    // The glyphs in the order of their numbers in the font, renumbered 0, 1, 2 ... in the
    // subset; the parts of composite glyphs come along.
    std::set<quint16> wanted;
    // Every recorded glyph is a root, and a stack walk adds each composite's parts. The set drops
    // repeats and stops a glyph that points back to itself from looping; parts past the glyph
    // count are ignored.
    std::vector<quint16> pending(m_used.keyBegin(), m_used.keyEnd());
    while (!pending.empty()) {
        const quint16 g = pending.back();
        pending.pop_back();
        if (!wanted.insert(g).second)
            continue;
        for (const auto& [at, part] : TrueTypeFont::components(m_font->outline(g)))
            if (part < m_font->glyphCount)
                pending.push_back(part);
    }
    // Ascending and starting with glyph 0, which the constructor recorded; a glyph's subset number
    // is its index here.
    const std::vector<quint16> order(wanted.begin(), wanted.end());

    // The content stream speaks the font's glyph numbers; the subset's are put in.
    QByteArray content;
    content.reserve(m_content.size());
    qsizetype from = 0;
    // Copies up to and including each '<', then replaces each four-digit code with NewNumber's
    // result. `from` is left at the '>', so it is copied with the next stretch.
    for (qsizetype open = m_content.indexOf('<'); open >= 0; open = m_content.indexOf('<', from)) {
        const qsizetype close = m_content.indexOf('>', open);
        content.append(m_content.constData() + from, open + 1 - from);
        for (qsizetype k = open + 1; k + 4 <= close; k += 4)
            appendHex4(content, TrueTypeFont::NewNumber(order, quint16(m_content.mid(k, 4).toUShort(nullptr, 16))));
        from = close;
    }
    content.append(m_content.constData() + from, m_content.size() - from);

    const QByteArray font = m_font->subset(order);
    // The subset's tag: six capitals that differ with the glyphs it holds.
    QByteArray name;
    // Letters from the base-26 digits of the glyph list's hash.
    for (size_t h = qHashRange(order.begin(), order.end()); name.size() < 6; h /= 26)
        name += char('A' + h % 26);
    name += '+' + m_font->postscriptName;

    // The commonest width is the default (/DW: in Chinese text, that of every ideograph);
    // /W lists the others, in runs of neighbouring glyphs. Readers parse a few numbers,
    // not one per glyph.
    std::map<int, int> widthCount;
    for (quint16 glyph : order)
        ++widthCount[m_font->width(glyph)];
    int defaultWidth = 1000;
    // The test is strictly greater and the map iterates in ascending order, so a tie goes to the
    // smallest width.
    for (int most = 0; const auto& [width, count] : widthCount)
        if (count > most) {
            most = count;
            defaultWidth = width;
        }
    QByteArray widths = "[";
    // Runs of consecutive subset numbers with other widths become "first [w w …]". Widths 1000,
    // 500, 500, 1000, 600 for glyphs 0..4, with default 1000, give [1 [500 500] 4 [600]]; with
    // none, the result is [].
    for (size_t i = 0; i < order.size(); ++i) {
        const int width = m_font->width(order[i]);
        if (width == defaultWidth)
            continue;
        if (i == 0 || m_font->width(order[i - 1]) == defaultWidth)
            widths += (widths.size() > 1 ? "] " : "") + QByteArray::number(qulonglong(i)) + " [";
        else
            widths += ' ';
        widths += QByteArray::number(width);
    }
    widths += widths.size() > 1 ? "]]" : "]";
    QByteArray toUnicode;
    int mapped = 0;
    QByteArray chars;
    for (size_t i = 0; i < order.size(); ++i) {
        // Glyph 0 and glyphs present only as parts of others have no character recorded, so they
        // get no entry and copy as no text.
        const uint cp = m_used.value(order[i], 0);
        if (cp == 0)
            continue;
        QByteArray utf16;
        // In UTF-16, so a character beyond the basic plane maps to two units in one entry.
        for (QChar c : QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1))
            appendHex4(utf16, c.unicode());
        chars += '<';
        appendHex4(chars, quint16(i));
        chars += "> <" + utf16 + ">\n";
        // Entries go in blocks of at most 100, each headed by its count: 250 entries give 100, 100
        // and 50, and an exact multiple of 100 leaves no final block.
        if (++mapped % 100 == 0) {
            toUnicode += "100 beginbfchar\n" + chars + "endbfchar\n";
            chars.clear();
        }
    }
    if (!chars.isEmpty())
        toUnicode += QByteArray::number(mapped % 100) + " beginbfchar\n" + chars + "endbfchar\n";
    toUnicode = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                + toUnicode + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    // Font units to thousandths of the size; the bounding box is head's four signed values at
    // bytes 36 to 43.
    const double scale = 1000.0 / m_font->unitsPerEm;
    const QByteArray bbox = '[' + num(s16(m_font->head, 36) * scale) + ' ' + num(s16(m_font->head, 38) * scale) + ' '
                            + num(s16(m_font->head, 40) * scale) + ' ' + num(s16(m_font->head, 42) * scale) + ']';

    QByteArray out("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    std::vector<qsizetype> offsets;
    // Objects are numbered 1, 2 … in the order written, with their offsets kept for the xref. The
    // references below rely on this order: catalog, pages, page, content, Type0 font, CIDFont,
    // descriptor, font file, ToUnicode, info.
    auto object = [&](const QByteArray& body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qulonglong(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](const QByteArray& dict, const QByteArray& data) {
        const QByteArray packed = deflated(data);
        // A compressor that failed (no memory for its tables) leaves the stream as it is.
        const QByteArray filter = packed.isEmpty() ? QByteArray() : QByteArray(" /Filter /FlateDecode");
        const QByteArray& body = packed.isEmpty() ? data : packed;
        // /Length is that of the bytes actually stored.
        object("<< " + dict + filter + " /Length " + QByteArray::number(body.size()) + " >>\nstream\n" + body + "\nendstream");
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + num(m_size.width()) + ' ' + num(m_size.height())
           + "] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>");
    stream({}, content);
    object("<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [6 0 R] /ToUnicode 9 0 R >>");
    // CIDs are the subset's glyph numbers, hence Identity-H and the identity CID-to-glyph map; /DW
    // and /W give the widths text measured with.
    object("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
           + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW "
           + QByteArray::number(defaultWidth) + " /W " + widths + " /CIDToGIDMap /Identity >>");
    object("<< /Type /FontDescriptor /FontName /" + name + " /Flags 4 /FontBBox " + bbox + " /ItalicAngle 0 /Ascent "
           + num(m_font->ascent * scale) + " /Descent " + num(-m_font->descent * scale) + " /CapHeight "
           + num(m_font->ascent * scale) + " /StemV 80 /FontFile2 8 0 R >>");
    // /Length1 is the uncompressed font's size.
    stream("/Length1 " + QByteArray::number(font.size()), font);
    stream({}, toUnicode);
    object("<< /Title " + textString(title) + " /Creator (SlipDesk) /Producer (SlipDesk) /CreationDate (D:"
           + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z) >>");
    // Hashed from the rewritten content and the title, not the date, so the same page and title
    // give the same ID; it is written twice, as the trailer's pair.
    const QByteArray id = QCryptographicHash::hash(content + title.toUtf8(), QCryptographicHash::Md5).toHex();
    const qsizetype xref = out.size();
    // Entry 0 heads the free list, and each entry after it is a 10-digit offset with generation 0,
    // twenty bytes a line; /Size counts entry 0.
    out += "xref\n0 " + QByteArray::number(qulonglong(offsets.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype at : offsets)
        out += QByteArray::number(at).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<< /Size " + QByteArray::number(qulonglong(offsets.size() + 1)) + " /Root 1 0 R /Info 10 0 R /ID [<"
           + id + "> <" + id + ">] >>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace paper
