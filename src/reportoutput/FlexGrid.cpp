/*
 * Stores a grid of cell texts with row and column attributes, and serves it to views as a Qt table
 * model and to export writers as ReportRows. Each cell holds a packed 64-bit reference into a pool
 * of UTF-16 chunks. Overwrites, cut rows and dropped columns leave dead characters, which are
 * counted and reclaimed by a compaction once they pass a threshold. Every shape change, insertion,
 * removal and sort keeps the per-row flag, level, data and colour vectors in step with the cells.
 * Model signals go out only while redraw is on, and turning it off brackets the quiet period in
 * one model reset.
 */
#include "reportoutput/FlexGrid.h"
#include "base/qserror.h"
#include "base/twips.h"
#include <QApplication>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace {
// A reference packs the chunk index into the top 16 bits, the start position into the next 24 and
// the length into the low 24, so a chunk holds at most 16,777,216 characters and a cell text at
// most 16,777,215.
constexpr int PosBits = 24, LenBits = 24;
constexpr std::uint32_t MaxChunk = 1u << PosBits;
constexpr std::uint32_t MaxLen = (1u << LenBits) - 1;
// Size in characters of the first chunk; each later chunk doubles the last one, up to MaxChunk.
constexpr std::uint32_t FirstChunk = 4096;

// The chunk index needs no mask because it fills the top bits.
inline std::uint32_t refChunk(std::uint64_t r) { return std::uint32_t(r >> (PosBits + LenBits)); }
inline std::uint32_t refPos(std::uint64_t r) { return std::uint32_t(r >> LenBits) & (MaxChunk - 1); }
inline std::uint32_t refLen(std::uint64_t r) { return std::uint32_t(r) & MaxLen; }
inline std::uint64_t makeRef(std::uint32_t chunk, std::uint32_t pos, std::uint32_t len)
{
    // For chunk 2, position 10, length 5 this gives (2 << 48) | (10 << 24) | 5. Any non-empty text
    // has a length of at least 1, so its reference is never 0, the value kept for an empty cell.
    return (std::uint64_t(chunk) << (PosBits + LenBits)) | (std::uint64_t(pos) << LenBits) | len;
}

// The numeric value of a cell as the reports read it back: leading blanks and
// group commas ignored, the leading number taken, 0 when there is none.
double numericValue(QStringView s, bool *isNumber = nullptr)
{
    // Commas are dropped anywhere in the text, not only between digit groups, so "1,234.5" reads
    // 1234.5.
    QString t;
    t.reserve(s.size());
    for (QChar c : s)
        if (c != QLatin1Char(','))
            t.append(c);
    t = t.trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    // isNumber tells whether the whole trimmed text parsed as a number; an empty or blank cell is
    // no number.
    if (isNumber)
        *isNumber = ok && !t.isEmpty();
    if (ok)
        return v;
    // leading number only ("12abc" reads 12)
    int i = 0;
    // The fallback takes an optional sign and then the run of digits and dots, so "-3.2kg" reads
    // -3.2, while "abc" leaves an empty prefix and reads 0.
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        ++i;
    while (i < t.size() && (t[i].isDigit() || t[i] == QLatin1Char('.')))
        ++i;
    v = QStringView(t).left(i).toDouble(&ok);
    return ok ? v : 0.0;
}
} // namespace

FlexGrid::FlexGrid(QObject *parent) : QAbstractTableModel(parent), m_font(QApplication::font())
{
    // A new grid starts with one column and one row, which is the caption row; m_row keeps its
    // initial -1, so no row is current.
    m_cols = 1;
    m_colInfo.resize(1);
    resizeRows(1);
    m_fixedRows = 1;
}

FlexGrid::~FlexGrid() = default;

void FlexGrid::checkCell(int row, int col) const
{
    // A bad index is reported as error 381 instead of touching the vectors.
    if (!valid(row, col))
        throw QsError(381, QStringLiteral("Subscript out of range (row %1, col %2)").arg(row).arg(col));
}

void FlexGrid::checkRow(int row) const
{
    if (row < 0 || row >= m_rows)
        throw QsError(381, QStringLiteral("Subscript out of range (row %1)").arg(row));
}

void FlexGrid::checkCol(int col) const
{
    if (col < 0 || col >= m_cols)
        throw QsError(381, QStringLiteral("Subscript out of range (col %1)").arg(col));
}

// ---------------------------------------------------------------- pool

FlexGrid::CellRef FlexGrid::store(QStringView text)
{
    // An empty text takes no pool space; reference 0 marks it.
    if (text.isEmpty())
        return 0;
    if (std::uint64_t(text.size()) > MaxLen)
        throw QsError(qserr::OutOfMemory, QStringLiteral("Text too long for a grid cell"));
    const std::uint32_t len = std::uint32_t(text.size());
    // A text never straddles chunks. When the last chunk lacks room a new one is started, and the
    // old chunk's unused tail stays allocated but is not counted as garbage.
    if (m_chunks.empty() || m_chunks.back().cap - m_chunks.back().used < len) {
        // Capacities are powers of two from 4096, and len is at most MaxChunk - 1, so doubling
        // while cap < len never passes MaxChunk and every position fits its 24 bits.
        std::uint32_t cap = m_chunks.empty() ? FirstChunk : std::min<std::uint32_t>(m_chunks.back().cap * 2, MaxChunk);
        while (cap < len)
            cap *= 2;
        // The cap on the chunk count keeps every chunk index within the reference's 16-bit field.
        if (m_chunks.size() >= 0xFFFF)
            throw QsError(qserr::OutOfMemory, QStringLiteral("Out of memory"));
        Chunk c;
        c.data.reset(new char16_t[cap]);
        c.cap = cap;
        m_chunks.push_back(std::move(c));
    }
    Chunk &c = m_chunks.back();
    std::memcpy(c.data.get() + c.used, text.utf16(), len * sizeof(char16_t));
    // The first text stored in an empty pool, say 10 characters, gets a 4096-character chunk and
    // the reference chunk 0, position 0, length 10.
    CellRef r = makeRef(std::uint32_t(m_chunks.size() - 1), c.used, len);
    c.used += len;
    // m_poolChars counts every character written to the pool, live or dead; m_garbageChars counts
    // the dead ones.
    m_poolChars += len;
    return r;
}

void FlexGrid::setCell(CellRef &ref, QStringView text)
{
    // ref must be an element of m_cells. The compaction at the end re-stores every cell in
    // m_cells, and this reference stays valid only because it is one of them.
    const std::uint32_t old = refLen(ref);
    // A text no longer than the old one reuses its slot. Replacing "ABCDE" with "XY" writes two
    // characters at the same position, marks three as garbage and keeps chunk and position with
    // length 2.
    if (old && std::uint64_t(text.size()) <= old) {
        // overwrite in place; the tail left over is waste until the next compaction
        char16_t *p = m_chunks[refChunk(ref)].data.get() + refPos(ref);
        if (!text.isEmpty())   // an empty view may carry no data pointer at all
            std::memcpy(p, text.utf16(), text.size() * sizeof(char16_t));
        m_garbageChars += old - text.size();
        // An empty replacement turns the whole old text into garbage and the cell into reference
        // 0.
        ref = text.isEmpty() ? 0 : makeRef(refChunk(ref), refPos(ref), std::uint32_t(text.size()));
        return;
    }
    // A longer text is appended fresh, and the whole old slot becomes garbage.
    m_garbageChars += old;
    ref = store(text);
    compactIfWasteful();
}

void FlexGrid::compactIfWasteful()
{
    // Compaction runs only when at least 1,048,576 dead characters have built up and they make at
    // least half the pool. With 3,000,000 pooled and 1,500,000 dead it runs; with 2,000,000 dead
    // among 5,000,000 it waits.
    if (m_garbageChars < (1u << 20) || m_garbageChars * 2 < m_poolChars)
        return;
    // The old chunks are moved aside and stay alive until the function returns, so each reference
    // can still be read while its text is copied into fresh chunks in cell order. The counters
    // restart, and store rebuilds m_poolChars from the live texts alone.
    std::vector<Chunk> old;
    old.swap(m_chunks);
    m_poolChars = m_garbageChars = 0;
    for (CellRef &r : m_cells) {
        if (!r)
            continue;
        const char16_t *p = old[refChunk(r)].data.get() + refPos(r);
        r = store(QStringView(p, qsizetype(refLen(r))));
    }
}

size_t FlexGrid::MemoryBytes() const
{
    // Counts capacities rather than sizes, and whole chunk capacities including their unused
    // tails; column info and the contents of row-data variants are left out.
    size_t n = m_cells.capacity() * sizeof(CellRef) + m_rowFlags.capacity() + m_rowLevel.capacity()
             + m_rowData.capacity() * sizeof(QVariant) + m_back.capacity() * sizeof(QRgb);
    for (const Chunk &c : m_chunks)
        n += size_t(c.cap) * sizeof(char16_t);
    return n;
}

// ---------------------------------------------------------------- shape

void FlexGrid::resizeRows(int n)
{
    // Only vector sizes change here; callers count the dropped texts as garbage and send the model
    // signals. Because cells are row-major, adding or dropping whole rows at the end needs no
    // reordering.
    m_cells.resize(size_t(n) * m_cols, 0);
    m_rowFlags.resize(n, 0);
    m_rowLevel.resize(n, 0);
    // Row data and back colours are allocated only once first set, so an empty vector stays empty
    // here.
    if (!m_rowData.empty())
        m_rowData.resize(n);
    if (!m_back.empty())
        m_back.resize(size_t(n) * m_cols, 0);
    m_rows = n;
}

void FlexGrid::SetRows(int n)
{
    n = std::max(0, n);
    const int old = m_rows;
    if (n == old)
        return;
    // Texts of the rows about to be cut are counted as garbage before resizeRows drops their
    // references.
    if (n < old)
        for (size_t i = size_t(n) * m_cols; i < m_cells.size(); ++i)
            m_garbageChars += refLen(m_cells[i]);
    // Views hear of the change only while redraw is on; otherwise the reset begun by SetRedraw
    // covers it.
    if (m_redraw) {
        if (n > old)
            beginInsertRows({}, old, n - 1);
        else
            beginRemoveRows({}, n, old - 1);
    }
    resizeRows(n);
    // With no rows no reference remains, so every chunk is freed and the cell vector gives its
    // capacity back.
    if (n == 0) {
        // an empty grid gives its text memory back
        m_chunks.clear();
        std::vector<CellRef>().swap(m_cells);
        m_poolChars = m_garbageChars = 0;
    }
    if (m_fixedRows > n)
        m_fixedRows = n;
    // With n = 0 the current row becomes -1 and the top row 0.
    if (m_row >= n)
        m_row = n - 1;
    if (m_topRow >= n)
        m_topRow = std::max(0, n - 1);
    if (m_redraw) {
        if (n > old)
            endInsertRows();
        else
            endRemoveRows();
    }
    compactIfWasteful();
}

void FlexGrid::SetCols(int n)
{
    n = std::max(0, n);
    if (n == m_cols)
        return;
    if (m_redraw)
        beginResetModel();
    const int keep = std::min(n, m_cols);
    // A new column count changes the row stride, so every cell moves. With 2 rows of 3 columns cut
    // to 2, cell (1,0) goes from index 3 to index 2, and the texts of column 2 become garbage.
    std::vector<CellRef> cells(size_t(m_rows) * n, 0);
    for (int r = 0; r < m_rows; ++r) {
        for (int c = 0; c < m_cols; ++c) {
            CellRef ref = m_cells[size_t(r) * m_cols + c];
            if (c < keep)
                cells[size_t(r) * n + c] = ref;
            else
                m_garbageChars += refLen(ref);
        }
    }
    m_cells.swap(cells);
    // Back colours are rebuilt with the same stride, and new columns get 0, meaning no colour.
    if (!m_back.empty()) {
        std::vector<QRgb> back(size_t(m_rows) * n, 0);
        for (int r = 0; r < m_rows; ++r)
            for (int c = 0; c < keep; ++c)
                back[size_t(r) * n + c] = m_back[size_t(r) * m_cols + c];
        m_back.swap(back);
    }
    m_cols = n;
    // Added columns get default info: default width, general alignment, shown.
    m_colInfo.resize(n);
    if (m_fixedCols > n)
        m_fixedCols = n;
    if (m_col >= n)
        m_col = std::max(0, n - 1);
    if (m_redraw)
        endResetModel();
    compactIfWasteful();
}

void FlexGrid::SetFixedRows(int n)
{
    n = std::max(0, n);
    // Raising the caption rows past the row count first adds empty rows to hold them.
    if (n > m_rows)
        SetRows(n);
    m_fixedRows = n;
    attributesChanged();
}

void FlexGrid::SetFixedCols(int n)
{
    n = std::max(0, n);
    if (n > m_cols)
        SetCols(n);
    m_fixedCols = n;
    attributesChanged();
}

// ---------------------------------------------------------------- texts

QStringView FlexGrid::TextView(int row, int col) const
{
    // The view points into a pool chunk, so it holds only until the next change that can store,
    // compact or free texts.
    checkCell(row, col);
    CellRef r = m_cells[size_t(row) * m_cols + col];
    if (!r)
        return {};
    return QStringView(m_chunks[refChunk(r)].data.get() + refPos(r), qsizetype(refLen(r)));
}

QString FlexGrid::TextMatrix(int row, int col) const { return TextView(row, col).toString(); }

void FlexGrid::SetTextMatrix(int row, int col, QStringView text)
{
    checkCell(row, col);
    setCell(m_cells[size_t(row) * m_cols + col], text);
    changed(row, col);
}

double FlexGrid::ValueMatrix(int row, int col) const { return numericValue(TextView(row, col)); }

void FlexGrid::Clear()
{
    if (m_redraw)
        beginResetModel();
    // Zeroing every reference before freeing the chunks releases all text memory while rows,
    // columns, flags, levels, row data and colours stay as they were.
    std::fill(m_cells.begin(), m_cells.end(), 0);
    m_chunks.clear();
    m_poolChars = m_garbageChars = 0;
    if (m_redraw)
        endResetModel();
}

void FlexGrid::SetFormatString(const QString &format)
{
    // a ";" would start the row captions of the fixed column, which no grid here uses
    const QString cols = format.section(QLatin1Char(';'), 0, 0);
    // "<Date|^Store|>Count" gives three columns with captions Date, Store and Count, aligned left,
    // centred and right. An entry with no prefix keeps general alignment, and an empty format
    // gives one column with an empty caption.
    const QStringList entries = cols.split(QLatin1Char('|'));
    SetCols(int(entries.size()));
    // Row 0 must exist to take the captions; FixedRows is not changed here.
    if (m_rows == 0)
        SetRows(1);
    for (int c = 0; c < int(entries.size()); ++c) {
        QString e = entries[c];
        ColAlign a = ColAlign::General;
        if (e.startsWith(QLatin1Char('<'))) a = ColAlign::LeftCenter;
        else if (e.startsWith(QLatin1Char('^'))) a = ColAlign::CenterCenter;
        else if (e.startsWith(QLatin1Char('>'))) a = ColAlign::RightCenter;
        if (a != ColAlign::General)
            e.remove(0, 1);
        m_colInfo[c].align = a;
        SetTextMatrix(0, c, e);
        // the caption decides the width, as it would on screen
        QFontMetricsF fm(m_font);
        // The width is the caption's pixel advance plus 8 in the grid's own font, converted to
        // twips and never below 300.
        int w = PxToTwips(int(std::ceil(fm.horizontalAdvance(e))) + 8);
        m_colInfo[c].width = std::max(w, 300);
    }
    attributesChanged();
}

void FlexGrid::AddItem(QStringView line, int index, QChar sep)
{
    // Any index outside 0..Rows() appends.
    if (index < 0 || index > m_rows)
        index = m_rows;
    const int row = index;
    if (m_redraw)
        beginInsertRows({}, row, row);
    // The row is first added at the end, with all references 0 and flags clear.
    resizeRows(m_rows + 1);
    if (row != m_rows - 1) {
        // shift the rows below down by one
        auto shift = [&](auto &v, size_t per) {
            if (v.empty())
                return;
            // Rotating the tail moves that last block to the insert position and pushes every
            // later row down one: inserting at 2 in 5 rows turns rows 2..4 into 3..5. per is the
            // element count per row.
            std::rotate(v.begin() + size_t(row) * per, v.end() - per, v.end());
        };
        shift(m_cells, size_t(m_cols));
        shift(m_rowFlags, 1);
        shift(m_rowLevel, 1);
        shift(m_rowData, 1);
        shift(m_back, size_t(m_cols));
        // The current row follows its data down.
        if (m_row >= row)
            ++m_row;
    }
    int col = 0;
    qsizetype start = 0;
    for (;;) {
        // (a plain find: the library's search costs more than these short cells)
        const qsizetype at = std::find(line.begin() + start, line.end(), sep) - line.begin();
        // The new row's references are still 0, so assigning directly leaves no garbage.
        if (col < m_cols)
            m_cells[size_t(row) * m_cols + col] = store(line.mid(start, at - start));
        ++col;
        if (at == line.size() || col >= m_cols)
            break;
        start = at + 1;
    }
    if (m_redraw)
        endInsertRows();
}

void FlexGrid::AddRow(const QStringList &cells)
{
    if (m_redraw)
        beginInsertRows({}, m_rows, m_rows);
    resizeRows(m_rows + 1);
    const int row = m_rows - 1;
    // Surplus entries are ignored, and missing ones leave empty cells.
    for (int c = 0; c < std::min<int>(m_cols, int(cells.size())); ++c)
        m_cells[size_t(row) * m_cols + c] = store(cells[c]);
    if (m_redraw)
        endInsertRows();
}

void FlexGrid::RemoveItem(int row)
{
    checkRow(row);
    if (m_redraw)
        beginRemoveRows({}, row, row);
    auto erase = [&](auto &v, size_t per) {
        if (!v.empty())
            v.erase(v.begin() + size_t(row) * per, v.begin() + size_t(row + 1) * per);
    };
    // The removed row's texts become garbage, reclaimed by a later compaction from setCell,
    // SetRows or SetCols.
    for (int c = 0; c < m_cols; ++c)
        m_garbageChars += refLen(m_cells[size_t(row) * m_cols + c]);
    erase(m_cells, size_t(m_cols));
    erase(m_rowFlags, 1);
    erase(m_rowLevel, 1);
    erase(m_rowData, 1);
    erase(m_back, size_t(m_cols));
    --m_rows;
    if (m_fixedRows > m_rows)
        m_fixedRows = m_rows;
    // The current row moves up with its data, and if it was the removed last row it moves to the
    // new last row: with 5 rows and current 4, removing row 4 leaves current 3.
    if (m_row > row || m_row >= m_rows)
        --m_row;
    if (m_redraw)
        endRemoveRows();
}

// ---------------------------------------------------------------- columns

int FlexGrid::ColWidth(int col) const
{
    checkCol(col);
    int w = m_colInfo[col].width;
    // A stored -1 means the default of 960 twips.
    return w < 0 ? DefaultColWidth : w;
}

void FlexGrid::SetColWidth(int col, int twips)
{
    checkCol(col);
    // Any negative width is stored as -1.
    m_colInfo[col].width = twips < 0 ? -1 : twips;
    attributesChanged();
}

ColAlign FlexGrid::ColAlignment(int col) const
{
    checkCol(col);
    return m_colInfo[col].align;
}

void FlexGrid::SetColAlignment(int col, ColAlign a)
{
    checkCol(col);
    m_colInfo[col].align = a;
    // Only the alignment each cell reports changes, so only that role of the column is refreshed.
    if (m_redraw && m_rows > 0)
        emit dataChanged(index(0, col), index(m_rows - 1, col), {Qt::TextAlignmentRole});
}

bool FlexGrid::ColHidden(int col) const
{
    checkCol(col);
    return m_colInfo[col].hidden;
}

void FlexGrid::SetColHidden(int col, bool hidden)
{
    checkCol(col);
    m_colInfo[col].hidden = hidden;
    attributesChanged();
}

QVariant FlexGrid::ColData(int col) const
{
    checkCol(col);
    return m_colInfo[col].data;
}

void FlexGrid::SetColData(int col, const QVariant &v)
{
    checkCol(col);
    // Column data is for the program, not the view, so no signal is sent.
    m_colInfo[col].data = v;
}

void FlexGrid::AutoSize(int col1, int col2)
{
    // A negative col2 fits col1 alone. The range is clipped to existing columns, so an
    // out-of-range column is skipped instead of raising an error.
    if (col2 < 0)
        col2 = col1;
    QFontMetricsF fm(m_font);
    for (int c = std::max(0, col1); c <= std::min(col2, m_cols - 1); ++c) {
        double w = 0;
        // A column repeats its texts (dates, stores, counts) and measuring one
        // shapes it: each distinct text is measured once.
        QSet<QStringView> seen;
        // Caption rows are measured too, and the result replaces any width set from the format
        // string. The set holds views into the pool, which stay valid because nothing is stored
        // while measuring. An all-empty column ends up 10 pixels wide.
        for (int r = 0; r < m_rows; ++r) {
            QStringView t = TextView(r, c);
            if (!t.isEmpty() && !seen.contains(t)) {
                seen.insert(t);
                w = std::max(w, fm.horizontalAdvance(t.toString()));
            }
        }
        // room for the cell's inner margins
        m_colInfo[c].width = PxToTwips(int(std::ceil(w)) + 10);
    }
    attributesChanged();
}

// ---------------------------------------------------------------- rows

bool FlexGrid::RowHidden(int row) const
{
    checkRow(row);
    return m_rowFlags[row] & RowHiddenFlag;
}

void FlexGrid::SetRowHidden(int row, bool hidden)
{
    checkRow(row);
    m_rowFlags[row] = hidden ? (m_rowFlags[row] | RowHiddenFlag) : (m_rowFlags[row] & ~RowHiddenFlag);
    attributesChanged();
}

QVariant FlexGrid::RowData(int row) const
{
    checkRow(row);
    return m_rowData.empty() ? QVariant() : m_rowData[row];
}

void FlexGrid::SetRowData(int row, const QVariant &v)
{
    checkRow(row);
    // Row data is allocated for every row the first time any row gets some; until then every row
    // reads an invalid QVariant.
    if (m_rowData.empty())
        m_rowData.resize(m_rows);
    m_rowData[row] = v;
}

QColor FlexGrid::CellBackColor(int row, int col) const
{
    checkCell(row, col);
    if (m_back.empty())
        return {};
    QRgb c = m_back[size_t(row) * m_cols + col];
    // A stored 0 means no colour and reads back as an invalid QColor.
    return c ? QColor::fromRgb(c) : QColor();
}

void FlexGrid::SetCellBackColor(int row, int col, const QColor &c)
{
    checkCell(row, col);
    if (m_back.empty()) {
        // Clearing a colour on a grid that has none allocates nothing.
        if (!c.isValid())
            return;
        m_back.resize(size_t(m_rows) * m_cols, 0);
    }
    // alpha stays 255 for a set colour, so 0 can mean "none"
    m_back[size_t(row) * m_cols + col] = c.isValid() ? (c.rgb() | 0xFF000000u) : 0;
    if (m_redraw)
        emit dataChanged(index(row, col), index(row, col), {Qt::BackgroundRole});
}

void FlexGrid::SetRowBackColor(int row, const QColor &c)
{
    checkRow(row);
    const bool r = m_redraw;
    // m_redraw is switched directly, not through SetRedraw, so no model reset starts. The per-cell
    // signals are muted, and one signal covers the whole row instead.
    m_redraw = false;
    for (int col = 0; col < m_cols; ++col)
        SetCellBackColor(row, col, c);
    m_redraw = r;
    if (m_redraw && m_cols > 0)
        emit dataChanged(index(row, 0), index(row, m_cols - 1), {Qt::BackgroundRole});
}

// ---------------------------------------------------------------- outline

bool FlexGrid::IsSubtotal(int row) const
{
    checkRow(row);
    return m_rowFlags[row] & RowNodeFlag;
}

void FlexGrid::SetIsSubtotal(int row, bool node)
{
    checkRow(row);
    // Turning a node back into a plain row also clears its collapsed flag, so only node rows ever
    // carry one.
    m_rowFlags[row] = node ? (m_rowFlags[row] | RowNodeFlag) : (m_rowFlags[row] & ~(RowNodeFlag | RowCollapsedFlag));
    attributesChanged();
}

int FlexGrid::RowOutlineLevel(int row) const
{
    checkRow(row);
    return m_rowLevel[row];
}

void FlexGrid::SetRowOutlineLevel(int row, int level)
{
    checkRow(row);
    // Levels are clamped to 0..255 to fit a byte. In the visibility checks plain rows count as
    // level 256, deeper than any node.
    m_rowLevel[row] = std::uint8_t(std::clamp(level, 0, 255));
    attributesChanged();
}

bool FlexGrid::IsCollapsed(int row) const
{
    checkRow(row);
    return m_rowFlags[row] & RowCollapsedFlag;
}

void FlexGrid::SetIsCollapsed(int row, bool collapsed)
{
    checkRow(row);
    // Collapsing a plain row is ignored.
    if (!(m_rowFlags[row] & RowNodeFlag))
        return;
    m_rowFlags[row] = collapsed ? (m_rowFlags[row] | RowCollapsedFlag) : (m_rowFlags[row] & ~RowCollapsedFlag);
    attributesChanged();
    // Only the display role of the row changes, because its first shown cell carries the ⊞ or ⊟
    // marker.
    if (m_redraw && m_cols > 0)
        emit dataChanged(index(row, 0), index(row, m_cols - 1), {Qt::DisplayRole});
}

void FlexGrid::Outline(int level)
{
    for (int r = 0; r < m_rows; ++r) {
        if (!(m_rowFlags[r] & RowNodeFlag))
            continue;
        // Outline(1) opens level-0 nodes and closes all deeper ones; Outline(0) closes every node.
        if (m_rowLevel[r] >= level)
            m_rowFlags[r] |= RowCollapsedFlag;
        else
            m_rowFlags[r] &= ~RowCollapsedFlag;
    }
    attributesChanged();
    if (m_redraw && m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1), {Qt::DisplayRole});
}

bool FlexGrid::RowVisible(int row) const
{
    checkRow(row);
    // A hidden row is invisible itself but does not hide the rows under it; only a collapsed node
    // does that.
    if (m_rowFlags[row] & RowHiddenFlag)
        return false;
    int minLevel = (m_rowFlags[row] & RowNodeFlag) ? m_rowLevel[row] : 256;
    // Walking up, each node whose level is below the lowest seen so far is the next one this row
    // lies under. The walk stops at the first data row or at level 0. Take a closed level-0 node
    // at row 1, a level-1 node at row 2 and a plain row 3: row 2 lowers the level to 1, then row 1
    // is below it and closed, so row 3 is hidden.
    for (int k = row - 1; k >= m_fixedRows && minLevel > 0; --k) {
        if (!(m_rowFlags[k] & RowNodeFlag) || m_rowLevel[k] >= minLevel)
            continue;
        if (m_rowFlags[k] & RowCollapsedFlag)
            return false;
        minLevel = m_rowLevel[k];
    }
    return true;
}

std::vector<bool> FlexGrid::RowsVisible() const
{
    std::vector<bool> visible(size_t(m_rows), true);
    // The nodes a later row may lie under, their levels rising from the
    // bottom, each with whether it or a node it lies under is closed. The
    // nearest node above a row with a level below the row's own (any level
    // for a plain row) is the top entry below that level; the ones under it
    // follow down the stack.
    struct Open {
        int level;
        bool closed;
    };
    std::vector<Open> nodes;
    for (int r = m_fixedRows; r < m_rows; ++r) {
        const bool node = m_rowFlags[r] & RowNodeFlag;
        const int level = node ? m_rowLevel[r] : 256;
        // Nodes at or deeper than this row's level cannot be above it in the outline and are
        // dropped. With the same rows, row 1 pushes {0, closed}; row 2 sees that entry closed, is
        // hidden and pushes {1, closed}, inheriting the closure; row 3 sees that entry and is
        // hidden.
        while (!nodes.empty() && nodes.back().level >= level)
            nodes.pop_back();
        const bool underClosed = !nodes.empty() && nodes.back().closed;
        visible[size_t(r)] = !(m_rowFlags[r] & RowHiddenFlag) && !underClosed;
        if (node)
            nodes.push_back({level, underClosed || (m_rowFlags[r] & RowCollapsedFlag)});
    }
    // Caption rows are never under a node, so only their own hidden flag counts, and no node among
    // them is pushed.
    for (int r = 0; r < std::min(m_fixedRows, m_rows); ++r)
        visible[size_t(r)] = !(m_rowFlags[r] & RowHiddenFlag);
    return visible;
}

// ---------------------------------------------------------------- operations

void FlexGrid::Sort(SortKind kind, int col, int row1, int row2)
{
    checkCol(col);
    // The defaults are the first data row and the last row. row2 is clipped to the last row, and a
    // range of one row or none leaves the grid as it is.
    if (row1 < 0)
        row1 = m_fixedRows;
    if (row2 < 0)
        row2 = m_rows - 1;
    row2 = std::min(row2, m_rows - 1);
    if (row1 >= row2)
        return;
    const int n = row2 - row1 + 1;
    // Sorting row numbers first lets every per-row vector be rearranged afterwards by the same
    // order.
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), row1);

    const bool descending = kind == SortKind::GenericDescending || kind == SortKind::NumericDescending
                         || kind == SortKind::StringNoCaseDescending || kind == SortKind::StringDescending;
    // Descending negates each comparison instead of reversing, so stable_sort keeps equal rows in
    // their original order in both directions.
    auto directed = [descending](int c) { return descending ? -c : c; };
    if (kind == SortKind::StringAscending || kind == SortKind::StringDescending
        || kind == SortKind::StringNoCaseAscending || kind == SortKind::StringNoCaseDescending) {
        // The case-sensitive string kinds compare UTF-16 code units; the other string kinds ignore
        // case.
        const Qt::CaseSensitivity cs = (kind == SortKind::StringAscending || kind == SortKind::StringDescending)
                                     ? Qt::CaseSensitive : Qt::CaseInsensitive;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return directed(TextView(a, col).compare(TextView(b, col), cs)) < 0;
        });
    } else {
        std::vector<double> value(n);
        std::vector<char> isNum(n);
        // Values are parsed once per row and indexed by row - row1, instead of being parsed again
        // in every comparison.
        for (int i = 0; i < n; ++i) {
            bool num = false;
            value[i] = numericValue(TextView(row1 + i, col), &num);
            isNum[i] = num;
        }
        const bool numeric = kind == SortKind::NumericAscending || kind == SortKind::NumericDescending;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int ia = a - row1, ib = b - row1;
            int c;
            // Generic kinds compare numerically only when both cells are whole numbers, and
            // otherwise as case-insensitive text: "9" sorts before "10", but "10" sorts before
            // "9a". Numeric kinds always use the leading number, or 0 when there is none.
            if (numeric || (isNum[ia] && isNum[ib]))
                c = value[ia] < value[ib] ? -1 : (value[ia] > value[ib] ? 1 : 0);
            else
                c = TextView(a, col).compare(TextView(b, col), Qt::CaseInsensitive);
            return directed(c) < 0;
        });
    }

    if (m_redraw)
        emit layoutAboutToBeChanged();
    // Each per-row vector is rebuilt for the sorted range from order, copied into a buffer and
    // moved back. per is the element count per row, and optional vectors that are still empty are
    // skipped.
    auto permute = [&](auto &v, size_t per) {
        if (v.empty())
            return;
        using T = typename std::decay_t<decltype(v)>::value_type;
        std::vector<T> tmp(size_t(n) * per);
        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < per; ++k)
                tmp[size_t(i) * per + k] = v[size_t(order[i]) * per + k];
        std::move(tmp.begin(), tmp.end(), v.begin() + size_t(row1) * per);
    };
    permute(m_cells, size_t(m_cols));
    permute(m_rowFlags, 1);
    permute(m_rowLevel, 1);
    permute(m_rowData, 1);
    permute(m_back, size_t(m_cols));
    if (m_redraw) {
        emit layoutChanged();
        attributesChanged();
    }
}

int FlexGrid::FindRow(QStringView text, int startRow, int col, bool caseSensitive, bool fullMatch) const
{
    // Unlike the checked accessors, an invalid column returns -1 instead of raising an error.
    if (col < 0 || col >= m_cols)
        return -1;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (int r = startRow < 0 ? m_fixedRows : startRow; r < m_rows; ++r) {
        QStringView t = TextView(r, col);
        // With fullMatch off, the text may appear anywhere in the cell.
        if (fullMatch ? t.compare(text, cs) == 0 : t.contains(text, cs))
            return r;
    }
    return -1;
}

double FlexGrid::Sum(int col, int row1, int row2) const
{
    checkCol(col);
    if (row1 < 0)
        row1 = m_fixedRows;
    if (row2 < 0)
        row2 = m_rows - 1;
    double s = 0;
    for (int r = row1; r <= std::min(row2, m_rows - 1); ++r)
        s += numericValue(TextView(r, col));
    return s;
}

// ---------------------------------------------------------------- view state

void FlexGrid::SetRedraw(bool on)
{
    if (on == m_redraw)
        return;
    // While redrawing is off the views are told nothing; they catch up in one reset.
    if (!on)
        beginResetModel();
    m_redraw = on;
    // Switching back on ends the reset begun when redraw went off. It then tells views to re-read
    // widths, hidden rows and columns and the current cell, whose changes went unannounced.
    if (on) {
        endResetModel();
        emit layoutAttributesChanged();
        emit currentChanged(m_row, m_col);
    }
}

void FlexGrid::SetRow(int row)
{
    // The check means -1 cannot be set here; the current row becomes -1 only when rows are cut or
    // removed.
    checkRow(row);
    if (row == m_row)
        return;
    m_row = row;
    if (m_redraw)
        emit currentChanged(m_row, m_col);
}

void FlexGrid::SetCol(int col)
{
    checkCol(col);
    if (col == m_col)
        return;
    m_col = col;
    if (m_redraw)
        emit currentChanged(m_row, m_col);
}

void FlexGrid::SetTopRow(int row)
{
    checkRow(row);
    if (row == m_topRow)
        return;
    m_topRow = row;
    if (m_redraw)
        emit topRowChanged(row);
}

void FlexGrid::changed(int row, int col)
{
    if (!m_redraw)
        return;
    emit dataChanged(index(row, col), index(row, col));
    // Caption rows also appear as the column header, so a change in one refreshes that header
    // section too.
    if (row < m_fixedRows)
        emit headerDataChanged(Qt::Horizontal, col, col);
}

void FlexGrid::attributesChanged()
{
    if (m_redraw)
        emit layoutAttributesChanged();
}

// ---------------------------------------------------------------- item model

int FlexGrid::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }
int FlexGrid::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_cols; }

QVariant FlexGrid::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !valid(index.row(), index.column()))
        return {};
    const int r = index.row(), c = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        QString t = TextMatrix(r, c);
        // In a node row's first shown column the text is indented two spaces per level and
        // prefixed ⊞ when closed or ⊟ when open: "Total" at level 2, closed, shows "    ⊞ Total".
        if ((m_rowFlags[r] & RowNodeFlag) && r >= m_fixedRows) {
            int firstVisible = 0;
            while (firstVisible < m_cols && m_colInfo[firstVisible].hidden)
                ++firstVisible;
            if (c == firstVisible)
                t = QString(m_rowLevel[r] * 2, QLatin1Char(' '))
                  + ((m_rowFlags[r] & RowCollapsedFlag) ? QStringLiteral("⊞ ") : QStringLiteral("⊟ ")) + t;
        }
        return t;
    }
    case Qt::TextAlignmentRole: {
        ColAlign a = m_colInfo[c].align;
        Qt::Alignment h = Qt::AlignLeft;
        // General alignment right-aligns a data cell whose numeric value is non-zero, so "12abc"
        // goes right while "0" and plain words stay left. Caption rows with general alignment stay
        // left.
        if (IsCentred(a))
            h = Qt::AlignHCenter;
        else if (IsRightAligned(a) || (a == ColAlign::General && r >= m_fixedRows
                                       && !TextView(r, c).isEmpty() && numericValue(TextView(r, c)) != 0.0))
            h = Qt::AlignRight;
        if (r < m_fixedRows && a == ColAlign::General)
            h = Qt::AlignLeft;
        return int(h | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        QColor col = CellBackColor(r, c);
        if (col.isValid())
            return col;
        // Caption rows and fixed columns without a colour of their own get a light grey.
        if (r < m_fixedRows || c < m_fixedCols)
            return QColor(0xE4, 0xE4, 0xE4);
        return {};
    }
    // No font role: a view shows captions and cells alike in its own font
    // (its window's). The grid's font only measures the widths it prints with.
    default:
        return {};
    }
}

// The caption rows as a column header: what a view shows in their place once
// they have scrolled out of sight.
QVariant FlexGrid::headerData(int section, Qt::Orientation o, int role) const
{
    // The m_fixedRows check also guarantees that row 0 exists, since the caption count is kept
    // within the row count, so index(0, section) below is valid.
    if (o != Qt::Horizontal || section < 0 || section >= m_cols || m_fixedRows == 0)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        QStringList lines;
        // All caption rows of the column are joined, one per line.
        for (int r = 0; r < std::min(m_fixedRows, m_rows); ++r)
            lines << TextMatrix(r, section);
        return lines.join(QLatin1Char('\n'));
    }
    case Qt::TextAlignmentRole:
    case Qt::BackgroundRole:
        // Alignment and background come from the column's row-0 cell.
        return data(index(0, section), role);
    default:
        return {};
    }
}

// ---------------------------------------------------------------- view

VisibleGridRows::VisibleGridRows(const FlexGrid &grid) : m_grid(grid)
{
    // The column and row lists are taken once here, so later changes to the grid are not
    // reflected.
    for (int c = 0; c < grid.Cols(); ++c)
        if (!grid.ColHidden(c))
            m_cols.push_back(c);
    const std::vector<bool> visible = grid.RowsVisible();
    // Row 0 is always included, even when hidden; the other caption rows follow only their hidden
    // flag.
    for (int r = 0; r < grid.Rows(); ++r)
        if (r == 0 || visible[size_t(r)])
            m_rows.push_back(r);
}

QString VisibleGridRows::Text(int row, int col) const
{
    // Positions outside the lists give an empty text; positions inside map to the grid's own row
    // and column.
    if (row < 0 || row >= RowCount() || col < 0 || col >= ColCount())
        return {};
    return m_grid.TextMatrix(m_rows[size_t(row)], m_cols[size_t(col)]);
}
