/*
 * Appends rows of text to one named worksheet of a BIFF8 workbook stream, and builds a blank
 * one-sheet workbook that such rows can go into. AppendRows reads the globals substream, finds the
 * target sheet through its BOUNDSHEET record, lets SstBuilder take over the shared string table,
 * and lets SheetAppender rebuild that sheet's cell table with new LABELSST cells below its last
 * used row. It then writes the globals again with the new SST and EXTSST and writes every sheet
 * substream after them: the target rebuilt, the others copied by CopySheet. The absolute stream
 * positions in BOUNDSHEET and INDEX records are moved to the new offsets. Refusals come back in
 * AppendResult with an empty stream, while Damaged throws a QsError that leaves AppendRows.
 */
#include "reportoutput/biff8.h"
#include "base/qserror.h"
#include <QHash>
#include <QList>
#include <algorithm>
#include <climits>
#include <map>

namespace biff8 {
namespace {

// Record types as they appear in the first 16 bits of each record header.
enum : quint16 {
    rtFormula = 0x0006, rtEOF = 0x000A, rtFilePass = 0x002F, rtFont = 0x0031, rtContinue = 0x003C,
    rtWindow1 = 0x003D, rtCodePage = 0x0042, rtDefColWidth = 0x0055, rtBoundSheet = 0x0085,
    rtMulRk = 0x00BD, rtMulBlank = 0x00BE, rtRString = 0x00D6, rtDbCell = 0x00D7, rtXF = 0x00E0,
    rtSST = 0x00FC, rtExtSST = 0x00FF, rtLabelSST = 0x00FD, rtDimensions = 0x0200, rtBlank = 0x0201,
    rtNumber = 0x0203, rtLabel = 0x0204, rtBoolErr = 0x0205, rtString = 0x0207, rtRow = 0x0208,
    rtIndex = 0x020B, rtArray = 0x0221, rtDefaultRowHeight = 0x0225, rtTable = 0x0236,
    rtWindow2 = 0x023E, rtRk = 0x027E, rtStyle = 0x0293, rtShrFmla = 0x04BC, rtBOF = 0x0809,
};

// SstBuilder starts a CONTINUE record once a body reaches this size.
constexpr int MaxRecData = 8224;        // largest record body BIFF8 allows
constexpr int MaxCellChars = 32767;     // what one cell holds
constexpr quint16 BiffVersion8 = 0x0600;
// Substream types from the second field of a BOF body; with the 4-byte header that field sits at
// offset 6 from the substream's start, where AppendRows and SheetAppender read it.
constexpr quint16 DtGlobals = 0x0005, DtWorksheet = 0x0010;

// The format is not what it should be: a damaged or foreign file.
[[noreturn]] void Damaged(const QString &what)
{
    // QsError is not Refused, so the catch in AppendRows lets it pass to the caller.
    throw QsError(321, QStringLiteral("活頁簿格式錯誤: ") + what);
}

// Refusals travel up to AppendRows as this, so the parsing helpers stay flat.
struct Refused {
    Refusal why;
};

// Little-endian readers and writers with no bounds checks: every caller checks the record length
// or stream size before reading.
quint16 Get16(const QByteArray &b, qsizetype p) { return quint16(quint8(b[p]) | (quint8(b[p + 1]) << 8)); }
quint32 Get32(const QByteArray &b, qsizetype p) { return quint32(Get16(b, p)) | (quint32(Get16(b, p + 2)) << 16); }
void Put16(QByteArray &b, quint16 v) { b.append(char(v & 0xFF)).append(char(v >> 8)); }
void Put32(QByteArray &b, quint32 v) { Put16(b, quint16(v & 0xFFFF)); Put16(b, quint16(v >> 16)); }
void Set16(QByteArray &b, qsizetype p, quint16 v) { b[p] = char(v & 0xFF); b[p + 1] = char(v >> 8); }
void Set32(QByteArray &b, qsizetype p, quint32 v) { Set16(b, p, quint16(v & 0xFFFF)); Set16(b, p + 2, quint16(v >> 16)); }

// Writes the header as type, then body length, each in 16 bits, followed by the body.
void AddRecord(QByteArray &out, quint16 type, const QByteArray &body)
{
    Put16(out, type);
    Put16(out, quint16(body.size()));
    out.append(body);
}

struct Rec {
    quint16 type;
    qsizetype pos;   // of the header in the stream
    int len;         // of the body
    // ReadSubstream gives the substream's own BOF and EOF depth 1 and the records of an embedded
    // chart depth 2 or more; the code only edits depth-1 records.
    int depth;       // 1 = the substream itself, deeper = embedded (charts)
    qsizetype end() const { return pos + 4 + len; }
};

// Records of the substream starting with the BOF at `pos`, up to its own EOF.
QList<Rec> ReadSubstream(const QByteArray &s, qsizetype pos)
{
    // Each BOF raises the depth and each EOF lowers it, and the loop returns at the EOF that
    // brings it back to 0. For BOF, BOF, EOF, EOF the chart's EOF takes the depth from 2 to 1, and
    // only the last one ends the substream.
    QList<Rec> recs;
    int depth = 0;
    for (;;) {
        // The header must fit before it is read, and the body must fit before the record is kept.
        if (pos + 4 > s.size())
            Damaged(QStringLiteral("記錄超出資料流"));
        Rec r{Get16(s, pos), pos, Get16(s, pos + 2), 0};
        if (r.end() > s.size())
            Damaged(QStringLiteral("記錄長度超出資料流"));
        if (recs.isEmpty() && r.type != rtBOF)
            Damaged(QStringLiteral("工作表不是以 BOF 開始"));
        if (r.type == rtBOF)
            ++depth;
        r.depth = depth;
        recs.append(r);
        if (r.type == rtEOF && --depth == 0)
            return recs;
        pos = r.end();
    }
}

// Body is the record without its 4-byte header; Whole includes the header so that it can be copied
// unchanged.
QByteArray Body(const QByteArray &s, const Rec &r) { return s.mid(r.pos + 4, r.len); }
QByteArray Whole(const QByteArray &s, const Rec &r) { return s.mid(r.pos, 4 + r.len); }

// The record types that hold a row and a column in their first four body bytes. Scan files these
// under their row, and Build counts them in the row range of INDEX.
bool IsCell(quint16 t)
{
    switch (t) {
    case rtFormula: case rtLabelSST: case rtLabel: case rtRk: case rtNumber:
    case rtMulRk: case rtBlank: case rtMulBlank: case rtBoolErr: case rtRString:
        return true;
    default:
        return false;
    }
}

// ---- shared strings ----

// A string's place in the SST: which record (0 = the SST itself) and where in its body.
struct StrPos {
    // Index into SstBuilder::recs, where 0 is the SST record's body.
    int rec;
    int off;
};

// The SST as a list of record bodies (SST, then CONTINUEs), filled the way
// Excel fills it: strings run on into CONTINUE records, a split character
// array restarts with its option byte, a string header is never split.
class SstBuilder {
public:
    QList<QByteArray> recs;
    // Records uses these to write an EXTSST entry for each bucket.
    QList<StrPos> starts;   // every string, old and new
    // total counts every cell that refers to the table, and unique counts its entries; Add raises
    // unique, and SheetAppender::Append raises total once per cell.
    quint32 total = 0, unique = 0;

    void StartEmpty()
    {
        // A body holding only the two counts, each 0, for a workbook that had no SST.
        recs = {QByteArray(8, '\0')};
    }

    // Takes over the bodies of an existing SST and finds where each string starts.
    void TakeOver(const QList<QByteArray> &bodies)
    {
        recs = bodies;
        if (recs.isEmpty() || recs[0].size() < 8)
            Damaged(QStringLiteral("共用字串表太短"));
        // The first eight bytes of the SST body hold the total and unique counts.
        total = Get32(recs[0], 0);
        unique = Get32(recs[0], 4);
        int rec = 0, off = 8;
        for (quint32 i = 0; i < unique; ++i) {
            // A string header never starts past a record's end: the next string begins at offset 0
            // of the next CONTINUE, with no option byte.
            if (off >= recs[rec].size()) {
                if (++rec >= recs.size())
                    Damaged(QStringLiteral("共用字串表字串數不符"));
                off = 0;
            }
            const QByteArray &b = recs[rec];
            if (off + 3 > b.size())
                Damaged(QStringLiteral("共用字串表字串表頭被截斷"));
            starts.append({rec, off});
            // Each string header holds a 16-bit character count and an option byte. Bit 0x08 adds
            // a 16-bit count of 4-byte formatting runs, bit 0x04 adds a 32-bit size of extra data,
            // and bit 0x01 means two bytes per character.
            int chars = Get16(b, off);
            quint8 flags = quint8(b[off + 2]);
            off += 3;
            qint64 extra = 0;
            if (flags & 0x08) {
                if (off + 2 > b.size())
                    Damaged(QStringLiteral("共用字串表格式段被截斷"));
                extra += 4 * qint64(Get16(b, off));
                off += 2;
            }
            if (flags & 0x04) {
                if (off + 4 > b.size())
                    Damaged(QStringLiteral("共用字串表注音段被截斷"));
                extra += Get32(b, off);
                off += 4;
            }
            bool wide = flags & 0x01;
            // Characters fill the rest of the record. When a string is split, the next CONTINUE
            // opens with an option byte that gives the width of the remainder. For example, 10
            // wide characters with 6 bytes left take 3 here, and the other 7 follow from offset 1
            // of the next record.
            for (;;) {
                int width = wide ? 2 : 1;
                int n = std::min(chars, int(recs[rec].size() - off) / width);
                chars -= n;
                off += n * width;
                if (chars == 0)
                    break;
                if (++rec >= recs.size() || recs[rec].isEmpty())
                    Damaged(QStringLiteral("共用字串表字串被截斷"));
                wide = quint8(recs[rec][0]) & 0x01;
                off = 1;
            }
            // Formatting runs and extra data may also cross into the next record, and unlike
            // characters they do not restart with an option byte.
            while (extra > 0) {
                if (off >= recs[rec].size()) {
                    if (++rec >= recs.size())
                        Damaged(QStringLiteral("共用字串表字串被截斷"));
                    off = 0;
                }
                qint64 n = std::min<qint64>(extra, recs[rec].size() - off);
                extra -= n;
                off += int(n);
            }
        }
        // The last string must end exactly at the end of the last body; bytes left over or missing
        // mean the counts and the data disagree.
        if (rec != recs.size() - 1 || off != recs[rec].size())
            Damaged(QStringLiteral("共用字串表長度不符"));
    }

    // Appends a new unique string; returns its index.
    quint32 Add(const QString &text)
    {
        // Text longer than one cell allows is cut down to MaxCellChars.
        QString s = text.left(MaxCellChars);
        // A string with no character above 0xFF is stored one byte per character. A single wider
        // character makes the whole string two bytes per character.
        bool wide = std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.unicode() > 0xFF; });
        int width = wide ? 2 : 1;
        // The 3-byte header and at least one character must fit in the current record; otherwise
        // the string starts in a new CONTINUE, so a header is never split.
        if (MaxRecData - recs.last().size() < 3 + width)
            recs.append(QByteArray());
        // The position is recorded before anything is written, so that it points at the header.
        starts.append({int(recs.size() - 1), int(recs.last().size())});
        QByteArray *cur = &recs.last();
        Put16(*cur, quint16(s.size()));
        cur->append(char(wide ? 1 : 0));
        int i = 0;
        while (i < s.size()) {
            // The space left in the record is counted in characters. For a wide string in a body
            // of 8223 bytes, room is 0, so a new CONTINUE is opened with the option byte and the
            // loop tries again.
            int room = (MaxRecData - int(cur->size())) / width;
            if (room == 0) {
                recs.append(QByteArray(1, char(wide ? 1 : 0)));
                cur = &recs.last();
                continue;
            }
            int n = std::min(room, int(s.size()) - i);
            for (int k = i; k < i + n; ++k) {
                ushort u = s[k].unicode();
                if (wide)
                    Put16(*cur, u);
                else
                    cur->append(char(u));
            }
            i += n;
        }
        // Returns the index the string gets and then raises unique; total is left for the caller,
        // which raises it per cell.
        return unique++;
    }

    // SST, its CONTINUEs and the EXTSST, for an SST record starting at stream position `at`.
    QByteArray Records(qsizetype at)
    {
        // The counts are written now because Add and Append have changed them since TakeOver or
        // StartEmpty.
        Set32(recs[0], 0, total);
        Set32(recs[0], 4, unique);
        QByteArray out;
        QList<qsizetype> recStart;
        for (int i = 0; i < recs.size(); ++i) {
            // `at` must be the SST's final place in the output stream, because EXTSST stores
            // absolute offsets worked out from it.
            recStart.append(at + out.size());
            AddRecord(out, i == 0 ? rtSST : rtContinue, recs[i]);
        }
        // EXTSST: one entry per bucket of strings, at most 128 buckets (what Excel writes)
        quint16 perBucket = quint16(std::max<quint32>(8, (unique + 127) / 128));
        QByteArray ext;
        Put16(ext, perBucket);
        for (quint32 k = 0; k < unique; k += perBucket) {
            const StrPos &p = starts[k];
            // Each entry holds the bucket's first string as an absolute stream offset, then as an
            // offset within its record counting the 4-byte header, then a 16-bit 0.
            Put32(ext, quint32(recStart[p.rec] + 4 + p.off));
            Put16(ext, quint16(4 + p.off));
            Put16(ext, 0);
        }
        AddRecord(out, rtExtSST, ext);
        return out;
    }
};

// ---- the appended sheet ----

struct RowEntry {
    // Scan keeps the sheet's own ROW record here, and RowRecord widens its column range later.
    QByteArray rowRec;        // ROW record as found (header included), or empty
    QByteArray cells;         // cell records of the row, with what follows them (STRING, SHRFMLA ...)
    // colMac is one past the last column, as in the ROW and DIMENSIONS records.
    int colMic = INT_MAX;     // column range of the cells
    int colMac = 0;
    bool hasCells = false;
};

void NoteCols(RowEntry &e, int first, int last)
{
    e.colMic = std::min(e.colMic, first);
    // For a MULBLANK covering columns 2 to 5 this gives colMac 6.
    e.colMac = std::max(e.colMac, last + 1);
    e.hasCells = true;
}

// A built substream: bytes plus the places holding positions relative to its start.
struct Built {
    QByteArray bytes;
    // Byte offsets in `bytes` of 32-bit fields that hold positions relative to the substream's
    // start. AppendRows adds the substream's new offset to each once it is placed.
    QList<qsizetype> relPositions;
};

// A sheet we do not touch: copied as it is; only its INDEX positions move with it.
Built CopySheet(const QByteArray &s, qsizetype from, qsizetype to)
{
    // The INDEX body has 4 reserved bytes, the first row and one past the last row, the
    // DEFCOLWIDTH position at offset 12, and then one position per DBCELL. Each position from
    // offset 12 on is made relative to `from` here.
    Built b{s.mid(from, to - from), {}};
    for (const Rec &r : ReadSubstream(s, from)) {
        if (r.depth != 1 || r.type != rtIndex || r.len < 16)
            continue;
        qsizetype body = r.pos + 4 - from;
        for (qsizetype p = body + 12; p + 4 <= body + r.len; p += 4) {
            // A zero at offset 12 is not a position, so it is neither shifted nor listed.
            if (p == body + 12 && Get32(b.bytes, p) == 0)
                continue;   // no DEFCOLWIDTH position recorded
            Set32(b.bytes, p, Get32(b.bytes, p) - quint32(from));
            b.relPositions.append(p);
        }
    }
    return b;
}

// Rebuilds one worksheet substream: Scan files its cells by row, Append adds the new LABELSST
// cells, and Build writes the sheet with a fresh cell table, INDEX and DIMENSIONS. Build empties
// the table as it works, so it is called once, after Append.
class SheetAppender {
public:
    SheetAppender(const QByteArray &s, qsizetype from, qsizetype to, quint16 cellXF)
        : s(s), from(from), to(to), cellXF(cellXF)
    {
        recs = ReadSubstream(s, from);
        // The BOF's substream type must be a worksheet; chart sheets and other substreams are
        // refused as NoSheet.
        if (recs[0].len < 4 || Get16(s, from + 6) != DtWorksheet)
            throw Refused{Refusal::NoSheet};
        Scan();
    }

    // New rows start after the last row that holds a cell, or at row 0 on an empty sheet. They
    // start at the leftmost column any cell uses, so they line up under the existing data.
    int FirstRow() const { return lastCellRow + 1; }
    int FirstCol() const { return firstCellCol; }

    void Append(const NewRows &rows, SstBuilder &sst, QHash<QString, quint32> &known)
    {
        // An empty text writes no cell, but its row and column still count, so later cells keep
        // their places.
        for (int r = 0; r < rows.rowCount; ++r) {
            int rw = FirstRow() + r;
            for (int c = 0; c < rows.colCount; ++c) {
                QString t = rows.text(r, c);
                if (t.isEmpty())
                    continue;
                t.truncate(MaxCellChars);
                auto it = known.find(t);
                // A text that appears twice in the appended rows gets one SST entry and two cell
                // references, so unique rises by 1 and total by 2. `known` only holds texts of
                // this append, so a text equal to an older string still gets a new entry.
                quint32 isst = it != known.end() ? *it : *known.insert(t, sst.Add(t));
                ++sst.total;
                int col = FirstCol() + c;
                RowEntry &e = table[rw];
                QByteArray body;
                // LABELSST body: row, column, cell XF, then the 32-bit SST index.
                Put16(body, quint16(rw));
                Put16(body, quint16(col));
                Put16(body, cellXF);
                Put32(body, isst);
                AddRecord(e.cells, rtLabelSST, body);
                NoteCols(e, col, col);
                newCells = true;
                newRwMic = std::min(newRwMic, rw);
                newRwMac = std::max(newRwMac, rw + 1);
                newColMic = std::min(newColMic, col);
                newColMac = std::max(newColMac, col + 1);
            }
        }
    }

    Built Build()
    {
        // the row blocks, 32 rows each, every block closed by its DBCELL
        qsizetype tableSize = pre.size();
        int lastBlock = -1;
        for (const auto &[rw, e] : table) {
            tableSize += (e.rowRec.isEmpty() ? 20 : e.rowRec.size()) + e.cells.size() + 2;   // ROW, cells, DBCELL entry
            if (rw >> 5 != lastBlock)
                tableSize += 8;   // DBCELL header and first field
            lastBlock = rw >> 5;
        }
        QByteArray cellTable;
        cellTable.reserve(tableSize);
        cellTable.append(pre);
        QList<qsizetype> dbcells;
        int rwMic = -1, rwMac = 0;
        for (auto it = table.begin(); it != table.end();) {
            // Rows are grouped in blocks of 32 by row >> 5, so rows 0 to 31 form block 0 and rows
            // 32 to 63 form block 1. The map is ordered, so each block's rows are next to each
            // other.
            int block = it->first >> 5;
            auto blockEnd = it;
            while (blockEnd != table.end() && (blockEnd->first >> 5) == block)
                ++blockEnd;
            qsizetype rowStart = cellTable.size();
            qsizetype firstRowEnd = -1;
            for (auto r = it; r != blockEnd; ++r) {
                cellTable.append(RowRecord(r->first, r->second));
                if (firstRowEnd < 0)
                    firstRowEnd = cellTable.size();
            }
            QByteArray db;
            // The first DBCELL offset runs from the end of the block's first ROW record to that
            // row's cells. Each later offset runs from the start of the previous row's cells. A
            // row without cells gets 0 and leaves the reference point where it was.
            qsizetype ref = firstRowEnd;
            QList<quint16> offsets;
            for (auto r = it; r != blockEnd; ++r) {
                if (r->second.cells.isEmpty()) {
                    offsets.append(0);
                    continue;
                }
                offsets.append(quint16(std::min<qsizetype>(cellTable.size() - ref, 0xFFFF)));
                ref = cellTable.size();
                cellTable.append(r->second.cells);
                r->second.cells.clear();   // a full sheet is tens of megabytes: hold it once
                if (r->second.hasCells) {
                    if (rwMic < 0)
                        rwMic = r->first;
                    rwMac = r->first + 1;
                }
            }
            // The first DBCELL field is the distance from the block's first ROW record back from
            // this DBCELL.
            Put32(db, quint32(cellTable.size() - rowStart));
            for (quint16 o : offsets)
                Put16(db, o);
            // DBCELL positions are taken relative to cellTable, which includes `pre`, and are
            // turned into sheet positions once the table's place is known.
            dbcells.append(cellTable.size());
            AddRecord(cellTable, rtDbCell, db);
            it = blockEnd;
        }
        // A sheet with no cells at all still gets rows 0 to 0 in INDEX.
        if (rwMic < 0)
            rwMic = 0;
        table.clear();   // its bytes are in cellTable now; a full sheet holds tens of megabytes

        Built out;
        QByteArray &b = out.bytes;
        b.reserve(to - from + cellTable.size() + 4 * dbcells.size() + 64);
        qsizetype indexBody = -1, defColWidth = -1, tableAt = -1;
        // INDEX is written as zeros with one slot per DBCELL and filled in once all positions are
        // known.
        auto writeIndex = [&] {
            indexBody = b.size() + 4;
            AddRecord(b, rtIndex, QByteArray(16 + 4 * dbcells.size(), '\0'));
        };
        auto writeTable = [&] {
            // A sheet with no DIMENSIONS before its cells gets one just ahead of the table.
            // Dimensions fills it from the new cells' range.
            if (dimensions < 0)
                AddRecord(b, rtDimensions, Dimensions(QByteArray(14, '\0')));
            tableAt = b.size();
            b.append(cellTable);
            cellTable.clear();
        };
        // The sheet's records are copied in order. The old cell region is replaced by the rebuilt
        // table at insertAt, the INDEX by the new one, and the DIMENSIONS by the widened one.
        for (int i = 0; i < recs.size(); ++i) {
            const Rec &r = recs[i];
            if (i == insertAt)
                writeTable();
            if (i >= regionFirst && i <= regionLast)
                continue;   // the old cell table, rebuilt above
            if (r.depth == 1 && r.type == rtIndex) {
                writeIndex();
                continue;
            }
            if (r.depth == 1 && r.type == rtDefColWidth)
                defColWidth = b.size();
            if (i == dimensions)
                AddRecord(b, rtDimensions, Dimensions(Body(s, r)));
            else
                b.append(Whole(s, r));
            // Record 0 is the BOF; a sheet without INDEX gets one right after it.
            if (i == 0 && index < 0)
                writeIndex();   // a sheet without INDEX gets one, after its BOF
        }
        // Bytes between the sheet's EOF and the next substream are kept.
        b.append(s.mid(recs.last().end(), to - recs.last().end()));   // what follows the EOF

        // The first and one-past-last row that hold cells, at body offsets 4 and 8 after the 4
        // reserved bytes.
        Set32(b, indexBody + 4, quint32(rwMic));
        Set32(b, indexBody + 8, quint32(rwMac));
        // DEFCOLWIDTH and DBCELL positions are relative to the sheet's start and are listed so
        // that AppendRows can make them absolute.
        if (defColWidth >= 0) {
            Set32(b, indexBody + 12, quint32(defColWidth));
            out.relPositions.append(indexBody + 12);
        }
        for (int k = 0; k < dbcells.size(); ++k) {
            Set32(b, indexBody + 16 + 4 * k, quint32(tableAt + dbcells[k]));
            out.relPositions.append(indexBody + 16 + 4 * k);
        }
        return out;
    }

private:
    const QByteArray &s;
    qsizetype from, to;
    quint16 cellXF;
    QList<Rec> recs;
    std::map<int, RowEntry> table;
    // Records inside the cell region that appear before its first cell record; they are written
    // first in the rebuilt table.
    QByteArray pre;   // records of the cell table found before any cell (none in practice)
    int index = -1, dimensions = -1, regionFirst = -1, regionLast = -2, insertAt = -1;
    int lastCellRow = -1, firstCellCol = 0;
    // Height for new ROW records, unless the sheet's DEFAULTROWHEIGHT supplies one.
    quint16 defaultHeight = 0x00FF;
    bool newCells = false;
    int newRwMic = INT_MAX, newRwMac = 0, newColMic = INT_MAX, newColMac = 0;

    void Scan()
    {
        int window2 = -1;
        for (int i = 0; i < recs.size(); ++i) {
            const Rec &r = recs[i];
            if (r.depth != 1)
                continue;
            // The region spans from the first to the last depth-1 ROW, DBCELL or cell record.
            // Records lying between them, such as STRING after a formula, belong to the region
            // too.
            if (r.type == rtRow || r.type == rtDbCell || IsCell(r.type)) {
                if (regionFirst < 0)
                    regionFirst = i;
                regionLast = i;
            }
            // Only the first INDEX counts, and only a DIMENSIONS record before the region.
            if (r.type == rtIndex && index < 0)
                index = i;
            else if (r.type == rtDimensions && dimensions < 0 && regionFirst < 0)
                dimensions = i;
            else if (r.type == rtWindow2 && window2 < 0)
                window2 = i;
            else if (r.type == rtDefaultRowHeight && r.len >= 4)
                defaultHeight = Get16(s, r.pos + 6);
        }
        // The new table goes where the old one began. Without cells it goes after DIMENSIONS, then
        // before WINDOW2, and otherwise before the EOF.
        insertAt = regionFirst >= 0 ? regionFirst
                 : dimensions >= 0 ? dimensions + 1
                 : window2 >= 0   ? window2
                                  : int(recs.size() - 1);

        int firstCol = INT_MAX;
        int current = -1;
        for (int i = regionFirst; i >= 0 && i <= regionLast; ++i) {
            const Rec &r = recs[i];
            if (r.type == rtDbCell)
                continue;
            if (r.type == rtRow) {
                if (r.len < 16)
                    Damaged(QStringLiteral("ROW 記錄太短"));
                // ROW records are filed by the row number in their first body field and kept
                // whole.
                table[Get16(s, r.pos + 4)].rowRec = Whole(s, r);
                continue;
            }
            if (IsCell(r.type)) {
                if (r.len < 6)
                    Damaged(QStringLiteral("儲存格記錄太短"));
                current = Get16(s, r.pos + 4);
                int col = Get16(s, r.pos + 6);
                // MULRK and MULBLANK end with their last column in their final two bytes.
                int last = (r.type == rtMulRk || r.type == rtMulBlank) ? Get16(s, r.end() - 2) : col;
                RowEntry &e = table[current];
                e.cells.append(Whole(s, r));
                NoteCols(e, col, last);
                lastCellRow = std::max(lastCellRow, current);
                firstCol = std::min(firstCol, col);
                continue;
            }
            // STRING, SHRFMLA, ARRAY, TABLE ... belong to the formula before them
            if (current >= 0)
                table[current].cells.append(Whole(s, r));
            else
                pre.append(Whole(s, r));
        }
        // A sheet with no cell puts new rows in column 0.
        firstCellCol = firstCol == INT_MAX ? 0 : firstCol;
    }

    QByteArray RowRecord(int rw, const RowEntry &e) const
    {
        if (!e.rowRec.isEmpty()) {
            QByteArray r = e.rowRec;
            if (e.hasCells) {
                // A ROW record keeps its column range at body offsets 2 and 4. An empty range is
                // replaced by the cells' range; any other range is widened to include it.
                int mic = Get16(r, 6), mac = Get16(r, 8);
                bool empty = mic >= mac;
                Set16(r, 6, quint16(empty ? e.colMic : std::min(mic, e.colMic)));
                Set16(r, 8, quint16(empty ? e.colMac : std::max(mac, e.colMac)));
            }
            return r;
        }
        QByteArray body;
        Put16(body, quint16(rw));
        Put16(body, quint16(e.hasCells ? e.colMic : 0));
        Put16(body, quint16(e.hasCells ? e.colMac : 0));
        Put16(body, defaultHeight);
        Put16(body, 0);
        Put16(body, 0);
        // The option word, with the cell XF in its upper 16 bits.
        Put32(body, 0x00000100u | (quint32(cellXF) << 16));
        QByteArray out;
        AddRecord(out, rtRow, body);
        return out;
    }

    QByteArray Dimensions(QByteArray body) const
    {
        // A short or zero DIMENSIONS body is padded to its 14 bytes: the first row and one past
        // the last row in 32 bits each, then the columns in 16 bits each.
        if (body.size() < 14)
            body.resize(14, '\0');
        if (!newCells)
            return body;
        quint32 rwMic = Get32(body, 0), rwMac = Get32(body, 4);
        quint16 colMic = Get16(body, 8), colMac = Get16(body, 10);
        // An empty old range is replaced by the new cells' range; any other is widened. For
        // example, old rows 0 to 10 (rwMac 11) plus new rows 11 to 15 give rwMac 16.
        bool empty = rwMac <= rwMic || colMac <= colMic;
        Set32(body, 0, empty ? quint32(newRwMic) : std::min<quint32>(rwMic, newRwMic));
        Set32(body, 4, empty ? quint32(newRwMac) : std::max<quint32>(rwMac, newRwMac));
        Set16(body, 8, empty ? quint16(newColMic) : std::min<quint16>(colMic, newColMic));
        Set16(body, 10, empty ? quint16(newColMac) : std::max<quint16>(colMac, newColMac));
        return body;
    }
};

QString SheetName(const QByteArray &s, const Rec &r)
{
    // The BOUNDSHEET body holds a 32-bit position and two option bytes, then the name's character
    // count and a flag byte whose bit 0x01 means two bytes per character.
    qsizetype p = r.pos + 4 + 6;
    if (r.len < 8)
        Damaged(QStringLiteral("BOUNDSHEET 記錄太短"));
    int cch = quint8(s[p]);
    bool wide = quint8(s[p + 1]) & 0x01;
    if (8 + cch * (wide ? 2 : 1) > r.len)
        Damaged(QStringLiteral("工作表名稱超出記錄"));
    QString name;
    for (int i = 0; i < cch; ++i)
        name.append(QChar(wide ? Get16(s, p + 2 + 2 * i) : quint8(s[p + 2 + i])));
    return name;
}

QByteArray ShortUnicode(const QString &text)
{
    // A one-byte character count, flag 1 for two bytes per character, then the UTF-16 code units.
    QByteArray b;
    b.append(char(text.size()));
    b.append(char(1));
    for (QChar c : text)
        Put16(b, c.unicode());
    return b;
}

} // namespace

QByteArray BlankWorkbook(const QString &sheetName)
{
    auto bof = [](quint16 dt) {
        QByteArray b;
        Put16(b, BiffVersion8);
        Put16(b, dt);
        Put16(b, 0x0DBB);   // build and year of the Excel 97 format
        Put16(b, 0x07CC);
        Put32(b, 0);
        Put32(b, 0x00000006);
        return b;
    };
    // The globals substream comes first, and the worksheet substream follows right after its EOF.
    QByteArray g;
    AddRecord(g, rtBOF, bof(DtGlobals));
    QByteArray cp;
    Put16(cp, 1200);   // strings are Unicode
    AddRecord(g, rtCodePage, cp);
    QByteArray w1;
    for (quint16 v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258})
        Put16(w1, v);
    AddRecord(g, rtWindow1, w1);
    // Font 4 does not exist in BIFF: five records give fonts 0-3 and 5.
    for (int i = 0; i < 5; ++i) {
        QByteArray f;
        Put16(f, 200);      // 10 pt, the size of the reports
        Put16(f, 0);
        Put16(f, 0x7FFF);   // automatic colour
        Put16(f, 400);      // normal weight
        Put16(f, 0);
        f.append(char(0)).append(char(0)).append(char(136)).append(char(0));   // Big5 character set
        f.append(ShortUnicode(QStringLiteral("新細明體")));
        AddRecord(g, rtFont, f);
    }
    // 15 style formats and the default cell format 15, as Excel expects them
    for (int i = 0; i < 16; ++i) {
        QByteArray x;
        Put16(x, 0);                                  // font
        Put16(x, 0);                                  // General
        Put16(x, i < 15 ? 0xFFF5 : 0x0001);           // style (parent none) / cell of style 0, locked
        x.append(char(0x20)).append(char(0)).append(char(0));   // bottom aligned
        x.append(char(i == 0 || i == 15 ? 0x00 : 0xF4));
        Put32(x, 0);
        Put32(x, 0);
        Put16(x, 0x20C0);                             // automatic pattern colours
        AddRecord(g, rtXF, x);
    }
    QByteArray st;
    Put16(st, 0x8000);   // built-in style "Normal" on format 0
    st.append(char(0)).append(char(0xFF));
    AddRecord(g, rtStyle, st);
    QByteArray bs;
    // The worksheet's position is known only once the globals are complete, and it is written at
    // bsAt.
    Put32(bs, 0);   // placed below
    bs.append(char(0)).append(char(0));
    bs.append(ShortUnicode(sheetName));
    qsizetype bsAt = g.size() + 4;
    AddRecord(g, rtBoundSheet, bs);
    // An empty SST with both counts 0, and an EXTSST with 8 strings per bucket and no entries;
    // AppendRows replaces both.
    QByteArray sst(8, '\0');
    AddRecord(g, rtSST, sst);
    QByteArray ext;
    Put16(ext, 8);
    AddRecord(g, rtExtSST, ext);
    AddRecord(g, rtEOF, {});

    // The worksheet starts at the current end of the globals.
    Set32(g, bsAt, quint32(g.size()));
    AddRecord(g, rtBOF, bof(DtWorksheet));
    // An INDEX with no DBCELL slot and a zero DEFCOLWIDTH position, which CopySheet leaves alone,
    // plus empty DIMENSIONS. SheetAppender rebuilds both on the first append.
    AddRecord(g, rtIndex, QByteArray(16, '\0'));
    QByteArray dcw;
    Put16(dcw, 8);
    AddRecord(g, rtDefColWidth, dcw);
    AddRecord(g, rtDimensions, QByteArray(14, '\0'));
    QByteArray w2;
    Put16(w2, 0x06B6);   // grid, headings, zeros, default colours, outline, selected, active
    Put16(w2, 0);
    Put16(w2, 0);
    Put32(w2, 0x40);
    Put16(w2, 0);
    Put16(w2, 0);
    Put32(w2, 0);
    AddRecord(g, rtWindow2, w2);
    AddRecord(g, rtEOF, {});
    return g;
}

AppendResult AppendRows(const QByteArray &s, const QString &sheetName, const NewRows &rows)
{
    AppendResult result;
    try {
        // The stream must open with a BIFF8 globals BOF, or it is refused as NotBiff8.
        if (s.size() < 20 || Get16(s, 0) != rtBOF || Get16(s, 4) != BiffVersion8 || Get16(s, 6) != DtGlobals)
            throw Refused{Refusal::NotBiff8};
        QList<Rec> globals = ReadSubstream(s, 0);
        qsizetype globalsEnd = globals.last().end();

        struct Sheet {
            int rec;
            qsizetype pos;
            QString name;
            bool worksheet;
        };
        QList<Sheet> sheets;
        int sst = -1, firstCellXF = -1, xfCount = 0;
        for (int i = 0; i < globals.size(); ++i) {
            const Rec &r = globals[i];
            if (r.type == rtFilePass)
                throw Refused{Refusal::Protected};
            if (r.type == rtBoundSheet) {
                if (r.len < 8)
                    Damaged(QStringLiteral("BOUNDSHEET 記錄太短"));
                // Each sheet is kept with its stream position, its name, and whether its type
                // byte, at body offset 5, marks a worksheet.
                sheets.append({i, qsizetype(Get32(s, r.pos + 4)), SheetName(s, r), quint8(s[r.pos + 9]) == 0});
            } else if (r.type == rtSST && sst < 0) {
                sst = i;
            } else if (r.type == rtXF) {
                // The first XF whose type word has no style bit is the first cell format, used for
                // the new cells. In a workbook from BlankWorkbook that is XF 15.
                if (r.len >= 6 && firstCellXF < 0 && !(Get16(s, r.pos + 8) & 0x0004))
                    firstCellXF = xfCount;
                ++xfCount;
            }
        }
        int target = -1;
        // The name is matched without regard to case, and only against worksheets; the first match
        // wins.
        for (int k = 0; k < sheets.size(); ++k)
            if (sheets[k].worksheet && sheets[k].name.compare(sheetName, Qt::CaseInsensitive) == 0) {
                target = k;
                break;
            }
        if (target < 0)
            throw Refused{Refusal::NoSheet};

        // Substreams in stream order; each runs to the next one (or the end).
        QList<qsizetype> starts;
        // Every sheet must start past the globals. Shared positions are merged, and sorting lets
        // each substream run up to the next start.
        for (const Sheet &sh : sheets) {
            if (sh.pos < globalsEnd || sh.pos + 4 > s.size())
                Damaged(QStringLiteral("工作表位置錯誤"));
            if (!starts.contains(sh.pos))
                starts.append(sh.pos);
        }
        std::sort(starts.begin(), starts.end());
        auto segmentEnd = [&](qsizetype pos) {
            auto it = std::upper_bound(starts.begin(), starts.end(), pos);
            return it == starts.end() ? qsizetype(s.size()) : *it;
        };

        SstBuilder strings;
        if (sst >= 0) {
            // The table is the SST body plus every CONTINUE that directly follows it.
            QList<QByteArray> bodies{Body(s, globals[sst])};
            for (int i = sst + 1; i < globals.size() && globals[i].type == rtContinue; ++i)
                bodies.append(Body(s, globals[i]));
            strings.TakeOver(bodies);
        } else {
            strings.StartEmpty();
        }

        SheetAppender sheet(s, sheets[target].pos, segmentEnd(sheets[target].pos),
                            quint16(firstCellXF < 0 ? 0 : firstCellXF));
        result.firstRow = sheet.FirstRow();
        result.firstCol = sheet.FirstCol();
        // The appended rows must fit within the format's limits, measured from where they start.
        if (rows.colCount > 0 && result.firstCol + rows.colCount > MaxCols)
            throw Refused{Refusal::TooManyCols};
        if (rows.rowCount > 0 && result.firstRow + rows.rowCount > MaxRows)
            throw Refused{Refusal::TooManyRows};
        {
            QHash<QString, quint32> known;   // one SST entry per distinct text
            sheet.Append(rows, strings, known);
        }

        Built appended = sheet.Build();
        qsizetype stringBytes = 0;
        for (const QByteArray &r : strings.recs)
            stringBytes += r.size() + 4;

        // globals: as they were, with the new string table and the sheets' new positions
        QByteArray out;
        out.reserve(s.size() + appended.bytes.size() + stringBytes + 8 * (strings.unique / 8 + 1));
        QList<QPair<qsizetype, qsizetype>> sheetPosFields;   // field in `out`, old position
        // Globals are copied unchanged except for the string table. The SST and its CONTINUEs are
        // replaced by new records, and the old EXTSST is dropped because Records writes a new one.
        // A workbook without an SST gets one before its EOF.
        for (int i = 0; i < globals.size(); ++i) {
            const Rec &r = globals[i];
            if (i == sst) {
                out.append(strings.Records(out.size()));
                while (i + 1 < globals.size() && globals[i + 1].type == rtContinue)
                    ++i;
                continue;
            }
            if (r.type == rtExtSST)
                continue;
            if (r.type == rtEOF && sst < 0)
                out.append(strings.Records(out.size()));
            if (r.type == rtBoundSheet)
                sheetPosFields.append({out.size() + 4, qsizetype(Get32(s, r.pos + 4))});
            out.append(Whole(s, r));
        }
        // Bytes between the globals' EOF and the first sheet are kept.
        out.append(s.mid(globalsEnd, starts.first() - globalsEnd));

        QHash<qsizetype, qsizetype> moved;
        for (qsizetype pos : starts) {
            // Each substream is placed in stream order, and its relative positions are shifted by
            // its new offset.
            Built b = pos == sheets[target].pos ? std::move(appended) : CopySheet(s, pos, segmentEnd(pos));
            qsizetype at = out.size();
            moved.insert(pos, at);
            for (qsizetype p : b.relPositions)
                Set32(b.bytes, p, Get32(b.bytes, p) + quint32(at));
            out.append(b.bytes);
        }
        // Each BOUNDSHEET gets the new offset of the substream its old position pointed to.
        for (const auto &f : sheetPosFields)
            Set32(out, f.first, quint32(moved.value(f.second)));
        result.stream = out;
    } catch (const Refused &r) {
        // A refusal returns no stream at all, never a partial one.
        result.refusal = r.why;
        result.stream.clear();
    }
    return result;
}

} // namespace biff8
