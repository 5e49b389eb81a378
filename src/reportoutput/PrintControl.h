#pragma once
#include "reportoutput/PrintDocument.h"
#include <QAbstractScrollArea>

// The on-screen view of a print document: shows one page, at a zoom or
// fitted. The document belongs to whoever made it (the report); the view only
// shows it and hears of its changes.
class PrintControl : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PrintControl(PrintDocument &doc, QWidget *parent = nullptr);
    ~PrintControl() override;
    PrintDocument &document() const { return m_doc; }
    int PreviewPage() const { return m_previewPage; }
    void SetPreviewPage(int n);
    bool Preview() const { return m_preview; }
    void SetPreview(bool on) { m_preview = on; viewport()->update(); }
    int Zoom() const { return m_zoom; }
    void SetZoom(int percent);
    bool FitMode() const { return m_fit; }
    void SetFitMode(bool on);
    // One zoom step in or out, from what is on screen (also from fit mode).
    void ZoomIn();
    void ZoomOut();
    // The zoom that is on screen, in percent (in fit mode, the fitted one).
    int ShownZoom() const;

signals:
    void previewChanged();

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    // Ctrl+wheel zooms; the wheel at a page's end turns the page.
    void wheelEvent(QWheelEvent *) override;

private:
    void documentChanged();
    PrintDocument &m_doc;
    double scale() const;      // pixels per twip
    void updateScrollBars();
    int m_previewPage = 1;
    int m_zoom = 80;
    bool m_fit = true;
    bool m_preview = true;
    int m_wheelRest = 0;       // wheel turns past a page's end not yet worth a page
};
