/*
 * Connects the form's seven report buttons to the report handlers of the same letter through
 * WireHandler; the lambda only supplies the form.
 */
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/monthly/monthlyreports.h"
#include <QPushButton>

void WireMonthlyReports(fmQS412 &form)
{
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &)) { WireHandler(form, button, handler); };
    wire(form.cmdPrintI, cmdPrintI_Click);
    wire(form.cmdPrintJ, cmdPrintJ_Click);
    wire(form.cmdPrintP, cmdPrintP_Click);
    wire(form.cmdPrintN, cmdPrintN_Click);
    wire(form.cmdPrintM, cmdPrintM_Click);
    wire(form.cmdPrintK, cmdPrintK_Click);
    wire(form.cmdPrintL, cmdPrintL_Click);
}
