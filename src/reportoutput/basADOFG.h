#pragma once
// Query-to-grid loading: one grid row per record, one column per field, each
// value as text the way every reader of the program shows it.
#include <QString>

class FlexGrid;

// Fills a work grid: the column count follows the query, the caption rows
// stay, the first data row becomes the current row. True when at least one
// record came back; pvRecCount (when given) receives records + 1.
bool FGLoad(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount = nullptr);

// The pickers' loader: keeps the grid's columns and exactly one caption row.
bool FGLoad_NoRedraw(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount = nullptr);
