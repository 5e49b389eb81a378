#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "reports/period/periodreports.h"
#include <QPushButton>

void WirePeriodReports(fmQS412 &form)
{
    auto wire = [&form](QPushButton *button, void (*handler)(fmQS412 &)) {
        QObject::connect(button, &QPushButton::clicked, &form, [&form, handler] { handler(form); });
        button->setEnabled(true);
    };
    wire(form.cmdPrint1, cmdPrint1_Click);
    wire(form.cmdPrintH, cmdPrintH_Click);
    wire(form.cmdPrint3, cmdPrint3_Click);
    wire(form.cmdPrint2, cmdPrint2_Click);
    wire(form.cmdPrintD, cmdPrintD_Click);
}
