/*
 * Edits one sheet of a BIFF8 workbook held in a compound file and returns the rebuilt file as
 * bytes. ReplaceCellTexts rewrites the chosen sheet's text cells: each replaced text points at a
 * new shared string appended to the SST, and each replaced number becomes a NUMBER record with a
 * cell format added after the existing XF records. It then rebuilds the globals, lays the sheets
 * out again in their old stream order, moves their INDEX positions and patches every BOUNDSHEET
 * offset before rebuilding the compound file. The helpers read sheet names and offsets, find a
 * substream's end and shift INDEX positions.
 */
#include "platform/xls/XlsEdit.h"
#include "platform/xls/Biff.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/Cfb.h"
#include "platform/xls/XlsWriter.h"

#include <algorithm>

namespace xls {

namespace {

// One BOUNDSHEET record; offset is the stream position of the sheet's BOF, read from the record's
// first four bytes.
struct Bound {
    qsizetype recordPos; // of the BOUNDSHEET record in the old globals
    quint32 offset;
    QString name;
};

// The globals' BOUNDSHEET records, with the sheet names.
std::vector<Bound> boundSheets(const std::vector<Record>& globals)
{
    std::vector<Bound> out;
    for (const Record& r : globals) {
        if (r.id != kBoundSheet)
            continue;
        // The name's length is at byte 6, bit 0 of byte 7 tells two-byte characters from one-byte
        // ones, and the characters start at byte 8.
        const int cch = u8(r.data, 6);
        const bool high = u8(r.data, 7) & 1;
        QString name;
        for (int i = 0; i < cch; ++i)
            name += QChar(char16_t(high ? u16(r.data, 8 + 2 * i) : u8(r.data, 8 + i)));
        out.push_back({r.pos, u32(r.data, 0), name});
    }
    return out;
}

// Where a sheet's substream ends: after the EOF that closes its BOF (charts nest).
qsizetype substreamEnd(const QByteArray& bytes)
{
    // A chart in a sheet brings its own BOF and EOF, so only the EOF closing the outermost BOF
    // ends the substream: BOF, BOF, EOF, EOF ends after the second EOF.
    int depth = 0;
    qsizetype pos = 0;
    while (pos + 4 <= bytes.size()) {
        const quint16 id = u16(bytes, pos);
        const qsizetype len = u16(bytes, pos + 2);
        if (pos + 4 + len > bytes.size())
            throw XlsError(QStringLiteral("A sheet record is truncated"));
        pos += 4 + len;
        if (id == kBof)
            ++depth;
        else if (id == kEof && --depth <= 0)
            return pos;
    }
    throw XlsError(QStringLiteral("A sheet has no EOF record"));
}

// Moves the absolute stream positions of a sheet's INDEX record by delta.
void shiftIndex(QByteArray& sheetBytes, qint64 delta)
{
    if (delta == 0)
        return;
    // Only records up to the sheet's EOF are read, so following bytes are not taken for records;
    // positions still match sheetBytes since left() keeps its start.
    for (const Record& r : ReadRecords(sheetBytes.left(substreamEnd(sheetBytes)), 0, false)) {
        if (r.id != kIndex)
            continue;
        const qsizetype data = r.pos + 4;
        if (r.data.size() < 16)
            throw XlsError(QStringLiteral("An INDEX record is too short"));
        // Every nonzero 32-bit value from byte 12 of the body on is taken as an absolute stream
        // position; zeros stay. A sheet moved from 5000 to 5200 has delta 200, so 5100 becomes
        // 5300. Only the first INDEX record changes.
        for (qsizetype off = 12; off + 4 <= r.data.size(); off += 4) {
            const quint32 v = u32(r.data, off);
            if (v != 0)
                set32(sheetBytes, data + off, quint32(qint64(v) + delta));
        }
        return;
    }
}

} // namespace

QByteArray ReplaceCellTexts(const QByteArray& file, const QString& sheetName,
                            const std::map<std::pair<int, int>, QString>& texts,
                            const std::map<std::pair<int, int>, CellNumber>& numbers)
{
    const CompoundFile cf = CompoundFile::parse(file);
    const int wbEntry = cf.find(QStringLiteral("Workbook"));
    if (wbEntry < 0)
        throw XlsError(QStringLiteral("The file holds no BIFF8 workbook"));
    const QByteArray stream = cf.streamData(wbEntry);
    // Reading it whole first proves every structure before anything is written.
    const Workbook book = Workbook::fromStream(stream);
    const std::vector<Record> globals = ReadRecords(stream, 0, true);
    std::vector<Bound> bounds = boundSheets(globals);
    // Case is ignored and the first BOUNDSHEET with a matching name is taken.
    const auto target = std::find_if(bounds.begin(), bounds.end(), [&](const Bound& b) {
        return b.name.compare(sheetName, Qt::CaseInsensitive) == 0;
    });
    if (target == bounds.end())
        throw XlsError(QStringLiteral("The workbook has no sheet '%1'").arg(sheetName));
    // The globals end one past their last record.
    const qsizetype globalsEnd = globals.back().pos + 4 + globals.back().data.size();

    // Sheets in stream order; each owns the bytes up to the next one.
    std::vector<size_t> order(bounds.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bounds[a].offset < bounds[b].offset; });
    // Each sheet must start after the globals and inside the stream, so the layout below never
    // copies globals as sheet bytes or reads past the end.
    for (size_t i : order)
        if (bounds[i].offset < quint32(globalsEnd) || bounds[i].offset >= quint32(stream.size()))
            throw XlsError(QStringLiteral("Sheet '%1' lies outside the workbook stream").arg(bounds[i].name));

    // New strings go after the existing table; the edited sheet's cells point at them.
    const quint32 firstNew = quint32(book.sharedStrings().size());
    // The n-th added string gets index firstNew + n, since the old strings stay first: with 40
    // strings the first new one is 40.
    std::vector<QString> added;
    const size_t targetIdx = size_t(target - bounds.begin());
    const qsizetype tStart = bounds[targetIdx].offset;
    const auto tPos = std::find(order.begin(), order.end(), targetIdx);
    // The target's bytes run to the next sheet's start in stream order, or to the stream's end for
    // the last sheet.
    const qsizetype tEnd = tPos + 1 == order.end() ? stream.size() : qsizetype(bounds[*(tPos + 1)].offset);
    const QByteArray segment = stream.mid(tStart, tEnd - tStart);
    const qsizetype sheetLen = substreamEnd(segment);
    const QByteArray oldSheet = segment.left(sheetLen);
    const QByteArray tail = segment.mid(sheetLen); // whatever follows the sheet's EOF stays
    QByteArray newSheet;
    bool resized = false;
    // Matched cells are erased from these copies, so whatever remains at the end was asked for but
    // not found.
    std::map<std::pair<int, int>, QString> pending = texts;
    std::map<std::pair<int, int>, CellNumber> pendingNumbers = numbers;
    // The cell formats (XF records) of the globals: a number takes a copy of its cell's
    // format with the number format, added after them.
    std::vector<size_t> xfRecords;
    for (size_t i = 0; i < globals.size(); ++i)
        if (globals[i].id == kXf)
            xfRecords.push_back(i);
    std::map<std::pair<int, int>, quint16> addedXf; // (old XF, number format) -> new XF
    std::vector<QByteArray> newXfRecords;
    const std::vector<Record> sheetRecs = ReadRecords(oldSheet, 0, false);
    for (const Record& r : sheetRecs) {
        QByteArray rec = oldSheet.mid(r.pos, 4 + r.data.size());
        const bool textCell = r.id == kLabelSst || r.id == kLabel || r.id == kRString;
        // Text cells hold row, column and XF index in their first six bytes; only a text cell is
        // matched, so a number cannot replace a numeric or blank cell.
        const auto number = textCell && r.data.size() >= 6 ? pendingNumbers.find({u16(r.data, 0), u16(r.data, 2)}) : pendingNumbers.end();
        if (number != pendingNumbers.end()) {
            const int oldXf = u16(r.data, 4);
            if (oldXf >= int(xfRecords.size()))
                throw XlsError(QStringLiteral("A cell of sheet '%1' names a format the workbook lacks").arg(sheetName));
            const auto key = std::pair{oldXf, number->second.numberFormat};
            auto known = addedXf.find(key);
            // One new XF per pair of old XF and number format, shared by cells with the same pair;
            // its index follows the existing and already added XFs, so with 21 XF records the
            // first new one is 21.
            if (known == addedXf.end()) {
                QByteArray xf = globals[xfRecords[size_t(oldXf)]].data;
                if (xf.size() < 10)
                    throw XlsError(QStringLiteral("A cell format of the workbook is too short"));
                // Bytes 2 and 3 of the XF body hold the number format index, low byte first.
                xf[2] = char(number->second.numberFormat & 0xFF);
                xf[3] = char(number->second.numberFormat >> 8);
                xf[9] = char(quint8(xf[9]) | 0x04); // the number format is the cell's own
                known = addedXf.emplace(key, quint16(xfRecords.size() + newXfRecords.size())).first;
                newXfRecords.push_back(MakeRecord(kXf, xf));
            }
            // The NUMBER record keeps row and column, takes the new XF and adds the 8-byte value.
            QByteArray d = r.data.left(4);
            put16(d, known->second);
            putF64(d, number->second.value);
            rec = MakeRecord(kNumber, d);
            // The record changes length, so positions inside the sheet no longer hold.
            resized = true;
            pendingNumbers.erase(number);
            // A cell asked for as both text and number becomes the number, and its text request is
            // dropped.
            pending.erase({u16(r.data, 0), u16(r.data, 2)});
            newSheet += rec;
            continue;
        }
        const auto it = textCell && r.data.size() >= 6 ? pending.find({u16(r.data, 0), u16(r.data, 2)}) : pending.end();
        if (it != pending.end()) {
            // Each replaced cell gets its own new string, even when two texts are equal.
            const quint32 isst = firstNew + quint32(added.size());
            added.push_back(it->second);
            pending.erase(it);
            if (r.id == kLabelSst) {
                // A LABELSST keeps its length: the string index follows the 4-byte header and 6
                // bytes of row, column and XF, so it is set in place.
                set32(rec, 4 + 6, isst);
            } else {
                // A LABEL or RSTRING becomes a LABELSST with the same row, column and format.
                QByteArray d = r.data.left(6);
                put32(d, isst);
                rec = MakeRecord(kLabelSst, d);
                resized = true;
            }
        }
        newSheet += rec;
    }
    // One leftover number joins pending only to be reported; the message names the first leftover
    // by row then column, 0-based as in the records.
    if (!pendingNumbers.empty())
        pending.emplace(pendingNumbers.begin()->first, QString());
    if (!pending.empty())
        throw XlsError(QStringLiteral("Cell (%1, %2) of sheet '%3' holds no text to replace")
                           .arg(pending.begin()->first.first)
                           .arg(pending.begin()->first.second)
                           .arg(sheetName));
    if (resized) {
        // Row offsets no longer hold; INDEX and DBCELL are optional and go.
        QByteArray pruned;
        for (const Record& r : ReadRecords(newSheet, 0, false))
            if (r.id != kIndex && r.id != kDbCell)
                pruned += MakeRecord(r.id, r.data);
        newSheet = pruned;
    }
    // The tail is added after pruning, so its records are neither read nor dropped.
    newSheet += tail;

    // Globals: the old table stays byte for byte, the new strings follow it; the lookup
    // table EXTSST would no longer cover them and goes.
    QByteArray newGlobals;
    std::vector<qsizetype> boundAt; // new position of each BOUNDSHEET record
    bool haveSst = false;
    for (size_t i = 0; i < globals.size(); ++i) {
        const Record& r = globals[i];
        if (r.id == kExtSst)
            continue;
        // A workbook with no SST gets one holding only the added strings, placed before the
        // globals' EOF.
        if (r.id == kEof && !haveSst) {
            newGlobals += SstRecords(added, quint32(added.size()));
            haveSst = true;
        }
        // BOUNDSHEET records are met in the same order as bounds, so boundAt[i] belongs to
        // bounds[i].
        if (r.id == kBoundSheet)
            boundAt.push_back(newGlobals.size());
        QByteArray rec = stream.mid(r.pos, 4 + r.data.size());
        // The new XF records go right after the last existing XF, where the indices given them
        // above expect them.
        if (!xfRecords.empty() && i == xfRecords.back()) {
            newGlobals += rec;
            for (const QByteArray& xf : newXfRecords)
                newGlobals += xf;
            continue;
        }
        if (r.id == kSst) {
            // The old records stay as they are; new strings fill the last one and run on.
            haveSst = true;
            size_t last = i;
            while (last + 1 < globals.size() && globals[last + 1].id == kContinue)
                ++last;
            QByteArray sstData = r.data;
            // Both counts at the start of the SST grow by the number of added strings, each used
            // by exactly one cell.
            set32(sstData, 0, u32(r.data, 0) + quint32(added.size()));
            set32(sstData, 4, u32(r.data, 4) + quint32(added.size()));
            // Without CONTINUE records the strings go onto the SST itself; otherwise middle
            // CONTINUE records are copied unchanged and the strings go onto the last one.
            if (last == i) {
                newGlobals += AppendStrings(kSst, sstData, added);
            } else {
                newGlobals += MakeRecord(kSst, sstData);
                for (size_t j = i + 1; j < last; ++j)
                    newGlobals += stream.mid(globals[j].pos, 4 + globals[j].data.size());
                newGlobals += AppendStrings(kContinue, globals[last].data, added);
            }
            // Skips the CONTINUE records already written.
            i = last;
            continue;
        }
        newGlobals += rec;
    }
    // Anything between the globals' EOF and the first sheet stays.
    newGlobals += stream.mid(globalsEnd, qsizetype(bounds[order.front()].offset) - globalsEnd);

    QByteArray out = newGlobals;
    std::vector<quint32> newOffset(bounds.size());
    // Sheets keep their old stream order, each starting where the output has grown to; newOffset
    // keeps that start for its BOUNDSHEET.
    for (size_t k = 0; k < order.size(); ++k) {
        const size_t i = order[k];
        const qsizetype start = bounds[i].offset;
        const qsizetype end = k + 1 == order.size() ? stream.size() : qsizetype(bounds[order[k + 1]].offset);
        newOffset[i] = quint32(out.size());
        QByteArray bytes = i == targetIdx ? newSheet : stream.mid(start, end - start);
        // A resized target has lost its INDEX; every other sheet's positions move by its new start
        // minus its old one.
        if (i != targetIdx || !resized)
            shiftIndex(bytes, qint64(out.size()) - start);
        out += bytes;
    }
    for (size_t i = 0; i < bounds.size(); ++i)
        set32(out, boundAt[i] + 4, newOffset[i]);

    std::vector<DirEntry> entries = cf.entries();
    std::vector<QByteArray> contents;
    // Only stream entries (type 2) carry contents: the workbook stream takes the rebuilt bytes and
    // every other stream is copied.
    for (int e = 0; e < int(entries.size()); ++e)
        contents.push_back(entries[size_t(e)].type == 2 ? (e == wbEntry ? out : cf.streamData(e)) : QByteArray());
    return CompoundFile::build(std::move(entries), contents);
}

} // namespace xls
