// What the layout, the table layout, the print job and the page dump of a
// PrintDocument share: its fonts at layout scale and the padding of a cell.
#pragma once
#include "reportoutput/PrintDocument.h"
#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

namespace printdoc {
constexpr int CellPadX = 60, CellPadY = 30;
// Whether a text holds a character: a cell or a line is a few characters,
// which a plain loop looks through for less than a search call costs.
inline bool Holds(QStringView text, char16_t c)
{
    return std::find(text.utf16(), text.utf16() + text.size(), c) != text.utf16() + text.size();
}
}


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
