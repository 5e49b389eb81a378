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
    std::vector<Cells> rows;
    splitRowsInto(text, rows);
    return rows;
}

void PrintDocument::splitRowsInto(QStringView text, std::vector<Cells> &rows) const
{
    // split as views: a long list sends a row a call, and no cell becomes a
    // string of its own; a row's cells are looked through character by
    // character, a cell being a few characters, less than a search call costs
    std::size_t n = 0;
    const char16_t *d = text.utf16();
    const qsizetype size = text.size();
    const char16_t colSep = m_colSep.unicode(), rowSep = m_rowSep.unicode();
    for (qsizetype start = 0; size > 0;) {
        const qsizetype found = text.indexOf(QChar(rowSep), start);
        const qsizetype end = found < 0 ? size : found;
        // the separator after the last row ends it, and starts no row
        if (end == size && end == start && n > 0)
            break;
        if (n == rows.size())
            rows.emplace_back();
        Cells &cells = rows[n++];
        cells.clear();
        qsizetype at = start;
        for (qsizetype i = start; i < end; ++i)
            if (d[i] == colSep) {
                cells.append(text.mid(at, i - at));
                at = i + 1;
            }
        cells.append(text.mid(at, end - at));
        if (end == size)
            break;
        start = end + 1;
    }
    rows.resize(n);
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
    row.widths.clear();
    row.cells.assign(cols.size(), {0, 0});
    row.owned.clear();
    int lines = 1;
    for (size_t c = 0; c < cols.size() && c < size_t(cells.size()); ++c)
        if (!cells[int(c)].isEmpty()) {
            const QStringView cell = cells[int(c)];
            const int width = cols[c].width - 2 * CellPadX;
            const int first = int(row.lines.size());
            if (printdoc::Holds(cell, u'\n')) {
                // A line break inside a cell starts a new line of the cell, as
                // in a paragraph; a carriage return prints nothing. A list's
                // lines ("\r\n" between them) are views of the cell; a return
                // anywhere else is taken out of a copy.
                bool inner = false;
                for (QStringView part : cell.tokenize(QLatin1Char('\n'))) {
                    if (part.endsWith(QLatin1Char('\r')))
                        part.chop(1);
                    if (printdoc::Holds(part, u'\r')) {
                        inner = true;
                        break;
                    }
                }
                if (!inner) {
                    for (QStringView part : cell.tokenize(QLatin1Char('\n'))) {
                        if (part.endsWith(QLatin1Char('\r')))
                            part.chop(1);
                        wrap(part, f, width, true, row.lines, &row.widths);
                    }
                } else {
                    QString &t = row.owned.emplace_back(cell.toString());
                    t.remove(QLatin1Char('\r'));
                    for (QStringView part : QStringView(t).tokenize(QLatin1Char('\n')))
                        wrap(part, f, width, true, row.lines, &row.widths);
                }
            } else {
                wrap(cell, f, width, true, row.lines, &row.widths);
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
            const double measured = row.widths[std::size_t(first + i)];
            const double lw = measured >= 0 ? measured : lineWidth(line, f);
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
        if (!m_wide) {
            // the last table's room, emptied, serves this one
            m_wide = m_wideSpare ? std::move(m_wideSpare) : std::make_unique<WideTable>();
            m_wide->width = tableW;
            m_wide->printable = printable;
            m_wide->repeat = m_repeatColumns;
            m_wide->align = m_align;
        }
        WideTable &wide = *m_wide;
        // a long list's rows share their format and header with the call before them
        if (wide.formats.empty() || wide.formats.back() != cols)
            wide.formats.push_back(cols);
        if (wide.heads.empty() || wide.heads.back() != header)
            wide.heads.emplace_back(header.constData(), header.size());
        // the call's own copy of its rows, for its cells to view when the table is laid out
        WideCall &call = wide.calls.emplace_back();
        call.format = int(wide.formats.size()) - 1;
        call.head = int(wide.heads.size()) - 1;
        call.bodyAt = std::uint32_t(wide.bodies.size());
        call.bodyLength = std::uint32_t(body.size());
        wide.bodies.append(body);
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
    splitRowsInto(body, m_rowsRoom);
    layTable(cols, head, m_rowsRoom, hShade, bShade, continued, fontIndex(), m_align);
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
    WrappedRow &row = m_wrapRoom;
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
    std::unique_ptr<WideTable> wide = std::move(m_wide);
    // The columns the slices are cut from: every column edge of every row
    // format, so that a caption cell spanning several columns is cut where
    // the slices part.
    std::vector<int> edges{0};
    for (const std::vector<ColFmt> &format : wide->formats) {
        int x = 0;
        for (const ColFmt &c : format)
            edges.push_back(x += c.width);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<int> widths;
    for (size_t i = 1; i < edges.size(); ++i)
        widths.push_back(edges[i] - edges[i - 1]);

    // a format's columns within a slice, and the call's cell each of them shows
    struct SliceFormat {
        std::vector<ColFmt> cols;
        std::vector<int> source;
    };
    std::vector<SliceFormat> formats(wide->formats.size());
    std::vector<Cells> head, headCut;
    auto cut = [](const std::vector<Cells> &rows, const std::vector<int> &source, std::vector<Cells> &out) {
        out.resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const Cells &cells = rows[r];
            Cells &part = out[r];
            part.clear();
            for (int c : source)
                part.append(c < cells.size() ? cells[c] : QStringView());
        }
    };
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
        // each cell of a format contributes its part inside each span
        for (std::size_t k = 0; k < formats.size(); ++k) {
            SliceFormat &sf = formats[k];
            sf.cols.clear();
            sf.source.clear();
            for (const auto &[from, to] : spans) {
                int x = 0;
                const std::vector<ColFmt> &format = wide->formats[k];
                for (size_t c = 0; c < format.size(); ++c) {
                    const int a = std::max(x, from), b = std::min(x + format[c].width, to);
                    if (a < b) {
                        sf.cols.push_back({format[c].align, b - a});
                        sf.source.push_back(int(c));
                    }
                    x += format[c].width;
                }
            }
        }
        // the header cut for the calls before, which the next call most likely shares
        int headOf = -1, headFormat = -1;
        for (const WideCall &call : wide->calls) {
            const SliceFormat &sf = formats[std::size_t(call.format)];
            if (call.head != headOf || call.format != headFormat) {
                headOf = call.head;
                headFormat = call.format;
                splitRowsInto(wide->heads[std::size_t(call.head)], head);
                cut(head, sf.source, headCut);
            }
            splitRowsInto(QStringView(wide->bodies).mid(call.bodyAt, call.bodyLength), m_rowsRoom);
            cut(m_rowsRoom, sf.source, m_cutRoom);
            beginOutput(call.marks);
            layTable(sf.cols, headCut, m_cutRoom, call.headShade, call.bodyShade, call.continued, call.font,
                     wide->align);
            if (call.endsGroup)
                endGroup();
        }
    }
    // emptied, its room serves the next wide table
    wide->calls.clear();
    wide->formats.clear();
    wide->heads.clear();
    wide->bodies.resize(0);
    m_wideSpare = std::move(wide);
}
