#include "reportoutput/PrintDocument.h"
#include "reportoutput/outputfile.h"
#include "db/conversions.h"
#include "base/modal.h"
#include "base/qserror.h"
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QHash>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <cups/cups.h>

namespace {
constexpr int ColumnGap = 360;       // between newspaper columns
constexpr int TabStop = 720;
constexpr int CellPadX = 60, CellPadY = 30;
constexpr int SliceGap = 240;        // between the slices of a table wider than the page
constexpr long PrinterError = 482;
constexpr double MinShrunkSize = 6;  // a word too wide for its cell is printed no smaller

int mmToTwips(double mm) { return int(std::lround(mm * 1440.0 / 25.4)); }
} // namespace

// One font of the document at layout scale: pixel size in twips, so that its
// metrics are twips and it draws right under a twips-to-device transform.
struct PrintDocument::FontEntry {
    QString name;
    double size;
    bool bold;
    QFont font;
    double ascent = 0;
    int lineHeight = 0;
    std::unique_ptr<QFontMetricsF> fm;
    // Advances by character, in blocks of 256 filled as their characters
    // are first met: a long list measures every cell, and a table lookup is
    // what keeps that cheap. NaN: not measured yet.
    mutable std::array<std::unique_ptr<double[]>, 256> advance;

    FontEntry(const QString &n, double s, bool b) : name(n), size(s), bold(b), font(n)
    {
        font.setPixelSize(std::max(1, int(std::lround(s * 20))));
        font.setBold(b);
        font.setKerning(false);
        font.setStyleStrategy(QFont::PreferOutline);
        fm = std::make_unique<QFontMetricsF>(font);
        ascent = fm->ascent();
        lineHeight = int(std::ceil(fm->lineSpacing()));
    }
    double width(QStringView s) const
    {
        double w = 0;
        for (QChar c : s)
            w += advanceOf(c);
        return w;
    }
    double advanceOf(QChar c) const
    {
        std::unique_ptr<double[]> &block = advance[c.unicode() >> 8];
        if (!block) {
            block = std::make_unique<double[]>(256);
            std::fill_n(block.get(), 256, std::numeric_limits<double>::quiet_NaN());
        }
        double &a = block[c.unicode() & 0xFF];
        if (std::isnan(a))
            a = fm->horizontalAdvance(c);
        return a;
    }
};

PrintDocument::PrintDocument()
{
    m_device = QPrinterInfo::defaultPrinterName();
    sizeFromDevice();
}

PrintDocument::~PrintDocument() = default;

// ---------------------------------------------------------------- settings

int PrintDocument::PageWidth() const
{
    return m_orientation == Orientation::Portrait ? std::min(m_paperW, m_paperH) : std::max(m_paperW, m_paperH);
}

int PrintDocument::PageHeight() const
{
    return m_orientation == Orientation::Portrait ? std::max(m_paperW, m_paperH) : std::min(m_paperW, m_paperH);
}

int PrintDocument::PaperWidth() const { return m_paperW; }

void PrintDocument::SetColumns(int n)
{
    flushWide();
    n = std::clamp(n, 1, 2);
    if (n == m_columns)
        return;
    m_columns = n;
    // the flow goes on from the first column of the new layout
    if (m_column >= n)
        m_column = 0;
    if (!m_pages.empty())
        m_x = colLeft();
}

void PrintDocument::SetTableSeparators(const QString &two)
{
    if (two.size() >= 1)
        m_colSep = two[0];
    if (two.size() >= 2)
        m_rowSep = two[1];
}

int PrintDocument::LineHeight() const { return currentFont().lineHeight; }

int PrintDocument::TextWidth(const QString &text) const
{
    return int(std::lround(lineWidth(text, currentFont())));
}

const PrintDocument::FontEntry &PrintDocument::fontAt(int index) const { return *m_fonts[index]; }

int PrintDocument::fontIndexOf(const QString &name, double size, bool bold) const
{
    for (size_t i = m_fonts.size(); i-- > 0;) {
        const FontEntry &f = *m_fonts[i];
        if (f.size == size && f.bold == bold && f.name == name)
            return int(i);
    }
    m_fonts.push_back(std::make_unique<FontEntry>(name, size, bold));
    return int(m_fonts.size() - 1);
}

int PrintDocument::fontIndex() const { return fontIndexOf(m_fontName, m_fontSize, m_bold); }

const PrintDocument::FontEntry &PrintDocument::currentFont() const { return fontAt(fontIndex()); }

// ---------------------------------------------------------------- printer

QStringList PrintDocument::InstalledPrinters() { return QPrinterInfo::availablePrinterNames(); }

int PrintDocument::NDevices() const { return int(InstalledPrinters().size()); }

QString PrintDocument::Devices(int index) const
{
    const QStringList all = InstalledPrinters();
    return index >= 0 && index < all.size() ? all[index] : QString();
}

bool PrintDocument::SetDevice(const QString &name)
{
    if (name.isEmpty() || !InstalledPrinters().contains(name))
        return false;
    m_device = name;
    sizeFromDevice();
    return true;
}

void PrintDocument::sizeFromDevice()
{
    QPageSize ps(QPageSize::A4);
    if (!m_device.isEmpty()) {
        QPageSize d = QPrinterInfo::printerInfo(m_device).defaultPageSize();
        if (d.isValid())
            ps = d;
    }
    const QSizeF mm = ps.size(QPageSize::Millimeter);
    m_paperW = mmToTwips(mm.width());
    m_paperH = mmToTwips(mm.height());
}

// ---------------------------------------------------------------- flow

void PrintDocument::StartDoc()
{
    m_wide.reset();
    m_pages.clear();
    m_images.clear();
    m_editPage = -1;
    m_docOpen = true;
    m_finished = {};
    m_next = {};
    m_outputKeeps = false;
    m_keep.reset();
    endGroup();
    newPage();
    m_column = 0;
    m_columnUsed = false;
    m_x = colLeft();
    m_y = m_mt;
    documentChanged();
}

void PrintDocument::EndDoc()
{
    flushWide();
    m_docOpen = false;
    m_editPage = -1;
    m_finished = QDateTime::currentDateTime();
    m_keep.reset();
    endGroup();
    // the run's status line tells how many pages came out
    progress().DocumentPages(PageCount());
    if (OnEndDoc)
        OnEndDoc();
    documentChanged();
}

void PrintDocument::newPage()
{
    // a page of a long list holds about as many outputs as the one before:
    // room for them at once, rather than growing into it copy by copy
    const std::size_t before = m_pages.empty() ? 0 : m_pages.back().ops.size();
    m_pages.push_back({PageWidth(), PageHeight(), m_orientation, {}, m_ml, m_mr, m_mb});
    m_pages.back().ops.reserve(before + before / 4);
}

void PrintDocument::ensureDoc()
{
    if (m_pages.empty())
        StartDoc();
}

PrintDocument::Page &PrintDocument::page()
{
    return m_editPage >= 0 ? m_pages[m_editPage] : m_pages.back();
}

int PrintDocument::colLeft() const
{
    if (m_editPage >= 0 || m_pages.empty())
        return m_ml;
    const int w = m_pages.back().width - m_ml - m_mr;
    const int colW = (w - (m_columns - 1) * ColumnGap) / m_columns;
    return m_ml + m_column * (colW + ColumnGap);
}

int PrintDocument::colRight() const
{
    const int pageW = m_pages.empty() ? PageWidth()
                    : (m_editPage >= 0 ? m_pages[m_editPage].width : m_pages.back().width);
    if (m_editPage >= 0 || m_pages.empty())
        return pageW - m_mr;
    const int colW = (pageW - m_ml - m_mr - (m_columns - 1) * ColumnGap) / m_columns;
    return colLeft() + colW;
}

int PrintDocument::bottomLimit() const
{
    const Page &p = m_editPage >= 0 ? m_pages[m_editPage] : m_pages.back();
    return p.height - m_mb;
}

void PrintDocument::advanceColumn(const std::function<void()> &header, const std::vector<QStringList> *headerRow)
{
    // Outputs kept with the next one go along to the fresh column, unless
    // they head their column already or went along once (they never fit).
    std::vector<Op> carried;
    std::optional<Mark> from;
    if (m_keep && !m_keepMoved && m_keep->page == int(m_pages.size()) - 1 && m_keep->column == m_column &&
        m_keep->y > m_mt) {
        from = m_keep;
        std::vector<Op> &ops = m_pages.back().ops;
        carried.assign(std::make_move_iterator(ops.begin() + std::ptrdiff_t(from->op)), std::make_move_iterator(ops.end()));
        ops.erase(ops.begin() + std::ptrdiff_t(from->op), ops.end());
    }
    auto within = [&](const std::optional<Mark> &m) {
        return from && m && m->page == from->page && m->column == from->column && m->op >= from->op;
    };
    const bool labelCarried = within(m_labelOpen) || within(m_labelAt);
    const int carriedHeight = from ? m_y - from->y : 0;

    if (m_column + 1 < m_columns) {
        ++m_column;
    } else {
        newPage();
        m_column = 0;
        progress().Phase(QStringLiteral("排版 第 %1 頁…").arg(m_pages.size()));
    }
    m_columnUsed = false;
    m_y = m_mt;
    m_x = colLeft();

    // the group running on names itself at the top
    if (m_labelHeight > 0 && !m_labelOpen && !labelCarried) {
        for (Op op : m_label) {
            op.x += colLeft();
            op.y += m_y;
            page().ops.push_back(std::move(op));
        }
        m_y += m_labelHeight;
        m_columnUsed = true;
    }
    // a caption carried along is the header already
    if (header && !(from && headerRow && !m_keepLastRow.empty() && m_keepLastRow == *headerRow))
        header();
    if (!from) {
        // a label broken by the column end is what follows the break
        if (m_labelOpen)
            m_labelOpen = here();
        return;
    }
    const Mark to = here();
    const int dx = to.left - from->left, dy = to.y - from->y;
    for (std::optional<Mark> *m : {&m_labelOpen, &m_labelAt})
        if (within(*m)) {
            (*m)->op = to.op + ((*m)->op - from->op);
            (*m)->page = to.page;
            (*m)->column = to.column;
            (*m)->y += dy;
            (*m)->left = to.left;
        }
    for (Op &op : carried) {
        op.x += dx;
        op.y += dy;
        page().ops.push_back(std::move(op));
    }
    m_keep = to;
    m_keepMoved = true;
    m_y += carriedHeight;
    m_columnUsed = m_columnUsed || carriedHeight > 0 || !carried.empty();
}

// ---------------------------------------------------------------- keeping together

PrintDocument::Mark PrintDocument::here() const
{
    return {int(m_pages.size()) - 1, m_column, m_pages.back().ops.size(), m_y, colLeft()};
}

void PrintDocument::beginOutput(Marks marks)
{
    // drawing over a finished page moves nothing
    if (m_editPage >= 0)
        return;
    m_outputKeeps = marks.keep;
    if (marks.label) {
        if (!m_labelOpen) {
            endGroup();
            m_labelOpen = here();
        }
    } else if (m_labelOpen) {
        closeLabel();
    }
    if (marks.keep && !m_keep) {
        m_keep = here();
        m_keepMoved = false;
        m_keepLastRow.clear();
    }
}

void PrintDocument::placed(const std::vector<QStringList> *row)
{
    if (m_editPage >= 0)
        return;
    if (!m_outputKeeps)
        m_keep.reset();
    else if (m_keep)
        m_keepLastRow = row ? *row : std::vector<QStringList>{};
}

void PrintDocument::closeLabel()
{
    const Mark at = *m_labelOpen;
    m_labelOpen.reset();
    m_label.clear();
    const std::vector<Op> &ops = m_pages[std::size_t(at.page)].ops;
    for (std::size_t i = at.op; i < ops.size(); ++i) {
        Op op = ops[i];
        op.x -= at.left;
        op.y -= at.y;
        m_label.push_back(std::move(op));
    }
    m_labelHeight = m_y - at.y;
    m_labelAt = at;
}

void PrintDocument::endGroup()
{
    m_labelOpen.reset();
    m_labelAt.reset();
    m_label.clear();
    m_labelHeight = 0;
}

void PrintDocument::EndGroup()
{
    // a wide table is laid out later: the group ends after its last call
    if (m_wide && !m_wide->calls.empty())
        m_wide->calls.back().endsGroup = true;
    else
        endGroup();
}

void PrintDocument::ensureRoom(int height)
{
    if (m_editPage >= 0)
        return;
    // an output taller than a whole column still goes somewhere: at the top of a fresh one
    if (m_y + height > bottomLimit() && (m_columnUsed || m_y > m_mt))
        advanceColumn();
}

// ---------------------------------------------------------------- text

double PrintDocument::lineWidth(const QString &line, const FontEntry &f) const
{
    // a line without a tab is the sum of its advances, taken in the same pass that looks for one
    double sum = 0;
    bool tab = false;
    for (QChar c : line) {
        if (c == QLatin1Char('\t')) {
            tab = true;
            break;
        }
        sum += f.advanceOf(c);
    }
    if (!tab)
        return sum;
    double x = 0;
    const QStringList segs = line.split(QLatin1Char('\t'));
    for (int i = 0; i < segs.size(); ++i) {
        if (i > 0)
            x = (std::floor(x / TabStop) + 1) * TabStop;
        x += f.width(segs[i]);
    }
    return x;
}

namespace {
// Characters a line may break after (or before) without cutting a word: the
// ideographs, kana, hangul and full-width forms, each of which stands alone.
bool IsWide(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) ||
           // the second half of a character beyond the basic plane (the rarer ideographs)
           c.isLowSurrogate() || u == u'\t';
}
} // namespace

namespace {
// Whether a line may break between line[at - 1] and line[at] without cutting
// a word: beside a wide character, or after the comma of a list ("A0001,A0002")
// but not after a thousands separator ("1,234").
bool WordBoundary(const QString &line, qsizetype at)
{
    const QChar prev = line[at - 1];
    if (IsWide(prev) || (at < line.size() && IsWide(line[at])))
        return true;
    if (prev != QLatin1Char(',') || at >= line.size())
        return false;
    const bool group = at + 3 <= line.size() && line[at].isDigit() && line[at + 1].isDigit() && line[at + 2].isDigit() &&
                       (at + 3 == line.size() || !line[at + 3].isDigit());
    return !group;
}
} // namespace

QStringList PrintDocument::wrap(const QString &line, const FontEntry &f, int width, bool keepWords) const
{
    if (width <= 0 || lineWidth(line, f) <= width)
        return {line};
    if (keepWords) {
        // blanks after the last word print nothing: a code read with the
        // blanks of a fixed-width column fits as the code itself does
        qsizetype end = line.size();
        while (end > 0 && line[end - 1] == QLatin1Char(' '))
            --end;
        if (end < line.size() && end > 0 && lineWidth(line.left(end), f) <= width)
            return {line.left(end)};
    }
    // The line being filled is line[curStart, curStart + curLen): kept as a
    // place in the line, not built up character by character.
    const QStringView all(line);
    QStringList out;
    qsizetype curStart = 0, curLen = 0;
    // line[curStart + 1, unbreakable) holds no blank and no place a word may
    // break: a word wider than the line is searched once, not again for
    // every character that follows, so a line costs in proportion to its length
    qsizetype unbreakable = 0;
    double w = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        const double a = c == QLatin1Char('\t') ? TabStop : f.advanceOf(c);
        if (w + a > width && curLen > 0) {
            const QStringView cur = all.mid(curStart, curLen);
            const qsizetype known = std::max<qsizetype>(1, unbreakable - curStart);
            // break after the last blank when there is one, else between characters
            qsizetype sp = known < curLen ? cur.mid(known).lastIndexOf(QLatin1Char(' ')) : -1;
            if (sp >= 0)
                sp += known;
            qsizetype k = 0;
            if (sp > 0) {
                out << cur.left(sp).toString();
                k = sp + 1;
            } else if (!keepWords) {
                k = curLen;
                out << cur.toString();
            } else {
                // A code, a ticket number or an amount reads as another one when
                // cut: a word breaks only where WordBoundary lets it. A word
                // that fits no line stays whole on one, to be printed smaller.
                k = curLen;
                while (k >= known && !WordBoundary(line, curStart + k))
                    --k;
                if (k < known)
                    k = 0;
                if (k > 0)
                    out << cur.left(k).toString();
                else
                    unbreakable = curStart + curLen;
            }
            if (k > 0) {
                curStart += k;
                curLen -= k;
                w = f.width(all.mid(curStart, curLen));
            }
        }
        ++curLen;
        w += a;
    }
    out << all.mid(curStart, curLen).toString();
    return out;
}

void PrintDocument::placeLine(const QString &line, int x, int y, const FontEntry &f, int fi, double width)
{
    Page &pg = page();
    if (!line.contains(QLatin1Char('\t'))) {
        if (line.isEmpty())
            return;
        Op op; op.kind = Op::TextOp;
        op.font = std::uint16_t(fi);
        op.x = x;
        op.y = y;
        op.w = int(std::lround(width >= 0 ? width : f.width(line)));
        op.h = f.lineHeight;
        op.text = line;
        pg.ops.push_back(std::move(op));
        return;
    }
    double cx = 0;
    const QStringList segs = line.split(QLatin1Char('\t'));
    for (int i = 0; i < segs.size(); ++i) {
        if (i > 0)
            cx = (std::floor(cx / TabStop) + 1) * TabStop;
        const double w = f.width(segs[i]);
        if (!segs[i].isEmpty()) {
            Op op; op.kind = Op::TextOp;
            op.font = std::uint16_t(fi);
            op.x = x + int(std::lround(cx));
            op.y = y;
            op.w = int(std::lround(w));
            op.h = f.lineHeight;
            op.text = segs[i];
            pg.ops.push_back(std::move(op));
        }
        cx += w;
    }
}

void PrintDocument::placeAligned(const QString &line, int left, int right, Align a, int y, const FontEntry &f, int fi,
                                 double width)
{
    if (width < 0)
        width = lineWidth(line, f);
    const int w = int(std::lround(width));
    int x = left;
    if (a == Align::Center)
        x = left + (right - left - w) / 2;
    else if (a == Align::Right)
        x = right - w;
    placeLine(line, x, y, f, fi, width);
}

int PrintDocument::shrunkFont(const QString &text, const FontEntry &f, int width) const
{
    double size = f.size;
    int fi = fontIndexOf(f.name, size, f.bold);
    while (size > MinShrunkSize) {
        size = std::max(MinShrunkSize, size - 0.5);
        fi = fontIndexOf(f.name, size, f.bold);
        if (lineWidth(text, fontAt(fi)) <= width)
            break;
    }
    return fi;
}

void PrintDocument::Paragraph(const QString &text)
{
    const Marks marks = std::exchange(m_next, {});
    flushWide();
    ensureDoc();
    beginOutput(marks);
    const int fi = fontIndex();
    const FontEntry &f = fontAt(fi);
    QString t = text;
    t.remove(QLatin1Char('\r'));
    const QStringList raw = t.split(QLatin1Char('\n'));
    bool first = true;
    for (const QString &r : raw) {
        ensureRoom(f.lineHeight);
        // a left-aligned paragraph starts where the current x stands
        int boxLeft = colLeft();
        if (first && m_align == Align::Left && m_x > boxLeft && m_x < colRight())
            boxLeft = m_x;
        first = false;
        // a word wider than the whole line is no code: it breaks rather than run off the paper
        QStringList lines;
        for (const QString &l : wrap(r, f, colRight() - boxLeft, true))
            lines += wrap(l, f, colRight() - boxLeft, false);
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                ensureRoom(f.lineHeight);
                boxLeft = colLeft();
            }
            placeAligned(lines[i], boxLeft, colRight(), m_align, m_y, f, fi);
            m_y += f.lineHeight;
            m_columnUsed = true;
            placed();
        }
    }
    m_x = colLeft();
}

void PrintDocument::Text(const QString &text)
{
    const Marks marks = std::exchange(m_next, {});
    flushWide();
    ensureDoc();
    beginOutput(marks);
    const int fi = fontIndex();
    const FontEntry &f = fontAt(fi);
    ensureRoom(f.lineHeight);
    const int w = int(std::lround(lineWidth(text, f)));
    int x = m_x;
    if (m_align == Align::Center)
        x = colLeft() + (colRight() - colLeft() - w) / 2;
    else if (m_align == Align::Right)
        x = colRight() - w;
    placeLine(text, x, m_y, f, fi);
    m_x = x + w;
    m_columnUsed = true;
    placed();
}

// ---------------------------------------------------------------- tables

std::vector<PrintDocument::ColFmt> PrintDocument::parseFormat(const QString &format) const
{
    // reports pass the same format for every row of a table
    if (format == m_lastFormat && m_colSep == m_lastFormatSep)
        return m_lastCols;
    m_lastFormat = format;
    m_lastFormatSep = m_colSep;
    m_lastCols = parseFormatText(format);
    return m_lastCols;
}

std::vector<PrintDocument::ColFmt> PrintDocument::parseFormatText(const QString &format) const
{
    QString f = format.trimmed();
    while (!f.isEmpty() && (f.endsWith(QLatin1Char(';')) || f.endsWith(m_rowSep)))
        f.chop(1);
    std::vector<ColFmt> cols;
    if (f.isEmpty())
        return cols;
    QString norm = f;
    if (m_colSep != QLatin1Char('|'))
        norm.replace(m_colSep, QLatin1Char('|'));
    for (QString e : norm.split(QLatin1Char('|'))) {
        e = e.trimmed();
        Align a = Align::Left;
        if (e.startsWith(QLatin1Char('<'))) { e.remove(0, 1); }
        else if (e.startsWith(QLatin1Char('>'))) { a = Align::Right; e.remove(0, 1); }
        else if (e.startsWith(QLatin1Char('^'))) { a = Align::Center; e.remove(0, 1); }
        bool ok = false;
        int w = e.trimmed().toInt(&ok);
        cols.push_back({a, ok && w > 0 ? w : 1440});
    }
    return cols;
}

std::vector<QStringList> PrintDocument::splitRows(const QString &text) const
{
    // split as views: a long list sends a row a call, and only the cells become strings
    std::vector<QStringList> rows;
    if (text.isEmpty())
        return rows;
    QList<QStringView> lines = QStringView(text).split(m_rowSep);
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    rows.reserve(lines.size());
    for (QStringView line : lines) {
        const QList<QStringView> parts = line.split(m_colSep);
        QStringList cells;
        cells.reserve(parts.size());
        for (QStringView cell : parts)
            cells.append(cell.toString());
        rows.push_back(std::move(cells));
    }
    return rows;
}

const std::vector<QStringList> &PrintDocument::splitHeader(const QString &header) const
{
    // a long list's rows repeat their table's header call after call: split it once
    const QString seps = TableSeparators();
    if (header != m_lastHeader || seps != m_lastHeaderSeps) {
        m_lastHeader = header;
        m_lastHeaderSeps = seps;
        m_lastHeaderRows = splitRows(header);
    }
    return m_lastHeaderRows;
}

PrintDocument::WrappedRow PrintDocument::wrapRow(const std::vector<ColFmt> &cols, const QStringList &cells,
                                                  const FontEntry &f) const
{
    WrappedRow row;
    row.cells.resize(cols.size());
    int lines = 1;
    for (size_t c = 0; c < cols.size() && c < size_t(cells.size()); ++c)
        if (!cells[int(c)].isEmpty()) {
            const QString &cell = cells[int(c)];
            const int width = cols[c].width - 2 * CellPadX;
            if (cell.contains(QLatin1Char('\n'))) {
                // a line break inside a cell starts a new line of the cell, as in a paragraph
                QString t = cell;
                t.remove(QLatin1Char('\r'));
                for (const QString &part : t.split(QLatin1Char('\n')))
                    row.cells[c] += wrap(part, f, width, true);
            } else {
                row.cells[c] = wrap(cell, f, width, true);
            }
            lines = std::max(lines, int(row.cells[c].size()));
        }
    row.height = lines * f.lineHeight + 2 * CellPadY;
    return row;
}

int PrintDocument::rowHeight(const std::vector<ColFmt> &cols, const QStringList &cells, const FontEntry &f) const
{
    return wrapRow(cols, cells, f).height;
}

void PrintDocument::placeRow(const std::vector<ColFmt> &cols, const QStringList &cells, int left, QRgb shade,
                             const FontEntry &f, int fi, int height)
{
    WrappedRow row = wrapRow(cols, cells, f);
    row.height = height;
    placeWrapped(cols, row, left, shade, f, fi);
}

void PrintDocument::placeWrapped(const std::vector<ColFmt> &cols, const WrappedRow &row, int left, QRgb shade,
                                 const FontEntry &f, int fi)
{
    const int height = row.height;
    Page &pg = page();
    int x = left;
    for (size_t c = 0; c < cols.size(); ++c) {
        const int w = cols[c].width;
        if (shade || m_border == Border::All) {
            Op r; r.kind = Op::RectOp;
            r.x = x; r.y = m_y; r.w = w; r.h = height;
            r.fill = shade;
            r.border = m_border == Border::All;
            pg.ops.push_back(std::move(r));
        }
        if (!row.cells[c].isEmpty()) {
            const QStringList &lines = row.cells[c];
            const int inner = w - 2 * CellPadX;
            for (int i = 0; i < lines.size(); ++i) {
                const int y = m_y + CellPadY + i * f.lineHeight;
                // (a single character that does not fit has always run over, as it still does)
                const double lw = lineWidth(lines[i], f);
                if (inner <= 0 || lines[i].size() < 2 || lw <= inner) {
                    placeAligned(lines[i], x + CellPadX, x + w - CellPadX, cols[c].align, y, f, fi, lw);
                    continue;
                }
                // a word too wide for its cell, whole in a smaller font on the same baseline
                const int si = shrunkFont(lines[i], f, inner);
                const FontEntry &small = fontAt(si);
                placeAligned(lines[i], x + CellPadX, x + w - CellPadX, cols[c].align,
                             y + int(std::lround(f.ascent - small.ascent)), small, si);
            }
        }
        x += w;
    }
    m_y += height;
    m_columnUsed = true;
    placed(&row.cells);
}

void PrintDocument::Table(const QString &format, const QString &header, const QString &body,
                          const QColor &headerShade, const QColor &bodyShade, bool continued)
{
    Marks marks = std::exchange(m_next, {});
    // a header without rows is a caption: its rows follow in the next calls
    if (!continued && !header.isEmpty() && body.isEmpty())
        marks.keep = true;
    ensureDoc();
    const std::vector<ColFmt> cols = parseFormat(format);
    if (cols.empty())
        return;
    const QRgb hShade = headerShade.isValid() ? (headerShade.rgb() | 0xFF000000u) : 0;
    const QRgb bShade = bodyShade.isValid() ? (bodyShade.rgb() | 0xFF000000u) : 0;
    int tableW = 0;
    for (const ColFmt &c : cols)
        tableW += c.width;
    if (m_wide && m_wide->width != tableW)
        flushWide();
    const int printable = colRight() - colLeft();
    if (m_editPage < 0 && tableW > printable) {
        if (!m_wide)
            m_wide = std::make_unique<WideTable>(WideTable{tableW, printable, m_repeatColumns, m_align, {}});
        m_wide->calls.push_back({cols, splitHeader(header), splitRows(body), hShade, bShade, continued, fontIndex(),
                                 marks, false});
        return;
    }
    beginOutput(marks);
    // a copy of the header's cells (shared, not copied): laying out must not see the cache change under it
    const std::vector<QStringList> head = splitHeader(header);
    layTable(cols, head, splitRows(body), hShade, bShade, continued, fontIndex(), m_align);
}

void PrintDocument::layTable(const std::vector<ColFmt> &cols, const std::vector<QStringList> &head,
                             const std::vector<QStringList> &rows, QRgb hShade, QRgb bShade, bool continued, int fi,
                             Align align)
{
    const FontEntry &f = fontAt(fi);
    int tableW = 0;
    for (const ColFmt &c : cols)
        tableW += c.width;
    auto left = [&] {
        const int l = colLeft(), r = colRight();
        if (align == Align::Center)
            return l + (r - l - tableW) / 2;
        if (align == Align::Right)
            return r - tableW;
        return l;
    };
    // The header's heights, measured when the header is first drawn: a
    // continued table's call (a row of a long list) draws it only where the
    // table runs on into a new column or page.
    int headH = 0;
    std::vector<int> headHeights;
    auto measureHeader = [&] {
        if (headHeights.size() == head.size())
            return;
        for (const QStringList &h : head) {
            headHeights.push_back(rowHeight(cols, h, f));
            headH += headHeights.back();
        }
    };
    auto drawHeader = [&] {
        measureHeader();
        for (size_t i = 0; i < head.size(); ++i)
            placeRow(cols, head[i], left(), hShade, f, fi, headHeights[i]);
    };

    if (!continued && !head.empty()) {
        // keep the header together with the first row
        measureHeader();
        ensureRoom(headH + (rows.empty() ? 0 : rowHeight(cols, rows.front(), f)));
        drawHeader();
    }
    for (const QStringList &cells : rows) {
        const WrappedRow row = wrapRow(cols, cells, f);
        if (m_editPage < 0 && m_y + row.height > bottomLimit() && (m_columnUsed || m_y > m_mt)) {
            const std::vector<QStringList> lastHead = head.empty() ? std::vector<QStringList>{}
                                                                   : wrapRow(cols, head.back(), f).cells;
            advanceColumn(drawHeader, head.empty() ? nullptr : &lastHead);
        }
        placeWrapped(cols, row, left(), bShade, f, fi);
    }
    m_x = colLeft();
}

std::vector<ColumnRange> SliceColumns(const std::vector<int> &widths, int printable, int repeat)
{
    const int n = int(widths.size());
    repeat = std::clamp(repeat, 1, std::max(1, n));
    int total = 0, lead = 0;
    for (int i = 0; i < n; ++i)
        (i < repeat ? lead : total) += widths[i];
    total += lead;
    if (n <= repeat || total <= printable)
        return {{repeat, std::max(repeat, n)}};
    std::vector<ColumnRange> slices;
    const int room = printable - lead;
    for (int first = repeat; first < n;) {
        int last = first, used = 0;
        while (last < n && (last == first || used + widths[last] <= room))
            used += widths[last++];
        slices.push_back({first, last});
        first = last;
    }
    return slices;
}

void PrintDocument::flushWide()
{
    if (!m_wide)
        return;
    const std::unique_ptr<WideTable> wide = std::move(m_wide);
    // The columns the slices are cut from: every column edge of every row
    // format, so that a caption cell spanning several columns is cut where
    // the slices part.
    std::vector<int> edges{0};
    for (const WideCall &call : wide->calls) {
        int x = 0;
        for (const ColFmt &c : call.cols)
            edges.push_back(x += c.width);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<int> widths;
    for (size_t i = 1; i < edges.size(); ++i)
        widths.push_back(edges[i] - edges[i - 1]);

    const std::vector<ColumnRange> slices = SliceColumns(widths, wide->printable, wide->repeat);
    const int lead = slices.front().first;
    for (size_t s = 0; s < slices.size(); ++s) {
        if (s > 0)
            m_y += SliceGap;
        // a group ends with its slice: the next slice begins with its own rows
        endGroup();
        // the slice's spans of the table: the leading columns, then its further columns
        const std::pair<int, int> spans[] = {{edges[0], edges[lead]},
                                             {edges[slices[s].first], edges[slices[s].last]}};
        for (const WideCall &call : wide->calls) {
            // each cell of the call contributes its part inside each span
            std::vector<ColFmt> cols;
            std::vector<int> source;
            for (const auto &[from, to] : spans) {
                int x = 0;
                for (size_t c = 0; c < call.cols.size(); ++c) {
                    const int a = std::max(x, from), b = std::min(x + call.cols[c].width, to);
                    if (a < b) {
                        cols.push_back({call.cols[c].align, b - a});
                        source.push_back(int(c));
                    }
                    x += call.cols[c].width;
                }
            }
            auto cut = [&](const std::vector<QStringList> &rows) {
                std::vector<QStringList> out;
                out.reserve(rows.size());
                for (const QStringList &cells : rows) {
                    QStringList part;
                    for (int c : source)
                        part << cells.value(c);
                    out.push_back(std::move(part));
                }
                return out;
            };
            beginOutput(call.marks);
            layTable(cols, cut(call.head), cut(call.rows), call.headShade, call.bodyShade, call.continued, call.font,
                     wide->align);
            if (call.endsGroup)
                endGroup();
        }
    }
}

// ---------------------------------------------------------------- pictures, editing

void PrintDocument::DrawPicture(const QImage &picture, int x1, int y1, int x2, int y2)
{
    if (picture.isNull())
        return;
    flushWide();
    ensureDoc();
    m_images.push_back(picture);
    Op op; op.kind = Op::ImageOp;
    op.x = std::min(x1, x2);
    op.y = std::min(y1, y2);
    op.w = std::abs(x2 - x1);
    op.h = std::abs(y2 - y1);
    op.image = int(m_images.size() - 1);
    page().ops.push_back(std::move(op));
}

void PrintDocument::EditPage(int n)
{
    flushWide();
    if (n < 1 || n > PageCount())
        throw QsError(qserr::InvalidCall, QStringLiteral("Invalid page number %1").arg(n));
    m_editPage = n - 1;
}

void PrintDocument::EndEditPage()
{
    m_editPage = -1;
    documentChanged();
}

// ---------------------------------------------------------------- output

int PrintDocument::PageWidthOf(int n) const { return m_pages.at(n - 1).width; }
int PrintDocument::PageHeightOf(int n) const { return m_pages.at(n - 1).height; }
PrintDocument::Orientation PrintDocument::PageOrientationOf(int n) const { return m_pages.at(n - 1).orientation; }

PageFooter PrintDocument::StandardFooter()
{
    PageFooter f;
    f.left = QStringLiteral("列印時間: ") + PageFooter::PrintTime;
    f.right = QStringLiteral("頁次 ") + PageFooter::PageNumber + QStringLiteral(" / ") + PageFooter::PageCount;
    return f;
}

std::vector<PrintDocument::Op> PrintDocument::furnitureOps(int n, const QDateTime &printed) const
{
    std::vector<Op> ops;
    if (m_footer.isEmpty() || n < 1 || n > PageCount())
        return ops;
    const Page &pg = m_pages[n - 1];
    const int fi = fontIndexOf(m_footer.font, m_footer.size, false);
    const FontEntry &f = fontAt(fi);
    const QDateTime when = printed.isValid() ? printed
                         : m_finished.isValid() ? m_finished : QDateTime::currentDateTime();
    auto fill = [&](QString t) {
        t.replace(PageFooter::PageNumber, QString::number(n));
        t.replace(PageFooter::PageCount, QString::number(PageCount()));
        if (t.contains(PageFooter::PrintTime))
            t.replace(PageFooter::PrintTime, GeneralDate(when));
        return t;
    };
    // where the framed reports print their own footer: just under the bottom margin
    const int y = pg.height - pg.bottom + 150;
    for (const auto &[text, right] : {std::pair{m_footer.left, false}, std::pair{m_footer.right, true}}) {
        const QString t = fill(text);
        if (t.isEmpty())
            continue;
        Op op;
        op.font = std::uint16_t(fi);
        op.w = int(std::lround(f.width(t)));
        op.h = f.lineHeight;
        op.x = right ? pg.width - pg.right - op.w : pg.left;
        op.y = y;
        op.text = t;
        ops.push_back(std::move(op));
    }
    return ops;
}

void PrintDocument::paintOp(QPainter &p, const Op &op, int &font) const
{
    switch (op.kind) {
    case Op::TextOp: {
        const FontEntry &f = fontAt(op.font);
        if (font != op.font) {
            p.setFont(f.font);
            font = op.font;
        }
        p.drawText(QPointF(op.x, op.y + f.ascent), op.text);
        break;
    }
    case Op::RectOp:
        if (op.fill)
            p.fillRect(QRect(op.x, op.y, op.w, op.h), QColor::fromRgb(op.fill));
        if (op.border)
            p.drawRect(QRect(op.x, op.y, op.w, op.h));
        break;
    case Op::ImageOp:
        p.drawImage(QRectF(op.x, op.y, op.w, op.h), m_images[op.image]);
        break;
    }
}

void PrintDocument::RenderPage(QPainter &p, int n, bool screen, const QDateTime &printed) const
{
    if (n < 1 || n > PageCount())
        return;
    p.save();
    // Texts and borders share one black pen (a text takes only its colour),
    // and a font is set where it changes: a PDF page then carries no state
    // change between the outputs of a table, where it carried two per cell.
    p.setPen(QPen(Qt::black, screen ? 0 : 10));   // hairline on screen, 1/144 inch on paper
    p.setBrush(Qt::NoBrush);
    int font = -1;
    for (const Op &op : m_pages[n - 1].ops)
        paintOp(p, op, font);
    for (const Op &op : furnitureOps(n, printed))
        paintOp(p, op, font);
    p.restore();
}

std::vector<int> PrintDocument::pageSpan(int from, int to) const
{
    if (from <= 0)
        from = 1;
    if (to <= 0 || to > PageCount())
        to = PageCount();
    std::vector<int> pages;
    for (int n = from; n <= to; ++n)
        pages.push_back(n);
    return pages;
}

std::vector<int> PrintDocument::PagesAsked(const QPrinter &printer, int currentPage) const
{
    std::vector<int> once;
    const int count = PageCount();
    switch (printer.printRange()) {
    case QPrinter::CurrentPage:
        if (currentPage >= 1 && currentPage <= count)
            once.push_back(currentPage);
        break;
    case QPrinter::PageRange:
        // "1-3,5" as well as a plain from..to
        for (const QPageRanges::Range &r : printer.pageRanges().toRangeList())
            for (int n = std::max(1, r.from); n <= std::min(count, r.to); ++n)
                once.push_back(n);
        break;
    default:
        once = pageSpan(0, 0);
        break;
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(once.begin(), once.end());
    const int copies = std::max(1, printer.copyCount());
    std::vector<int> pages;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            pages.insert(pages.end(), once.begin(), once.end());
    } else {
        for (int n : once)
            pages.insert(pages.end(), std::size_t(copies), n);
    }
    return pages;
}

bool PrintDocument::printPages(QPrinter &printer, const std::vector<int> &pages, bool setPageSize, const Progress &progress)
{
    if (PageCount() == 0 || pages.empty())
        return true;
    if (printer.outputFormat() == QPrinter::NativeFormat)
        return spoolToQueue(printer, pages, progress);
    printer.setFullPage(true);
    auto layoutFor = [&](int n) {
        const Page &pg = m_pages[n - 1];
        if (setPageSize) {
            const QSizeF mm(std::min(pg.width, pg.height) * 25.4 / 1440.0, std::max(pg.width, pg.height) * 25.4 / 1440.0);
            printer.setPageSize(QPageSize(mm, QPageSize::Millimeter));
        }
        printer.setPageOrientation(pg.orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    };
    layoutFor(pages.front());
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    QPainter p;
    if (!p.begin(&printer))
        throw QsError(PrinterError, QStringLiteral("無法開始列印: ") + where);
    const int total = int(pages.size());
    const QDateTime printed = QDateTime::currentDateTime();
    for (int i = 0; i < total; ++i) {
        const int n = pages[std::size_t(i)];
        if (i > 0) {
            layoutFor(n);
            if (!printer.newPage()) {
                printer.abort();
                p.end();
                throw QsError(PrinterError, QStringLiteral("列印中斷: ") + where);
            }
        }
        p.save();
        const double s = printer.resolution() / 1440.0;
        p.scale(s, s);
        RenderPage(p, n, false, printed);
        p.restore();
        if (progress && !progress(i + 1, total)) {
            // stopped: a PDF that is only half the document is no file at all
            p.end();
            if (!printer.outputFileName().isEmpty())
                QFile::remove(printer.outputFileName());
            return false;
        }
    }
    if (!p.end() || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw QsError(PrinterError, QStringLiteral("列印失敗: ") + where);
    return true;
}

// A job for a printer queue is drawn into a spool file of our own and handed
// to CUPS only once every page is there. Qt's own printer sends whatever it
// has when a job ends, also after QPrinter::abort(), so a job stopped half-way
// would come out of the printer half; this way a stopped job never reaches it.
bool PrintDocument::spoolToQueue(QPrinter &printer, const std::vector<int> &pages, const Progress &progress)
{
    const QString queue = printer.printerName();
    if (queue.isEmpty())
        throw QsError(PrinterError, QStringLiteral("沒有安裝印表機"));
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/qs412-print-XXXXXX.pdf"));
    if (!spool.open())
        throw QsError(PrinterError, QStringLiteral("無法開始列印: ") + queue + QStringLiteral(" (") + spool.errorString() + QLatin1Char(')'));
    spool.close();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(spool.fileName());
    pdf.setDocName(printer.docName());
    if (!printPages(pdf, pages, true, progress))
        return false;

    // what the print dialog chose beyond pages and copies (those are in the file)
    std::vector<std::pair<QByteArray, QByteArray>> options;
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    default: break;
    }
    // the dialog's printer-specific settings, as Qt keeps them: name, value, name, value...
    const QStringList chosen = printer.printEngine()->property(QPrintEngine::PPK_CustomBase).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    cups_option_t *cupsOptions = nullptr;
    int count = 0;
    for (const auto &o : options)
        count = cupsAddOption(o.first.constData(), o.second.constData(), count, &cupsOptions);
    const int job = cupsPrintFile(queue.toLocal8Bit().constData(), QFile::encodeName(spool.fileName()).constData(),
                                  printer.docName().toUtf8().constData(), count, cupsOptions);
    cupsFreeOptions(count, cupsOptions);
    if (job <= 0)
        throw QsError(PrinterError, QStringLiteral("列印失敗: ") + queue + QStringLiteral(" (") +
                                        QString::fromUtf8(cupsLastErrorString()) + QLatin1Char(')'));
    return true;
}

bool PrintDocument::PrintDoc(int from, int to, const Progress &progress)
{
    if (PageCount() == 0)
        return true;
    if (m_device.isEmpty())
        throw QsError(PrinterError, QStringLiteral("沒有安裝印表機"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(m_device);
    printer.setDocName(QStringLiteral("QS412"));
    return printPages(printer, pageSpan(from, to), false, progress);
}

bool PrintDocument::PrintTo(QPrinter &printer, int from, int to, const Progress &progress)
{
    return printPages(printer, pageSpan(from, to), printer.outputFormat() == QPrinter::PdfFormat, progress);
}

bool PrintDocument::PrintAsked(QPrinter &printer, int currentPage, const Progress &progress)
{
    const std::vector<int> pages = PagesAsked(printer, currentPage);
    // The copies are in the page list: the printer must not repeat them.
    printer.setCopyCount(1);
    return printPages(printer, pages, printer.outputFormat() == QPrinter::PdfFormat, progress);
}

namespace {
// A PDF is whole when it begins with its header and ends with its end-of-file
// marker: a full disk or a size limit cuts the tail off.
QString PdfIncomplete(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("無法讀回 PDF 檔: ") + f.errorString();
    const QByteArray head = f.read(5);
    f.seek(std::max<qint64>(0, f.size() - 64));
    const QByteArray tail = f.readAll().trimmed();
    if (head != "%PDF-" || !tail.endsWith("%%EOF"))
        return QStringLiteral("PDF 檔不完整 (%1 位元組)").arg(f.size());
    return {};
}
} // namespace

bool PrintDocument::SavePdf(const QString &path, int from, int to, QString *why, const Progress &progress)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (PageCount() == 0)
        return fail(QStringLiteral("文件沒有頁面"));
    outputfile::OutputFile out(path);
    if (!out.Open())
        return fail(out.Reason());
    try {
        // the printer writes the staging file itself; it is closed when the printer goes
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.StagingPath());
        printer.setDocName(QStringLiteral("QS412"));
        if (!printPages(printer, pageSpan(from, to), true, progress))
            return fail(QStringLiteral("已取消"));
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()).replace(out.StagingPath(), path));
    }
    if (!out.Commit(PdfIncomplete))
        return fail(out.Reason());
    return true;
}

std::unique_ptr<QPrinter> PrintDocument::PrinterDialog()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_device.isEmpty())
        printer->setPrinterName(m_device);
    printer->setDocName(QStringLiteral("QS412"));
    printer->setFromTo(1, std::max(1, PageCount()));
    if (!modal().PrinterDialog(*printer))
        return nullptr;
    return printer;
}

// ---------------------------------------------------------------- dump

QList<PageText> PrintDocument::PageTexts(int n) const
{
    QList<PageText> out;
    if (n < 1 || n > PageCount())
        return out;
    for (const Op &op : m_pages[n - 1].ops) {
        if (op.kind != Op::TextOp)
            continue;
        const FontEntry &f = fontAt(op.font);
        out.append({op.x, op.y, op.w, op.h, op.text, f.name, f.size, f.bold});
    }
    return out;
}

QString PrintDocument::dumpOp(const Op &op) const
{
    const QString geo = QStringLiteral("%1,%2 %3x%4").arg(op.x).arg(op.y).arg(op.w).arg(op.h);
    switch (op.kind) {
    case Op::TextOp: {
        const FontEntry &f = fontAt(op.font);
        return QStringLiteral("T %1 %2 %3%4 \"%5\"").arg(geo, f.name, QString::number(f.size),
                                                       f.bold ? QStringLiteral(" B") : QString(), op.text);
    }
    case Op::RectOp:
        return QStringLiteral("R %1%2%3").arg(geo,
                   op.fill ? QStringLiteral(" fill=") + QColor::fromRgb(op.fill).name() : QString(),
                   op.border ? QStringLiteral(" border") : QString());
    case Op::ImageOp:
        return QStringLiteral("I %1").arg(geo);
    }
    return {};
}

QStringList PrintDocument::DumpPage(int n) const
{
    QStringList out;
    if (n < 1 || n > PageCount())
        return out;
    for (const Op &op : m_pages[n - 1].ops)
        out << dumpOp(op);
    return out;
}

QStringList PrintDocument::DumpFurniture(int n, const QDateTime &printed) const
{
    QStringList out;
    for (const Op &op : furnitureOps(n, printed))
        out << dumpOp(op);
    return out;
}
