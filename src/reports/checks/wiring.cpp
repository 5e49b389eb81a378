#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/checks/checks.h"
#include <QPushButton>

void WireChecks(fmQS412 &form)
{
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &)) { WireHandler(form, button, handler); };
    wire(form.cmdStoreChk03, cmdStoreChk03_Click);
    wire(form.cmdStoreChk01, cmdStoreChk01_Click);
    wire(form.cmdStoreChk02, cmdStoreChk02_Click);
    wire(form.cmdPrintFG, cmdPrintFG_Click);
    wire(form.cmdPrintS, cmdPrintS_Click);
    wire(form.cmdPrintU, cmdPrintU_Click);
}
