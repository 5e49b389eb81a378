#include "reportoutput/ReportDocument.h"
#include "reportoutput/chartview.h"
#include "reportoutput/PreviewWindow.h"
#include "db/conversions.h"
#include "base/environment.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/settings.h"
#include <QDateTime>
#include <algorithm>
#include <cmath>

PaperKind PaperKindOf(const PrintDocument &vsp)
{
    return vsp.PageWidth() > 5000 ? PaperKind::Sheet : PaperKind::Receipt;
}

static QString printerKey(PaperKind kind)
{
    return kind == PaperKind::Sheet ? QStringLiteral("SheetPrinter") : QStringLiteral("ReceiptPrinter");
}

QString RememberedPrinter(PaperKind kind)
{
    return GetSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), printerKey(kind));
}

void RememberPrinter(PaperKind kind, const QString &printer)
{
    if (!printer.isEmpty() && printer != RememberedPrinter(kind))
        SaveSetting(QStringLiteral("ZQ7"), QStringLiteral("QS412"), printerKey(kind), printer);
}

ReportDocument::ReportDocument(Frame frame) : m_frame(frame)
{
    // No view ever shows the export grid: telling views of every row a long
    // list adds would cost more than adding it.
    fgList.SetRedraw(false);
    // the sheet printer the user chose last stands in for the system's
    // default: a report that chooses no printer of its own prints there
    UseRememberedPrinter(PaperKind::Sheet);
    if (m_frame != Frame::Framed)
        return;
    try {
        // a logo file that is missing or no picture simply leaves the frame without logo
        if (!gLogoFile.isEmpty() && FileExists(gLogoFile))
            imgLogo.load(gLogoFile);
        applyPageSettings();
        // the frame prints "頁次" itself: no second page number under it
        vsp.SetFooter({});
        vsp.OnEndDoc = [this] { framePages(); };
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmPrint_Form_Load"), e);
    }
}

QString ReportDocument::WindowName() const
{
    return m_frame == Frame::Framed ? QStringLiteral("frmPrint") : QStringLiteral("frmVSPBlank");
}

void ReportDocument::applyPageSettings()
{
    const bool framed = m_frame == Frame::Framed;
    vsp.SetTableSeparators(framed ? QStringLiteral("#;") : QStringLiteral("|;"));
    vsp.SetTableBorder(PrintDocument::Border::All);
    vsp.SetMarginTop(1200);
    vsp.SetMarginBottom(1000);
    vsp.SetFontName(framed ? QStringLiteral("標楷體") : QStringLiteral("細明體"));
    vsp.SetFontSize(10);
    vsp.SetFontBold(false);
}

void ReportDocument::ResetPage(std::optional<int> pvFGCols)
{
    try {
        // The two spacing settings (120, 70) of the original control have no
        // counterpart here: line and cell spacing follow the font.
        applyPageSettings();
        vsp.SetTextAlign(PrintDocument::Align::Left);
        m_saveable = pvFGCols.has_value();
        fgList.SetRows(0);
        m_headRows.reset();
        fgList.SetCols(m_saveable ? std::max(1, *pvFGCols) : 100);
    } catch (const std::exception &e) {
        WriteErrLog(QStringLiteral("frmPrint_ResetPage"), e);
    }
}

void ReportDocument::AddFGLine(const QString &pvLine)
{
    try {
        // a table's first mirrored line ends the heading
        if (vsp.HasTable())
            HeadingEnds();
        const QChar colSep = vsp.TableColumnSeparator(), rowSep = vsp.TableRowSeparator();
        QStringView line(pvLine);
        if (!line.isEmpty() && line.endsWith(rowSep))
            line.chop(1);
        fgList.AddItem(line, -1, colSep);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmPrint_AddFGLine"), e);
    }
}

bool ReportDocument::IsPrinterInstalled(const QString &pvPrinter)
{
    try {
        if (pvPrinter.isEmpty())
            return false;
        const int n = vsp.NDevices();
        for (int i = 0; i < n; ++i)
            if (vsp.Devices(i) == pvPrinter)
                return true;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("IsPrinterInstalled"), e);
    }
    return false;
}

bool ReportDocument::UseRememberedPrinter(PaperKind kind)
{
    const QString printer = RememberedPrinter(kind);
    return IsPrinterInstalled(printer) && vsp.SetDevice(printer);
}

void ReportDocument::HeadingEnds()
{
    if (!m_headRows)
        m_headRows = fgList.Rows();
}

void ReportDocument::NoRowsPage()
{
    try {
        // the heading lines as the report exported them, with the typed
        // workbook's lines among them (the criteria line) in their places
        struct HeadLine {
            QString text;
            bool workbookOnly;
        };
        std::vector<HeadLine> lines;
        const int head = std::min(m_headRows.value_or(fgList.Rows()), fgList.Rows());
        const QChar sep = vsp.TableColumnSeparator();
        for (int r = 0; r <= head; ++r) {
            for (const auto &[before, line] : m_workbookLines)
                if (before == r)
                    lines.push_back({line, true});
            if (r == head)
                break;
            QStringList cells;
            for (int c = 0; c < fgList.Cols(); ++c)
                cells << fgList.TextMatrix(r, c);
            while (!cells.isEmpty() && cells.last().isEmpty())
                cells.removeLast();
            lines.push_back({cells.join(sep), false});
        }
        if (!m_noRowsPeriod.isEmpty())
            lines.insert(lines.begin() + std::min<size_t>(1, lines.size()), {m_noRowsPeriod, false});

        // the report's own orientation and margins stay: only its columns go
        vsp.SetColumns(1);
        vsp.SetFontName(m_frame == Frame::Framed ? QStringLiteral("標楷體") : QStringLiteral("細明體"));
        vsp.StartDoc();
        vsp.SetTextAlign(PrintDocument::Align::Center);
        fgList.SetRows(0);
        m_workbookLines.clear();
        for (size_t i = 0; i < lines.size(); ++i) {
            const bool title = i == 0 && lines[i].text == fvHeader;
            vsp.SetFontSize(title ? 14 : 10);
            vsp.SetFontBold(title);
            // the framed page prints its title in the frame
            if (!(title && m_frame == Frame::Framed))
                vsp.Paragraph(lines[i].text);
            if (lines[i].workbookOnly)
                AddWorkbookLine(lines[i].text);
            else
                AddFGLine(lines[i].text);
        }
        vsp.SetCurrentY(vsp.CurrentY() + 500);
        vsp.SetFontSize(12);
        vsp.SetFontBold(true);
        vsp.Paragraph(NoRowsText);
        AddFGLine(NoRowsText);
        vsp.EndDoc();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmPrint_NoRowsPage"), e);
    }
}

void ReportDocument::ChartPage()
{
    try {
        AddChartPage(vsp, ChartOf(data));
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmPrint_ChartPage"), e);
    }
}

void ReportDocument::AddWorkbookLine(const QString &line) { m_workbookLines.push_back({fgList.Rows(), line}); }

namespace {
// The export grid's rows with extra one-cell rows inserted before given rows.
class RowsWithLines : public ReportRows {
public:
    RowsWithLines(const FlexGrid &grid, const std::vector<std::pair<int, QString>> &lines, const DataTable &data)
        : m_grid(grid), m_lines(lines), m_data(data) {}
    const DataTable *Charted() const override { return m_data.chart ? &m_data : nullptr; }
    int RowCount() const override { return m_grid.RowCount() + int(m_lines.size()); }
    int ColCount() const override { return m_grid.ColCount(); }
    QString Text(int row, int col) const override
    {
        // the lines are in the order of their places
        int inserted = 0;
        for (const auto &[before, line] : m_lines) {
            if (before + inserted > row)
                break;
            if (before + inserted == row)
                return col == 0 ? line : QString();
            ++inserted;
        }
        return m_grid.Text(row - inserted, col);
    }

private:
    const FlexGrid &m_grid;
    std::vector<std::pair<int, QString>> m_lines;
    const DataTable &m_data;
};
} // namespace

std::unique_ptr<ReportRows> ReportDocument::WorkbookRows() const { return std::make_unique<RowsWithLines>(fgList, m_workbookLines, data); }

void ReportDocument::framePages()
{
    try {
        const int count = vsp.PageCount();
        const QString printed = QStringLiteral("列印時間: ") + GeneralDate(QDateTime::currentDateTime());
        for (int n = 1; n <= count; ++n) {
            vsp.EditPage(n);
            vsp.SetFontName(QStringLiteral("標楷體"));
            vsp.SetFontSize(12);
            vsp.SetFontBold(false);
            vsp.SetCurrentY(400);
            vsp.SetTextAlign(PrintDocument::Align::Center);
            vsp.Paragraph(gCustName);

            vsp.SetFontSize(15);
            vsp.SetFontBold(true);
            vsp.SetTextAlign(PrintDocument::Align::Center);
            vsp.SetCurrentY(700);
            vsp.SetCurrentX(vsp.MarginLeft());
            vsp.Paragraph(fvHeader);

            vsp.SetCurrentY(vsp.MarginTop() - 300);
            vsp.SetFontSize(8);
            vsp.SetTextAlign(PrintDocument::Align::Right);
            vsp.Paragraph(printed);

            vsp.SetCurrentX(vsp.MarginLeft());
            vsp.SetCurrentY(vsp.PageHeightOf(n) - vsp.MarginBottom() + 150);
            vsp.SetFontBold(true);
            vsp.SetFontSize(8);
            vsp.SetTextAlign(PrintDocument::Align::Left);
            vsp.Text(QStringLiteral("程式編號:") + fvProgID);
            vsp.SetTextAlign(PrintDocument::Align::Center);
            vsp.Text(gCustName);
            vsp.SetTextAlign(PrintDocument::Align::Right);
            vsp.Text(QStringLiteral("頁次:%1/%2").arg(n).arg(count));

            if (!imgLogo.isNull()) {
                // the picture's own size: its pixels at its own resolution (96 dpi when it names none)
                const double dpiX = imgLogo.dotsPerMeterX() > 0 ? imgLogo.dotsPerMeterX() * 0.0254 : 96.0;
                const double dpiY = imgLogo.dotsPerMeterY() > 0 ? imgLogo.dotsPerMeterY() * 0.0254 : 96.0;
                const int w = int(std::lround(imgLogo.width() * 1440.0 / dpiX)), h = int(std::lround(imgLogo.height() * 1440.0 / dpiY));
                vsp.DrawPicture(imgLogo, 800, 500, 800 + w, 500 + h);
            }
            vsp.EndEditPage();
        }
    } catch (const std::exception &e) {
        vsp.EndEditPage();
        ShowErrLog(QStringLiteral("frmPrint_vsp_EndDoc"), e);
    }
}

namespace {
std::unique_ptr<ReportSink> &installedSink()
{
    static std::unique_ptr<ReportSink> sink;
    return sink;
}
} // namespace

std::unique_ptr<ReportSink> SetReportSink(std::unique_ptr<ReportSink> sink)
{
    std::swap(installedSink(), sink);
    return sink;
}

void ShowReport(std::unique_ptr<ReportDocument> doc)
{
    // One place for every report without rows: its page says so, and so
    // does the status line while it shows and once the run ends.
    const bool noRows = doc->NoRows();
    if (noRows) {
        doc->NoRowsPage();
        SetStatus(NoRowsText);
    }
    if (installedSink()) {
        installedSink()->Show(std::move(doc));
    } else {
        std::unique_ptr<PreviewWindow> pv = PreviewWindow::ForDocument(std::move(doc));
        modal().ShowModal(*pv);
    }
    if (noRows)
        progress().NoteOutcome(NoRowsText);
}
