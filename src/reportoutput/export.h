#pragma once
// The save buttons of both preview windows ("存檔CSV", "存檔XLS",
// "存檔XLSX", "存檔PDF"), and the writers behind them.
#include "reportoutput/datatable.h"
#include "reportoutput/reportrows.h"
#include <QString>
#include <functional>

class PrintDocument;

// What became of a press of a save button.
struct SaveOutcome {
    QString file;      // the file chosen; "" when the user cancelled the dialog
    bool ok = false;   // the file was written whole
    QString reason;    // why not; the user has been shown it
    QString notice;    // written, with something the user was told about (characters replaced)
};

// windowName ("frmVSPBlank" or "frmPrint") names the error labels; fvHeader
// gives the proposed file name.
SaveOutcome SaveDocCSV(const QString &windowName, const ReportRows &rows, const QString &fvHeader);
SaveOutcome SaveDocXLS(const QString &windowName, const ReportRows &rows, const QString &fvHeader);
SaveOutcome SaveDocXLSX(const QString &windowName, const ReportRows &rows, const QString &fvHeader);
// The data export (datatable.h): "存檔資料", as XLSX or CSV by the name chosen.
SaveOutcome SaveDocData(const QString &windowName, const DataTable &table, const QString &fvHeader);
// The document's pages through the same writer as the batch runner's PDF
// (PrintDocument::SavePdf), with its checks; `progress` as for a print job.
SaveOutcome SaveDocPDF(const QString &windowName, PrintDocument &doc, const QString &fvHeader,
                       const std::function<bool(int, int)> &progress = {});

// Every writer below writes the whole file or leaves the target as it was
// (see outputfile.h), shows the user why it could not, and returns true only
// when the file was written whole; `why`, when given, receives the reason.

// The export grid as comma-separated text in code page 950.
bool SaveCSV(const ReportRows &pFG, const QString &psFileName, QString *why = nullptr);

// A new workbook psFileName (replacing the file) with one sheet "REPORT": the
// column-name row F0..Fn-1, then one row per grid row.
bool Save2XLS(const ReportRows &pFG, const QString &psFileName, QString *why = nullptr);

// Appends the grid rows below what the sheet "REPORT" of the workbook already
// holds. The workbook is psTemplate when given (the result replaces
// psFileName), else psFileName itself.
bool Save2SampleXLS(const ReportRows &pFG, const QString &psFileName, const QString &psTemplate = {},
                    QString *why = nullptr);

// A workbook of the new format (.xlsx, replacing the file) with one sheet
// "REPORT": the grid rows and nothing else, each cell typed (xlsxfile.h).
bool SaveXLSX(const ReportRows &pFG, const QString &psFileName, QString *why = nullptr);

// The data export: a name ending in ".csv" (any case) gets comma-separated
// UTF-8 text with a byte-order mark (spreadsheets open it without asking for
// the encoding; dates as YYYY-MM-DD), any other name the typed workbook of
// xlsx::WriteDataWorkbook. One header row of column names, then the rows.
bool SaveData(const DataTable &table, const QString &psFileName, QString *why = nullptr);

// The name the save dialog proposes: fvHeader, or the program name followed by "報表輸出".
QString ExportFileName(const QString &fvHeader);
