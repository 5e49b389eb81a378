#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"

void WireMonthlyReports(fmQS412 &form)
{
    Q_UNUSED(form);
}
