#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/period/periodreports.h"
#include <QPushButton>

void WirePeriodReports(fmQS412 &form)
{
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &)) { WireHandler(form, button, handler); };
    wire(form.cmdPrint1, cmdPrint1_Click);
    wire(form.cmdPrintH, cmdPrintH_Click);
    wire(form.cmdPrint3, cmdPrint3_Click);
    wire(form.cmdPrint2, cmdPrint2_Click);
    wire(form.cmdPrintD, cmdPrintD_Click);
    wire(form.cmdPrintE, cmdPrintE_Click);
    wire(form.cmdPrintOrderI, cmdPrintOrderI_Click);
    wire(form.cmdPrintVoid, cmdPrintVoid_Click);
    wire(form.cmd2TaiShinFile, cmd2TaiShinFile_Click);
}
