#include "mainwindow/criteria.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/checks/checks.h"
#include <QPushButton>

void WireChecks(fmQS412 &form)
{
    // the buttons that read their period stop on a field that holds no date,
    // naming the field; the grid print prints the period as typed
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &), bool readsPeriod = true) {
        WireHandler(form, button, [&form, handler, readsPeriod] {
            if (!readsPeriod || PeriodFieldsOK(form, form.txtCUDateB, form.txtCUDateE))
                handler(form);
        });
    };
    wire(form.cmdStoreChk03, cmdStoreChk03_Click);
    wire(form.cmdStoreChk01, cmdStoreChk01_Click);
    wire(form.cmdStoreChk02, cmdStoreChk02_Click);
    wire(form.cmdPrintFG, cmdPrintFG_Click, false);
    wire(form.cmdPrintS, cmdPrintS_Click);
    wire(form.cmdPrintU, cmdPrintU_Click);
}
