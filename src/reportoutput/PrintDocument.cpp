// The layout of a PrintDocument: its settings, the flow of text down the
// page and across newspaper columns, keeping groups together, pictures.
#include "reportoutput/PrintDocumentPrivate.h"
#include "run/progress.h"
#include "base/qserror.h"
#include <QPrinterInfo>

using printdoc::CellPadX;
using printdoc::CellPadY;

namespace {
constexpr int ColumnGap = 360;       // between newspaper columns
constexpr int TabStop = 720;
constexpr double MinShrunkSize = 6;  // a word too wide for its cell is printed no smaller

int mmToTwips(double mm) { return int(std::lround(mm * 1440.0 / 25.4)); }
} // namespace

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
    m_hasTable = false;
    m_finished = {};
    m_next = {};
    m_outputKeeps = false;
    m_keep.reset();
    endGroup();
    newPage();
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

// A fresh page, the flow at the top of its first column: the first page, a
// page asked for (NewPage), and the one a full page flows onto.
void PrintDocument::newPage()
{
    // a page of a long list holds about as many outputs as the one before:
    // room for them at once, rather than growing into it copy by copy
    const std::size_t before = m_pages.empty() ? 0 : m_pages.back().ops.size();
    const qsizetype chars = m_pages.empty() ? 0 : m_pages.back().text.size();
    Page &pg = m_pages.emplace_back();
    pg.width = PageWidth();
    pg.height = PageHeight();
    pg.orientation = m_orientation;
    pg.left = m_ml;
    pg.right = m_mr;
    pg.bottom = m_mb;
    pg.ops.reserve(before + before / 4);
    pg.text.reserve(chars + chars / 4);
    m_column = 0;
    m_columnUsed = false;
    m_x = colLeft();
    m_y = m_mt;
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
    Ops carried;
    std::optional<Mark> from;
    if (m_keep && !m_keepMoved && m_keep->page == int(m_pages.size()) - 1 && m_keep->column == m_column &&
        m_keep->y > m_mt) {
        from = m_keep;
        Page &pg = m_pages.back();
        const auto first = pg.ops.begin() + std::ptrdiff_t(from->op);
        for (auto op = first; op != pg.ops.end(); ++op)
            carried.addFrom(pg, *op);
        // their texts are the last of the page's: they go with them
        if (first != pg.ops.end())
            pg.text.truncate(first->textAt);
        pg.ops.erase(first, pg.ops.end());
    }
    auto within = [&](const std::optional<Mark> &m) {
        return from && m && m->page == from->page && m->column == from->column && m->op >= from->op;
    };
    const bool labelCarried = within(m_labelOpen) || within(m_labelAt);
    const int carriedHeight = from ? m_y - from->y : 0;

    if (m_column + 1 < m_columns) {
        ++m_column;
        m_columnUsed = false;
        m_y = m_mt;
        m_x = colLeft();
    } else {
        newPage();
        progress().Phase(QStringLiteral("排版 第 %1 頁…").arg(m_pages.size()));
    }

    // the group running on names itself at the top
    if (m_labelHeight > 0 && !m_labelOpen && !labelCarried) {
        for (Op op : m_label.ops) {
            op.x += colLeft();
            op.y += m_y;
            page().add(op, m_label.textOf(op));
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
    for (Op op : carried.ops) {
        op.x += dx;
        op.y += dy;
        page().add(op, carried.textOf(op));
    }
    m_keep = to;
    m_keepMoved = true;
    m_y += carriedHeight;
    m_columnUsed = m_columnUsed || carriedHeight > 0 || !carried.ops.empty();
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

void PrintDocument::placed(const WrappedRow *row)
{
    if (m_editPage >= 0)
        return;
    if (!m_outputKeeps)
        m_keep.reset();
    else if (m_keep)
        m_keepLastRow = row ? row->texts() : std::vector<QStringList>{};
}

void PrintDocument::closeLabel()
{
    const Mark at = *m_labelOpen;
    m_labelOpen.reset();
    m_label.clear();
    const Page &pg = m_pages[std::size_t(at.page)];
    for (std::size_t i = at.op; i < pg.ops.size(); ++i) {
        Op op = pg.ops[i];
        op.x -= at.left;
        op.y -= at.y;
        m_label.add(op, pg.textOf(pg.ops[i]));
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

double PrintDocument::lineWidth(QStringView line, const FontEntry &f) const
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
    const QList<QStringView> segs = line.split(QLatin1Char('\t'));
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
bool WordBoundary(QStringView line, qsizetype at)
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

void PrintDocument::wrap(QStringView line, const FontEntry &f, int width, bool keepWords,
                         std::vector<QStringView> &out, std::vector<double> *widths) const
{
    // a table measures each line again to place it, unless told its width here
    auto push = [&](QStringView l, double w) {
        out.push_back(l);
        if (widths)
            widths->push_back(w);
    };
    const double whole = width <= 0 ? -1 : lineWidth(line, f);
    if (width <= 0 || whole <= width) {
        push(line, whole);
        return;
    }
    if (keepWords) {
        // blanks after the last word print nothing: a code read with the
        // blanks of a fixed-width column fits as the code itself does
        qsizetype end = line.size();
        while (end > 0 && line[end - 1] == QLatin1Char(' '))
            --end;
        if (end < line.size() && end > 0) {
            const double trimmed = lineWidth(line.left(end), f);
            if (trimmed <= width) {
                push(line.left(end), trimmed);
                return;
            }
        }
    }
    // The line being filled is line[curStart, curStart + curLen): kept as a
    // place in the line, not built up character by character.
    const QStringView all(line);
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
                push(cur.left(sp), -1);
                k = sp + 1;
            } else if (!keepWords) {
                k = curLen;
                push(cur, -1);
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
                    push(cur.left(k), -1);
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
    push(all.mid(curStart, curLen), -1);
}

void PrintDocument::placeLine(QStringView line, int x, int y, const FontEntry &f, int fi, double width)
{
    Page &pg = page();
    if (!printdoc::Holds(line, u'\t')) {
        if (line.isEmpty())
            return;
        Op op; op.kind = Op::TextOp;
        op.font = std::uint16_t(fi);
        op.x = x;
        op.y = y;
        op.w = int(std::lround(width >= 0 ? width : f.width(line)));
        op.h = f.lineHeight;
        pg.add(op, line);
        return;
    }
    double cx = 0;
    const QList<QStringView> segs = line.split(QLatin1Char('\t'));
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
            pg.add(op, segs[i]);
        }
        cx += w;
    }
}

void PrintDocument::placeAligned(QStringView line, int left, int right, Align a, int y, const FontEntry &f, int fi,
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

int PrintDocument::shrunkFont(QStringView text, const FontEntry &f, int width) const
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
        std::vector<QStringView> words, lines;
        wrap(r, f, colRight() - boxLeft, true, words);
        for (QStringView l : words)
            wrap(l, f, colRight() - boxLeft, false, lines);
        for (std::size_t i = 0; i < lines.size(); ++i) {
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

// ---------------------------------------------------------------- pictures, editing

void PrintDocument::NewPage()
{
    flushWide();
    ensureDoc();
    m_keep.reset();
    endGroup();
    newPage();
}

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
    page().add(op);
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
