// A PrintDocument's pages as text, for the tests and the report recordings.
#include "reportoutput/PrintDocumentPrivate.h"
#include <map>

// ---------------------------------------------------------------- dump

QList<PageText> PrintDocument::PageTexts(int n) const
{
    QList<PageText> out;
    // Pages are numbered from 1; a number outside 1..PageCount gives an empty list.
    if (n < 1 || n > PageCount())
        return out;
    const Page &pg = m_pages[n - 1];
    for (const Op &op : pg.ops) {
        // Only text operations are reported; rectangles and images are skipped.
        if (op.kind != Op::TextOp)
            continue;
        const FontEntry &f = fontAt(op.font);
        out.append({op.x, op.y, op.w, op.h, pg.textOf(op).toString(), f.name, f.size, f.bold});
    }
    return out;
}

QStringList PrintDocument::PageLines(int n) const
{
    // The map sorts lines by y and each multimap sorts texts by x, keeping same-x texts in
    // insertion order. Texts join a line only at exactly equal y: "A" at x 100 and "B" at x 20
    // give "B | A".
    std::map<int, std::multimap<int, QString>> lines;   // y -> x -> text
    for (const PageText &t : PageTexts(n))
        lines[t.y].emplace(t.x, t.text);
    QStringList out;
    for (const auto &[y, texts] : lines) {
        QStringList line;
        for (const auto &[x, text] : texts)
            line << text;
        out << line.join(QStringLiteral(" | "));
    }
    return out;
}

QString PrintDocument::dumpOp(const Op &op, QStringView text) const
{
    const QString geo = QStringLiteral("%1,%2 %3x%4").arg(op.x).arg(op.y).arg(op.w).arg(op.h);
    switch (op.kind) {
    case Op::TextOp: {
        const FontEntry &f = fontAt(op.font);
        // The text is quoted as it stands, without escaping quotes inside it.
        return QStringLiteral("T %1 %2 %3%4 \"%5\"").arg(geo, f.name, QString::number(f.size),
                                                       f.bold ? QStringLiteral(" B") : QString(), text);
    }
    case Op::RectOp:
        // A zero fill value leaves the fill part out, as does a missing border.
        return QStringLiteral("R %1%2%3").arg(geo,
                   op.fill ? QStringLiteral(" fill=") + QColor::fromRgb(op.fill).name() : QString(),
                   op.border ? QStringLiteral(" border") : QString());
    case Op::ImageOp:
        return QStringLiteral("I %1").arg(geo);
    }
    // A kind not handled by the switch dumps as an empty string.
    return {};
}

QStringList PrintDocument::DumpPage(int n) const
{
    QStringList out;
    if (n < 1 || n > PageCount())
        return out;
    const Page &pg = m_pages[n - 1];
    for (const Op &op : pg.ops)
        out << dumpOp(op, pg.textOf(op));
    return out;
}

QStringList PrintDocument::DumpFurniture(int n, const QDateTime &printed) const
{
    QStringList out;
    // The furniture is generated for the given page and print time, then dumped in the same line
    // format as the page's own operations.
    const Ops furniture = furnitureOps(n, printed);
    for (const Op &op : furniture.ops)
        out << dumpOp(op, furniture.textOf(op));
    return out;
}
