#include "mainwindow/criteria.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/checks/checks.h"
#include <QPushButton>

void WireChecks(fmQS412 &form)
{
    // every button of the page reads or prints its period: a field that holds
    // no date stops it, naming the field
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &)) {
        QObject::connect(button, &QPushButton::clicked, &form, [&form, handler] {
            if (PeriodFieldsOK(form, form.txtCUDateB, form.txtCUDateE))
                handler(form);
        });
        button->setEnabled(true);
    };
    wire(form.cmdStoreChk03, cmdStoreChk03_Click);
    wire(form.cmdStoreChk01, cmdStoreChk01_Click);
    wire(form.cmdStoreChk02, cmdStoreChk02_Click);
    wire(form.cmdPrintFG, cmdPrintFG_Click);
    wire(form.cmdPrintS, cmdPrintS_Click);
    wire(form.cmdPrintU, cmdPrintU_Click);
}
