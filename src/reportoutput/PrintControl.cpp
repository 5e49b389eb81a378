/*
 * Shows one page of a PrintDocument in a scroll area, scaled to a fixed zoom percent or fitted to
 * the viewport. The constructor hooks the document's change listener, so a changed page count
 * clamps the current page and redoes the scroll ranges; the destructor unhooks it. scale() gives
 * pixels per twip and drives both the scroll ranges and painting, so each change of page, zoom or
 * fit repaints and emits previewChanged. The wheel zooms with Ctrl, scrolls within a page, or
 * turns the page at its end.
 */
#include "reportoutput/PrintControl.h"
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
constexpr int PageGapPx = 12;        // grey space around the previewed page
} // namespace

PrintControl::PrintControl(PrintDocument &doc, QWidget *parent) : QAbstractScrollArea(parent), m_doc(doc)
{
    m_doc.SetChangeListener([this] { documentChanged(); });
    viewport()->setBackgroundRole(QPalette::Dark);
    viewport()->setAutoFillBackground(true);
    setFocusPolicy(Qt::StrongFocus);
}

void PrintControl::SetPreviewPage(int n)
{
    // An empty document still clamps to page 1; setting the page already shown does nothing and
    // emits nothing.
    n = std::clamp(n, 1, std::max(1, m_doc.PageCount()));
    if (n == m_previewPage)
        return;
    m_previewPage = n;
    // A newly shown page starts at its top.
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit previewChanged();
}

PrintControl::~PrintControl() { m_doc.SetChangeListener({}); }

void PrintControl::SetZoom(int percent)
{
    // The same 10 to 400 range as ZoomSteps, so stepping never leaves it.
    m_zoom = std::clamp(percent, 10, 400);
    updateScrollBars();
    viewport()->update();
    emit previewChanged();
}

void PrintControl::SetFitMode(bool on)
{
    m_fit = on;
    updateScrollBars();
    viewport()->update();
    emit previewChanged();
}

namespace {
// The zoom steps of the preview, in percent.
constexpr int ZoomSteps[] = {10, 25, 50, 75, 80, 100, 125, 150, 200, 300, 400};
} // namespace

int PrintControl::ShownZoom() const
{
    // Qt's logical pixel is 1/96 inch: 15 twips
    return m_fit ? int(std::lround(scale() * 15.0 * 100.0)) : m_zoom;
}

void PrintControl::ZoomIn()
{
    // The first step above what is shown, else 400: a fitted 90% goes to 100.
    const int now = ShownZoom();
    int next = ZoomSteps[std::size(ZoomSteps) - 1];
    for (int z : ZoomSteps)
        if (z > now) {
            next = z;
            break;
        }
    m_fit = false;
    SetZoom(next);
}

void PrintControl::ZoomOut()
{
    const int now = ShownZoom();
    // The last step below what is shown, else 10: a fitted 90% goes to 80.
    int next = ZoomSteps[0];
    for (int z : ZoomSteps)
        if (z < now)
            next = z;
    m_fit = false;
    SetZoom(next);
}

void PrintControl::wheelEvent(QWheelEvent *e)
{
    const int dy = e->angleDelta().y();
    if (dy == 0) {
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    if (e->modifiers() & Qt::ControlModifier) {
        // a touchpad sends many small turns: a step for each notch's worth
        m_wheelRest += dy;
        while (m_wheelRest >= 120) {
            ZoomIn();
            m_wheelRest -= 120;
        }
        while (m_wheelRest <= -120) {
            ZoomOut();
            m_wheelRest += 120;
        }
        e->accept();
        return;
    }
    QScrollBar *v = verticalScrollBar();
    const bool down = dy < 0;
    const bool atEnd = down ? v->value() >= v->maximum() : v->value() <= v->minimum();
    // Scrolling inside the page drops any leftover, so turning the page needs a full notch taken
    // at the end.
    if (!atEnd) {
        m_wheelRest = 0;
        QAbstractScrollArea::wheelEvent(e);
        return;
    }
    m_wheelRest += dy;
    // At the end, less than a notch is swallowed; past the first or last page the rest is still
    // cleared and nothing turns.
    if (std::abs(m_wheelRest) < 120) {
        e->accept();
        return;
    }
    m_wheelRest = 0;
    const int page = m_previewPage + (down ? 1 : -1);
    if (page >= 1 && page <= m_doc.PageCount()) {
        SetPreviewPage(page);
        // turning back lands at the bottom of the page before, as reading upwards expects
        if (!down)
            v->setValue(v->maximum());
    }
    e->accept();
}

void PrintControl::documentChanged()
{
    // A document that lost pages moves the view to its new last page.
    if (m_previewPage > std::max(1, m_doc.PageCount()))
        m_previewPage = std::max(1, m_doc.PageCount());
    updateScrollBars();
    viewport()->update();
    emit previewChanged();
}

double PrintControl::scale() const
{
    const int n = std::clamp(m_previewPage, 1, std::max(1, m_doc.PageCount()));
    // With no pages the sizes come from the document's current settings.
    const double pw = m_doc.PageCount() ? m_doc.PageWidthOf(n) : m_doc.PageWidth();
    const double ph = m_doc.PageCount() ? m_doc.PageHeightOf(n) : m_doc.PageHeight();
    if (m_fit) {
        const double vw = viewport()->width() - 2 * PageGapPx, vh = viewport()->height() - 2 * PageGapPx;
        // The smaller ratio fits the whole page inside a PageGapPx margin; the 0.005 floor keeps a
        // tiny viewport from a zero or negative scale.
        return std::max(0.005, std::min(vw / pw, vh / ph));
    }
    // Qt's logical pixel is 1/96 inch: 15 twips
    return m_zoom / 100.0 / 15.0;
}

void PrintControl::updateScrollBars()
{
    const int n = std::clamp(m_previewPage, 1, std::max(1, m_doc.PageCount()));
    const double s = scale();
    const int w = int((m_doc.PageCount() ? m_doc.PageWidthOf(n) : m_doc.PageWidth()) * s) + 2 * PageGapPx;
    const int h = int((m_doc.PageCount() ? m_doc.PageHeightOf(n) : m_doc.PageHeight()) * s) + 2 * PageGapPx;
    // The range is the overflow of page plus gaps, zero when the page fits.
    horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
}

void PrintControl::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    updateScrollBars();
}

void PrintControl::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // The viewport's own background fill still shows when nothing is drawn.
    if (!m_preview || m_doc.PageCount() == 0)
        return;
    const int n = std::clamp(m_previewPage, 1, m_doc.PageCount());
    const double s = scale();
    const int pw = int(m_doc.PageWidthOf(n) * s), ph = int(m_doc.PageHeightOf(n) * s);
    // Centred when the page and its gaps fit, else placed by the scroll position.
    int ox = pw + 2 * PageGapPx <= viewport()->width() ? (viewport()->width() - pw) / 2
                                                        : PageGapPx - horizontalScrollBar()->value();
    int oy = ph + 2 * PageGapPx <= viewport()->height() ? (viewport()->height() - ph) / 2
                                                         : PageGapPx - verticalScrollBar()->value();
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A translucent shadow 4 pixels down and right, drawn before the white page covers the rest of
    // it.
    p.fillRect(QRect(ox + 4, oy + 4, pw, ph), QColor(0, 0, 0, 90));
    p.fillRect(QRect(ox, oy, pw, ph), Qt::white);
    p.translate(ox, oy);
    // The painter works in twips from here, so the document draws at its own units.
    p.scale(s, s);
    m_doc.RenderPage(p, n, true);
}
