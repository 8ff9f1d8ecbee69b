/*
 * Builds a BIFF8 .xls workbook from cells set in memory and writes it as a compound file; it also
 * lays out the shared string table that callers extend. WorkbookWriter collects sheets of text,
 * number and blank cells, each with a Format, together with merges, column widths and page setup.
 * workbookStream() then gathers the distinct formats into XF records and the distinct texts into
 * SST, and writes the globals with a zero position in each BOUNDSHEET. It patches each of those
 * positions once the sheet's offset is known. fileBytes() pads the stream and wraps it, and save()
 * writes it through QSaveFile; addSheet must come before any setter that uses its index.
 */
#include "platform/xls/XlsWriter.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/Cfb.h"

#include <QSaveFile>

#include <tuple>

namespace xls {

namespace {

// This is the largest record body; string data beyond it goes on in CONTINUE records.
constexpr qsizetype kMaxRecord = 8224;

// The type is 0x0005 for the workbook globals and 0x0010 for a worksheet, as the callers pass it.
QByteArray bof(quint16 type)
{
    QByteArray d;
    put16(d, 0x0600);
    put16(d, type);
    put16(d, 0x0DBB);
    put16(d, 0x07CC);
    put32(d, 0);
    put32(d, 6);
    return d;
}

// Every font has the same UTF-16 name (flag 1, length counted in characters) and the same size;
// only the weight and the old bold flag differ.
QByteArray font(bool bold)
{
    QByteArray d;
    put16(d, 220);             // 11 point
    put16(d, bold ? 1 : 0);    // the old bold flag, which some readers still use
    put16(d, 0x7FFF);          // automatic colour
    put16(d, bold ? 700 : 400);
    put16(d, 0);               // no super/subscript
    d.append('\0');            // no underline
    d.append('\0');            // family
    d.append(char(134));       // GB2312 character set
    d.append('\0');
    const QString name = QStringLiteral("宋体");
    d.append(char(name.size()));
    d.append(char(1));
    for (QChar c : name)
        put16(d, c.unicode());
    return d;
}

QByteArray xf(int fontIndex, bool style, const Format& f)
{
    QByteArray d;
    put16(d, quint16(fontIndex));
    put16(d, quint16(f.numberFormat));        // a built-in number format
    put16(d, style ? 0xFFF5 : 0x0001);        // style XF, or cell XF locked with parent 0
    // halign fills the low bits, wrap is bit 3, and valign starts at bit 4; for example halign 2
    // with wrap and valign 1 gives 0x02 | 0x08 | 0x10 = 0x1A.
    d.append(char(int(f.halign) | (f.wrap ? 0x08 : 0) | (int(f.valign) << 4)));
    d.append('\0');                           // rotation
    d.append(char(f.shrink ? 0x10 : 0));      // indent 0; shrink to fit
    d.append(char(style ? 0x00 : 0xF8));      // attributes the cell XF sets itself
    // The same four-bit line code is repeated for the four sides when border is set.
    const quint16 thin = f.border ? 0x1111 : 0;
    put16(d, thin);
    put16(d, f.border ? quint16(0x40 | (0x40 << 7)) : 0);
    put32(d, f.border ? quint32(0x40 | (0x40 << 7)) : 0);
    put16(d, quint16(0x40 | (0x41 << 7)));
    return d;
}

// One string in the table's form: header, then characters in one width.
struct StringParts {
    QByteArray header;
    QByteArray chars;
    bool high;
};

// The whole string uses one byte per character unless any character is above 0xFF, and then two
// bytes each; the header holds the character count, not the byte count, plus that flag. For
// example "abé" stays one byte per character, while one CJK character makes every character take
// two.
StringParts encode(const QString& s)
{
    StringParts p;
    p.high = false;
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            p.high = true;
    put16(p.header, quint16(s.size()));
    p.header.append(char(p.high ? 1 : 0));
    for (QChar c : s) {
        if (p.high)
            put16(p.chars, c.unicode());
        else
            p.chars.append(char(c.unicode()));
    }
    return p;
}

// Lays strings out over records of at most kMaxRecord bytes: a header with its first
// character never splits; characters that run on start the next record with a flags byte.
QByteArray layStrings(quint16 firstId, QByteArray firstData, const std::vector<QString>& strings)
{
    QByteArray out;
    quint16 id = firstId;
    QByteArray cur = std::move(firstData);
    auto flush = [&] {
        out += MakeRecord(id, cur);
        id = kContinue;
        cur.clear();
    };
    for (const QString& s : strings) {
        const StringParts p = encode(s);
        const int width = p.high ? 2 : 1;
        // The header and the first character must fit together, so a record never ends right after
        // a string's header; an empty string needs only its header.
        const qsizetype firstChar = p.chars.isEmpty() ? 0 : width;
        if (cur.size() + p.header.size() + firstChar > kMaxRecord)
            flush();
        cur += p.header;
        qsizetype done = 0;
        while (done < p.chars.size()) {
            // Room is rounded down to whole characters, so a two-byte character never splits: with
            // 8221 bytes used and width 2, room is 3 / 2 * 2 = 2.
            qsizetype room = (kMaxRecord - cur.size()) / width * width;
            if (room <= 0) {
                flush();
                // A CONTINUE that carries on a string's characters starts with the width flag, and
                // room is counted again after it.
                cur.append(char(p.high ? 1 : 0));
                room = (kMaxRecord - cur.size()) / width * width;
            }
            const qsizetype take = std::min(room, p.chars.size() - done);
            cur += p.chars.mid(done, take);
            done += take;
        }
    }
    // The last record is written if it holds data, or if nothing has been flushed yet, so the
    // first record is always written even when it is empty.
    if (!cur.isEmpty() || id == firstId)
        flush();
    return out;
}

} // namespace

// Only these four exact strings map to built-in indices 1 to 4; any other string gives 0, the
// general format.
int BuiltInNumberFormat(const QString& format)
{
    if (format == QLatin1String("0"))
        return 1;
    if (format == QLatin1String("0.00"))
        return 2;
    if (format == QLatin1String("#,##0"))
        return 3;
    if (format == QLatin1String("#,##0.00"))
        return 4;
    return 0;
}

bool Format::operator<(const Format& o) const
{
    // All seven fields are compared, so Format can key a std::map, and formats equal in every
    // field share one XF.
    return std::tie(bold, wrap, border, shrink, halign, valign, numberFormat)
           < std::tie(o.bold, o.wrap, o.border, o.shrink, o.halign, o.valign, o.numberFormat);
}

QByteArray MakeRecord(quint16 id, const QByteArray& data)
{
    QByteArray r;
    put16(r, id);
    // The length field is 16 bits, and callers keep bodies within kMaxRecord.
    put16(r, quint16(data.size()));
    return r + data;
}

QByteArray SstRecords(const std::vector<QString>& strings, quint32 totalRefs)
{
    QByteArray head;
    // totalRefs counts every text cell, and the second count covers distinct strings only; cells
    // "a", "b", "a" give 3 and 2.
    put32(head, totalRefs);
    put32(head, quint32(strings.size()));
    return layStrings(kSst, head, strings);
}

QByteArray AppendStrings(quint16 lastId, const QByteArray& lastData, const std::vector<QString>& strings)
{
    // Carries on from an existing record (its id and body), so the new strings follow the ones
    // already in it and spill into CONTINUE records as needed.
    return layStrings(lastId, lastData, strings);
}

int WorkbookWriter::addSheet(const QString& name)
{
    // The returned index is what every setter takes, and at() throws std::out_of_range for a bad
    // one.
    m_sheets.push_back({name, {}, {}, {}, {}});
    return int(m_sheets.size()) - 1;
}

void WorkbookWriter::setText(int sheet, int row, int col, const QString& text, const Format& format)
{
    OutCell c;
    c.kind = OutCell::Text;
    c.text = text;
    c.format = format;
    // Setting a cell again replaces it, whatever kind it was.
    m_sheets.at(size_t(sheet)).cells[{row, col}] = c;
}

void WorkbookWriter::setNumber(int sheet, int row, int col, double value, const Format& format)
{
    OutCell c;
    c.kind = OutCell::Number;
    c.number = value;
    c.format = format;
    m_sheets.at(size_t(sheet)).cells[{row, col}] = c;
}

void WorkbookWriter::setBlank(int sheet, int row, int col, const Format& format)
{
    // kind keeps OutCell's default; workbookStream writes any cell that is neither Text nor Number
    // as BLANK.
    OutCell c;
    c.format = format;
    m_sheets.at(size_t(sheet)).cells[{row, col}] = c;
}

void WorkbookWriter::merge(int sheet, const Range& r)
{
    OutSheet& s = m_sheets.at(size_t(sheet));
    const auto it = s.cells.find({r.firstRow, r.firstCol});
    // The top-left cell's format, or the default if that cell is unset, is copied onto every other
    // covered cell, and anything those cells held is replaced by a blank.
    const Format f = it == s.cells.end() ? Format{} : it->second.format;
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        for (int col = r.firstCol; col <= r.lastCol; ++col)
            if (row != r.firstRow || col != r.firstCol)
                setBlank(sheet, row, col, f);
    s.merges.push_back(r);
}

void WorkbookWriter::setColumnWidth(int sheet, int col, double characters)
{
    // The width is in 1/256 of a character: 12.5 characters gives 3200, clamped to 16 bits.
    m_sheets.at(size_t(sheet)).widths[col] = std::clamp(int(characters * 256), 0, 0xFFFF);
}

namespace {

// A built-in name of a sheet (6 Print_Area, 7 Print_Titles) for a range of it, through the
// sheet's entry `ixti` of EXTERNSHEET.
QByteArray builtInName(quint8 which, int sheet, quint16 ixti, const Range& r)
{
    QByteArray d;
    put16(d, 0x0020); // built in
    d.append('\0');   // no key
    d.append(char(1)); // one character
    put16(d, 11);      // formula bytes
    put16(d, 0);
    // The name is local to this sheet, counted from 1.
    put16(d, quint16(sheet + 1)); // the sheet's own name
    d.append(QByteArray(4, '\0'));
    d.append('\0'); // 8-bit characters
    d.append(char(which));
    d.append(char(0x3B)); // tArea3d, absolute
    put16(d, ixti);
    for (int v : {r.firstRow, r.lastRow, r.firstCol, r.lastCol})
        put16(d, quint16(v));
    return MakeRecord(kName, d);
}

} // namespace

QByteArray WorkbookWriter::definedNames(const std::vector<OutSheet>& sheets)
{
    // The sheets' print areas and titles, each through its entry of the internal reference
    // list (SUPBOOK, EXTERNSHEET), as spreadsheet programs write them.
    std::vector<int> named;
    for (size_t si = 0; si < sheets.size(); ++si)
        if (sheets[si].page.printArea || sheets[si].page.repeatedRows > 0)
            named.push_back(int(si));
    if (named.empty())
        return {};
    QByteArray supBook;
    put16(supBook, quint16(sheets.size()));
    put16(supBook, 0x0401); // this workbook
    QByteArray externSheet;
    put16(externSheet, quint16(named.size()));
    // Entry k names sheet named[k] as both its first and last sheet, so k is the ixti passed to
    // builtInName below.
    for (int si : named) {
        put16(externSheet, 0);
        put16(externSheet, quint16(si));
        put16(externSheet, quint16(si));
    }
    QByteArray out = MakeRecord(0x01AE, supBook) + MakeRecord(kExternSheet, externSheet);
    for (size_t k = 0; k < named.size(); ++k) {
        const PageSetup& page = sheets[size_t(named[k])].page;
        if (page.printArea)
            out += builtInName(0x06, named[k], quint16(k), *page.printArea);
        if (page.repeatedRows > 0)
            out += builtInName(0x07, named[k], quint16(k), Range{0, page.repeatedRows - 1, 0, 0xFF});
    }
    return out;
}

void WorkbookWriter::setPageSetup(int sheet, const PageSetup& setup)
{
    m_sheets.at(size_t(sheet)).page = setup;
}

QByteArray WorkbookWriter::workbookStream() const
{
    // Cell formats and strings of every sheet.
    std::map<Format, int> xfIndex;
    std::vector<Format> xfs;
    std::vector<QString> strings;
    std::map<QString, quint32> stringIndex;
    // refs counts every text cell, repeats included, for the SST header.
    quint32 refs = 0;
    for (const OutSheet& s : m_sheets) {
        for (const auto& [pos, c] : s.cells) {
            if (!xfIndex.count(c.format)) {
                // Collected formats are numbered from 16 because sixteen default XF records take
                // indices 0 to 15.
                xfIndex[c.format] = 16 + int(xfs.size());
                xfs.push_back(c.format);
            }
            if (c.kind == OutCell::Text) {
                ++refs;
                if (!stringIndex.count(c.text)) {
                    stringIndex[c.text] = quint32(strings.size());
                    strings.push_back(c.text);
                }
            }
        }
    }

    QByteArray globals = MakeRecord(kBof, bof(0x0005));
    QByteArray cp;
    put16(cp, 1200);
    globals += MakeRecord(0x0042, cp); // CODEPAGE: UTF-16
    QByteArray win;
    for (quint16 v : {0x0168, 0x001E, 0x3A5C, 0x23BE, 0x0038, 0, 0, 1, 0x0258})
        put16(win, v);
    globals += MakeRecord(0x003D, win); // WINDOW1
    QByteArray mode;
    put16(mode, 0);
    globals += MakeRecord(kDateMode, mode);
    for (int i = 0; i < 4; ++i)
        globals += MakeRecord(kFont, font(false));
    globals += MakeRecord(kFont, font(true)); // index 5: index 4 does not exist
    // Fifteen style XFs and then one cell XF, all with the default format, fill indices 0 to 15.
    for (int i = 0; i < 16; ++i)
        globals += MakeRecord(kXf, xf(0, i < 15, Format{}));
    for (const Format& f : xfs)
        globals += MakeRecord(kXf, xf(f.bold ? 5 : 0, false, f));
    globals += MakeRecord(0x0293, QByteArray("\x00\x80\x00\xFF", 4)); // STYLE "Normal"
    std::vector<qsizetype> boundPos;
    for (const OutSheet& s : m_sheets) {
        QByteArray b;
        put32(b, 0); // the sheet's position, set below
        b.append('\0');
        b.append('\0');
        // Sheet names are cut to 31 characters.
        const QString name = s.name.left(31);
        b.append(char(name.size()));
        b.append(char(1));
        for (QChar c : name)
            put16(b, c.unicode());
        // The BOUNDSHEET body starts after the 4-byte record header, so its 32-bit position field
        // sits at globals.size() + 4.
        boundPos.push_back(globals.size() + 4);
        globals += MakeRecord(kBoundSheet, b);
    }
    globals += definedNames(m_sheets);
    globals += SstRecords(strings, refs);
    globals += MakeRecord(kEof, QByteArray());

    QByteArray sheets;
    for (size_t si = 0; si < m_sheets.size(); ++si) {
        const OutSheet& s = m_sheets[si];
        // Each sheet starts after the complete globals plus all earlier sheets: with 2000 bytes of
        // globals and a 500-byte first sheet, the second starts at 2500. set32 overwrites in
        // place, so the size of globals does not change.
        set32(globals, boundPos[si], quint32(globals.size() + sheets.size()));
        QByteArray d = MakeRecord(kBof, bof(0x0010));
        QByteArray v;
        put16(v, 100);
        d += MakeRecord(0x000C, v); // CALCCOUNT
        v.clear();
        put16(v, 1);
        d += MakeRecord(0x000D, v); // CALCMODE automatic
        d += MakeRecord(0x000F, v); // REFMODE A1
        v.clear();
        put16(v, 0);
        d += MakeRecord(0x0011, v); // ITERATION off
        v.clear();
        putF64(v, 0.001);
        d += MakeRecord(0x0010, v); // DELTA
        v.clear();
        put16(v, 1);
        d += MakeRecord(0x005F, v); // SAVERECALC
        d += MakeRecord(0x0080, QByteArray(8, '\0')); // GUTS
        v.clear();
        put16(v, 0);
        put16(v, 0x00FF);
        d += MakeRecord(0x0225, v); // DEFAULTROWHEIGHT
        v.clear();
        put16(v, 0x04C1 | (s.page.fitToWidth ? 0x0100 : 0)); // fit to pages as SETUP says
        d += MakeRecord(0x0081, v); // WSBOOL
        for (const auto& [col, width] : s.widths) {
            QByteArray ci;
            put16(ci, quint16(col));
            put16(ci, quint16(col));
            put16(ci, quint16(width));
            put16(ci, 15);
            put16(ci, 0);
            put16(ci, 0);
            d += MakeRecord(kColInfo, ci);
        }
        // For an empty sheet, lastRow and lastCol stay -1, so every DIMENSIONS field comes out 0.
        int lastRow = -1, lastCol = -1, firstRow = 0x7FFFFFFF, firstCol = 0xFFFF;
        for (const auto& [pos, c] : s.cells) {
            firstRow = std::min(firstRow, pos.first);
            lastRow = std::max(lastRow, pos.first);
            firstCol = std::min(firstCol, pos.second);
            lastCol = std::max(lastCol, pos.second);
        }
        QByteArray dim;
        put32(dim, lastRow < 0 ? 0 : quint32(firstRow));
        put32(dim, quint32(lastRow + 1));
        put16(dim, lastCol < 0 ? 0 : quint16(firstCol));
        put16(dim, quint16(lastCol + 1));
        put16(dim, 0);
        d += MakeRecord(0x0200, dim); // DIMENSIONS
        if (!s.page.header.isEmpty()) {
            // "&C" centres it; a "&" of the text is doubled; at most 255 characters.
            QString text = s.page.header;
            text.replace(QLatin1Char('&'), QStringLiteral("&&"));
            text = (QStringLiteral("&C") + text).left(255);
            qsizetype ampersands = 0; // a cut through a doubled "&" leaves half of it
            // Counting stops before index 2, so the leading "&C" is never counted.
            for (qsizetype i = text.size() - 1; i >= 2 && text[i] == QLatin1Char('&'); --i)
                ++ampersands;
            // If the 255-character cut falls inside a doubled "&", the text ends in an odd run of
            // ampersands, and that lone "&" is dropped.
            if (ampersands % 2 != 0)
                text.chop(1);
            QByteArray h;
            put16(h, quint16(text.size()));
            h.append('\x01'); // UTF-16
            for (const QChar ch : text)
                put16(h, ch.unicode());
            d += MakeRecord(0x0014, h); // HEADER
        }
        if (s.page.landscape || s.page.fitToWidth) {
            QByteArray su;
            put16(su, 9);   // A4
            put16(su, 100); // scale
            put16(su, 1);   // first page number
            put16(su, s.page.fitToWidth ? 1 : 0); // pages wide
            put16(su, 0);   // pages high: as many as it takes
            put16(su, s.page.landscape ? 0x0000 : 0x0002); // portrait flag; the rest defined
            put16(su, 600);
            put16(su, 600);
            putF64(su, 0.5); // header margin
            putF64(su, 0.5); // footer margin
            put16(su, 1);    // copies
            d += MakeRecord(0x00A1, su); // SETUP
        }
        std::map<int, std::pair<int, int>> rows;
        for (const auto& [pos, c] : s.cells) {
            // Each row's span runs from its first to its last used column; cells at columns 2 and
            // 5 give 2 and, written below, 6.
            auto& span = rows.try_emplace(pos.first, pos.second, pos.second).first->second;
            span.first = std::min(span.first, pos.second);
            span.second = std::max(span.second, pos.second);
        }
        for (const auto& [row, span] : rows) {
            QByteArray rr;
            put16(rr, quint16(row));
            put16(rr, quint16(span.first));
            put16(rr, quint16(span.second + 1));
            put16(rr, 0x00FF);
            put16(rr, 0);
            put16(rr, 0);
            put16(rr, 0x0100);
            put16(rr, 0x000F);
            d += MakeRecord(kRow, rr);
        }
        // std::map order writes the cells by row and then column, after all ROW records.
        for (const auto& [pos, c] : s.cells) {
            QByteArray cell;
            put16(cell, quint16(pos.first));
            put16(cell, quint16(pos.second));
            put16(cell, quint16(xfIndex.at(c.format)));
            if (c.kind == OutCell::Text) {
                put32(cell, stringIndex.at(c.text));
                d += MakeRecord(kLabelSst, cell);
            } else if (c.kind == OutCell::Number) {
                putF64(cell, c.number);
                d += MakeRecord(kNumber, cell);
            } else {
                d += MakeRecord(kBlank, cell);
            }
        }
        // One MERGEDCELLS record holds at most 1026 ranges (2 + 1026 × 8 = 8210 bytes, within
        // kMaxRecord); 1500 merges go out as 1026 and 474.
        for (size_t k = 0; k < s.merges.size(); k += 1026) {
            QByteArray m;
            const size_t n = std::min<size_t>(1026, s.merges.size() - k);
            put16(m, quint16(n));
            for (size_t j = k; j < k + n; ++j) {
                const Range& r = s.merges[j];
                for (int v2 : {r.firstRow, r.lastRow, r.firstCol, r.lastCol})
                    put16(m, quint16(v2));
            }
            d += MakeRecord(kMergedCells, m);
        }
        const int frozenRows = s.page.frozenRows, frozenCols = s.page.frozenColumns;
        const bool frozen = frozenRows > 0 || frozenCols > 0;
        QByteArray w2;
        // Only the first sheet is selected; frozen panes without a split bar.
        put16(w2, quint16((si == 0 ? 0x06B6 : 0x00B6) | (frozen ? 0x0108 : 0)));
        for (int k = 0; k < 4; ++k)
            put16(w2, k == 2 ? 0x40 : 0);
        put16(w2, 0);
        put16(w2, 0);
        put32(w2, 0);
        d += MakeRecord(0x023E, w2); // WINDOW2
        if (frozen) {
            QByteArray pane;
            put16(pane, quint16(frozenCols));
            put16(pane, quint16(frozenRows));
            put16(pane, quint16(frozenRows)); // first row of the lower pane
            put16(pane, quint16(frozenCols)); // first column of the right pane
            // The active pane: lower right, upper right or lower left, as there are panes.
            pane.append(char(frozenRows > 0 && frozenCols > 0 ? 0 : frozenRows > 0 ? 2 : 1));
            pane.append('\0');
            d += MakeRecord(0x0041, pane); // PANE
        }
        d += MakeRecord(kEof, QByteArray());
        sheets += d;
    }
    return globals + sheets;
}

QByteArray WorkbookWriter::fileBytes() const
{
    QByteArray stream = workbookStream();
    // The padding adds zero bytes after the final EOF record.
    if (stream.size() < 4096)
        stream.resize(4096, '\0'); // kept out of the mini stream, as most writers do
    return CompoundFile::buildStreams({{QStringLiteral("Workbook"), stream}});
}

void SaveFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and replaces path only on commit; a short write also
    // fails, and the old file is left as it was.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw XlsError(QStringLiteral("Cannot write \"%1\": %2").arg(path, f.errorString()));
}

void WorkbookWriter::save(const QString& path) const
{
    SaveFileAtomically(path, fileBytes());
}

} // namespace xls
