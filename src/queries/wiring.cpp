/*
 * Connects the form's two query buttons and two print buttons to their click handlers, each
 * through one WireHandler call on the form.
 */
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "queries/queries.h"
#include <QPushButton>

void WireQueries(fmQS412 &form)
{
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &)) { WireHandler(form, button, handler); };
    wire(form.cmdQueryB, cmdQueryB_Click);
    wire(form.cmdPrintG, cmdPrintG_Click);
    wire(form.cmdQuery, cmdQuery_Click);
    wire(form.cmdPrintF, cmdPrintF_Click);
}
