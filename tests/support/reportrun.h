#pragma once
// Runs a report button of the main window as a click would and collects what
// came out: the preview's export rows (every printed line is mirrored there),
// its page dumps, and what the status line and the dialogs said.
#include "testsupport.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class FlexGrid;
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
// A report's export rows, cells joined by "|", empty trailing cells dropped.
QStringList ExportRows(const FlexGrid &g);

// A main window on a test installation; the test creates the form once its
// database is open.
struct ReportForm {
    TempInstall inst;
    std::unique_ptr<fmQS412> form;
    ~ReportForm();
    QPushButton *button(const QString &name) const;
    // Field texts given as "name=value", set as typed.
    void set(const QStringList &fields);
};

// A run that stopped before any preview and gave the main window back:
// status "error" means one error box and an error record under the button's
// label; any other status is the status line's text, with no box.
void VerifyStopped(const ReportOutput &out, ReportForm &fx, const QString &button, const QString &status);
