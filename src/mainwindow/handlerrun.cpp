#include "mainwindow/fmQS412.h"
#include "mainwindow/basVS.h"
#include "mainwindow/vsElastic.h"
#include "mainwindow/wiring.h"
#include "startup/errlog.h"
#include "startup/modal.h"
#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QWindow>

namespace {
bool isInput(QEvent::Type t)
{
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
        return true;
    default:
        return false;
    }
}

// While a run works, the main window's input goes nowhere: the progress
// window, and the windows the run itself shows (questions, the preview), get theirs.
class InputBlock : public QObject {
public:
    explicit InputBlock(fmQS412 &form) : m_form(form) { qApp->installEventFilter(this); }
    ~InputBlock() override
    {
        // What arrived while the run held the thread is still queued: it is
        // handled (and dropped) here, before the window listens again.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!isInput(event->type()))
            return false;
        if (watched->isWidgetType())
            return static_cast<QWidget *>(watched)->window() == &m_form;
        if (auto *w = qobject_cast<QWindow *>(watched))
            return w == m_form.windowHandle();
        return false;
    }

private:
    fmQS412 &m_form;
};

void setStatus(fmQS412 &form, const QString &text)
{
    form.elaMsg->setCaption(text);
    if (gStatusEcho)
        gStatusEcho(text);
}
} // namespace

void RunHandler(fmQS412 &form, const QString &name, const std::function<void()> &handler)
{
    Progress &p = progress();
    if (p.Active()) {   // a handler that runs another: one run
        handler();
        return;
    }
    const bool wasEnabled = form.isEnabled();
    InputBlock block(form);
    form.elaMsg->setCaption(QString());
    p.Begin(name);
    struct EndRun {
        Progress &p;
        ~EndRun() { p.End(); }
    } endRun{p};
    handler();
    if (form.ExitAfterRun()) {
        form.EndAfterRun();
        return;
    }

    const QString caption = form.elaMsg->Caption();
    if (p.Cancelled()) {
        // the window comes back as the user left it: no hourglass, no grey
        ResetMousePointer();
        form.setEnabled(wasEnabled);
        setStatus(form, QStringLiteral("已取消"));
    } else if (!p.Outcome().isEmpty()) {
        setStatus(form, p.Outcome());
    } else if (caption == QStringLiteral("開始列印")) {
        setStatus(form, p.Pages() > 0 ? QStringLiteral("完成 (%1 頁)").arg(p.Pages()) : QStringLiteral("完成"));
    }
}

void WireHandler(fmQS412 &form, QPushButton *button, std::function<void()> work)
{
    QObject::connect(button, &QPushButton::clicked, &form, [&form, button, work = std::move(work)] {
        RunHandler(form, button->text().remove(QLatin1Char('&')), work);
    });
    button->setEnabled(true);
}

void WireHandler(fmQS412 &form, QPushButton *button, void (*handler)(fmQS412 &))
{
    WireHandler(form, button, [&form, handler] { handler(form); });
}
