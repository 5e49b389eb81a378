#pragma once
// The print document every report writes into: settings and operations in
// twips (1440 per inch), laid out with real font metrics into pages of drawing
// operations, which render to any QPainter: the preview, a QPrinter (CUPS), a
// PDF file. PrintControl (its own file) shows a document on screen.
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPen;
class QPrinter;

// Horizontal paging of a table wider than the printable width: the further
// columns [first, last) that each slice holds beside the `repeat` leading
// columns (column 0 unless told), which every slice repeats. A table that
// fits gives one slice with all its columns; a slice holds at least one
// further column even when that one alone is too wide.
struct ColumnRange {
    int first = 1, last = 1;
    bool operator==(const ColumnRange &) const = default;
};
std::vector<ColumnRange> SliceColumns(const std::vector<int> &widths, int printable, int repeat = 1);

struct PageText {
    int x = 0, y = 0, w = 0, h = 0;   // twips, y is the top of the line
    QString text;
    QString font;
    double size = 0;
    bool bold = false;
};

// Page furniture: a line under the bottom margin of every page. Its texts may
// hold the variables below, filled in when each page is painted (on screen,
// on a printer, into a PDF), so that a page knows its number, the document's
// page count and the time of the job that printed it. Exports never see it.
struct PageFooter {
    static constexpr QLatin1StringView PageNumber{"{page}"};
    static constexpr QLatin1StringView PageCount{"{pages}"};
    static constexpr QLatin1StringView PrintTime{"{printed}"};
    QString left, right;
    QString font = QStringLiteral("細明體");
    double size = 8;
    bool isEmpty() const { return left.isEmpty() && right.isEmpty(); }
};

class PrintDocument {
public:
    enum class Orientation { Portrait, Landscape };
    enum class Align { Left, Center, Right };
    enum class Border { None, All };

    PrintDocument();
    virtual ~PrintDocument();
    PrintDocument(const PrintDocument &) = delete;
    PrintDocument &operator=(const PrintDocument &) = delete;

    // ---- page ----
    Orientation GetOrientation() const { return m_orientation; }
    void SetOrientation(Orientation o) { m_orientation = o; }
    int PageWidth() const;      // of the current printer's paper in the current orientation
    int PageHeight() const;
    int PaperWidth() const;     // the paper's own width, whatever the orientation
    int MarginLeft() const { return m_ml; }
    int MarginTop() const { return m_mt; }
    int MarginRight() const { return m_mr; }
    int MarginBottom() const { return m_mb; }
    void SetMarginLeft(int t) { m_ml = t; }
    void SetMarginTop(int t) { m_mt = t; }
    void SetMarginRight(int t) { m_mr = t; }
    void SetMarginBottom(int t) { m_mb = t; }
    int Columns() const { return m_columns; }
    void SetColumns(int n);

    // ---- text ----
    QString FontName() const { return m_fontName; }
    void SetFontName(const QString &n) { m_fontName = n; }
    double FontSize() const { return m_fontSize; }
    void SetFontSize(double pt) { m_fontSize = pt; }
    bool FontBold() const { return m_bold; }
    void SetFontBold(bool b) { m_bold = b; }
    Align TextAlign() const { return m_align; }
    void SetTextAlign(Align a) { m_align = a; }
    // The position after a pending wide table is laid out (see Table).
    int CurrentX() { flushWide(); return m_x; }
    int CurrentY() { flushWide(); return m_y; }
    void SetCurrentX(int t) { flushWide(); m_x = t; }
    void SetCurrentY(int t) { flushWide(); m_y = t; }
    // Height of one line in the current font.
    int LineHeight() const;
    // Width of a text in the current font.
    int TextWidth(const QString &text) const;

    // ---- tables ----
    QString TableSeparators() const { return QString(m_colSep) + m_rowSep; }
    // the two separators without a string made of them: a long list asks row after row
    QChar TableColumnSeparator() const { return m_colSep; }
    QChar TableRowSeparator() const { return m_rowSep; }
    void SetTableSeparators(const QString &two);
    Border TableBorder() const { return m_border; }
    void SetTableBorder(Border b) { m_border = b; }

    // ---- page furniture ----
    // The footer every document gets unless told otherwise: the print time on
    // the left, "頁次 n / N" on the right, 8 pt.
    static PageFooter StandardFooter();
    // A report whose page frame prints its own page number sets an empty
    // footer, so that its pages do not carry a second one.
    void SetFooter(const PageFooter &footer) { m_footer = footer; documentChanged(); }
    const PageFooter &Footer() const { return m_footer; }

    // ---- printer ----
    QString Device() const { return m_device; }
    // Chooses an installed printer; a name that is not installed changes
    // nothing and returns false.
    bool SetDevice(const QString &name);
    int NDevices() const;
    QString Devices(int index) const;
    static QStringList InstalledPrinters();

    // ---- document ----
    void StartDoc();
    // Finishes the document and runs the owner's end-of-document step.
    void EndDoc();
    bool IsDocOpen() const { return m_docOpen; }
    // Whether the document holds a table yet (since StartDoc).
    bool HasTable() const { return m_hasTable; }
    int PageCount() const { return int(m_pages.size()); }
    void Paragraph(const QString &text);
    void Text(const QString &text);
    // A table wider than the printable width is held until the next output,
    // position or end of document, together with the further tables of the
    // same width that directly follow it (continued rows, a second caption row
    // whose cells span columns), and then printed in slices of whole columns
    // (SliceColumns), one after the other. A header without a body keeps with
    // the next output, as a caption does (KeepWithNext).
    void Table(const QString &format, const QString &header, const QString &body,
               const QColor &headerShade = {}, const QColor &bodyShade = {}, bool continued = false);
    // How many leading columns every slice of a wide table repeats (1 until
    // told): a table whose first column alone does not name its row repeats more.
    void SetRepeatColumns(int n) { m_repeatColumns = std::max(1, n); }
    // ---- keeping together ----
    // The next output (a paragraph or a table call) keeps with the one after
    // it: a caption or a group heading never ends a column or page alone, it
    // moves to the next one together with the first line or row after it.
    void KeepWithNext() { m_next.keep = true; }
    // The next output is the label of a group (outputs so marked one after the
    // other make one label): where the group runs on into a new column or
    // page, its label is printed again at the top, above a continued table's
    // header. The label holds until the next one or EndGroup.
    void GroupLabel() { m_next.label = true; }
    // The group ended: its label is repeated no more.
    void EndGroup();

    // What follows begins at the top of a page of its own (a chart after its table).
    void NewPage();
    void DrawPicture(const QImage &picture, int x1, int y1, int x2, int y2);
    // Reopens finished page n (from 1) for drawing over it.
    void EditPage(int n);
    void EndEditPage();
    std::function<void()> OnEndDoc;

    // ---- output ----
    // Told after each page of a print job: pages done, pages in all; false
    // stops the job. The owner decides how to show it (the engine shows nothing).
    using Progress = std::function<bool(int done, int total)>;
    // Prints pages from..to (0, 0: all) on the current device. Throws QsError;
    // false when progress stopped the job.
    bool PrintDoc(int from = 0, int to = 0, const Progress &progress = {});
    // Prints on a printer the caller set up, pages from..to (0, 0: all).
    bool PrintTo(QPrinter &printer, int from = 0, int to = 0, const Progress &progress = {});
    // Prints what a printer set up by the print dialog asks for: its page
    // range (or the page on screen, or every page), its copies, collated or
    // not, and its page order.
    bool PrintAsked(QPrinter &printer, int currentPage, const Progress &progress = {});
    // The pages, in the order they go to the printer, that the dialog's
    // choices on the printer ask for.
    std::vector<int> PagesAsked(const QPrinter &printer, int currentPage) const;
    // Writes pages as a PDF file, whole or not at all (outputfile.h): true
    // when written; `why` receives the reason when not (progress stopped it,
    // or the file could not be written).
    bool SavePdf(const QString &path, int from = 0, int to = 0, QString *why = nullptr, const Progress &progress = {});
    // Offers the system's printer dialog for the current device; the
    // confirmed printer, or none when the user cancelled.
    std::unique_ptr<QPrinter> PrinterDialog();
    // Draws page n (from 1) with its furniture; the painter's units must be
    // twips. The furniture's print time is `printed`, or when none is given,
    // the time the document was finished.
    void RenderPage(QPainter &p, int n, bool screen = false, const QDateTime &printed = {}) const;
    int PageWidthOf(int n) const;
    int PageHeightOf(int n) const;
    Orientation PageOrientationOf(int n) const;

    // ---- for tests: page contents as lines with positions ----
    // What the report put on the page; the furniture is dumped apart, so
    // that a page's dump does not change with the clock or the page count.
    QStringList DumpPage(int n) const;
    QList<PageText> PageTexts(int n) const;
    // The page's texts as a reader sees them, without coordinates: one line
    // per height on the page, top to bottom, its texts left to right.
    QStringList PageLines(int n) const;
    QStringList DumpFurniture(int n, const QDateTime &printed) const;

    // The preview hears of every change of the document (one listener: the view showing it).
    void SetChangeListener(std::function<void()> listener) { m_onChanged = std::move(listener); }

protected:
    void documentChanged()
    {
        if (m_onChanged)
            m_onChanged();
    }

private:
    struct FontEntry;
    // An output holds no string of its own: its text is a stretch of its
    // run's one buffer, so that a long list's hundreds of thousands of
    // outputs cost no allocation each, to make or to free.
    struct Op {
        enum Kind : std::uint8_t { TextOp, RectOp, ImageOp } kind = TextOp;
        bool border = false;
        std::uint16_t font = 0;
        int x = 0, y = 0, w = 0, h = 0;
        QRgb fill = 0;             // 0: none
        int image = -1;
        std::uint32_t textAt = 0, textLength = 0;
    };
    // Outputs in the order they are drawn, with the characters of their texts.
    struct Ops {
        std::vector<Op> ops;
        QString text;
        QStringView textOf(const Op &op) const { return QStringView(text).mid(op.textAt, op.textLength); }
        void add(Op op, QStringView t = {})
        {
            op.textAt = std::uint32_t(text.size());
            op.textLength = std::uint32_t(t.size());
            text.append(t);
            ops.push_back(op);
        }
        // An output of another run, its text along with it.
        void addFrom(const Ops &from, const Op &op) { add(op, from.textOf(op)); }
        void clear() { ops.clear(); text.clear(); }
    };
    struct Page : Ops {
        int width = 0, height = 0;
        Orientation orientation = Orientation::Portrait;
        // the margins the page was laid out with: the furniture sits outside them
        int left = 0, right = 0, bottom = 0;
    };
    void newPage();
    Ops furnitureOps(int n, const QDateTime &printed) const;
    void paintOp(QPainter &p, const Op &op, QStringView text, int &font) const;
    QString dumpOp(const Op &op, QStringView text) const;
    int fontIndexOf(const QString &name, double size, bool bold) const;
    struct ColFmt {
        Align align;
        int width;
        bool operator==(const ColFmt &) const = default;
    };
    // A table row's cells: views of the text the report passed, which lives
    // as long as the call that lays them out (a wide table keeps its own).
    using Cells = QVarLengthArray<QStringView, 8>;
    // What the report said of an output (KeepWithNext, GroupLabel).
    struct Marks {
        bool keep = false, label = false;
    };
    // A place in the flow: where outputs kept with the next one, or a group label, begin.
    struct Mark {
        int page = 0, column = 0;
        std::size_t op = 0;
        int y = 0, left = 0;
    };
    Mark here() const;
    void beginOutput(Marks marks);
    // A table row's cells wrapped to their columns, and the row's height:
    // cell c's lines are lines[cells[c].first, + cells[c].second).
    struct WrappedRow {
        std::vector<QStringView> lines;
        std::vector<double> widths;   // each line's width, as wrapping measured it (-1: not measured)
        std::vector<std::pair<int, int>> cells;
        std::vector<QString> owned;   // a cell's text with its line breaks taken out, which lines views
        int height = 0;
        std::vector<QStringList> texts() const;
    };
    // The output laid out now placed a line or a table row (its wrapped
    // cells): what waited for it is placed, or it joins what waits.
    void placed(const WrappedRow *row = nullptr);
    void closeLabel();
    void endGroup();

    // One Table call of a wide table, kept until the table is laid out. A
    // long list sends a call a row: its texts are stretches of the table's
    // buffers, and its format and header those the calls before it share, so
    // that keeping a row costs no allocation of its own.
    struct WideCall {
        int format = 0, head = 0;                  // the table's formats[format], heads[head]
        std::uint32_t bodyAt = 0, bodyLength = 0;  // the call's rows in the table's bodies
        QRgb headShade = 0, bodyShade = 0;
        bool continued = false;
        int font = 0;
        Marks marks;
        bool endsGroup = false;
    };
    struct WideTable {
        int width = 0;
        int printable = 0;
        int repeat = 1;
        Align align = Align::Left;
        std::vector<WideCall> calls;
        std::vector<std::vector<ColFmt>> formats;
        std::vector<QString> heads;
        QString bodies;   // every call's rows, one after the other
    };
    void flushWide();
    void layTable(const std::vector<ColFmt> &cols, const std::vector<Cells> &head,
                  const std::vector<Cells> &rows, QRgb hShade, QRgb bShade, bool continued, int fi, Align align);

    const FontEntry &currentFont() const;
    const FontEntry &fontAt(int index) const;
    int fontIndex() const;
    void ensureDoc();
    Page &page();
    int colLeft() const;
    int colRight() const;
    int bottomLimit() const;
    // Goes on in the next column or page: the group label first, then the
    // header of the table that runs on (unless the outputs carried along end
    // with it), then the outputs kept with the next one.
    void advanceColumn(const std::function<void()> &header = {}, const std::vector<QStringList> *headerRow = nullptr);
    void ensureRoom(int height);
    // The lines of a text in a width: broken at blanks; else, with keepWords,
    // beside a wide (CJK) character or after a list's comma, never inside a
    // word; without it, anywhere.
    // The lines are views of `line`, appended to `out`; `widths`, when given,
    // receives each line's width where wrapping measured it, else -1.
    void wrap(QStringView line, const FontEntry &f, int width, bool keepWords, std::vector<QStringView> &out,
              std::vector<double> *widths = nullptr) const;
    // The font, down to 6 pt, in which a word too wide for its cell fits.
    int shrunkFont(QStringView text, const FontEntry &f, int width) const;
    double lineWidth(QStringView line, const FontEntry &f) const;
    // `width`: the line's width in `f` when the caller measured it already.
    void placeLine(QStringView line, int x, int y, const FontEntry &f, int fi, double width = -1);
    void placeAligned(QStringView line, int left, int right, Align a, int y, const FontEntry &f, int fi,
                      double width = -1);
    const std::vector<ColFmt> &parseFormat(const QString &format) const;
    std::vector<ColFmt> parseFormatText(const QString &format) const;
    // `row` is filled anew; a caller laying out many rows passes the same one, and its room is kept.
    void wrapRow(const std::vector<ColFmt> &cols, const Cells &cells, const FontEntry &f, WrappedRow &row) const;
    void placeWrapped(const std::vector<ColFmt> &cols, const WrappedRow &row, int left, QRgb shade,
                      const FontEntry &f, int fi);
    mutable QString m_lastFormat;
    mutable QChar m_lastFormatSep;
    mutable std::vector<ColFmt> m_lastCols;
    std::vector<Cells> splitRows(QStringView text) const;
    // The same into `rows`, whose room (and that of its cells) is kept.
    void splitRowsInto(QStringView text, std::vector<Cells> &rows) const;
    // The header's rows view the header text the cache holds.
    const std::vector<Cells> &splitHeader(const QString &header) const;
    mutable QString m_lastHeader;
    mutable QChar m_lastHeaderColSep, m_lastHeaderRowSep;
    mutable std::vector<Cells> m_lastHeaderRows;
    int rowHeight(const std::vector<ColFmt> &cols, const Cells &cells, const FontEntry &f) const;
    void placeRow(const std::vector<ColFmt> &cols, const Cells &cells, int left, QRgb shade,
                  const FontEntry &f, int fi, int height);
    void sizeFromDevice();
    std::vector<int> pageSpan(int from, int to) const;
    bool printPages(QPrinter &printer, const std::vector<int> &pages, bool setPageSize, const Progress &progress);
    bool spoolToQueue(QPrinter &printer, const std::vector<int> &pages, const Progress &progress);

    // settings
    Orientation m_orientation = Orientation::Portrait;
    int m_paperW = 11906, m_paperH = 16838;   // A4 until a printer says otherwise
    int m_ml = 720, m_mt = 1200, m_mr = 720, m_mb = 1000;
    int m_columns = 1;
    QString m_fontName = QStringLiteral("細明體");
    double m_fontSize = 10;
    bool m_bold = false;
    Align m_align = Align::Left;
    int m_x = 720, m_y = 1200;
    QChar m_colSep = QLatin1Char('|'), m_rowSep = QLatin1Char(';');
    Border m_border = Border::All;
    QString m_device;

    PageFooter m_footer = StandardFooter();
    std::function<void()> m_onChanged;

    // document
    QDateTime m_finished;       // when EndDoc last ran: the preview's print time
    std::vector<Page> m_pages;
    std::vector<QImage> m_images;
    mutable std::vector<std::unique_ptr<FontEntry>> m_fonts;
    bool m_docOpen = false;
    bool m_hasTable = false;
    int m_repeatColumns = 1;
    int m_column = 0;           // text column being filled
    bool m_columnUsed = false;  // something placed in it already
    int m_editPage = -1;        // page reopened by EditPage, -1 none
    std::unique_ptr<WideTable> m_wide;   // a wide table waiting to be sliced
    std::unique_ptr<WideTable> m_wideSpare;   // the last one laid out: its room serves the next
    // room the table layout reuses call after call: a row's cells, as split and as cut to a slice, and its wrapped lines
    std::vector<Cells> m_rowsRoom, m_cutRoom;
    WrappedRow m_wrapRoom;
    Marks m_next;               // said of the next output
    bool m_outputKeeps = false; // the output being laid out keeps with the next
    std::optional<Mark> m_keep; // the outputs waiting for the next one begin here
    bool m_keepMoved = false;   // they went to a fresh column once already
    std::vector<QStringList> m_keepLastRow;   // the last table row among them, as wrapped
    std::optional<Mark> m_labelOpen;    // a group label being laid out begins here
    std::optional<Mark> m_labelAt;      // where the current label was laid out
    Ops m_label;                // the current group label, relative to its column's left and its top
    int m_labelHeight = 0;
};
