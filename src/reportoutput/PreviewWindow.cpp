/*
 * Pairs a PrintControl showing the report's PrintDocument with a wrapping button bar, a page box
 * and a status line, and turns buttons and keys into page moves, saves, a chart view and print
 * jobs. The window owns the ReportDocument and takes vsp, fgList, fvHeader and fvProgID from it
 * before it is moved into m_report. Printing goes through jobPrinter, which picks a printer kept
 * from a dialog, the document's device or a newly shown dialog. It then goes through sendJob,
 * which confirms long jobs, shows progress and restores the copy count. Saves keep their outcome
 * in m_lastSave and report success in the status line, and closing only hides the window.
 */
#include "reportoutput/PreviewWindow.h"
#include "reportoutput/chartview.h"
#include "reportoutput/FlowLayout.h"
#include "reportoutput/export.h"
#include "reportoutput/frmPrint.h"
#include "reportoutput/frmVSPBlank.h"
#include "base/errlog.h"
#include "base/modal.h"
#include <QApplication>
#include <QBoxLayout>
#include <QChartView>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QShowEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace {
// Hourglass for the length of a print job, whatever way the job ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor()
    {
        // The restore happens only while an override cursor is set, so a cursor already taken off
        // elsewhere is not popped again.
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
};
// Printing more than a few pages shows how far it got, with a cancel button,
// and lets the windows repaint meanwhile. Shared by value with the engine,
// which calls it after every page.
constexpr int FewPages = 3;
// A job longer than this asks before it is sent.
constexpr int LongJobPages = 50;

struct JobProgress {
    QWidget *owner;
    std::shared_ptr<QProgressDialog> dlg;
    // Returning false tells the engine to stop. Jobs of FewPages or fewer never show a dialog.
    // Copies made by the engine share one dialog through the shared_ptr; it is made on the first
    // call of a longer job and goes away with the last copy.
    bool operator()(int done, int total)
    {
        if (total <= FewPages)
            return true;
        if (!dlg) {
            dlg = std::make_shared<QProgressDialog>(owner);
            dlg->setObjectName(QStringLiteral("dlgProgress"));
            dlg->setWindowTitle(QStringLiteral("列印"));
            dlg->setCancelButtonText(QStringLiteral("取消"));
            dlg->setRange(0, total);
            dlg->setMinimumDuration(0);
            // Neither auto-close nor auto-reset, so reaching the total leaves the dialog and its
            // canceled state for the engine's last check.
            dlg->setAutoClose(false);
            dlg->setAutoReset(false);
            dlg->setWindowModality(Qt::WindowModal);
            dlg->show();
        }
        dlg->setLabelText(QStringLiteral("已處理 %1 / %2 頁").arg(done).arg(total));
        dlg->setValue(done);
        // Processing events lets a cancel click register and keeps the windows painted between
        // pages.
        QApplication::processEvents();
        return !dlg->wasCanceled();
    }
};
} // namespace

PreviewWindow::PreviewWindow(std::unique_ptr<ReportDocument> doc, QWidget *parent)
    : QWidget(parent, Qt::Window), vsp(doc->vsp), fgList(doc->fgList), fvHeader(doc->fvHeader), fvProgID(doc->fvProgID),
      m_report(std::move(doc)), m_windowName(m_report->WindowName())
{
    setObjectName(m_windowName);
    vsView = new PrintControl(vsp, this);
    buildUi();
    setWindowTitle(QStringLiteral("報表預覽畫面"));
    // opens on the whole of the screen's free area and no larger, also
    // where no window manager maximises it
    if (QScreen *s = screen())
        setGeometry(s->availableGeometry());
    setWindowState(Qt::WindowMaximized);
    vsView->SetPreview(true);
    vsView->SetPreviewPage(1);
    // 80 percent is the zoom a click on the frame falls back to when it turns fit mode off; a
    // click on the page uses 100 instead.
    vsView->SetZoom(80);
    vsView->SetFitMode(true);
    connect(vsView, &PrintControl::previewChanged, this, &PreviewWindow::updatePageLabel);
    // a click on the page switches between the whole page and its real size, as document viewers do
    vsView->viewport()->installEventFilter(this);
    vsView->viewport()->setToolTip(QStringLiteral("按一下切換整頁 / 100%"));
    updatePageLabel();
    showSaveButtons();
}

PreviewWindow::~PreviewWindow() = default;

std::unique_ptr<PreviewWindow> PreviewWindow::ForDocument(std::unique_ptr<ReportDocument> doc)
{
    // Framed documents get frmPrint and all others frmVSPBlank; both are PreviewWindow subclasses.
    if (doc->frame() == ReportDocument::Frame::Framed)
        return std::make_unique<frmPrint>(std::move(doc));
    return std::make_unique<frmVSPBlank>(std::move(doc));
}

void PreviewWindow::buildUi()
{
    vsFrame = new QFrame(this);
    vsFrame->setObjectName(QStringLiteral("vsFrame"));
    vsFrame->setFrameShape(QFrame::StyledPanel);
    vsFrame->setToolTip(QStringLiteral("按一下切換整頁顯示 / 縮放比例"));
    vsFrame->installEventFilter(this);
    // the bar wraps onto a second row rather than push the window past the screen
    auto *bar = new FlowLayout(vsFrame, 4);
    bar->setContentsMargins(6, 4, 6, 4);

    auto button = [&](QPushButton *&b, const char *name, const QString &caption, const QString &tip) {
        b = new QPushButton(caption, vsFrame);
        b->setObjectName(QLatin1String(name));
        if (!tip.isEmpty())
            b->setToolTip(tip);
        // With tab-only focus a click on a button leaves the focus, and so the page keys, with the
        // page view.
        b->setFocusPolicy(Qt::TabFocus);
        b->setMinimumHeight(30);
        bar->addWidget(b);
    };
    // The four page buttons get no caption here; their icons are set below.
    const QString none;
    button(cmdSetupPrinter, "cmdSetupPrinter", QStringLiteral("指定印表機"), none);
    button(cmdFirst, "cmdFirst", none, QStringLiteral("第一頁"));
    button(cmdPrevious, "cmdPrevious", none, QStringLiteral("上一頁"));
    button(cmdNext, "cmdNext", none, QStringLiteral("下一頁"));
    button(cmdLast, "cmdLast", none, QStringLiteral("最後一頁"));
    button(cmdSaveXLS, "cmdSaveXLS", QStringLiteral("存檔XLS"), none);
    button(cmdSaveXLSX, "cmdSaveXLSX", QStringLiteral("存檔XLSX"), QStringLiteral("Excel 活頁簿 (.xlsx)：數字與日期存成可計算的儲存格"));
    button(cmdSaveData, "cmdSaveData", QStringLiteral("存檔資料"),
           QStringLiteral("每筆資料一列，欄位有型別，可篩選、排序、樞紐分析 (.xlsx，或 UTF-8 的 .csv)"));
    button(cmdSaveDoc, "cmdSaveDoc", QStringLiteral("存檔CSV"), none);
    button(cmdSavePDF, "cmdSavePDF", QStringLiteral("存檔PDF"), none);
    button(cmdPrintPage, "cmdPrintPage", QStringLiteral("列印本頁"), none);
    button(cmdPrint, "cmdPrint", QStringLiteral("&P 列印"), none);
    button(cmdChart, "cmdChart", QStringLiteral("圖表"), QStringLiteral("以圖表檢視報表資料，再按一下回到頁面"));
    cmdChart->setCheckable(true);
    button(cmdExit, "cmdExit", QStringLiteral("離開"), none);

    QStyle *st = style();
    cmdFirst->setIcon(st->standardIcon(QStyle::SP_MediaSkipBackward));
    cmdPrevious->setIcon(st->standardIcon(QStyle::SP_MediaSeekBackward));
    cmdNext->setIcon(st->standardIcon(QStyle::SP_MediaSeekForward));
    cmdLast->setIcon(st->standardIcon(QStyle::SP_MediaSkipForward));
    for (QPushButton *b : {cmdFirst, cmdPrevious, cmdNext, cmdLast})
        b->setMinimumWidth(40);

    txtPage = new QSpinBox(vsFrame);
    txtPage->setObjectName(QStringLiteral("txtPage"));
    txtPage->setToolTip(QStringLiteral("輸入頁次後按 Enter 跳到該頁"));
    txtPage->setKeyboardTracking(false);   // a page once the number is complete, not at every digit
    txtPage->setButtonSymbols(QAbstractSpinBox::NoButtons);
    txtPage->setAlignment(Qt::AlignCenter);
    txtPage->setMinimumWidth(110);
    txtPage->setMinimumHeight(30);
    m_pageLabel = new QLabel(vsFrame);
    m_pageLabel->setObjectName(QStringLiteral("lblPage"));
    m_pageLabel->setMinimumWidth(60);
    m_pageLabel->setAlignment(Qt::AlignCenter);
    // the page box and its zoom label after the page buttons
    QList<QLayoutItem *> items;
    // The bar is rebuilt because FlowLayout has no insert: indices 0 to 4 are the printer button
    // and the four page buttons, so the page box and label go in right after them.
    while (QLayoutItem *item = bar->takeAt(0))
        items << item;
    items.insert(5, new QWidgetItem(txtPage));
    items.insert(6, new QWidgetItem(m_pageLabel));
    for (QLayoutItem *item : items)
        bar->addItem(item);
    // With keyboard tracking off this fires on Enter or focus loss. Value changes made in
    // updatePageLabel are blocked, so only the user's entry moves the page.
    connect(txtPage, &QSpinBox::valueChanged, this, [this](int n) {
        if (n != vsView->PreviewPage())
            vsView->SetPreviewPage(n);
        // the number stays in the box; the pages keep the keys
        vsView->setFocus();
    });

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(vsFrame);
    vsView->setObjectName(QStringLiteral("vsp"));
    main->addWidget(vsView, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setContentsMargins(6, 2, 6, 2);
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    main->addWidget(lblStatus);

    connect(cmdSetupPrinter, &QPushButton::clicked, this, &PreviewWindow::cmdSetupPrinter_Click);
    connect(cmdFirst, &QPushButton::clicked, this, &PreviewWindow::cmdFirst_Click);
    connect(cmdPrevious, &QPushButton::clicked, this, &PreviewWindow::cmdPrevious_Click);
    connect(cmdNext, &QPushButton::clicked, this, &PreviewWindow::cmdNext_Click);
    connect(cmdLast, &QPushButton::clicked, this, &PreviewWindow::cmdLast_Click);
    connect(cmdSaveXLS, &QPushButton::clicked, this, &PreviewWindow::cmdSaveXLS_Click);
    connect(cmdSaveDoc, &QPushButton::clicked, this, &PreviewWindow::cmdSaveDoc_Click);
    connect(cmdSaveXLSX, &QPushButton::clicked, this, &PreviewWindow::cmdSaveXLSX_Click);
    connect(cmdSaveData, &QPushButton::clicked, this, &PreviewWindow::cmdSaveData_Click);
    connect(cmdSavePDF, &QPushButton::clicked, this, &PreviewWindow::cmdSavePDF_Click);
    connect(cmdPrintPage, &QPushButton::clicked, this, &PreviewWindow::cmdPrintPage_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &PreviewWindow::cmdPrint_Click);
    connect(cmdChart, &QPushButton::toggled, this, &PreviewWindow::cmdChart_Toggled);
    connect(cmdExit, &QPushButton::clicked, this, &QWidget::hide);
    addKeys();
}

// The keys of a current document viewer, beside the buttons of the bar.
void PreviewWindow::addKeys()
{
    auto key = [this](const QKeySequence &k, auto act) {
        auto sc = new QShortcut(k, this);
        // Window context makes the keys work whichever child of the window has focus.
        sc->setContext(Qt::WindowShortcut);
        connect(sc, &QShortcut::activated, this, act);
    };
    key(QKeySequence(Qt::Key_PageDown), [this] { cmdNext_Click(); });
    key(QKeySequence(Qt::Key_PageUp), [this] { cmdPrevious_Click(); });
    key(QKeySequence(Qt::Key_Home), [this] { cmdFirst_Click(); });
    key(QKeySequence(Qt::Key_End), [this] { cmdLast_Click(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Home), [this] { cmdFirst_Click(); });
    key(QKeySequence(Qt::CTRL | Qt::Key_End), [this] { cmdLast_Click(); });
    // Ctrl+= is added beside the standard zoom-in key so the unshifted key also zooms in.
    for (QKeySequence in : {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        key(in, [this] { vsView->ZoomIn(); });
    key(QKeySequence(QKeySequence::ZoomOut), [this] { vsView->ZoomOut(); });
    // Escape goes through the exit button's click, so it hides the window exactly as the button
    // does.
    key(QKeySequence(Qt::Key_Escape), [this] { cmdExit->click(); });
    key(QKeySequence(QKeySequence::Print), [this] {
        // While a print job runs cmdPrint is disabled, so the print key cannot start a second job.
        if (cmdPrint->isEnabled())
            cmdPrint->click();
    });
}

void PreviewWindow::updatePageLabel()
{
    const int n = vsp.PageCount();
    {
        // The blocker keeps setRange and setValue from emitting valueChanged, which would call
        // SetPreviewPage back.
        const QSignalBlocker quiet(txtPage);
        // With no pages the range is 0..0 and the box is disabled; with 12 pages on page 3 it
        // shows 3 / 12.
        txtPage->setRange(n ? 1 : 0, n);
        txtPage->setSuffix(QStringLiteral(" / %1").arg(n));
        txtPage->setValue(n ? vsView->PreviewPage() : 0);
        txtPage->setEnabled(n > 0);
    }
    m_pageLabel->setText(vsView->FitMode() ? QStringLiteral("整頁") : QStringLiteral("%1%").arg(vsView->Zoom()));
}

bool PreviewWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == vsFrame && event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        vsView->SetFitMode(!vsView->FitMode());
        return true;
    }
    if (watched == vsView->viewport()) {
        // The press is recorded but not consumed, so the view still receives it.
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressAt = static_cast<QMouseEvent *>(event)->position().toPoint();
        } else if (event->type() == QEvent::MouseButtonRelease
                   && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton
                   && (static_cast<QMouseEvent *>(event)->position().toPoint() - m_pressAt).manhattanLength()
                          < QApplication::startDragDistance()) {
            // A release within the drag distance counts as a click. It switches from the whole
            // page to real size at 100 percent, or back to the whole page; a longer drag is left
            // to the view.
            if (vsView->FitMode()) {
                vsView->SetZoom(100);
                vsView->SetFitMode(false);
            } else {
                vsView->SetFitMode(true);
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PreviewWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    FitToScreen();
}

void PreviewWindow::FitToScreen()
{
    QScreen *s = screen();
    if (!s)
        return;
    const QRect avail = s->availableGeometry();
    const QRect frame = frameGeometry();
    // dw and dh are the window frame's extra width and height, which the free area must hold
    // besides the client size.
    const int dw = frame.width() - width(), dh = frame.height() - height();
    // The window only shrinks here, never grows.
    const QSize fits(std::min(width(), avail.width() - dw), std::min(height(), avail.height() - dh));
    if (fits != size())
        resize(fits);
    const QRect now = frameGeometry();
    // The max keeps the clamp's upper bound at or above its lower one when the window is as wide
    // as the area. With area 0..1919, width 800 and x 1500, the window moves to x 1120.
    const QPoint inside(std::clamp(now.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - now.width())),
                        std::clamp(now.y(), avail.top(), std::max(avail.top(), avail.bottom() + 1 - now.height())));
    if (inside != now.topLeft())
        move(inside);
}

void PreviewWindow::closeEvent(QCloseEvent *event)
{
    // the title-bar box does what 離開 does: the window belongs to its report run
    hide();
    event->accept();
}

void PreviewWindow::ResetPage(std::optional<int> pvFGCols)
{
    m_report->ResetPage(pvFGCols);
    // A reset can change what the report can save or chart, so the buttons are shown again.
    showSaveButtons();
}

void PreviewWindow::showSaveButtons()
{
    // The CSV, XLS and XLSX buttons follow Saveable, the data button needs typed columns, and the
    // chart button needs a non-empty chart.
    for (QPushButton *b : {cmdSaveDoc, cmdSaveXLS, cmdSaveXLSX})
        b->setVisible(m_report->Saveable());
    cmdSaveData->setVisible(m_report->data.HasColumns());
    cmdChart->setVisible(!ChartOf(m_report->data).Empty());
}

void PreviewWindow::cmdChart_Toggled(bool chart)
{
    // The chart view is built on the first toggle and placed right after the page view with the
    // same stretch; later toggles only show or hide it.
    if (chart && !chartView) {
        chartView = new QChartView(NewChart(ChartOf(m_report->data)), this);
        chartView->setObjectName(QStringLiteral("chartView"));
        chartView->setRenderHint(QPainter::Antialiasing);
        static_cast<QBoxLayout *>(layout())->insertWidget(layout()->indexOf(vsView) + 1, chartView, 1);
    }
    if (chartView)
        chartView->setVisible(chart);
    vsView->setVisible(!chart);
    // the page buttons and the page box have nothing to turn while the chart shows
    for (QWidget *w : std::initializer_list<QWidget *>{cmdFirst, cmdPrevious, cmdNext, cmdLast})
        w->setEnabled(!chart);
    // The page box comes back only when there are pages to choose from.
    txtPage->setEnabled(!chart && vsp.PageCount() > 0);
}

// ---------------------------------------------------------------- buttons

// The print dialog's printer (not a file) is the one the next report of the
// same paper, sheet or receipt, starts on, in this run and the next.
static void rememberPrinter(const QPrinter &printer, const PrintDocument &vsp)
{
    // Only a real printer is remembered; a PDF or other file output is not.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        RememberPrinter(PaperKindOf(vsp), printer.printerName());
}

void PreviewWindow::cmdSetupPrinter_Click()
{
    try {
        // With no pages the dialog is not shown at all.
        if (vsp.PageCount() == 0)
            return;
        std::unique_ptr<QPrinter> printer = vsp.PrinterDialog();
        if (!printer)
            return;
        // The chosen printer is kept, so later print buttons use it without asking, and the job
        // goes out straight away.
        m_printer = std::move(printer);
        rememberPrinter(*m_printer, vsp);
        sendJob(*m_printer);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdSetupPrinter_Click"), e);
    }
}

QPrinter *PreviewWindow::jobPrinter(bool &fromDialog)
{
    // The order is a printer kept from a dialog, then the document's installed device (a new
    // QPrinter each call), then a dialog. fromDialog is true only when a dialog was just shown and
    // accepted, and null comes back when it was cancelled.
    fromDialog = false;
    if (m_printer)
        return m_printer.get();
    if (IsPrinterInstalled(vsp.Device())) {
        m_devicePrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_devicePrinter->setPrinterName(vsp.Device());
        m_devicePrinter->setDocName(QStringLiteral("QS412"));
        return m_devicePrinter.get();
    }
    // no printer of its own and none set as the default: the user picks one
    m_printer = vsp.PrinterDialog();
    fromDialog = m_printer != nullptr;
    if (fromDialog)
        rememberPrinter(*m_printer, vsp);
    return m_printer.get();
}

bool PreviewWindow::sendJob(QPrinter &printer)
{
    // The page count follows the printer's range and the page in view, so a current-page job
    // counts as 1.
    const int pages = int(vsp.PagesAsked(printer, vsView->PreviewPage()).size());
    if (pages > LongJobPages
        && modal().MsgBox(QStringLiteral("共 %1 頁，確定列印?").arg(pages), MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return false;
    // the job puts the copies into its pages and sets the printer's own count
    // to one: the printer keeps the user's count for the next job
    const int copies = printer.copyCount();
    WaitCursor wait;
    // Restore is destroyed on any return or exception, after the job and before WaitCursor,
    // putting back the copy count read before the job.
    struct Restore {
        QPrinter &p;
        int copies;
        ~Restore() { p.setCopyCount(copies); }
    } restore{printer, copies};
    // Each job gets its own JobProgress with no dialog yet.
    return vsp.PrintAsked(printer, vsView->PreviewPage(), JobProgress{this, {}});
}

void PreviewWindow::cmdFirst_Click()
{
    try {
        vsView->SetPreviewPage(1);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdFirst_Click"), e);
    }
}

void PreviewWindow::cmdPrevious_Click()
{
    try {
        // On page 1 the previous button does nothing.
        if (vsView->PreviewPage() != 1)
            vsView->SetPreviewPage(vsView->PreviewPage() - 1);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdPrevious_Click"), e);
    }
}

void PreviewWindow::cmdNext_Click()
{
    try {
        // On the last page the next button does nothing.
        if (vsView->PreviewPage() < vsp.PageCount())
            vsView->SetPreviewPage(vsView->PreviewPage() + 1);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdNext_Click"), e);
    }
}

void PreviewWindow::cmdLast_Click()
{
    try {
        vsView->SetPreviewPage(vsp.PageCount());
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdLast_Click"), e);
    }
}

void PreviewWindow::showSaved(const SaveOutcome &outcome)
{
    // A failed save leaves the status line as it was; a notice from the save is appended after the
    // path.
    if (outcome.ok)
        lblStatus->setText(QStringLiteral("已存檔:") + QDir::toNativeSeparators(QFileInfo(outcome.file).absoluteFilePath())
                           + (outcome.notice.isEmpty() ? QString() : QStringLiteral("  ") + outcome.notice));
}

// A failed save has already told the user why; the window stays as it was, to try another file.
void PreviewWindow::cmdSaveXLS_Click()
{
    m_lastSave = SaveDocXLS(m_windowName, fgList, fvHeader);
    showSaved(m_lastSave);
}

void PreviewWindow::cmdSaveDoc_Click()
{
    m_lastSave = SaveDocCSV(m_windowName, fgList, fvHeader);
    showSaved(m_lastSave);
}

void PreviewWindow::cmdSaveXLSX_Click()
{
    m_lastSave = SaveDocXLSX(m_windowName, *m_report->WorkbookRows(), fvHeader);
    showSaved(m_lastSave);
}

void PreviewWindow::cmdSaveData_Click()
{
    m_lastSave = SaveDocData(m_windowName, m_report->data, fvHeader);
    showSaved(m_lastSave);
}

void PreviewWindow::cmdSavePDF_Click()
{
    // Cleared first, so a PDF save skipped for lack of pages leaves no earlier outcome in
    // m_lastSave.
    m_lastSave = {};
    if (vsp.PageCount() == 0)
        return;
    WaitCursor wait;
    m_lastSave = SaveDocPDF(m_windowName, vsp, fvHeader, JobProgress{this, {}});
    showSaved(m_lastSave);
}

void PreviewWindow::cmdPrintPage_Click()
{
    try {
        if (vsp.PageCount() == 0)
            return;
        bool fromDialog = false;
        if (QPrinter *printer = jobPrinter(fromDialog)) {
            // A print from this button covers only the page in view, whichever printer was picked.
            printer->setPrintRange(QPrinter::CurrentPage);
            sendJob(*printer);
        }
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdPrintPage_Click"), e);
    }
}

void PreviewWindow::cmdPrint_Click()
{
    // Disabled for the whole job, which also stops the print key from starting another one
    // meanwhile.
    cmdPrint->setEnabled(false);
    try {
        bool fromDialog = false;
        if (vsp.PageCount() > 0) {
            if (QPrinter *printer = jobPrinter(fromDialog)) {
                // a printer kept from an earlier dialog prints the whole document; a dialog
                // shown just now prints what it asked for
                if (!fromDialog)
                    printer->setPrintRange(QPrinter::AllPages);
                sendJob(*printer);
            }
        }
    } catch (const std::exception &e) {
        // Any exception is logged here and control goes on to enable the button again.
        ShowErrLogRet(QStringLiteral("cmdPrint_Click"), e);
    }
    // enabled again also after a failure, so the user can try once more
    cmdPrint->setEnabled(true);
}
