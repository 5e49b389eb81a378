#pragma once
// The program's grid: a row/column store of texts with per-row data, outline
// levels, hidden flags, cell back colours and column widths/alignments. Work
// grids and the export grid are never shown; visible grids put a FlexGridView
// on top of one.
//
// Texts live in one pool of UTF-16 chunks, each cell holding only a packed
// reference (8 bytes), so a grid of a million rows of ten short cells stays in
// the low hundreds of megabytes. Row and column numbers count from 0; rows
// 0..FixedRows()-1 are the caption rows. A new grid has one row, the caption
// row, and one column.
#include "reportoutput/reportrows.h"
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QTableView>

class QMouseEvent;
class QTimer;
#include <cstdint>
#include <memory>
#include <vector>

enum class ColAlign {
    LeftTop, LeftCenter, LeftBottom,
    CenterTop, CenterCenter, CenterBottom,
    RightTop, RightCenter, RightBottom,
    General      // numbers right, other texts left
};
inline bool IsCentred(ColAlign a) { return a == ColAlign::CenterTop || a == ColAlign::CenterCenter || a == ColAlign::CenterBottom; }
inline bool IsRightAligned(ColAlign a) { return a == ColAlign::RightTop || a == ColAlign::RightCenter || a == ColAlign::RightBottom; }

enum class SortKind {
    GenericAscending, GenericDescending,        // numerically when both cells are numbers, else as text ignoring case
    NumericAscending, NumericDescending,        // by numeric value (text that is no number counts 0)
    StringNoCaseAscending, StringNoCaseDescending,
    StringAscending, StringDescending           // by character codes, case-sensitive
};

class FlexGrid : public QAbstractTableModel, public ReportRows {
    Q_OBJECT
public:
    static constexpr int DefaultColWidth = 960;   // twips

    explicit FlexGrid(QObject *parent = nullptr);
    ~FlexGrid() override;

    // ---- shape ----
    int Rows() const { return m_rows; }
    void SetRows(int n);
    int Cols() const { return m_cols; }
    void SetCols(int n);
    int FixedRows() const { return m_fixedRows; }
    void SetFixedRows(int n);
    int FixedCols() const { return m_fixedCols; }
    void SetFixedCols(int n);

    // ---- cell texts ----
    QString TextMatrix(int row, int col) const;
    QStringView TextView(int row, int col) const;   // valid until the grid changes
    void SetTextMatrix(int row, int col, QStringView text);
    // Numeric value of a cell: an empty cell or text that is no number reads 0.
    double ValueMatrix(int row, int col) const;
    // Empties every cell, keeping rows, columns and attributes.
    void Clear();

    // Captions and column alignments: "<Left|^Centre|>Right" into row 0; the
    // number of entries becomes the column count.
    void SetFormatString(const QString &format);
    // Appends a row (or inserts it at index), cells split at sep; cells beyond
    // the column count are dropped.
    void AddItem(QStringView line, int index = -1, QChar sep = QLatin1Char('\t'));
    void AddRow(const QStringList &cells);
    void RemoveItem(int row);

    // ---- columns ----
    int ColWidth(int col) const;                 // twips
    void SetColWidth(int col, int twips);        // -1: the default width
    ColAlign ColAlignment(int col) const;
    void SetColAlignment(int col, ColAlign a);
    bool ColHidden(int col) const;
    void SetColHidden(int col, bool hidden);
    QVariant ColData(int col) const;
    void SetColData(int col, const QVariant &v);
    // Fits the widths of columns col1..col2 to their texts (all rows).
    void AutoSize(int col1, int col2 = -1);
    QFont Font() const { return m_font; }
    void SetFont(const QFont &f) { m_font = f; }

    // ---- rows ----
    bool RowHidden(int row) const;
    void SetRowHidden(int row, bool hidden);
    QVariant RowData(int row) const;
    void SetRowData(int row, const QVariant &v);
    QColor CellBackColor(int row, int col) const;     // invalid colour: none set
    void SetCellBackColor(int row, int col, const QColor &c);
    void SetRowBackColor(int row, const QColor &c);   // every cell of the row

    // ---- outline ----
    // A node row heads the rows that follow it up to the next node of the
    // same or a lower level; closing it hides them.
    bool IsSubtotal(int row) const;
    void SetIsSubtotal(int row, bool node);
    int RowOutlineLevel(int row) const;
    void SetRowOutlineLevel(int row, int level);
    bool IsCollapsed(int row) const;
    void SetIsCollapsed(int row, bool collapsed);
    // Closes every node of this level or deeper and opens the others.
    void Outline(int level);
    // Shown on screen: not hidden and under no closed node.
    bool RowVisible(int row) const;
    // RowVisible of every row, in one pass over the grid (asking row by row
    // walks back over the rows above each one).
    std::vector<bool> RowsVisible() const;

    // ---- operations ----
    // Sorts rows row1..row2 (default: every data row) by one column; rows
    // that compare equal keep their order.
    void Sort(SortKind kind, int col, int row1 = -1, int row2 = -1);
    // First row from startRow (default: the first data row) whose cell in col
    // matches; -1 when none.
    int FindRow(QStringView text, int startRow = -1, int col = 0, bool caseSensitive = true,
                bool fullMatch = true) const;
    // Sum of the numeric values of col over rows row1..row2 (default: data rows).
    double Sum(int col, int row1 = -1, int row2 = -1) const;

    // ---- state shared with a view ----
    bool Redraw() const { return m_redraw; }
    void SetRedraw(bool on);
    int Row() const { return m_row; }
    void SetRow(int row);
    int Col() const { return m_col; }
    void SetCol(int col);
    int TopRow() const { return m_topRow; }
    void SetTopRow(int row);
    QString Tag() const { return m_tag; }
    void SetTag(const QString &t) { m_tag = t; }

    // Bytes held by texts and cell references (benchmarks, memory checks).
    size_t MemoryBytes() const;

    // ---- ReportRows: what the export writers read ----
    int RowCount() const override { return m_rows; }
    int ColCount() const override { return m_cols; }
    QString Text(int row, int col) const override { return TextMatrix(row, col); }

    // ---- item model for views ----
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

signals:
    void currentChanged(int row, int col);
    void topRowChanged(int row);
    // hidden rows or columns, outline state or column widths changed
    void layoutAttributesChanged();

private:
    using CellRef = std::uint64_t;   // chunk(16) | pos(24) | len(24); 0 = empty
    struct Chunk {
        std::unique_ptr<char16_t[]> data;
        std::uint32_t cap = 0, used = 0;
    };
    struct ColInfo {
        int width = -1;
        ColAlign align = ColAlign::General;
        bool hidden = false;
        QVariant data;
    };
    enum : std::uint8_t { RowHiddenFlag = 1, RowNodeFlag = 2, RowCollapsedFlag = 4 };

    bool valid(int row, int col) const { return row >= 0 && row < m_rows && col >= 0 && col < m_cols; }
    void checkCell(int row, int col) const;
    void checkRow(int row) const;
    void checkCol(int col) const;
    CellRef store(QStringView text);
    void setCell(CellRef &ref, QStringView text);
    void resizeRows(int n);
    void compactIfWasteful();
    void changed(int row, int col);
    void attributesChanged();

    std::vector<Chunk> m_chunks;
    std::vector<CellRef> m_cells;              // row-major, m_rows * m_cols
    std::vector<std::uint8_t> m_rowFlags;
    std::vector<std::uint8_t> m_rowLevel;
    std::vector<QVariant> m_rowData;           // only once a row data is set
    std::vector<QRgb> m_back;                  // only once a colour is set; 0 = none
    std::vector<ColInfo> m_colInfo;
    std::uint64_t m_poolChars = 0, m_garbageChars = 0;
    int m_rows = 0, m_cols = 0, m_fixedRows = 0, m_fixedCols = 0;
    int m_row = -1, m_col = 0, m_topRow = 0;
    bool m_redraw = true;
    QString m_tag;
    QFont m_font;
};

// The cells of a grid as the user sees them: the visible columns, the
// caption row first, then every visible row. What a grid button saves.
class VisibleGridRows : public ReportRows {
public:
    explicit VisibleGridRows(const FlexGrid &grid);
    int RowCount() const override { return int(m_rows.size()); }
    int ColCount() const override { return int(m_cols.size()); }
    QString Text(int row, int col) const override;

private:
    const FlexGrid &m_grid;
    std::vector<int> m_rows, m_cols;
};
