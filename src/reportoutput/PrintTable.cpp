// Tables on a PrintDocument: column formats, rows wrapped in their cells,
// headers repeated on each page, and tables wider than the page in slices.
#include "reportoutput/PrintDocumentPrivate.h"

using printdoc::CellPadX;
using printdoc::CellPadY;

namespace {
constexpr int SliceGap = 240;        // between the slices of a table wider than the page
} // namespace


// ---------------------------------------------------------------- tables

const std::vector<PrintDocument::ColFmt> &PrintDocument::parseFormat(const QString &format) const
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

std::vector<PrintDocument::Cells> PrintDocument::splitRows(QStringView text) const
{
    // split as views: a long list sends a row a call, and no cell becomes a string of its own
    std::vector<Cells> rows;
    if (text.isEmpty())
        return rows;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(m_rowSep, start);
        const QStringView line = text.mid(start, (end < 0 ? text.size() : end) - start);
        // the separator after the last row ends it, and starts no row
        if (end < 0 && line.isEmpty() && !rows.empty())
            break;
        Cells &cells = rows.emplace_back();
        for (qsizetype at = 0;;) {
            const qsizetype sep = line.indexOf(m_colSep, at);
            cells.append(line.mid(at, (sep < 0 ? line.size() : sep) - at));
            if (sep < 0)
                break;
            at = sep + 1;
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    return rows;
}

const std::vector<PrintDocument::Cells> &PrintDocument::splitHeader(const QString &header) const
{
    // a long list's rows repeat their table's header call after call: split it once
    if (header != m_lastHeader || m_colSep != m_lastHeaderColSep || m_rowSep != m_lastHeaderRowSep) {
        m_lastHeader = header;
        m_lastHeaderColSep = m_colSep;
        m_lastHeaderRowSep = m_rowSep;
        m_lastHeaderRows = splitRows(m_lastHeader);
    }
    return m_lastHeaderRows;
}

std::vector<QStringList> PrintDocument::WrappedRow::texts() const
{
    std::vector<QStringList> out;
    out.reserve(cells.size());
    for (std::size_t c = 0; c < cells.size(); ++c) {
        QStringList &t = out.emplace_back();
        for (int i = cells[c].first; i < cells[c].first + cells[c].second; ++i)
            t << lines[std::size_t(i)].toString();
    }
    return out;
}

void PrintDocument::wrapRow(const std::vector<ColFmt> &cols, const Cells &cells, const FontEntry &f,
                            WrappedRow &row) const
{
    row.lines.clear();
    row.cells.assign(cols.size(), {0, 0});
    row.owned.clear();
    int lines = 1;
    for (size_t c = 0; c < cols.size() && c < size_t(cells.size()); ++c)
        if (!cells[int(c)].isEmpty()) {
            const QStringView cell = cells[int(c)];
            const int width = cols[c].width - 2 * CellPadX;
            const int first = int(row.lines.size());
            if (cell.contains(QLatin1Char('\n'))) {
                // a line break inside a cell starts a new line of the cell, as in a paragraph
                QString &t = row.owned.emplace_back(cell.toString());
                t.remove(QLatin1Char('\r'));
                for (QStringView part : QStringView(t).split(QLatin1Char('\n')))
                    wrap(part, f, width, true, row.lines);
            } else {
                wrap(cell, f, width, true, row.lines);
            }
            row.cells[c] = {first, int(row.lines.size()) - first};
            lines = std::max(lines, row.cells[c].second);
        }
    row.height = lines * f.lineHeight + 2 * CellPadY;
}

int PrintDocument::rowHeight(const std::vector<ColFmt> &cols, const Cells &cells, const FontEntry &f) const
{
    WrappedRow row;
    wrapRow(cols, cells, f, row);
    return row.height;
}

void PrintDocument::placeRow(const std::vector<ColFmt> &cols, const Cells &cells, int left, QRgb shade,
                             const FontEntry &f, int fi, int height)
{
    WrappedRow row;
    wrapRow(cols, cells, f, row);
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
            pg.add(r);
        }
        const auto [first, count] = row.cells[c];
        const int inner = w - 2 * CellPadX;
        for (int i = 0; i < count; ++i) {
            const QStringView line = row.lines[std::size_t(first + i)];
            const int y = m_y + CellPadY + i * f.lineHeight;
            // (a single character that does not fit has always run over, as it still does)
            const double lw = lineWidth(line, f);
            if (inner <= 0 || line.size() < 2 || lw <= inner) {
                placeAligned(line, x + CellPadX, x + w - CellPadX, cols[c].align, y, f, fi, lw);
                continue;
            }
            // a word too wide for its cell, whole in a smaller font on the same baseline
            const int si = shrunkFont(line, f, inner);
            const FontEntry &small = fontAt(si);
            placeAligned(line, x + CellPadX, x + w - CellPadX, cols[c].align,
                         y + int(std::lround(f.ascent - small.ascent)), small, si);
        }
        x += w;
    }
    m_y += height;
    m_columnUsed = true;
    placed(&row);
}

void PrintDocument::Table(const QString &format, const QString &header, const QString &body,
                          const QColor &headerShade, const QColor &bodyShade, bool continued)
{
    Marks marks = std::exchange(m_next, {});
    m_hasTable = true;
    // a header without rows is a caption: its rows follow in the next calls
    if (!continued && !header.isEmpty() && body.isEmpty())
        marks.keep = true;
    ensureDoc();
    // the cache's own columns: nothing laid out in this call parses a format
    const std::vector<ColFmt> &cols = parseFormat(format);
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
        // the call's own copy of its texts, for its cells to view until the table is laid out
        WideCall &call = m_wide->calls.emplace_back();
        call.cols = cols;
        call.headText = QString(header.constData(), header.size());
        call.bodyText = QString(body.constData(), body.size());
        call.head = splitRows(call.headText);
        call.rows = splitRows(call.bodyText);
        call.headShade = hShade;
        call.bodyShade = bShade;
        call.continued = continued;
        call.font = fontIndex();
        call.marks = marks;
        return;
    }
    beginOutput(marks);
    // The header's cells view the caller's header (which the cache shares),
    // alive through this call whatever the cache holds next.
    const std::vector<Cells> head = splitHeader(header);
    layTable(cols, head, splitRows(body), hShade, bShade, continued, fontIndex(), m_align);
}

void PrintDocument::layTable(const std::vector<ColFmt> &cols, const std::vector<Cells> &head,
                             const std::vector<Cells> &rows, QRgb hShade, QRgb bShade, bool continued, int fi,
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
        for (const Cells &h : head) {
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
    WrappedRow row;
    for (const Cells &cells : rows) {
        wrapRow(cols, cells, f, row);
        if (m_editPage < 0 && m_y + row.height > bottomLimit() && (m_columnUsed || m_y > m_mt)) {
            std::vector<QStringList> lastHead;
            if (!head.empty()) {
                WrappedRow last;
                wrapRow(cols, head.back(), f, last);
                lastHead = last.texts();
            }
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
            auto cut = [&](const std::vector<Cells> &rows) {
                std::vector<Cells> out;
                out.reserve(rows.size());
                for (const Cells &cells : rows) {
                    Cells &part = out.emplace_back();
                    for (int c : source)
                        part.append(c < cells.size() ? cells[c] : QStringView());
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
