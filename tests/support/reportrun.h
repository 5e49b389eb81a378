#pragma once
// Runs a report button of the main window as a click would and collects what
// came out: the preview's export rows (every printed line is mirrored there),
// its page dumps, and what the status line and the dialogs said.
#include <QList>
#include <QString>
#include <QStringList>

class QPushButton;
class fmQS412;

struct ReportOutput {
    bool previewShown = false;
    QStringList rows;         // export rows, cells joined by "|", empty trailing cells dropped
    int exportCols = 0;
    int pages = 0;
    QStringList pageText;     // every page's dump, in order
    QString printer;          // the preview's print device ("" the default)
    QString status;           // the status line afterwards
    QStringList messages;     // texts of the boxes and dialogs shown
    bool windowEnabled = false;
};

ReportOutput RunReport(fmQS412 &form, QPushButton *button);
