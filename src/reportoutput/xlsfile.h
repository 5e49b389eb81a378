#pragma once
// The OLE2 compound file around a workbook's "Workbook" stream, through libgsf.
#include <QByteArray>

namespace xlsfile {

// The "Workbook" stream of a compound file held in `file`. False when the
// bytes are no compound file or hold no BIFF8 workbook stream.
bool ReadWorkbook(const QByteArray &file, QByteArray &workbook);

// A compound file holding `workbook` as its "Workbook" stream, together with
// every other stream and storage of `original` (a compound file; empty for a
// new workbook), class ids included. Throws QsError when libgsf fails.
QByteArray WriteCompound(const QByteArray &workbook, const QByteArray &original = {});

} // namespace xlsfile
