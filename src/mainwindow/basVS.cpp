/*
 * Shows a short text on a status panel with a full bar and beeps, holds it briefly, then empties
 * the bar.
 */
#include "mainwindow/basVS.h"
#include "mainwindow/vsElastic.h"
#include "base/errlog.h"
#include "base/modal.h"
#include <QApplication>
#include <QThread>

void DispElaMsg(vsElastic *panel, const QString &text, int beeps)
{
    try {
        if (!panel)
            throw QsError(qserr::ObjectNotSet, QStringLiteral("Object variable or With block variable not set"));
        panel->setCaption(text);
        panel->setFloodPercent(100);
        panel->repaint();
        // Lets the repaint reach the screen, since the sleep below handles no events for 200 ms.
        QApplication::processEvents();
        for (int i = 0; i < beeps; ++i)
            modal().Beep();
        // long enough for the eye
        QThread::msleep(200);
        panel->setFloodPercent(0);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("DispElaMsg"), e);
    }
}
