#pragma once
// The "存檔CSV" and "存檔XLS" buttons of both preview windows.
#include "reportoutput/reportrows.h"
#include <QString>

// windowName ("frmVSPBlank" or "frmPrint") names the error labels; fvHeader
// gives the proposed file name.
void SaveDocCSV(const QString &windowName, const ReportRows &rows, const QString &fvHeader);
void SaveDocXLS(const QString &windowName, const ReportRows &rows, const QString &fvHeader);
