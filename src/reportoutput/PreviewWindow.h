#pragma once
#include <QPoint>
// What the two report preview windows share: a report's document (its print
// document `vsp`, the export grid `fgList`, heading and program id) shown by
// the page view `vsView`, the button bar and its save and print buttons.
#include "reportoutput/FlexGrid.h"
#include "reportoutput/PrintControl.h"
#include "reportoutput/ReportDocument.h"
#include "reportoutput/export.h"
#include <QFrame>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

class QChartView;
class QLabel;
class QPrinter;
class QSpinBox;

class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    ~PreviewWindow() override;

    // The window of a finished report: framed or plain, as the document is.
    static std::unique_ptr<PreviewWindow> ForDocument(std::unique_ptr<ReportDocument> doc);

    ReportDocument &report() { return *m_report; }
    PrintDocument &vsp;       // the report's document and export, by their names
    FlexGrid &fgList;
    QString &fvHeader;
    QString &fvProgID;
    PrintControl *vsView = nullptr;   // the pages on screen

    QFrame *vsFrame = nullptr;
    QPushButton *cmdSetupPrinter = nullptr, *cmdFirst = nullptr, *cmdPrevious = nullptr, *cmdNext = nullptr,
                *cmdLast = nullptr, *cmdSaveXLS = nullptr, *cmdSaveXLSX = nullptr, *cmdSaveData = nullptr, *cmdSaveDoc = nullptr,
                *cmdSavePDF = nullptr, *cmdPrintPage = nullptr, *cmdPrint = nullptr, *cmdExit = nullptr;
    // 圖表: the report's chart in place of the pages and back; offered only
    // for a report that draws one.
    QPushButton *cmdChart = nullptr;
    QChartView *chartView = nullptr;   // made when first asked for
    // The page on screen "n / N"; a number typed into it goes to that page.
    QSpinBox *txtPage = nullptr;
    // Status line under the pages: where a saved file went.
    QLabel *lblStatus = nullptr;

    // The document's own routines; ResetPage also offers the save buttons
    // when the report may be saved.
    void ResetPage(std::optional<int> pvFGCols = std::nullopt);
    void AddFGLine(const QString &pvLine) { m_report->AddFGLine(pvLine); }
    bool IsPrinterInstalled(const QString &pvPrinter) { return m_report->IsPrinterInstalled(pvPrinter); }

    // Keeps the window inside the free area of its screen (runs when shown).
    void FitToScreen();

    // The export routines' name for this window ("frmVSPBlank", "frmPrint").
    QString WindowName() const { return m_windowName; }

    // How the last press of a save button ("存檔CSV", "存檔XLS", "存檔XLSX",
    // "存檔資料", "存檔PDF") ended (the batch runner's exit status rests on it).
    const SaveOutcome &LastSave() const { return m_lastSave; }

protected:
    PreviewWindow(std::unique_ptr<ReportDocument> doc, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void updatePageLabel();
    void addKeys();
    void cmdSetupPrinter_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void cmdSaveXLS_Click();
    void cmdSaveDoc_Click();
    void cmdSaveXLSX_Click();
    void cmdSaveData_Click();
    void cmdSavePDF_Click();
    void cmdChart_Toggled(bool chart);
    void cmdPrintPage_Click();
    void cmdPrint_Click();
    void showSaved(const SaveOutcome &outcome);
    // The printer of "&P 列印" and "列印本頁": the one chosen in this preview's
    // print dialog, else the document's printer, else the print dialog (its
    // choice is kept). Null when the user cancelled the dialog.
    QPrinter *jobPrinter(bool &fromDialog);
    // Sends a job, after asking when it is long; false when not sent.
    bool sendJob(QPrinter &printer);

    void showSaveButtons();
    std::unique_ptr<ReportDocument> m_report;
    QString m_windowName;
    QLabel *m_pageLabel = nullptr;
    QPoint m_pressAt;   // where a left button went down on the page: a click, not a drag, toggles the zoom
    SaveOutcome m_lastSave;
    // The printer and options confirmed in the print dialog, for the rest of this preview.
    std::unique_ptr<QPrinter> m_printer;
    // The printer of a job on the document's own printer (no dialog).
    std::unique_ptr<QPrinter> m_devicePrinter;
};
