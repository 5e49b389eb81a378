#include "mainwindow/criteria.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/period/periodreports.h"
#include <QPushButton>

void WirePeriodReports(fmQS412 &form)
{
    // A period field that holds no date stops the report before it reads
    // anything: the user is told which field, not given an error record.
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &), PeriodEnds ends = PeriodEnds::Required) {
        WireHandler(form, button, [&form, handler, ends] {
            if (PeriodFieldsOK(form, form.textDateB, form.textDateE, ends))
                handler(form);
        });
    };
    wire(form.cmdPrint1, cmdPrint1_Click);
    // report H leaves an empty end of its period open
    wire(form.cmdPrintH, cmdPrintH_Click, PeriodEnds::MayBeEmpty);
    wire(form.cmdPrint3, cmdPrint3_Click);
    wire(form.cmdPrint2, cmdPrint2_Click);
    wire(form.cmdPrintD, cmdPrintD_Click);
    wire(form.cmdPrintE, cmdPrintE_Click);
    wire(form.cmdPrintOrderI, cmdPrintOrderI_Click);
    wire(form.cmdPrintVoid, cmdPrintVoid_Click);
    // the bank file is no report: it takes its period as typed and says
    // itself what it found
    WireHandler(form, form.cmd2TaiShinFile, cmd2TaiShinFile_Click);
}
