#include "reportoutput/export.h"

// Placeholder until the writers land: the buttons do nothing yet.
void SaveDocCSV(const QString &, const ReportRows &, const QString &) {}
void SaveDocXLS(const QString &, const ReportRows &, const QString &) {}
