/*
 * Tests the xls library end to end. They read BIFF8 workbooks in compound files, built byte by
 * byte or taken from fixtures other programs wrote, write new workbooks and read them back, and
 * edit cell texts in place while other streams and sheets stay as they were. They also read .xlsx
 * packages and .csv files through the same table interface, and check the streaming XML reader
 * behind .xlsx parts. The helpers in the anonymous namespace build records and tiny workbooks in
 * memory, or zip packages by running Python. Some checks run outside readers (xlrd, the staged
 * xlsdump tool) over our output. The helpers share no state; each test builds its own bytes or
 * files, mostly in a QTemporaryDir.
 */
#include "tests/support/TestMain.h"
#include <TestPaths.h>

#include "platform/xls/Biff.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/Cfb.h"
#include "platform/xls/TextBook.h"
#include "platform/xls/XlsEdit.h"
#include "platform/xls/XlsTable.h"
#include "platform/xls/XlsWriter.h"
#include "platform/xls/XmlScan.h"

#include <charconv>
#include <functional>
#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTemporaryDir>

using namespace xls;

namespace {

// Every hand-built record goes through MakeRecord. The code below relies on a 4-byte header in
// front of the data: handmade patches BOUNDSHEET at record start + 4, and the INDEX length is
// taken as 4 + 20.
QByteArray rec(quint16 id, const QByteArray& data) { return MakeRecord(id, data); }

// Two- and four-byte fields come from put16 and put32, so the bytes built here match what the
// library itself reads and writes.
QByteArray u16le(quint16 v)
{
    QByteArray b;
    put16(b, v);
    return b;
}
QByteArray u32le(quint32 v)
{
    QByteArray b;
    put32(b, v);
    return b;
}
// Emits each QChar as one 16-bit unit, with no length or flags byte. Callers put the character
// count and the 16-bit flag byte in front. A character outside the BMP is already two QChars, so
// it comes out as two units.
QByteArray utf16(const QString& s)
{
    QByteArray b;
    for (QChar c : s)
        put16(b, c.unicode());
    return b;
}

// A cell record: row, col, xf and the rest.
QByteArray cell(quint16 id, int row, int col, const QByteArray& rest, int xf = 15)
{
    // Every cell record starts with row, column and XF index, 16 bits each, in that order. The XF
    // default of 15 is the General format that handmade sets up, so a cell built without an xf
    // shows plain numbers.
    return rec(id, u16le(quint16(row)) + u16le(quint16(col)) + u16le(quint16(xf)) + rest);
}

// The version 0x0600 marks BIFF8; the "not BIFF8" hostile row uses 0x0500 instead. handmade passes
// type 5 for the globals substream and 0x10 for the sheet. Twelve zero bytes fill out the record.
QByteArray bofData(quint16 type) { return u16le(0x0600) + u16le(type) + QByteArray(12, '\0'); }

// Only the number-format index varies. handmade uses 0 for the first sixteen XFs, 14 for XF 16 and
// 164 for XF 17, and that choice decides whether a number shows as a date.
QByteArray xfData(int format) { return u16le(0) + u16le(quint16(format)) + QByteArray(16, '\0'); }

// A hand-made workbook: globals extra records (before the sheet's BOUNDSHEET) and one
// sheet "S" of the given cell records; XF 15 is General, XF 16 a date, XF 17 custom 164.
QByteArray handmade(const QByteArray& globalsExtra, const QByteArray& sheetCells, const QByteArray& afterBound = {})
{
    // A FONT record of 14 zero bytes followed by the one-character name "A" with its length and
    // flag bytes; the loop below adds four copies of it.
    QByteArray fonts = rec(kFont, QByteArray(14, '\0') + QByteArray("\x01\x00" "A", 3));
    // globalsExtra goes right after the globals BOF, ahead of fonts and XFs. This is where tests
    // put SST, FORMAT, DATEMODE or FILEPASS records that the reader must see before the sheet's
    // cells.
    QByteArray g = rec(kBof, bofData(5)) + globalsExtra;
    for (int i = 0; i < 4; ++i)
        g += fonts;
    // Sixteen XFs with format 0 fill indexes 0 to 15, so XF 15 is General. The next two become XF
    // 16 (format 14, a built-in date) and XF 17 (custom format 164).
    for (int i = 0; i < 16; ++i)
        g += rec(kXf, xfData(0));
    g += rec(kXf, xfData(14));
    g += rec(kXf, xfData(164));
    // The sheet's stream offset is unknown until the globals are complete, so its position is
    // remembered and the offset field patched afterwards.
    const qsizetype boundAt = g.size();
    // The first four data bytes are the sheet's stream offset, left 0 for now. Option bytes and
    // the one-character name "S" with its length follow.
    g += rec(kBoundSheet, u32le(0) + QByteArray("\x00\x00\x01\x00" "S", 5));
    // afterBound lets a test place records such as EXTERNSHEET and NAME after the BOUNDSHEET,
    // which is where definedNamesAreTables needs them.
    g += afterBound;
    g += rec(kEof, {});
    // The sheet substream directly follows the globals' EOF, so its offset is the final globals
    // size. The +4 skips the record header to reach the offset field. For example, globals of
    // 1,000 bytes put the sheet's BOF at stream offset 1,000.
    set32(g, boundAt + 4, quint32(g.size()));
    const QByteArray sheet = rec(kBof, bofData(0x10)) + sheetCells + rec(kEof, {});
    // The whole stream is stored under the name "Workbook" in a fresh compound file. This is the
    // stream name sheetBytes and the tests below look up.
    return CompoundFile::buildStreams({{QStringLiteral("Workbook"), g + sheet}});
}

// A string-table entry: cch, flags and the rest as given.
QByteArray sstHead(quint32 count) { return u32le(count) + u32le(count); }

// Collects column 0 of rows 0 to rows-1 of one sheet, in row order, so a test can compare a column
// with a QStringList.
QStringList sheetTexts(const Workbook& b, int sheet, int rows)
{
    QStringList out;
    for (int r = 0; r < rows; ++r)
        out << b.text(sheet, r, 0);
    return out;
}

// Returns an empty array when the file cannot be opened. Tests that need the bytes check isEmpty
// before going on.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// SLIP_SOURCE_DIR is pasted in at compile time, so fixtures are read from the source tree, not
// from the build directory.
QString fixture(const char* name)
{
    return QStringLiteral(SLIP_SOURCE_DIR "/tests/platform/xls/fixtures/") + QString::fromLatin1(name);
}

// The sheet substream bytes of a workbook file's sheet, as stored.
QByteArray sheetBytes(const QByteArray& file, const QString& name)
{
    // Parses the compound file again and reads the sheet offsets from the workbook's own
    // BOUNDSHEET data, so the range returned is the one the stored offsets describe.
    const CompoundFile cf = CompoundFile::parse(file);
    const QByteArray stream = cf.streamData(cf.find(QStringLiteral("Workbook")));
    const Workbook b = Workbook::fromStream(stream);
    const int i = b.sheetIndex(name);
    // Offsets are sorted because sheet order need not follow stream order. A sheet ends where the
    // next higher offset begins; the last one runs to the end of the stream.
    std::vector<quint32> starts;
    for (int k = 0; k < b.sheetCount(); ++k)
        starts.push_back(b.sheet(k).offset);
    std::sort(starts.begin(), starts.end());
    const quint32 start = b.sheet(i).offset;
    const auto next = std::upper_bound(starts.begin(), starts.end(), start);
    // Example: offsets 2,000 and 5,000 in an 8,000-byte stream give the first sheet bytes 2,000 to
    // 4,999 and the second 5,000 to 7,999. Both have length 3,000.
    return stream.mid(start, (next == starts.end() ? stream.size() : qsizetype(*next)) - start);
}

// Records of a sheet substream, INDEX left out (its pointers move with the stream).
QByteArray withoutIndex(const QByteArray& sheet)
{
    QByteArray out;
    // Re-emits every record except INDEX with MakeRecord. Two sheets whose only difference is the
    // absolute offsets stored in INDEX then compare equal byte for byte.
    for (const Record& r : ReadRecords(sheet, 0, true))
        if (r.id != kIndex)
            out += MakeRecord(r.id, r.data);
    return out;
}


// Each record of a table as "a|b|c", the column names first, as the importer reads them.
QStringList tableRows(const QString& path, const QString& sheet, int columns = -1)
{
    XlsConnection book;
    // Doubles every double quote so that a path containing quotes stays inside the quoted Data
    // Source value of the connection string.
    QString quoted = path;
    quoted.replace('"', "\"\"");
    book.open("Data Source=\"" + quoted + "\";Extended Properties=Excel 8.0");
    // Tables are named after the sheet with '$' appended, the same names TableNames lists for
    // sheets.
    const std::unique_ptr<Table> t = book.openTable(sheet + '$');
    // A negative column count means every column. A positive count compares only that many columns
    // from the left, for twins that differ in later columns.
    const int n = columns < 0 ? int(t->columnNames().size()) : columns;
    // The first line of the result is always the column names, so an empty sheet yields a list of
    // one empty string.
    QStringList out{t->columnNames().mid(0, n).join('|')};
    // Walks every record from first() until eof(). Each becomes one '|'-joined line of the first n
    // values.
    for (t->first(); !t->eof(); t->next()) {
        QStringList cells;
        for (int c = 0; c < n; ++c)
            cells << t->value(c);
        out << cells.join('|');
    }
    return out;
}

// An .xlsx package of the given parts (name -> XML), as a spreadsheet program would
// zip it; written with Python's zipfile, so the package is none of ours. A part given as
// "@bomb" is a sheet of 20 MB of blanks, which deflates a thousandfold; "@sst1m" shared
// strings of one text of a million bytes; "@rows" a sheet of
// 30,000 rows (n, "名n") of some 2 MB; "@rows-bad" and "@rows-badlate" the same with a number
// cell holding "x" in row 5 or 29,990, "@rows-badxml" with a cell's end tag wrong in row
// 29,000; "@rows-tricky" the same rows written so that a reader looking for a row to start
// at is misled: every 7th row without its number, every 17th numbered 0 (read as the one
// after the row before), every 11th after a comment holding a
// row, every 13th with a row in a CDATA section before its name ("<row r="1">名n"), and
// row 15,000 again at the end, its A cell now -1; "@rows-zero" every row after the first
// numbered 0.
void writePackage(const QString& path, const QList<std::pair<QString, QString>>& parts)
{
    // The script maps the "@" markers described above to generated XML and writes any other text
    // as UTF-8. Large parts are built inside Python, so they never pass through the command line.
    QString script = "import sys, zipfile\n"
                     "def part(t):\n"
                     "    if t == '@bomb': return b'<worksheet><sheetData>' + b' ' * (20 << 20) + b'</sheetData></worksheet>'\n"
                     "    if t == '@sst1m': return b'<sst><si><t>' + b'x' * 1000000 + b'</t></si></sst>'\n"
                     "    if t.startswith('@rows'):\n"
                     "        kind = t[5:]\n"
                     "        def row(i):\n"
                     "            a = 'x' if (kind == '-bad' and i == 5) or (kind == '-badlate' and i == 29990) else str(i)\n"
                     "            b = '名%d' % i\n"
                     "            end = '</w>' if kind == '-badxml' and i == 29000 else '</c>'\n"
                     "            head = '<row r=\"%d\">' % i\n"
                     "            if kind == '-zero' and i > 1: head = '<row r=\"0\">'\n"
                     "            if kind == '-tricky':\n"
                     "                if i % 7 == 0: head = '<row>'\n"
                     "                if i % 17 == 0: head = '<row r=\"0\">'\n"
                     "                if i % 11 == 0: head = '<!-- <row r=\"99999\"><c r=\"A99999\"><v>666</v></c></row> -->' + head\n"
                     "                if i % 13 == 0: b = '<![CDATA[<row r=\"1\">]]>' + b\n"
                     "            return (head + '<c r=\"A%d\"><v>%s</v>%s<c r=\"B%d\" t=\"inlineStr\"><is><t>%s</t></is></c></row>'\n"
                     "                    % (i, a, end, i, b))\n"
                     "        rows = ''.join(row(i) for i in range(1, 30001))\n"
                     "        if kind == '-tricky': rows += '<row r=\"15000\"><c r=\"A15000\"><v>-1</v></c></row>'\n"
                     "        return ('<worksheet><sheetData>' + rows + '</sheetData></worksheet>').encode('utf-8')\n"
                     "    return t.encode('utf-8')\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    // args[1] is a placeholder for the script, which is filled in only after every writestr line
    // has been added. args[2] is the zip path, which Python sees as sys.argv[1].
    QStringList args{"-c", QString(), path};
    for (const auto& [name, xml] : parts) {
        // sys.argv counts from the script's "-c"
        script += QStringLiteral("z.writestr(sys.argv[%1], part(sys.argv[%2]))\n").arg(args.size() - 1).arg(args.size());
        args << name << xml;
    }
    script += "z.close()\n";
    args[1] = script;
    QProcess py;
    py.start("/usr/bin/python3", args);
    // Thirty seconds covers building the 20 MB bomb part. A non-zero exit shows Python's stderr as
    // the failure message.
    QVERIFY(py.waitForFinished(30000));
    QVERIFY2(py.exitCode() == 0, py.readAllStandardError().constData());
}

// rId7 uses a target relative to xl/ and rId8 an absolute one from the package root. Both resolve
// to xl/worksheets/..., so the reader must handle both forms. Sheet order comes from workbook.xml,
// not from file names.
const QString kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId7\" Type=\"t\" Target=\"worksheets/sheet2.xml\"/>"
    "<Relationship Id=\"rId8\" Type=\"t\" Target=\"/xl/worksheets/sheet1.xml\"/></Relationships>";

// A workbook whose first sheet ("明细") is sheet2.xml, the second ("空") sheet1.xml.
QString workbookXml(bool date1904)
{
    // date1904 is written as 1 or 0, which selects the serial-date base the reader must apply to
    // date-formatted cells.
    return QStringLiteral("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                          "<workbookPr date1904=\"%1\"/><sheets><sheet name=\"明细\" sheetId=\"1\" r:id=\"rId7\"/>"
                          "<sheet name=\"空\" sheetId=\"2\" r:id=\"rId8\"/></sheets></workbook>")
        .arg(date1904 ? 1 : 0);
}

// Wraps row XML in a namespaced worksheet and sheetData, as a real sheet part has them. Tests pass
// "" for an empty sheet.
QString sheetXml(const QString& rows)
{
    return "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + rows
           + "</sheetData></worksheet>";
}

} // namespace

// Reading BIFF8 from hand-built records and from fixtures by other writers: shared strings split
// across CONTINUE records, RK numbers, every cell kind, formula results, date formats, defined
// names and formats. It also checks refusal of damaged files.
class TestXlsRead : public QObject {
    Q_OBJECT
private slots:
    void sharedStrings_data()
    {
        QTest::addColumn<QByteArray>("sst");
        QTest::addColumn<QStringList>("texts");
        // Split inside an 8-bit run: the CONTINUE starts with a flags byte.
        QTest::newRow("8-bit run split")
            << rec(kSst, sstHead(1) + u16le(8) + QByteArray("\x00" "ABC", 4)) + rec(kContinue, QByteArray("\x00" "DEFGH", 6))
            << QStringList{"ABCDEFGH"};
        // cch is 5 characters. The SST record holds the first two as UTF-16, and the CONTINUE
        // starts again with flag 0x01 before the remaining three.
        QTest::newRow("16-bit run split")
            << rec(kSst, sstHead(1) + u16le(5) + QByteArray("\x01", 1) + utf16(QStringLiteral("工资")))
                   + rec(kContinue, QByteArray("\x01", 1) + utf16(QStringLiteral("条制作")))
            << QStringList{"工资条制作"};
        // The first string starts with three 8-bit characters and finishes its five in 16-bit
        // after the boundary. The second string "ok" then begins inside the same CONTINUE, so the
        // reader must track the width per string, not per record.
        QTest::newRow("width changes across CONTINUE")
            << rec(kSst, sstHead(2) + u16le(5) + QByteArray("\x00" "ABC", 4))
                   + rec(kContinue, QByteArray("\x01", 1) + utf16(QStringLiteral("工资")) + u16le(2) + QByteArray("\x00" "ok", 3))
            << QStringList{"ABC工资", "ok"};
        // Here the boundary falls between strings. The CONTINUE begins with the next string's own
        // count and flags, with no extra flags byte in front.
        QTest::newRow("a string starts a CONTINUE")
            << rec(kSst, sstHead(2) + u16le(2) + QByteArray("\x00" "ab", 3))
                   + rec(kContinue, u16le(2) + QByteArray("\x01", 1) + utf16(QStringLiteral("姓名")))
            << QStringList{"ab", "姓名"};
        // Rich runs and phonetic data continue without a flags byte.
        QTest::newRow("rich runs across a boundary")
            << rec(kSst, sstHead(2) + u16le(3) + QByteArray("\x08", 1) + u16le(2) + QByteArray("xyz", 3) + QByteArray(5, '\x01'))
                   + rec(kContinue, QByteArray(3, '\x02') + u16le(4) + QByteArray("\x00" "next", 5))
            << QStringList{"xyz", "next"};
        // A phonetic block of 6 bytes (the u32 size) splits 2 + 4 across the boundary, as the two
        // rich runs of 4 bytes above split 5 + 3. These bytes are skipped without a width flag,
        // and the next string "z" must still be found.
        QTest::newRow("phonetic data across a boundary")
            << rec(kSst, sstHead(2) + u16le(1) + QByteArray("\x05", 1) + u32le(6) + utf16(QStringLiteral("工")) + QByteArray(2, '\x09'))
                   + rec(kContinue, QByteArray(4, '\x09') + u16le(1) + QByteArray("\x00" "z", 2))
            << QStringList{"工", "z"};
        // 10,001 characters at 2 bytes each make 20,002 bytes, over twice the 8,224-byte record
        // limit the row name gives. SstRecords must spread the string over several CONTINUEs. The
        // last character "尾" checks that nothing is lost at the end.
        const QString longText = QString(10000, QChar(0x8D44)) + QStringLiteral("尾");
        // The second argument of SstRecords equals the number of strings in both uses here.
        QTest::newRow("longer than 8224 bytes") << SstRecords({QStringLiteral("a"), longText, QStringLiteral("b")}, 3)
                                                << QStringList{"a", longText, "b"};
        // Nine thousand 8-bit characters are more than one record holds, which exercises a
        // compressed run crossing a boundary.
        QString latin(9000, QLatin1Char('q'));
        QTest::newRow("long 8-bit string") << SstRecords({latin, QStringLiteral("工")}, 2) << QStringList{latin, "工"};
    }
    void sharedStrings()
    {
        QFETCH(QByteArray, sst);
        QFETCH(QStringList, texts);
        QByteArray cells;
        // One LABELSST per string, at row i of column 0 pointing to string i, so sheetTexts
        // returns the table in order.
        for (int i = 0; i < texts.size(); ++i)
            cells += cell(kLabelSst, i, 0, u32le(quint32(i)));
        const Workbook b = Workbook::fromFile(handmade(sst, cells));
        QCOMPARE(sheetTexts(b, 0, int(texts.size())), texts);
    }

    void rkNumbers_data()
    {
        QTest::addColumn<quint32>("rk");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Per these rows, bit 1 marks an integer held in the upper 30 bits and bit 0 divides by
        // 100. (5 << 2) | 2 = 22 reads as 5, and (12345 << 2) | 3 as 123.45.
        QTest::newRow("integer") << quint32((5 << 2) | 2) << 5.0 << "5";
        QTest::newRow("integer / 100") << quint32((12345 << 2) | 3) << 123.45 << "123.45";
        // -28 has its two low bits clear, so OR-ing the flag keeps the value. The cast keeps the
        // two's-complement bits, and the reader must sign-extend the upper 30 bits to get -7.
        QTest::newRow("negative integer") << quint32((-7 * 4) | 2) << -7.0 << "-7";
        QTest::newRow("negative integer / 100") << quint32((-250 * 4) | 3) << -2.5 << "-2.5";
        // Without bit 1, the 32 bits are the high half of an IEEE double whose low half is zero:
        // 0x3FF80000 is 1.5. Setting bit 0 as well gives 0.015 in the next row.
        QTest::newRow("double") << quint32(0x3FF80000) << 1.5 << "1.5";
        QTest::newRow("double / 100") << quint32(0x3FF80001) << 0.015 << "0.015";
        QTest::newRow("negative double") << quint32(0xC0040000) << -2.5 << "-2.5";
    }
    void rkNumbers()
    {
        QFETCH(quint32, rk);
        QFETCH(double, value);
        QFETCH(QString, text);
        // Checks the raw decoding and then the same value through a whole RK cell record, shown
        // with General formatting.
        QCOMPARE(RkValue(rk), value);
        const Workbook b = Workbook::fromFile(handmade({}, cell(kRk, 0, 0, u32le(rk))));
        QCOMPARE(b.text(0, 0, 0), text);
    }

    void cellKinds()
    {
        QByteArray cells;
        // One MULRK covers row 0, columns 1 to 2. Its (xf, rk) pairs hold integers 1 and 2, and
        // the trailing 2 is the last column.
        cells += rec(kMulRk, u16le(0) + u16le(1) + u16le(15) + u32le((1 << 2) | 2) + u16le(15) + u32le((2 << 2) | 2) + u16le(2));
        // 0.1 + 0.2 is 0.30000000000000004 as a double. The check expects "0.3", so text shown for
        // a General cell is not the shortest exact round-trip form.
        cells += cell(kNumber, 1, 0, [] { QByteArray b; putF64(b, 0.1 + 0.2); return b; }());
        cells += cell(kLabel, 2, 0, u16le(2) + QByteArray("\x01", 1) + utf16(QStringLiteral("标签")));
        cells += cell(kRString, 3, 0, u16le(3) + QByteArray("\x00" "rts", 4) + u16le(0));
        // Per the checks below, a value of 1 with flag 0 is the boolean TRUE, and the record at
        // column 1 with flag 1 is the error shown as #DIV/0!.
        cells += cell(kBoolErr, 4, 0, QByteArray("\x01\x00", 2));
        cells += cell(kBoolErr, 4, 1, QByteArray("\x07\x01", 2));
        cells += cell(kBlank, 5, 0, {});
        // MULBLANK gives row 5, columns 1 to 2, formatted blanks. The last check finds the blank
        // at column 2 present in the cell table but without a value.
        cells += rec(kMulBlank, u16le(5) + u16le(1) + u16le(15) + u16le(15) + u16le(2));
        const Workbook b = Workbook::fromFile(handmade({}, cells));
        QCOMPARE(b.text(0, 0, 1), QStringLiteral("1"));
        QCOMPARE(b.text(0, 0, 2), QStringLiteral("2"));
        QCOMPARE(b.text(0, 1, 0), QStringLiteral("0.3"));
        QCOMPARE(b.text(0, 2, 0), QStringLiteral("标签"));
        QCOMPARE(b.text(0, 3, 0), QStringLiteral("rts"));
        QCOMPARE(b.text(0, 4, 0), QStringLiteral("TRUE"));
        QCOMPARE(b.text(0, 4, 1), QStringLiteral("#DIV/0!"));
        QVERIFY(!b.sheet(0).cells.at({5, 2}).hasValue);
    }

    void formulaResults()
    {
        // FORMULA data after the XF: the 8-byte cached result, then zero option, cache and
        // formula-length fields. The formula has no tokens, and only the cached result is read.
        auto formula = [](int row, const QByteArray& result) {
            return cell(kFormula, row, 0, result + u16le(0) + u32le(0) + u16le(0));
        };
        QByteArray num;
        putF64(num, 42.5);
        QByteArray cells;
        cells += formula(0, num);
        // This result marks a text result. The text lives in the STRING record that follows, with
        // SHRFMLA in between, which the reader must step over.
        cells += formula(1, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8));
        cells += rec(kShrFmla, QByteArray(10, '\0')); // may stand between a formula and its text
        cells += rec(kString, u16le(3) + QByteArray("\x01", 1) + utf16(QStringLiteral("结果串")));
        cells += formula(2, QByteArray("\x01\x00\x01\x00\x00\x00\xFF\xFF", 8));
        cells += formula(3, QByteArray("\x02\x00\x2A\x00\x00\x00\xFF\xFF", 8));
        cells += formula(4, QByteArray("\x03\x00\x00\x00\x00\x00\xFF\xFF", 8));
        const Workbook b = Workbook::fromFile(handmade({}, cells));
        // Per the expectations, the last three result patterns are a boolean TRUE, an error shown
        // as #N/A and an empty result. Each must come from the 8 bytes alone, with no STRING
        // record.
        QCOMPARE(sheetTexts(b, 0, 5), (QStringList{"42.5", "结果串", "TRUE", "#N/A", ""}));
    }

    void dates_data()
    {
        QTest::addColumn<bool>("is1904");
        QTest::addColumn<int>("xf");
        QTest::addColumn<double>("serial");
        QTest::addColumn<QString>("text");
        // Serial 46361 in the 1900 system is 2026-12-05. A fraction of .75 adds 18:00:00, and the
        // time is shown only when there is a fraction.
        QTest::newRow("built-in date") << false << 16 << 46361.0 << "2026-12-05";
        QTest::newRow("with time") << false << 16 << 46361.75 << "2026-12-05 18:00:00";
        QTest::newRow("custom Chinese date") << false << 17 << 46361.0 << "2026-12-05";
        QTest::newRow("before the leap-year error") << false << 16 << 59.0 << "1900-02-28";
        // Serial 60 must give the non-existent 1900-02-29, so 59 and 61 on either side keep their
        // real dates and serials after 60 stay aligned.
        QTest::newRow("the day that never was") << false << 16 << 60.0 << "1900-02-29";
        QTest::newRow("after it") << false << 16 << 61.0 << "1900-03-01";
        QTest::newRow("first day") << false << 16 << 1.0 << "1900-01-01";
        QTest::newRow("1904 system") << true << 16 << 0.0 << "1904-01-01";
        // The 1904 system counts from 1904-01-01 as day 0. 46361 − 44899 = 1462 days between the
        // two bases, so both rows read as 2026-12-05.
        QTest::newRow("1904, later") << true << 16 << 44899.0 << "2026-12-05";
        // XF 15 is General, so the same serial stays a plain number.
        QTest::newRow("general number") << false << 15 << 46361.0 << "46361";
    }
    void dates()
    {
        QFETCH(bool, is1904);
        QFETCH(int, xf);
        QFETCH(double, serial);
        QFETCH(QString, text);
        QByteArray v;
        putF64(v, serial);
        // Format 164 is the custom date code XF 17 uses. The reader must spot a date in a code
        // written with quoted Chinese literals, not only in built-in formats.
        const QByteArray formats = rec(kFormat, u16le(164) + u16le(9) + QByteArray("\x01", 1)
                                                    + utf16(QStringLiteral("yyyy\"年\"m\"月\"d")));
        // DATEMODE 1 selects the 1904 system for the whole workbook, and 0 the 1900 system.
        const QByteArray mode = rec(kDateMode, u16le(is1904 ? 1 : 0));
        const Workbook b = Workbook::fromFile(handmade(mode + formats, cell(kNumber, 0, 0, v, xf)));
        QCOMPARE(b.text(0, 0, 0), text);
    }

    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("file");
        // A valid one-string workbook that several damaged rows below start from.
        const QByteArray good = handmade(rec(kSst, sstHead(1) + u16le(1) + QByteArray("\x00" "a", 2)),
                                         cell(kLabelSst, 0, 0, u32le(0)));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("部门,姓名\n财务部,张三\n").repeated(100);
        // One hundred bytes is shorter than the 512-byte compound file header. Eleven hundred
        // bytes cuts off sectors the header points to.
        QTest::newRow("truncated header") << good.left(100);
        QTest::newRow("truncated body") << good.left(1100);
        QByteArray loop = good;
        set32(loop, 512, 0); // FAT entry of sector 0 points at itself... and beyond
        set32(loop, 512 + 4 * 1, 1);
        QTest::newRow("chain loops") << loop;
        QByteArray far = good;
        // Header offset 48 holds the first directory sector. 99999 is far past the file's sectors.
        set32(far, 48, 99999);
        QTest::newRow("directory outside the file") << far;
        QByteArray bigFat = good;
        // Header offset 44 holds the FAT sector count. 0x7FFFFFFF must be refused, not trusted for
        // allocation or looping.
        set32(bigFat, 44, 0x7FFFFFFF);
        QTest::newRow("absurd FAT count") << bigFat;
        QByteArray difat = good;
        set32(difat, 44, 200); // more FAT sectors than the header lists: needs a DIFAT chain
        // The first DIFAT sector is set to 0 and the DIFAT sector count to 1. Sector 0 holds other
        // data, so the extra FAT sector list it should supply is wrong.
        set32(difat, 68, 0);
        set32(difat, 72, 1);
        QTest::newRow("broken DIFAT") << difat;
        // A compound file whose stream is named "Book" and not "Workbook", so no Workbook stream
        // is found.
        QTest::newRow("BIFF5 book") << CompoundFile::buildStreams({{QStringLiteral("Book"), QByteArray(5000, '\0')}});
        QTest::newRow("no workbook") << CompoundFile::buildStreams({{QStringLiteral("Other"), QByteArray(100, 'x')}});
        // A FILEPASS record in the globals marks the workbook as encrypted.
        QTest::newRow("encrypted") << handmade(rec(kFilePass, QByteArray(54, '\x01')), {});
        QTest::newRow("bad shared string index") << handmade({}, cell(kLabelSst, 0, 0, u32le(7)));
        // XF 99 is beyond the 18 XFs that handmade writes.
        QTest::newRow("bad XF index") << handmade({}, cell(kRk, 0, 0, u32le(2), 99));
        QTest::newRow("truncated record") << handmade({}, rec(kNumber, QByteArray(3, '\0')));
        // cch claims 50 characters but only two follow before the record ends.
        QTest::newRow("string past its record") << handmade(rec(kSst, sstHead(1) + u16le(50) + QByteArray("\x00" "ab", 3)),
                                                            cell(kLabelSst, 0, 0, u32le(0)));
        // Nine bytes leave 3 after row, first column and last column. That cannot be whole 6-byte
        // (xf, rk) pairs.
        QTest::newRow("MULRK of a bad length") << handmade({}, rec(kMulRk, QByteArray(9, '\0')));
        // First column 1 and last column 9 call for nine pairs, but one is given.
        QTest::newRow("MULRK columns do not add up")
            << handmade({}, rec(kMulRk, u16le(0) + u16le(1) + u16le(15) + u32le(2) + u16le(9)));
        // A text-result formula with no STRING record after it, so its text is missing.
        QTest::newRow("text formula without its STRING")
            << handmade({}, cell(kFormula, 0, 0, QByteArray("\x00\x00\x00\x00\x00\x00\xFF\xFF", 8) + QByteArray(8, '\0')));
        QTest::newRow("not BIFF8") << CompoundFile::buildStreams(
            {{QStringLiteral("Workbook"), rec(kBof, u16le(0x0500) + u16le(5) + QByteArray(12, '\0')) + rec(kEof, {})}});
        QByteArray noEof = handmade({}, {});
        QTest::newRow("no EOF") << CompoundFile::buildStreams({{QStringLiteral("Workbook"), rec(kBof, bofData(5))}});
        // The BOUNDSHEET points at offset 100000, far beyond this short Workbook stream.
        QByteArray outside = CompoundFile::buildStreams(
            {{QStringLiteral("Workbook"),
              rec(kBof, bofData(5)) + rec(kBoundSheet, u32le(100000) + QByteArray("\x00\x00\x01\x00" "S", 5)) + rec(kEof, {})}});
        QTest::newRow("sheet outside the stream") << outside;
        Q_UNUSED(noEof);
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, file);
        // Every row must end in XlsError. A crash, a hang or a quiet partial result all fail here.
        QVERIFY_THROWS_EXCEPTION(XlsError, Workbook::fromFile(file));
    }

    void definedNamesAreTables()
    {
        const QString name = QStringLiteral("工资表");
        // One EXTERNSHEET entry referring to sheet 0 through sheet 0 of book 0. The defined name's
        // reference uses entry 0.
        const QByteArray externSheet = rec(kExternSheet, u16le(1) + u16le(0) + u16le(0) + u16le(0));
        // Per the checks below, the name covers rows 0 to 2 and columns 1 to 2 of that sheet: the
        // header row "姓名/金额" and two records.
        const QByteArray rgce = QByteArray("\x3B", 1) + u16le(0) + u16le(0) + u16le(2) + u16le(1) + u16le(2);
        // A NAME record with the name stored in 16-bit characters followed by its formula. The
        // name's character count fits in one byte, which is why 工资表 (3 characters) can be written
        // with char().
        const QByteArray definedName = rec(kName, u16le(0) + QByteArray("\x00", 1) + QByteArray(1, char(name.size()))
                                                      + u16le(quint16(rgce.size())) + QByteArray(8, '\0')
                                                      + QByteArray("\x01", 1) + utf16(name) + rgce);
        QByteArray cells;
        const char* texts[3][3] = {{"x", "姓名", "金额"}, {"y", "张三", "10"}, {"z", "李四", "20"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                cells += cell(kLabel, r, c, u16le(quint16(QString::fromUtf8(texts[r][c]).size())) + QByteArray("\x01", 1)
                                               + utf16(QString::fromUtf8(texts[r][c])));
        // A second record for cell (0,0), written in 8-bit this time with the same text. The
        // whole-sheet column names below still start with "x".
        cells += cell(kLabel, 0, 0, u16le(1) + QByteArray("\x00" "x", 2));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("named.xls"));
        SaveFileAtomically(path, handmade({}, cells, externSheet + definedName));
        // Sheets appear with '$' appended and defined names as written, after the sheets.
        QCOMPARE(TableNames(Workbook::open(path)), (QStringList{"S$", "工资表"}));
        XlsTable t = XlsTable::open(path, name);
        QCOMPARE(t.columnNames(), (QStringList{"姓名", "金额"}));
        QCOMPARE(t.recordCount(), 2);
        // first() then next() lands on the second record of the named range, which is row 2 of the
        // sheet.
        t.first();
        t.next();
        QCOMPARE(t.value(0), QStringLiteral("李四"));
        QCOMPARE(t.value(1), QStringLiteral("20"));
        XlsTable whole = XlsTable::open(path, QStringLiteral("S$"));
        QCOMPARE(whole.columnNames(), (QStringList{"x", "姓名", "金额"}));
    }

    void foreignWriters_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("rows");
        // Five columns of each row are compared. The xlwt rows expect an empty fifth column, while
        // the LibreOffice rows expect the recalculated sums there.
        QTest::newRow("xlwt") << fixture("xlwt-basic.xls") << "工资"
                              << QStringList{"部门|姓名|基本工资|发放日期|合计", "财务部|张三|3000|2026-12-05|",
                                             "销售部|李四|4500.5|2026-11-30|", "生产部|王五|-120|1900-01-01|"};
        QTest::newRow("LibreOffice") << fixture("libreoffice-recalculated.xls") << "工资"
                                     << QStringList{"部门|姓名|基本工资|发放日期|合计", "财务部|张三|3000|2026-12-05|3100",
                                                    "销售部|李四|4500.5|2026-11-30|4600.5", "生产部|王五|-120|1900-01-01|-20"};
        // The workbook stream of this fixture is small enough to be kept in the compound file's
        // mini stream, so the reader must follow the mini-FAT.
        QTest::newRow("SheetJS, workbook in the mini stream")
            << fixture("sheetjs-ministream.xls") << "明细"
            << QStringList{"部门|姓名|金额|日期|公式", "财务部|张三|3000.25|2026-12-05|6000.5", "销售部|李四|42|2026-01-31|x李四"};
    }
    void foreignWriters()
    {
        QFETCH(QString, file);
        QFETCH(QString, sheet);
        QFETCH(QStringList, rows);
        const Workbook b = Workbook::open(file);
        const int s = b.sheetIndex(sheet);
        QVERIFY(s >= 0);
        QStringList got;
        for (int r = 0; r < rows.size(); ++r) {
            QStringList cells;
            for (int c = 0; c < 5; ++c)
                cells << b.text(s, r, c);
            got << cells.join(QLatin1Char('|'));
        }
        QCOMPARE(got, rows);
    }

    void foreignFormats()
    {
        const Workbook b = Workbook::open(fixture("xlwt-basic.xls"));
        const CellFormat head = b.format(0, 0, 0);
        QVERIFY(head.bold);
        QVERIFY(head.wrap);
        QCOMPARE(head.halign, HAlign::Center);
        QCOMPARE(head.borders[0], 1);
        // Column widths are in 1/256 of a character, so 20 characters read as 5,120.
        QCOMPARE(b.sheet(0).colWidths.at(1), 20 * 256);
        const SheetData& other = b.sheet(b.sheetIndex(QStringLiteral("Other")));
        // The "Other" sheet has one merge whose last column is 2, as LibreOffice and xlrd read it
        // too.
        QCOMPARE(other.merges.size(), size_t(1));
        QCOMPARE(other.merges[0].lastCol, 2);
        // A 300-character text in row 3 of the second sheet; the reader must take it whole.
        QCOMPARE(b.text(1, 3, 0), QString(300, QLatin1Char('x')));
    }
};

// Workbooks made with WorkbookWriter, read back by our reader, plus the compound file container
// and atomic saving.
class TestXlsWrite : public QObject {
    Q_OBJECT
private slots:
    void newWorkbookReadsBack()
    {
        WorkbookWriter w;
        const int s = w.addSheet(QStringLiteral("工资表"));
        Format title;
        title.bold = true;
        title.halign = HAlign::CenterAcross;
        title.valign = VAlign::Center;
        Format boxed;
        boxed.border = true;
        boxed.wrap = true;
        boxed.halign = HAlign::Right;
        w.setText(s, 0, 0, QStringLiteral("月度[202612]工资发放明细表"), title);
        w.setText(s, 1, 0, QStringLiteral("应发工资"), boxed);
        // Ranges are first row, last row, first column, last column: row 1, columns 0 to 2.
        w.merge(s, {1, 1, 0, 2});
        w.setNumber(s, 2, 0, 3000.5, boxed);
        w.setNumber(s, 2, 1, -12, boxed);
        w.setColumnWidth(s, 0, 12.5);
        const int t = w.addSheet(QStringLiteral("Two"));
        w.setText(t, 0, 0, QStringLiteral("二"));
        const Workbook b = Workbook::fromFile(w.fileBytes());
        QCOMPARE(b.sheetCount(), 2);
        QCOMPARE(b.sheet(0).name, QStringLiteral("工资表"));
        QCOMPARE(b.text(0, 0, 0), QStringLiteral("月度[202612]工资发放明细表"));
        QCOMPARE(b.text(0, 2, 0), QStringLiteral("3000.5"));
        QCOMPARE(b.text(0, 2, 1), QStringLiteral("-12"));
        QCOMPARE(b.text(1, 0, 0), QStringLiteral("二"));
        const CellFormat f0 = b.format(0, 0, 0);
        QVERIFY(f0.bold);
        QCOMPARE(f0.halign, HAlign::CenterAcross);
        QCOMPARE(f0.valign, VAlign::Center);
        const CellFormat f1 = b.format(0, 1, 0);
        QVERIFY(!f1.bold && f1.wrap);
        QCOMPARE(f1.halign, HAlign::Right);
        for (int side = 0; side < 4; ++side)
            QCOMPARE(b.format(0, 1, 2).borders[side], 1); // hidden merged cells keep the borders
        QCOMPARE(b.sheet(0).merges.size(), size_t(1));
        // Widths are stored in 1/256 of a character: 12.5 × 256 = 3,200.
        QCOMPARE(b.sheet(0).colWidths.at(0), 3200);
    }

    void manyStringsAndLargeFiles()
    {
        WorkbookWriter w;
        const int s = w.addSheet(QStringLiteral("大"));
        // Three thousand distinct texts make a string table far larger than one record. The writer
        // must split it and the reader must join it again.
        for (int r = 0; r < 3000; ++r)
            w.setText(s, r, 0, QStringLiteral("职员%1的工资条说明文字").arg(r));
        const QByteArray file = w.fileBytes();
        // Over 100,000 bytes pushes the stream past the mini-stream size, so it is stored in
        // regular sectors.
        QVERIFY(file.size() > 100000);
        const Workbook b = Workbook::fromFile(file);
        QCOMPARE(b.text(0, 2999, 0), QStringLiteral("职员2999的工资条说明文字"));
    }

    void compoundFileRoundTrip_data()
    {
        QTest::addColumn<int>("bigSize");
        QTest::newRow("small") << 5000;
        // With 512-byte sectors, 8 MiB is 16,384 sectors. At 128 entries per FAT sector that needs
        // 128 FAT sectors, more than the 109 the header can list, so a DIFAT chain must be written
        // and read.
        QTest::newRow("over 109 FAT sectors (DIFAT chain)") << 8 * 1024 * 1024;
    }
    void compoundFileRoundTrip()
    {
        QFETCH(int, bigSize);
        QByteArray big(bigSize, '\0');
        // A marker every 997 bytes, a prime step that does not line up with sectors, so a
        // misplaced or reordered sector changes the comparison. char(i) keeps only the low 8 bits.
        for (int i = 0; i < bigSize; i += 997)
            big[i] = char(i);
        // Thirty bytes, small enough for the mini stream, next to the big stream, so both storage
        // kinds are checked in one file.
        const QByteArray small("\x05SummaryInformation-like bytes", 30);
        const QByteArray file = CompoundFile::buildStreams(
            {{QStringLiteral("Workbook"), big}, {QStringLiteral("\x05SummaryInformation"), small}});
        const CompoundFile cf = CompoundFile::parse(file);
        QCOMPARE(cf.streamData(cf.find(QStringLiteral("Workbook"))), big);
        QCOMPARE(cf.streamData(cf.find(QStringLiteral("\x05SummaryInformation"))), small);
    }

    void atomicSave()
    {
        QTemporaryDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("taken")));
        // The target path is a directory. Saving must throw and leave that directory as it was.
        QVERIFY_THROWS_EXCEPTION(XlsError, SaveFileAtomically(dir.filePath(QStringLiteral("taken")), "x"));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken"))).isDir());
        QVERIFY_THROWS_EXCEPTION(XlsError, SaveFileAtomically(dir.filePath(QStringLiteral("no/such/dir/a.xls")), "x"));
        // After both failed saves the directory holds no regular file, so no temporary file is
        // left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
    }
};

// In-place edits of cell texts with ReplaceCellTexts. Changed cells get the new text, while other
// cells, formats, merges, widths, other streams and other sheets stay byte for byte as they were.
class TestXlsEdit : public QObject {
    Q_OBJECT
private slots:
    void templateEditKeepsEverythingElse()
    {
        WorkbookWriter w;
        const int s = w.addSheet(QStringLiteral("Sheet1"));
        Format boxed;
        boxed.border = true;
        boxed.bold = true;
        w.setText(s, 0, 0, QStringLiteral("F1"));
        w.setText(s, 1, 0, QStringLiteral("[单位名称]工资条"), boxed);
        w.setText(s, 1, 1, QStringLiteral("[EmpName]"));
        w.setText(s, 2, 0, QStringLiteral("[EmpName]")); // shares the string with B2
        w.merge(s, {3, 3, 0, 1});
        w.setColumnWidth(s, 1, 30);
        const int t = w.addSheet(QStringLiteral("Sheet2"));
        w.setText(t, 0, 0, QStringLiteral("[EmpName]"));
        // The writer's bare workbook stream is wrapped together with an extra stream, to check
        // that the edit carries streams it does not touch.
        QByteArray stream = w.workbookStream();
        const QByteArray summary(300, '\x07');
        const QByteArray file = CompoundFile::buildStreams(
            {{QStringLiteral("Workbook"), stream}, {QStringLiteral("\x05SummaryInformation"), summary}});

        // The sheet is named "Sheet1" but asked for as "sheet1", so the test relies on a
        // case-insensitive sheet lookup.
        const QByteArray edited = ReplaceCellTexts(file, QStringLiteral("sheet1"),
                                                   {{{1, 0}, QStringLiteral("某某公司工资条")}, {{1, 1}, QStringLiteral("张三")}});
        const Workbook b = Workbook::fromFile(edited);
        QCOMPARE(b.text(0, 1, 0), QStringLiteral("某某公司工资条"));
        QCOMPARE(b.text(0, 1, 1), QStringLiteral("张三"));
        // A3 shared its string with B2 before the edit and still reads "[EmpName]", so the edit
        // must not change the shared table entry in place.
        QCOMPARE(b.text(0, 2, 0), QStringLiteral("[EmpName]"));
        QCOMPARE(b.text(1, 0, 0), QStringLiteral("[EmpName]"));
        QVERIFY(b.format(0, 1, 0).bold);
        QCOMPARE(b.format(0, 1, 0).borders[3], 1);
        QCOMPARE(b.sheet(0).merges.size(), size_t(1));
        QCOMPARE(b.sheet(0).colWidths.at(1), 30 * 256);
        const CompoundFile cf = CompoundFile::parse(edited);
        QCOMPARE(cf.streamData(cf.find(QStringLiteral("\x05SummaryInformation"))), summary);
        // Sheet2 comes out byte for byte the same, including its position-dependent bytes as
        // sheetBytes slices them.
        QCOMPARE(sheetBytes(edited, QStringLiteral("Sheet2")), sheetBytes(file, QStringLiteral("Sheet2")));
        // The edited sheet keeps its size: only string numbers changed.
        QCOMPARE(sheetBytes(edited, QStringLiteral("Sheet1")).size(), sheetBytes(file, QStringLiteral("Sheet1")).size());
    }

    void editOfAFileWithIndexRecords()
    {
        const QByteArray file = readFile(fixture("libreoffice-recalculated.xls"));
        QVERIFY(!file.isEmpty());
        std::map<std::pair<int, int>, QString> texts;
        for (int r = 1; r <= 3; ++r)
            texts[{r, 1}] = QStringLiteral("新名字%1").arg(r) + QString(3000, QChar(0x5B57)); // grows the table a lot
        const QByteArray edited = ReplaceCellTexts(file, QStringLiteral("工资"), texts);
        const Workbook b = Workbook::fromFile(edited);
        QCOMPARE(b.text(0, 2, 1), texts.at(std::make_pair(2, 1)));
        // Column 4 holds a recalculated result, and the moved Other sheet must still read its
        // merged title.
        QCOMPARE(b.text(0, 2, 4), QStringLiteral("4600.5"));
        QCOMPARE(b.text(1, 0, 0), QStringLiteral("合并的标题"));
        QCOMPARE(sheetBytes(edited, QStringLiteral("Other")), sheetBytes(file, QStringLiteral("Other")));
    }

    void indexPointersMoveWithTheStream()
    {
        // A workbook whose last sheet carries an INDEX pointing at its DEFCOLWIDTH and DBCELL.
        WorkbookWriter w;
        const int s1 = w.addSheet(QStringLiteral("Sheet1"));
        w.setText(s1, 0, 0, QStringLiteral("[EmpName]"));
        const int s2 = w.addSheet(QStringLiteral("Sheet2"));
        w.setText(s2, 0, 0, QStringLiteral("other"));
        QByteArray stream = w.workbookStream();
        const Workbook plain = Workbook::fromStream(stream);
        // Offset of Sheet2 in the writer's stream. The sheet is rebuilt at the same place with an
        // INDEX added.
        const qsizetype start = plain.sheet(1).offset;
        QByteArray body;
        // Keeps every record between Sheet2's BOF and EOF. A new BOF, INDEX, DEFCOLWIDTH and
        // DBCELL are wrapped around them below.
        for (const Record& r : ReadRecords(stream, start, true))
            if (r.id != kBof && r.id != kEof)
                body += MakeRecord(r.id, r.data);
        const QByteArray bofRec = MakeRecord(kBof, bofData(0x10));
        // A 4-byte header plus five 32-bit fields, which fixes where DEFCOLWIDTH lands right after
        // the INDEX.
        const qsizetype indexLen = 4 + 20;
        // Absolute stream positions: DEFCOLWIDTH follows BOF and INDEX, and DBCELL follows
        // DEFCOLWIDTH and the original body.
        const quint32 defColAt = quint32(start + bofRec.size() + indexLen);
        const QByteArray defCol = MakeRecord(0x0055, u16le(8));
        const quint32 dbCellAt = quint32(defColAt + defCol.size() + body.size());
        // Fields in order: a zero, first row 0, row after the last 1, the DEFCOLWIDTH position and
        // one DBCELL position.
        const QByteArray index = MakeRecord(kIndex, u32le(0) + u32le(0) + u32le(1) + u32le(defColAt) + u32le(dbCellAt));
        const QByteArray dbCell = MakeRecord(kDbCell, u32le(0));
        stream = stream.left(start) + bofRec + index + defCol + body + dbCell + MakeRecord(kEof, {});
        const QByteArray file = CompoundFile::buildStreams({{QStringLiteral("Workbook"), stream}});
        // Confirms before editing that the computed position really holds the DBCELL id, so a
        // later mismatch comes from the edit.
        QCOMPARE(u16(stream, dbCellAt), quint16(kDbCell));

        // 9,000 characters of 2 bytes each grow the globals by about 18 KB. Sheet2 moves later in
        // the stream, and its INDEX positions must move with it.
        const QByteArray edited = ReplaceCellTexts(file, QStringLiteral("Sheet1"), {{{0, 0}, QString(9000, QChar(0x5F20))}});
        const CompoundFile cf = CompoundFile::parse(edited);
        const QByteArray out = cf.streamData(cf.find(QStringLiteral("Workbook")));
        const Workbook b = Workbook::fromStream(out);
        QCOMPARE(b.text(0, 0, 0), QString(9000, QChar(0x5F20)));
        QCOMPARE(b.text(1, 0, 0), QStringLiteral("other"));
        QVERIFY(b.sheet(1).offset > quint32(start));
        // Record 0 of the moved sheet is its BOF, so record 1 is the INDEX.
        const Record idx = ReadRecords(out, b.sheet(1).offset, true).at(1);
        QCOMPARE(idx.id, quint16(kIndex));
        // Field bytes 12 and 16 are the fourth and fifth fields. They must now point at
        // DEFCOLWIDTH (0x0055) and DBCELL in the edited stream.
        QCOMPARE(u16(out, u32(idx.data, 12)), quint16(0x0055));
        QCOMPARE(u16(out, u32(idx.data, 16)), quint16(kDbCell));
        // Apart from the INDEX positions, Sheet2 is unchanged.
        QCOMPARE(withoutIndex(sheetBytes(edited, QStringLiteral("Sheet2"))), withoutIndex(sheetBytes(file, QStringLiteral("Sheet2"))));
    }

    void inlineLabelsAreRewritten()
    {
        // The test name says this fixture holds inline LABEL texts, not shared strings. Those must
        // be rewritten too.
        const QByteArray file = readFile(fixture("sheetjs-ministream.xls"));
        const QByteArray edited = ReplaceCellTexts(file, QStringLiteral("明细"),
                                                   {{{1, 1}, QStringLiteral("赵六")}, {{2, 0}, QStringLiteral("[部门]")}});
        const Workbook b = Workbook::fromFile(edited);
        QCOMPARE(b.text(0, 1, 1), QStringLiteral("赵六"));
        QCOMPARE(b.text(0, 2, 0), QStringLiteral("[部门]"));
        // Cells not named in the edit, including the number and date cells, read as before.
        QCOMPARE(b.text(0, 2, 1), QStringLiteral("李四"));
        QCOMPARE(b.text(0, 1, 2), QStringLiteral("3000.25"));
        QCOMPARE(b.text(0, 1, 3), QStringLiteral("2026-12-05"));
    }

    void refusedEdits()
    {
        const QByteArray file = readFile(fixture("xlwt-basic.xls"));
        // Refused edits: an unknown sheet, a target that is a number cell, and bytes that are no
        // compound file. Each must throw, not write a partial result.
        QVERIFY_THROWS_EXCEPTION(XlsError, ReplaceCellTexts(file, QStringLiteral("Nope"), {{{0, 0}, QStringLiteral("x")}}));
        // A number cell is no text to replace.
        QVERIFY_THROWS_EXCEPTION(XlsError, ReplaceCellTexts(file, QStringLiteral("工资"), {{{1, 2}, QStringLiteral("x")}}));
        QVERIFY_THROWS_EXCEPTION(XlsError, ReplaceCellTexts(QByteArray("junk"), QStringLiteral("工资"), {}));
    }

    void tables()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copy.xls"));
        // Works on a copy, because post() writes back to the file at path.
        QVERIFY(QFile::copy(fixture("xlwt-basic.xls"), path));
        QCOMPARE(TableNames(Workbook::open(path)), (QStringList{"工资$", "Other$"}));
        XlsTable t = XlsTable::open(path, QStringLiteral("工资$"));
        QCOMPARE(t.columnNames(), (QStringList{"部门", "姓名", "基本工资", "发放日期", "合计"}));
        QCOMPARE(t.recordCount(), 3);
        QCOMPARE(t.columnIndex(QStringLiteral("姓名")), 1);
        t.first();
        QCOMPARE(t.value(1), QStringLiteral("张三"));
        t.next();
        // setValue is visible through value() at once, before post().
        t.setValue(1, QStringLiteral("李四四"));
        QCOMPARE(t.value(1), QStringLiteral("李四四"));
        // After post() the file on disk holds the new text: record 2 is sheet row 2, since row 0
        // holds the column names.
        t.post();
        QCOMPARE(Workbook::open(path).text(0, 2, 1), QStringLiteral("李四四"));
        t.next();
        t.next();
        QVERIFY(t.eof());
        // Past the last record, value() gives an empty string.
        QCOMPARE(t.value(0), QString());
        QVERIFY_THROWS_EXCEPTION(XlsError, XlsTable::open(path, QStringLiteral("Missing$")));
        XlsTable other = XlsTable::open(path, QStringLiteral("Other$"));
        // The Other sheet's only column name is its merged title.
        QCOMPARE(other.columnNames(), QStringList{"合并的标题"});
    }
};

// Checks from outside the library: Python's xlrd reads our written and edited files, and the
// staged xlsdump tool prints workbooks. xlrd tests skip when the module is not installed.
class TestXlsOutside : public QObject {
    Q_OBJECT
private:
    static QString python() { return QStringLiteral("/usr/bin/python3"); }
    static bool haveXlrd()
    {
        // Exit code 0 means "import xlrd" worked.
        return QProcess::execute(python(), {QStringLiteral("-c"), QStringLiteral("import xlrd")}) == 0;
    }
    // What xlrd reads: every cell "row,col=text", bold and borders of each cell, merges, widths.
    static QStringList xlrdSees(const QString& path)
    {
        // Prints one line per non-empty cell with its xlrd value (numbers through %g), then merges
        // and column widths. Tests look for whole lines with contains().
        const QString script = QStringLiteral(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in b.sheets():
    print('sheet', s.name)
    for r in range(s.nrows):
        for c in range(s.ncols):
            v = s.cell(r, c)
            if v.ctype == 0: continue
            x = b.xf_list[v.xf_index]
            val = v.value if v.ctype != 2 else ('%g' % v.value)
            print('%d,%d=%s bold=%d wrap=%d h=%d border=%d' % (r, c, val, b.font_list[x.font_index].bold,
                  x.alignment.text_wrapped, x.alignment.hor_align, x.border.left_line_style))
    for m in s.merged_cells: print('merge', m)
    for c, i in sorted(s.colinfo_map.items()): print('width', c, i.width)
)");
        QProcess p;
        p.start(python(), {QStringLiteral("-c"), script, path});
        p.waitForFinished(60000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // xlrd's complaints are passed on as warnings, which makes a failed contains() below
        // easier to read.
        if (!err.isEmpty())
            qWarning("%s", qPrintable(err));
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void xlrdReadsOurWorkbooks()
    {
        if (!haveXlrd())
            QSKIP("python3-xlrd is not installed");
        QTemporaryDir dir;
        WorkbookWriter w;
        const int s = w.addSheet(QStringLiteral("工资表"));
        Format boxed;
        boxed.border = true;
        boxed.bold = true;
        boxed.wrap = true;
        boxed.halign = HAlign::Center;
        w.setText(s, 0, 0, QStringLiteral("标题"), boxed);
        w.merge(s, {0, 0, 0, 2});
        w.setNumber(s, 1, 0, 12.5);
        w.setColumnWidth(s, 1, 10);
        const QString path = dir.filePath(QStringLiteral("new.xls"));
        w.save(path);
        const QStringList seen = xlrdSees(path);
        // The expected line carries xlrd's own values for bold, wrap, horizontal alignment and
        // left border of the merged title cell.
        QVERIFY2(seen.contains(QStringLiteral("0,0=标题 bold=1 wrap=1 h=2 border=1")), qPrintable(seen.join(QLatin1Char('\n'))));
        QVERIFY(seen.contains(QStringLiteral("1,0=12.5 bold=0 wrap=0 h=0 border=0")));
        // xlrd prints merges as (first row, row after last, first column, column after last). Our
        // {0, 0, 0, 2} becomes (0, 1, 0, 3).
        QVERIFY(seen.contains(QStringLiteral("merge (0, 1, 0, 3)")));
        // Ten characters at 256 units each is 2,560.
        QVERIFY(seen.contains(QStringLiteral("width 1 2560")));
    }

    // Panes, print titles and print areas as another reader finds them, on the right sheet
    // of two; our own reader still lists the sheets only.
    void xlrdReadsOurPageSetup()
    {
        if (!haveXlrd())
            QSKIP("python3-xlrd is not installed");
        QTemporaryDir dir;
        WorkbookWriter w;
        const int first = w.addSheet(QStringLiteral("工资表"));
        const int second = w.addSheet(QStringLiteral("工资条"));
        // Both sheets use column 3 in rows 0 to 4, so each sheet's used columns run from 0 to 3.
        // That fixes the "0, 4" column bounds xlrd reports below.
        for (int r = 0; r < 5; ++r)
            for (int sheet : {first, second})
                w.setText(sheet, r, 3, QStringLiteral("张三"));
        PageSetup sheetPage;
        sheetPage.frozenRows = 2;
        sheetPage.frozenColumns = 4;
        sheetPage.landscape = sheetPage.fitToWidth = true;
        sheetPage.header = QStringLiteral("月度[202612]工资发放明细表 & 其他");
        sheetPage.repeatedRows = 2;
        w.setPageSetup(first, sheetPage);
        PageSetup slipPage;
        // Rows 0 to 4 and columns 0 to 5 of the second sheet.
        slipPage.printArea = Range{0, 4, 0, 5};
        w.setPageSetup(second, slipPage);
        const QString path = dir.filePath(QStringLiteral("pages.xls"));
        w.save(path);
        QProcess p;
        p.start(python(), {QStringLiteral("-c"), QStringLiteral(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
for s in b.sheets():
    print(s.name, s.panes_are_frozen, s.horz_split_pos, s.vert_split_pos)
for n in b.name_obj_list:
    print(n.name, n.scope, n.area2d())
)"), path});
        QVERIFY(p.waitForFinished(60000));
        const QString seen = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        // The first sheet shows frozen panes split after 2 rows and 4 columns; the second has no
        // panes at all.
        QVERIFY2(seen.contains(QStringLiteral("工资表 1 2 4\n工资条 0 0 0\n")), qPrintable(seen));
        // xlrd gives (sheet, first row, row after last, first column, column after last),
        // the columns cut to those the sheet uses.
        static const QRegularExpression titles(QStringLiteral("Print_Titles 0 \\(<xlrd[^>]*>, 0, 2, 0, 4\\)"));
        // Scope 1 is the second sheet. Rows 0 to 4 show as 0 to 5, and columns 0 to 5 are cut to
        // the 4 the sheet uses.
        static const QRegularExpression area(QStringLiteral("Print_Area 1 \\(<xlrd[^>]*>, 0, 5, 0, 4\\)"));
        QVERIFY2(seen.contains(titles) && seen.contains(area), qPrintable(seen));
        // Print titles and print areas are defined names, yet only the two sheets are listed as
        // tables.
        QCOMPARE(TableNames(Workbook::open(path)), (QStringList{QStringLiteral("工资表$"), QStringLiteral("工资条$")}));
    }

    void xlrdReadsOurEdits()
    {
        if (!haveXlrd())
            QSKIP("python3-xlrd is not installed");
        QTemporaryDir dir;
        for (const char* name : {"libreoffice-recalculated.xls", "sheetjs-ministream.xls"}) {
            const QByteArray file = readFile(fixture(name));
            const Workbook before = Workbook::fromFile(file);
            const QByteArray edited = ReplaceCellTexts(file, before.sheet(0).name,
                                                       {{{1, 0}, QStringLiteral("改过的") + QString(5000, QChar(0x5B57))}});
            const QString path = dir.filePath(QString::fromLatin1(name));
            SaveFileAtomically(path, edited);
            const QStringList seen = xlrdSees(path);
            const QString expected = QStringLiteral("1,0=改过的") + QString(5000, QChar(0x5B57));
            bool found = false;
            for (const QString& line : seen)
                found = found || line.startsWith(expected + QLatin1Char(' '));
            QVERIFY2(found, name);
            // The last sheet is still found, so sheet offsets after the grown globals were
            // rewritten correctly.
            QVERIFY2(seen.contains(QStringLiteral("sheet ") + before.sheet(before.sheetCount() - 1).name), name);
            QVERIFY2(std::any_of(seen.begin(), seen.end(),
                                 [](const QString& l) { return l.startsWith(QStringLiteral("2,1=李四")); }),
                     qPrintable(seen.filter(QStringLiteral("2,1")).join(QLatin1Char('|'))));
        }
    }

    // The staged xlsdump prints "sheets: ..." and then the rows of the chosen sheet,
    // tab-separated. It exits 1 with one "xlsdump: " line on stderr when the input is no workbook.
    void xlsdumpTool()
    {
        const QString tool = QStringLiteral(SLIP_STAGE_DIR "/xlsdump");
        QProcess p;
        p.start(tool, {fixture("sheetjs-ministream.xls")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')),
                 (QStringList{"sheets: 明细", "部门\t姓名\t金额\t日期\t公式", "财务部\t张三\t3000.25\t2026-12-05\t6000.5",
                              "销售部\t李四\t42\t2026-01-31\tx李四", ""}));
        // A second argument picks a sheet by name. Here it is the Other sheet, whose single row is
        // its merged title.
        p.start(tool, {fixture("xlwt-basic.xls"), QStringLiteral("Other")});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY(QString::fromUtf8(p.readAllStandardOutput()).startsWith(QStringLiteral("sheets: 工资, Other\n合并的标题\n")));
        // A shell script from the fixtures directory stands as a file that is no workbook.
        p.start(tool, {fixture("make-fixtures.sh")});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 1);
        const QStringList err = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(err.size(), 1);
        QVERIFY(err.first().startsWith(QStringLiteral("xlsdump: ")));
    }
};


// .xlsx workbooks and .csv files read through the same tables as .xls workbooks.
class TestTextBooks : public QObject {
    Q_OBJECT
private slots:
    // Each .xlsx fixture has an .xls copy, and both must give the same table rows.
    void xlsxReadsAsItsXlsTwin_data()
    {
        QTest::addColumn<QString>("xlsx");
        QTest::addColumn<QString>("xls");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<int>("columns"); // compared from the left; -1 all
        QTest::newRow("LibreOffice") << "libreoffice-basic.xlsx" << "libreoffice-recalculated.xls" << "工资" << -1;
        // openpyxl caches no formula result: the formula column (5) is left out.
        QTest::newRow("openpyxl") << "openpyxl-basic.xlsx" << "openpyxl-basic-by-libreoffice.xls" << "工资" << 4;
        QTest::newRow("openpyxl, merged and long") << "openpyxl-basic.xlsx" << "openpyxl-basic-by-libreoffice.xls" << "其他 表" << -1;
    }
    void xlsxReadsAsItsXlsTwin()
    {
        QFETCH(QString, xlsx);
        QFETCH(QString, xls);
        QFETCH(QString, sheet);
        QFETCH(int, columns);
        const QStringList fromXlsx = tableRows(fixture(xlsx.toUtf8().constData()), sheet, columns);
        QCOMPARE(fromXlsx, tableRows(fixture(xls.toUtf8().constData()), sheet, columns));
        // Besides matching, at least the header line and one record must come out, so two empty
        // tables cannot pass.
        QVERIFY(fromXlsx.size() >= 2);
    }

    void xlsxCells_data()
    {
        QTest::addColumn<QString>("styles");
        QTest::addColumn<QString>("strings");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("date1904");
        QTest::addColumn<QStringList>("expected");
        // A header row of two inline-string cells that most rows below share, making the first
        // table line "姓名|值".
        const QString header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c>"
                               "<c r=\"B1\" t=\"inlineStr\"><is><t>值</t></is></c></row>";
        // XF 1 uses custom format 164, a date despite its colour and quoted literal. XF 2 uses
        // built-in 14. XF 3 uses format 165, whose only "d" is inside quotes, so its cell stays a
        // number.
        const QString dateStyles = "<styleSheet><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"[Red]&quot;年&quot;yyyy/m/d\"/>"
                                   "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot;d&quot;\"/></numFmts>"
                                   "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf numFmtId=\"14\"/><xf numFmtId=\"165\"/></cellXfs></styleSheet>";
        // xml:space keeps the spaces around 张 三. Rich runs are joined, the phonetic rPh text is
        // dropped, and _x000D_ becomes a carriage return.
        QTest::newRow("shared, rich and phonetic strings")
            << "" << "<sst><si><t xml:space=\"preserve\"> 张 三 </t></si><si><r><t>李</t></r><r><t>四</t></r><rPh><t>ri</t></rPh></si>"
                     "<si><t>a_x000D_b</t></si></sst>"
            << header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c></row>"
            << false << QStringList{"姓名|值", " 张 三 |李四", "a\rb|"};
        // A row without r follows the previous row, and a cell without r the previous cell. After
        // row 1 comes r=4, so rows 2 and 3 read empty. The last row becomes 5, and its cell is B5.
        QTest::newRow("no references, skipped rows")
            << "" << ""
            << "<row><c t=\"inlineStr\"><is><t>姓名</t></is></c><c t=\"inlineStr\"><is><t>值</t></is></c></row>"
               "<row r=\"4\"><c><v>1.5</v></c><c><v>2</v></c></row><row><c r=\"B5\"><v>-3</v></c></row>"
            << false << QStringList{"姓名|值", "|", "|", "1.5|2", "|-3"};
        QTest::newRow("dates by format, 1900 and 1904")
            << dateStyles << ""
            << header + "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>46361</v></c><c r=\"B2\" s=\"2\"><v>46361.5</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\" s=\"3\"><v>46361</v></c><c r=\"B3\" s=\"1\"><v>0</v></c></row>"
            << false << QStringList{"姓名|值", "2026-12-05|2026-12-05 12:00:00", "46361|1899-12-31"};
        // Values are re-shown as General shows them, not as written: -0 becomes 0, 5.40 becomes
        // 5.4, 007 becomes 7, 1e3 becomes 1000, .5 becomes 0.5 and +5 becomes 5.
        QTest::newRow("numbers as the general format writes them")
            << "" << ""
            << header + "<row r=\"2\"><c r=\"A2\"><v>-0</v></c><c r=\"B2\"><v>5.40</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\"><v>007</v></c><c r=\"B3\"><v>1e3</v></c></row>"
                        "<row r=\"4\"><c r=\"A4\"><v>.5</v></c><c r=\"B4\"><v>+5</v></c></row>"
                        "<row r=\"5\"><c r=\"A5\"><v>12345678901234</v></c><c r=\"B5\"><v>9999999999999.99</v></c></row>"
                        "<row r=\"6\"><c r=\"A6\"><v>-120000.5</v></c><c r=\"B6\"><v>0.30000000000000004</v></c></row>"
            << false
            << QStringList{"姓名|值", "0|5.4", "7|1000", "0.5|5", "12345678901234|9999999999999.99", "-120000.5|0.3"};
        // Cells are placed by their references, not by file order. Row 3 comes before row 2 and B3
        // before A3, and of two A2 cells the later value 6 is kept.
        QTest::newRow("cells out of order and written twice")
            << "" << ""
            << header + "<row r=\"3\"><c r=\"B3\"><v>2</v></c><c r=\"A3\"><v>1</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"A2\"><v>6</v></c></row>"
            << false << QStringList{"姓名|值", "6|", "1|2"};
        QTest::newRow("cells out of order and written twice")
            << "" << ""
            << header + "<row r=\"3\"><c r=\"B3\"><v>2</v></c><c r=\"A3\"><v>1</v></c></row>"
                        "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"A2\"><v>6</v></c></row>"
            << false << QStringList{"姓名|值", "6|", "1|2"};
        // With the 1904 system, serial 0 under format 14 is 1904-01-01.
        QTest::newRow("1904 system")
            << dateStyles << "" << header + "<row r=\"2\"><c r=\"A2\" s=\"2\"><v>0</v></c></row>"
            << true << QStringList{"姓名|值", "1904-01-01|"};
        // t="b" reads 1 as TRUE and 0 as FALSE, and t="e" keeps the error text. A formula shows
        // its cached <v>, and a formula without one is empty.
        QTest::newRow("booleans, errors, formulas")
            << "" << ""
            << header + "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>1</v></c><c r=\"B2\" t=\"e\"><v>#DIV/0!</v></c></row>"
                        "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>A1&amp;\"x\"</f><v>姓名x</v></c><c r=\"B3\"><f>1+1</f><v>2</v></c></row>"
                        "<row r=\"4\"><c r=\"A4\"><f>1+1</f></c><c r=\"B4\" t=\"b\"><v>0</v></c></row>"
            << false << QStringList{"姓名|值", "TRUE|#DIV/0!", "姓名x|2", "|FALSE"};
    }
    void xlsxCells()
    {
        QFETCH(QString, styles);
        QFETCH(QString, strings);
        QFETCH(QString, rows);
        QFETCH(bool, date1904);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("made.xlsx");
        // sheet2.xml is the first sheet ("明细") through rId7. sheet1.xml is the empty second sheet.
        QList<std::pair<QString, QString>> parts{{"xl/workbook.xml", workbookXml(date1904)},
                                                 {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                 {"xl/worksheets/sheet2.xml", sheetXml(rows)},
                                                 {"xl/worksheets/sheet1.xml", sheetXml("")}};
        // styles.xml and sharedStrings.xml are optional parts. Rows with "" for them test a
        // package without them.
        if (!styles.isEmpty())
            parts.append({"xl/styles.xml", styles});
        if (!strings.isEmpty())
            parts.append({"xl/sharedStrings.xml", strings});
        writePackage(path, parts);
        XlsConnection book;
        // The path is passed without quotes here; the temporary path holds no quote.
        book.open("Data Source=" + path);
        QCOMPARE(book.tableNames(), (QStringList{"明细$", "空$"}));
        QCOMPARE(tableRows(path, "明细"), expected);
        // An empty sheet gives one line, its empty list of column names.
        QCOMPARE(tableRows(path, "空"), QStringList{""});
    }

    void numberTextsKeptAsWritten_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("kept");
        // Texts that IsGeneralNumberText must accept: what General formatting would write for that
        // number.
        for (const char* t : {"0", "7", "-7", "5.4", "5.42", "-0.5", "120000", "9999999999999.99"})
            QTest::newRow(t) << t << true;
        // Texts that must be rejected, because General would show their number differently or they
        // are no number at all.
        for (const char* t : {"-0", "5.40", "5.", ".5", "007", "+5", "1e3", "1.234", "12345678901234", "", "-", "1,5", "0x10"})
            QTest::newRow(*t ? t : "empty") << t << false;
    }
    void numberTextsKeptAsWritten()
    {
        QFETCH(QString, text);
        QFETCH(bool, kept);
        const std::string t = text.toStdString();
        QCOMPARE(IsGeneralNumberText(t), kept);
        // When a text is accepted, formatting its parsed value must give the same characters back.
        if (kept)
            QCOMPARE(GeneralNumber(text.toDouble()), text);
    }

    void numberTextsKeptAsWrittenReadTheSame()
    {
        // Any text taken as it is must be what reading and writing the number gives.
        QRandomGenerator random(20261213);
        for (int i = 0; i < 200000; ++i) {
            // bounded(1, 14) gives 1 to 13 digits. The first digit is 1 to 9, so no text starts
            // with a zero.
            const int digits = random.bounded(1, 14);
            std::string t = random.bounded(2) ? "-" : "";
            t += char('1' + random.bounded(9));
            for (int d = 1; d < digits; ++d)
                t += char('0' + random.bounded(10));
            // Three times in four a fraction is added: "." and 1 to 99 give one or two decimals,
            // as in "-1234.7" or "56.08".
            if (random.bounded(4))
                t += "." + std::to_string(random.bounded(1, 100));
            double value = 0;
            std::from_chars(t.data(), t.data() + t.size(), value);
            // Only texts the check accepts are compared. A rejected text is allowed, and that is
            // what keeps the check honest in one direction.
            if (IsGeneralNumberText(t))
                QCOMPARE(GeneralNumber(value).toStdString(), t);
        }
    }

    void largeSheetReadWhole_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::newRow("plain") << "@rows";
        QTest::newRow("misleading") << "@rows-tricky";
        QTest::newRow("rows numbered 0") << "@rows-zero";
    }
    void largeSheetReadWhole()
    {
        // A large sheet, with rows that mislead a reader looking for row tags (in comments and
        // CDATA, rows numbered 0, a row written again at the end), reads every cell as written.
        QFETCH(QString, sheet);
        QTemporaryDir dir;
        const QString path = dir.filePath("large.xlsx");
        writePackage(path, {{"xl/workbook.xml", workbookXml(false)}, {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                            {"xl/worksheets/sheet2.xml", sheet}});
        QStringList expected;
        for (int i = 1; i <= 30000; ++i) {
            // In the tricky sheet every 13th B text starts with a CDATA section. Its content is
            // text, so the literal "<row r="1">" is part of the expected value.
            const QString b = (sheet == "@rows-tricky" && i % 13 == 0 ? "<row r=\"1\">" : "") + QStringLiteral("名%1").arg(i);
            // The row written again at the end replaces only A15000 with -1. B15000 keeps 名15000,
            // so a later row merges into the earlier one cell by cell.
            expected << QStringLiteral("%1|%2").arg(sheet == "@rows-tricky" && i == 15000 ? -1 : i).arg(b);
        }
        expected.first() = "1|名1"; // the column names
        const QStringList rows = tableRows(path, "明细");
        // Thirty thousand lines: the column names taken from row 1 plus 29,999 records.
        QCOMPARE(rows.size(), 30000);
        QCOMPARE(rows, expected);
    }

    void unreadablePackagesAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("encrypted") << "encrypted" << "encrypted";
        QTest::newRow("zip bomb") << "bomb" << "zip bomb";
        QTest::newRow("no workbook part") << "noworkbook" << "no workbook";
        QTest::newRow("shared string out of range") << "badstring" << "shared string 5";
        QTest::newRow("bad cell reference") << "badref" << "reference";
        QTest::newRow("not XML") << "notxml" << "well-formed";
        QTest::newRow("cells far apart") << "wide" << "too large";
        // A fault early or late in a large sheet ends the read.
        QTest::newRow("large sheet, bad cell early") << "bigbadcell" << "number cell holds 'x'";
        QTest::newRow("large sheet, bad cell late") << "bigbadcelllate" << "number cell holds 'x'";
        QTest::newRow("large sheet, bad end tag late") << "bigbadxml" << "an end tag does not match its start tag";
        QTest::newRow("large sheet, checksum wrong") << "bigdamaged" << "is damaged";
    }
    void unreadablePackagesAreRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.xlsx");
        auto withSheet = [&](const QString& sheet) {
            writePackage(path, {{"xl/workbook.xml", workbookXml(false)}, {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                {"xl/worksheets/sheet2.xml", sheet}});
        };
        // A compound file holding EncryptionInfo and EncryptedPackage, not a zip, is what an .xlsx
        // with an opening password looks like.
        if (kind == "encrypted") {
            // What a spreadsheet program saves for an .xlsx with an opening password.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(CompoundFile::buildStreams({{"EncryptionInfo", QByteArray(200, '\4')},
                                                {"EncryptedPackage", QByteArray(5000, '\x55')}}));
        } else if (kind == "bomb") {
            withSheet("@bomb");
        } else if (kind == "noworkbook") {
            // A valid zip with no workbook part at all.
            writePackage(path, {{"word/document.xml", "<document/>"}});
        } else if (kind == "badstring") {
            // Shared string 5 is used, but the package has no shared strings part.
            withSheet(sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>5</v></c></row>"));
        } else if (kind == "wide") {
            // Few bytes, but 600 rows reaching column XFD would be ten million cells.
            QString rows;
            // XFD is column 16,384, so 600 rows make 600 × 16,384 = 9,830,400 cells from a few
            // kilobytes.
            for (int r = 1; r <= 600; ++r)
                rows += QStringLiteral("<row r=\"%1\"><c r=\"XFD%1\"><v>1</v></c></row>").arg(r);
            withSheet(sheetXml(rows));
        } else if (kind == "bigbadcell") {
            withSheet("@rows-bad");
        } else if (kind == "bigbadcelllate") {
            withSheet("@rows-badlate");
        } else if (kind == "bigbadxml") {
            withSheet("@rows-badxml");
        } else if (kind == "bigdamaged") {
            // The sheet's checksum in the central directory made wrong: found out only once
            // the whole sheet has been inflated, well after the reading began.
            withSheet("@rows");
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QByteArray zip = f.readAll();
            const QByteArray name = "xl/worksheets/sheet2.xml";
            qsizetype entry = -1;
            // Finds the central directory entry by its "PK\x01\x02" signature and the name at
            // offset 46 of that entry. The last match is kept.
            for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
                if (zip.mid(at + 46, name.size()) == name)
                    entry = at;
            QVERIFY(entry >= 0);
            // Offset 16 of a central directory entry is the first byte of the CRC-32. XOR with
            // 0x5A changes it, and the mismatch shows only after the sheet is fully inflated.
            zip[entry + 16] = char(zip[entry + 16] ^ 0x5A);
            QVERIFY(f.seek(0) && f.write(zip) == zip.size());
        } else if (kind == "badref") {
            // Row 99,999,999 is past the 1,048,576 rows a sheet can have.
            withSheet(sheetXml("<row r=\"1\"><c r=\"A99999999\"><v>1</v></c></row>"));
        } else {
            // The <c> element is closed by </row>, so the sheet part is not well-formed.
            withSheet("<worksheet><sheetData><row><c><v>1</v></row></sheetData></worksheet>");
        }
        XlsConnection book;
        try {
            book.open("Data Source=" + path);
            tableRows(path, "明细");
            // Reaching this line means no XlsError was thrown. The message is matched
            // case-insensitively, so its wording elsewhere can keep its own capitals.
            QFAIL("read without complaint");
        } catch (const XlsError& e) {
            QVERIFY2(e.message().contains(message, Qt::CaseInsensitive), qPrintable(e.message()));
        }
    }

    void csvFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("separator");
        // Fields with a quoted comma, a quoted newline and doubled quotes, so the separator and
        // quote rules are tested along with the encoding.
        const QString text = "部门,姓名,基本工资\r\n财务部,\"张,三\",\"4,500\"\r\n\"销售\n部\",\"李\"\"四\"\"\",-1.5\r\n";
        QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + text.toUtf8() << "UTF-8" << ",";
        QTest::newRow("UTF-8") << text.toUtf8() << "UTF-8" << ",";
        // The text is encoded as GB18030, and detection must report "GBK".
        QStringEncoder gbk("GB18030");
        QTest::newRow("GBK") << QByteArray(gbk(text)) << "GBK" << ",";
        QString semi = text;
        // Only separators outside quotes become ';'. "张,三" and "4,500" keep their commas, so a
        // wrong separator guess splits them.
        semi.replace("\",\"", "\";\"").replace("部门,姓名,基本工资", "部门;姓名;基本工资").replace("财务部,", "财务部;").replace("\",-1.5", "\";-1.5");
        QTest::newRow("semicolons, LF") << semi.replace("\r\n", "\n").toUtf8() << "UTF-8" << ";";
        QString tab = semi;
        // Made from the semicolon text, so no field holds a ';' that would turn into a tab.
        QTest::newRow("tabs") << tab.replace(';', '\t').toUtf8() << "UTF-8" << "\t";
    }
    void csvFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        QFETCH(QString, separator);
        QTemporaryDir dir;
        // The sheet is named after the file's base name, space and Chinese characters included.
        const QString path = dir.filePath("工资 12月.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        CsvReading how;
        const TextBook book = ReadCsv(path, &how);
        QCOMPARE(how.encoding, encoding);
        QCOMPARE(QString(how.separator), separator);
        QCOMPARE(book.sheets.at(0).name, QStringLiteral("工资 12月"));
        QCOMPARE(tableRows(path, "工资 12月"),
                 (QStringList{"部门|姓名|基本工资", "财务部|张,三|4,500", "销售\n部|李\"四\"|-1.5"}));
    }

    void csvOfTooManyFieldsIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("commas.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // kMaxTextCells commas on one line make kMaxTextCells + 1 empty fields, one more than the
        // limit. Reading must throw and not build the cells.
        f.write(QByteArray(qsizetype(kMaxTextCells), ','));
        f.close();
        QVERIFY_THROWS_EXCEPTION(XlsError, ReadCsv(path));
    }

    void xlsdumpReadsEveryKind_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "libreoffice-recalculated.xls";
        QTest::newRow("xlsx") << "libreoffice-basic.xlsx";
    }
    void xlsdumpReadsEveryKind()
    {
        QFETCH(QString, file);
        QProcess p;
        p.start(QStringLiteral(SLIP_STAGE_DIR "/xlsdump"), {fixture(file.toUtf8().constData())});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
        QCOMPARE(lines.at(0), QStringLiteral("sheets: 工资, Other"));
        QCOMPARE(lines.at(2), QStringLiteral("财务部\t张三\t3000\t2026-12-05\t3100"));
    }

    // Tiny workbooks that name a far-away corner, or one long text at many cells, are read
    // or refused by their cells, not by what they would expand to: xlsdump as a process
    // with 1 GiB of address space and a minute at most ends within seconds with the reason.
    void hostileWorkbooksStayBounded_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("says");
        // Only three cells, but the used range spans the whole sheet. The reason must name that
        // range and not run out of memory.
        QTest::newRow("A1, B1 and XFD1048576") << "corner" << "used range A1:XFD1048576";
        // 65,536 rows by 256 columns is all an .xls sheet can hold, written as its last cell at
        // (65535, 255).
        QTest::newRow("A1 and IV65536 of an .xls") << "xls corner" << "used range A1:IV65536";
        // One 1 MB string referenced by 400 cells would be 400 MB of cell text, and must be
        // refused by that total.
        QTest::newRow("a 1 MB shared string at 400 cells") << "amplified" << "cell texts are too large";
    }
    void hostileWorkbooksStayBounded()
    {
        QFETCH(QString, kind);
        QFETCH(QString, says);
        QTemporaryDir dir;
        QString path = dir.filePath("hostile.xlsx");
        if (kind == "corner") {
            writePackage(path, {{"xl/workbook.xml", workbookXml(false)}, {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                {"xl/worksheets/sheet2.xml",
                                 sheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>姓名</t></is></c>"
                                          "<c r=\"B1\"><v>1</v></c></row>"
                                          "<row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row>")}});
        } else if (kind == "xls corner") {
            path = dir.filePath("hostile.xls");
            WorkbookWriter w;
            const int sheet = w.addSheet(QStringLiteral("工资"));
            w.setText(sheet, 0, 0, QStringLiteral("姓名"));
            w.setNumber(sheet, 65535, 255, 1);
            w.save(path);
        } else {
            QString cells;
            for (int r = 1; r <= 400; ++r)
                cells += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>0</v></c></row>").arg(r);
            writePackage(path, {{"xl/workbook.xml", workbookXml(false)}, {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                {"xl/sharedStrings.xml", "@sst1m"},
                                {"xl/worksheets/sheet2.xml", sheetXml(cells)}});
        }
        // Each file is under 1 MiB, so any blow-up comes from what the reader expands.
        QVERIFY(QFileInfo(path).size() < 1 << 20);
        QElapsedTimer clock;
        clock.start();
        QProcess p;
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer reserves terabytes of shadow space up front, so an address
        // limit would stop it before main; the sanitizer's own allocator still catches a
        // runaway allocation here.
        p.start(QStringLiteral(SLIP_STAGE_DIR "/xlsdump"), {path});
#else
        // prlimit caps the tool's address space at 2^30 bytes. A runaway allocation then fails
        // fast instead of swapping.
        p.start(QStringLiteral("prlimit"), {QStringLiteral("--as=%1").arg(qint64(1) << 30), QStringLiteral(SLIP_STAGE_DIR "/xlsdump"), path});
#endif
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(says), qPrintable(err));
        // The tool must refuse with its own reason, not end with an allocation failure.
        QVERIFY2(!err.contains("bad_alloc"), qPrintable(err));
        // Twenty seconds is well under the 60-second wait, so the reason must come without working
        // through the expanded size.
        QVERIFY2(clock.elapsed() < 20000, qPrintable(QString::number(clock.elapsed())));
    }
};

// The XML reader of .xlsx parts: the same tokens however its input is cut into chunks, and
// a clear refusal of what is no well-formed XML of a spreadsheet part; a cell's value read
// in one step is the value read token by token.
class TestXmlScan : public QObject {
    Q_OBJECT

    // The bytes of `xml`, given as the reader asks for them.
    static xls::XmlScan::Source sourceOf(const QByteArray& xml)
    {
        // Each call copies at most `size` bytes from where the last one stopped and returns the
        // count. It returns 0 once all of xml is given. `at` is captured by value and mutable, so
        // each Source keeps its own position.
        return [xml, at = size_t(0)](char* buffer, size_t size) mutable {
            const size_t n = std::min(size, size_t(xml.size()) - at);
            memcpy(buffer, xml.constData() + at, n);
            at += n;
            return n;
        };
    }
    // The scanner's name comes without prefix, as the "x:row" rows show, so it can be compared
    // with plain names.
    static QString nameOf(const xls::XmlScan& scan) { return QString::fromUtf8(scan.name().data(), qsizetype(scan.name().size())); }

    // Every token as text: "<name a=v>", "</name>", "'text'"; or "error: message". An
    // element `own` reads itself from its start tag is shown as what `own` says it read.
    using OwnReader = std::function<std::optional<QString>(xls::XmlScan&)>;
    static QString tokens(const QByteArray& xml, size_t chunk, const OwnReader& own = {})
    {
        // chunk is the scanner's buffer size. The tests pass sizes down to one byte, so every
        // token boundary and multi-byte character is split somewhere.
        xls::XmlScan scan(sourceOf(xml), chunk);
        QStringList out;
        try {
            while (scan.next()) {
                std::optional<QString> read;
                // When `own` returns nullopt for an element, it falls back to the plain start-tag
                // form.
                if (scan.isStart() && own && (read = own(scan))) {
                    out << *read;
                } else if (scan.isStart()) {
                    QString tag = "<" + nameOf(scan);
                    // Only the r, t and id attributes are printed, in that order, whatever order
                    // the tag uses.
                    for (const char* a : {"r", "t", "id"})
                        if (scan.hasAttribute(a))
                            tag += QStringLiteral(" %1=%2").arg(QLatin1String(a), scan.attribute(a));
                    out << tag + ">";
                } else if (scan.isEnd()) {
                    out << "</" + nameOf(scan) + ">";
                } else {
                    out << "'" + scan.text() + "'";
                }
            }
        } catch (const XlsError& e) {
            // A refusal ends the token list at once: the string is then only the error message.
            return "error: " + e.message();
        }
        return out.join(' ');
    }

private slots:
    void tokensAtAnyChunkSize_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        // The declaration is skipped, prefixes are dropped, and a self-closing tag gives both a
        // start and an end token.
        QTest::newRow("declaration, prefixes, self-closing")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<x:row r=\"1\"><x:c r='A1' t=\"s\"/></x:row>")
            << "<row r=1> <c r=A1 t=s> </c> </row>";
        QTest::newRow("references in text and attributes")
            << QByteArray("<a t=\"&lt;&amp;&quot;\">x &gt; y &#x5F20;&#19977;&apos;</a>") << "<a t=<&\"> 'x > y 张三'' </a>";
        // CDATA content stays verbatim, "&amp;" included. Comments, an empty comment and a
        // processing instruction give no tokens.
        QTest::newRow("CDATA and comments")
            << QByteArray("<!-- a <b> --><a><![CDATA[<b>&amp;]]><!----><?pi x?>z</a>") << "<a> '<b>&amp;' 'z' </a>";
        // A UTF-8 byte order mark is skipped, and spaces in text are kept as written.
        QTest::newRow("byte order mark, Chinese text")
            << QByteArray("\xEF\xBB\xBF<t xml:space=\"preserve\"> 张 三 </t>") << "<t> ' 张 三 ' </t>";
        QTest::newRow("spaces in tags") << QByteArray("<a  r = \"1\" ><b /></a >") << "<a r=1> <b> </b> </a>";
        QTest::newRow("not closed") << QByteArray("<a><b></a>") << "error: The part is no well-formed XML: an end tag does not match its start tag";
        QTest::newRow("cut short") << QByteArray("<a><b>") << "error: The part is no well-formed XML: the document ends inside an element";
        QTest::newRow("inside a tag") << QByteArray("<a r=\"1") << "error: The part is no well-formed XML: the document ends inside a tag";
        QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY x \"y\">]><a>&x;</a>")
                                       << "error: The part is no well-formed XML: it declares a document type or another markup declaration";
        QTest::newRow("unknown entity") << QByteArray("<a>&x;</a>") << "error: The part is no well-formed XML: an undeclared entity '&x;'";
        QTest::newRow("bad character reference") << QByteArray("<a>&#xD800;</a>")
                                                 << "error: The part is no well-formed XML: a character reference '&#xD800;'";
        QTest::newRow("two roots") << QByteArray("<a/><b/>") << "error: The part is no well-formed XML: a second root element";
        QTest::newRow("text outside") << QByteArray("<a/>x") << "error: The part is no well-formed XML: text follows the document";
        QTest::newRow("nothing") << QByteArray("  ") << "error: The part is no well-formed XML: the document holds no element";
        QTest::newRow("space inside />") << QByteArray("<a><b/ ></a>") << "error: The part is no well-formed XML: a '/' inside a tag";
        QTest::newRow("unquoted value") << QByteArray("<a r=1/>") << "error: The part is no well-formed XML: an attribute value without quotes";
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE<\0a\0/\0>\0", 10) << "error: The part is no well-formed XML: it is encoded in UTF-16";
    }
    void tokensAtAnyChunkSize()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        // 1, 2 and 7 cut tokens at different points. 65,536 reads these documents in one buffer,
        // and every size must give the same string.
        for (size_t chunk : {size_t(1), size_t(2), size_t(7), size_t(1) << 16})
            QCOMPARE(tokens(xml, chunk), expected);
    }

    // Each "c" element read as a sheet cell is: its "v" text in one step when the reader
    // can take it so, else by walking its children; the other tokens as tokens() gives them.
    static QString cells(const QByteArray& xml, size_t chunk, bool take, int* taken = nullptr)
    {
        // An element other than "c" returns nullopt, so it is shown by tokens() as usual.
        return tokens(xml, chunk, [&](xls::XmlScan& scan) -> std::optional<QString> {
            if (scan.name() != "c")
                return std::nullopt;
            std::string v;
            // Fast path: takeTextChild fills v and returns true only when it can read the cell's
            // value in one step; the cases below show which.
            if (take && scan.takeTextChild("v", v)) {
                if (taken)
                    ++*taken;
            } else {
                // Slow path: depth starts at 1 for the open <c>. appendElementText consumes the
                // whole <v> element, end tag included, so only other children change the depth.
                // The loop stops at the </c> that brings it to 0.
                for (int depth = 1; depth > 0 && scan.next();) {
                    if (scan.isStart() && scan.name() == "v")
                        scan.appendElementText(v);
                    else if (scan.isStart())
                        ++depth;
                    else if (scan.isEnd())
                        --depth;
                }
            }
            // Both paths must give the same "c=value", which cellValueInOneStep compares.
            return "c=" + QString::fromStdString(v);
        });
    }

    void cellValueInOneStep_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        // The counts hold for the full-buffer run.
        QTest::addColumn<int>("taken"); // cells read in one step when all is read in
        QTest::newRow("plain values") << QByteArray("<row><c r=\"A1\" s=\"1\"><v>12.5</v></c><c><v>张三</v></c></row>")
                                      << "<row> c=12.5 c=张三 </row>" << 2;
        QTest::newRow("references") << QByteArray("<row><c><v>&lt;1&#x5F20;</v></c></row>") << "<row> c=<1张 </row>" << 1;
        QTest::newRow("empty value") << QByteArray("<row><c><v></v></c></row>") << "<row> c= </row>" << 1;
        // A <f> before <v>, an attribute on <v>, whitespace after it, prefixes and empty cells all
        // send the cell to the slow path, yet give the same text.
        QTest::newRow("formula first") << QByteArray("<row><c><f>1+1</f><v>2</v></c></row>") << "<row> c=2 </row>" << 0;
        QTest::newRow("value with attribute") << QByteArray("<row><c><v a=\"1\">3</v></c></row>") << "<row> c=3 </row>" << 0;
        QTest::newRow("space before the end") << QByteArray("<row><c><v>4</v> </c></row>") << "<row> c=4 </row>" << 0;
        QTest::newRow("prefixed") << QByteArray("<x:row><x:c><x:v>5</x:v></x:c></x:row>") << "<row> c=5 </row>" << 0;
        QTest::newRow("empty cell") << QByteArray("<row><c r=\"A1\"/><c></c></row>") << "<row> c= c= </row>" << 0;
        // A wrong end tag inside the cell must give the same well-formedness error on both paths.
        QTest::newRow("ends that do not match")
            << QByteArray("<row><c><v>6</w></c></row>") << "error: The part is no well-formed XML: an end tag does not match its start tag" << 0;
        QTest::newRow("cell not closed")
            << QByteArray("<row><c><v>7</v></row>") << "error: The part is no well-formed XML: an end tag does not match its start tag" << 0;
    }
    void cellValueInOneStep()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        QFETCH(int, taken);
        for (size_t chunk : {size_t(1), size_t(2), size_t(7), size_t(1) << 16}) {
            int n = 0;
            // The fast and slow reads must match the same expected string at every chunk size.
            QCOMPARE(cells(xml, chunk, true, &n), expected);
            QCOMPARE(cells(xml, chunk, false), expected);
            // The taken count is checked only at the 65,536 chunk, where the whole document is in
            // the buffer. At smaller chunks the fast path may decline any cell.
            if (chunk == size_t(1) << 16)
                QCOMPARE(n, taken);
        }
    }
};

// Registers the six test classes with the shared test main from TestMain.h.
SLIP_TEST_MAIN(TestXlsRead, TestXlsWrite, TestXlsEdit, TestXlsOutside, TestTextBooks, TestXmlScan)

#include "tst_xls.moc"
