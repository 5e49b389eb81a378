#pragma once
// What a report makes, apart from any window: its print document `vsp`, the
// export grid `fgList` that mirrors every printed line, its heading and
// program id. The preview window shows one; the batch runner saves one; the
// report itself never knows which.
#include "reportoutput/FlexGrid.h"
#include "reportoutput/PrintDocument.h"
#include "reportoutput/datatable.h"
#include <QImage>
#include <QString>
#include <memory>
#include <optional>

// What a report is laid out for: a page wider than 5000 twips is a sheet
// (A4 and the like), one at most that wide a receipt roll.
enum class PaperKind { Sheet, Receipt };
PaperKind PaperKindOf(const PrintDocument &vsp);
// The printer the user last chose in the print dialog for reports of that
// kind, kept per user across reports and runs; "" when none was chosen.
QString RememberedPrinter(PaperKind kind);
void RememberPrinter(PaperKind kind, const QString &printer);

// What the status line and the page of a report without rows say.
inline const QString NoRowsText = QStringLiteral("查無資料");

class ReportDocument {
public:
    // Plain: what the report prints is all there is. Framed: when the
    // document ends, every page gets the company name, the heading, the print
    // time, the logo and a footer with program id, company name and page number.
    enum class Frame { Plain, Framed };
    explicit ReportDocument(Frame frame = Frame::Plain);
    ReportDocument(const ReportDocument &) = delete;
    ReportDocument &operator=(const ReportDocument &) = delete;

    PrintDocument vsp;
    FlexGrid fgList;          // export grid, never shown
    DataTable data;           // the data export, when the report makes one
    QString fvHeader;
    QString fvProgID;
    QImage imgLogo;           // the framed pages' logo (none when the file is missing)

    Frame frame() const { return m_frame; }
    // The export routines' name for the document's window ("frmVSPBlank", "frmPrint").
    QString WindowName() const;
    // Whether the report may be saved as a file (it named its export columns).
    bool Saveable() const { return m_saveable; }

    // Prepares a fresh document; with a column count the report may be saved.
    void ResetPage(std::optional<int> pvFGCols = std::nullopt);
    // Mirrors one printed line into the export grid.
    void AddFGLine(const QString &pvLine);
    bool IsPrinterInstalled(const QString &pvPrinter);
    // Makes the printer last chosen for `kind` the document's printer when it
    // is installed; true when it did.
    bool UseRememberedPrinter(PaperKind kind);

    // A report that made a data export and listed no record in it ends with
    // one page instead of its own (see ShowReport): its heading lines (title,
    // period, criteria) and NoRowsText. The heading ends where the report
    // printed its first table, or earlier where it says HeadingEnds (a report
    // whose tables or lines after the heading print even without records).
    void HeadingEnds();
    bool NoRows() const { return data.HasColumns() && data.RowCount() == 0; }
    // The chart of the data export on a page of its own after the table,
    // when the report draws one; before EndDoc, so that the frame numbers it.
    void ChartPage();
    // Replaces the finished pages and export rows with that one page.
    void NoRowsPage();
    // The period line that page shows under the title, for a report whose
    // heading has none (it prints its months in its table only).
    void SetNoRowsPeriod(const QString &line) { m_noRowsPeriod = line; }
    // A line printed for the reader that the typed workbook repeats in its
    // place but the CSV and XLS files do not: other programs read those rows.
    void AddWorkbookLine(const QString &line);
    // The typed workbook's rows: the export grid with those lines in their places.
    std::unique_ptr<ReportRows> WorkbookRows() const;

private:
    void applyPageSettings();
    void framePages();
    QString m_noRowsPeriod;
    std::optional<int> m_headRows;   // the export rows of the heading, once it ended
    Frame m_frame;
    bool m_saveable = false;
    std::vector<std::pair<int, QString>> m_workbookLines;   // before export row n, the line
};

// Where a finished report goes. The desktop shows it in its preview window,
// modally, through the modal seam (the default, also in tests); the batch
// runner installs a sink that saves it. Installed like the modal seam.
class ReportSink {
public:
    virtual ~ReportSink() = default;
    virtual void Show(std::unique_ptr<ReportDocument> doc) = 0;
};
// Installs a sink (nullptr: back to the preview window); returns the previous one.
std::unique_ptr<ReportSink> SetReportSink(std::unique_ptr<ReportSink> sink);
// Hands a finished report on: to the installed sink, else to its preview window.
void ShowReport(std::unique_ptr<ReportDocument> doc);
