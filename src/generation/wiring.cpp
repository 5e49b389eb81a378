#include "generation/gendetail.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include <QPushButton>

void WireGeneration(fmQS412 &form)
{
    QObject::connect(form.cmdSelectStore, &QPushButton::clicked, &form, [&form] { cmdSelectStore_Click(form); });
    WireHandler(form, form.cmdGenDetail, cmdGenDetail_Click);
    // The generation hides its button while it runs; the panel keeps its shape meanwhile.
    QSizePolicy policy = form.cmdGenDetail->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    form.cmdGenDetail->setSizePolicy(policy);
    form.cmdSelectStore->setEnabled(true);
    form.cmdGenDetail->setEnabled(true);
}
