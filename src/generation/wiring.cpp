#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"

void WireGeneration(fmQS412 &form)
{
    Q_UNUSED(form);
}
