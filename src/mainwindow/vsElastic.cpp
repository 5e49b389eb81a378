/*
 * Draws a sunken panel whose caption sits over a fill that grows from the left in the highlight
 * colour. The caption and fill setters store the new value and repaint only when it changed; the
 * alignment setter always repaints. paintEvent draws the fill, then the caption twice under
 * complementary clips, so letters keep contrast on both sides of the fill's edge. A left press
 * emits clicked.
 */
#include "mainwindow/vsElastic.h"
#include <QMouseEvent>
#include <algorithm>
#include <QPainter>

vsElastic::vsElastic(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setLineWidth(1);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void vsElastic::setCaption(const QString &caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    setAccessibleName(caption);
    update();
}

void vsElastic::setFloodPercent(int percent)
{
    // Clamped before the equality check, so 150 is stored as 100 and a repeated out-of-range value
    // causes no repaint.
    percent = std::clamp(percent, 0, 100);
    if (percent == m_percent)
        return;
    m_percent = percent;
    update();
}

void vsElastic::setCaptionAlignment(Qt::Alignment a)
{
    m_align = a;
    update();
}

QSize vsElastic::sizeHint() const
{
    QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_caption) + 16, fm.height() + 10);
}

void vsElastic::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    QRect inner = contentsRect();
    QRect text = inner.adjusted(4, 0, -4, 0);
    QRect fill = inner;
    // Integer arithmetic truncates: a 200-pixel interior at 37 percent fills 74 pixels.
    fill.setWidth(inner.width() * m_percent / 100);
    if (fill.width() > 0) {
        p.fillRect(fill, palette().color(QPalette::Highlight));
        // the part of the caption over the fill is drawn in the fill's text colour
        p.save();
        p.setClipRect(fill);
        p.setPen(palette().color(QPalette::HighlightedText));
        p.drawText(text, int(m_align), m_caption);
        p.restore();
        // Only the unfilled remainder is left for the WindowText pass, so it cannot overdraw the
        // highlighted letters; at 0 percent no clip is set and the whole caption is drawn plainly.
        p.setClipRect(QRect(fill.right() + 1, inner.top(), inner.width() - fill.width(), inner.height()));
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text, int(m_align), m_caption);
}

void vsElastic::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(e);
}
