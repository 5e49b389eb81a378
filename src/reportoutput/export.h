#pragma once
// The "存檔CSV" and "存檔XLS" buttons of both preview windows, and the
// workbook writers behind them.
#include "reportoutput/reportrows.h"
#include <QString>

// windowName ("frmVSPBlank" or "frmPrint") names the error labels; fvHeader
// gives the proposed file name. *saved (when given) receives the file
// written, "" when none was.
void SaveDocCSV(const QString &windowName, const ReportRows &rows, const QString &fvHeader, QString *saved = nullptr);
void SaveDocXLS(const QString &windowName, const ReportRows &rows, const QString &fvHeader, QString *saved = nullptr);

// The export grid as comma-separated text in code page 950. True when written.
bool SaveCSV(const ReportRows &pFG, const QString &psFileName);

// A new workbook psFileName (replacing the file) with one sheet "REPORT": the
// column-name row F0..Fn-1, then one row per grid row. True when written.
bool Save2XLS(const ReportRows &pFG, const QString &psFileName);

// Appends the grid rows below what the sheet "REPORT" of the workbook already
// holds. The workbook is psTemplate when given (the result replaces
// psFileName), else psFileName itself. True when written; on any failure the
// target is left as it was.
bool Save2SampleXLS(const ReportRows &pFG, const QString &psFileName, const QString &psTemplate = {});

// The name the save dialog proposes: fvHeader, or the program name followed by "報表輸出".
QString ExportFileName(const QString &fvHeader);
