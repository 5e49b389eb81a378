#include "mainwindow/fmQS412.h"
#include "mainwindow/basVS.h"
#include "mainwindow/vsElastic.h"
#include "mainwindow/wiring.h"
#include "base/errlog.h"
#include "base/modal.h"
#include <QLabel>
#include <QLineEdit>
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

} // namespace

WindowStatusLine::WindowStatusLine(vsElastic *panel) : m_panel(panel) {}

void WindowStatusLine::Show(const QString &text, int beeps)
{
    if (m_panel)
        DispElaMsg(m_panel, text, beeps);
}

void WindowStatusLine::Set(const QString &text)
{
    if (m_panel)
        m_panel->setCaption(text);
}

void WindowStatusLine::Clear() { Set(QString()); }

QString WindowStatusLine::Text() const { return m_panel ? m_panel->Caption() : QString(); }

void RunHandler(fmQS412 &form, const QString &name, const std::function<void()> &handler)
{
    if (progress().Active()) {   // a handler that runs another: one run
        handler();
        return;
    }
    // the window takes no input while the run works, and comes back as the
    // user left it, whatever way the run ended
    const bool wasEnabled = form.isEnabled();
    InputBlock block(form);
    form.setEnabled(false);
    RunWork(name, handler);
    // the window was closed during the run: the run is over, the program ends
    if (form.ExitAfterRun()) {
        form.EndAfterRun();
        return;
    }
    form.setEnabled(wasEnabled);
    // a standby stays one until it is promoted: the servers that were none
    // at load are not asked again
    if (!form.lblLag->isHidden())
        form.ShowReplayLag();
    // a refused criterion: the cursor goes to its field, now that the window takes it again
    const QString field = form.TakeFocusRequest();
    if (auto *edit = field.isEmpty() ? nullptr : form.findChild<QLineEdit *>(field)) {
        edit->setFocus(Qt::OtherFocusReason);
        edit->selectAll();
    }
}

void WireHandler(fmQS412 &form, QPushButton *button, std::function<void()> work)
{
    QObject::connect(button, &QPushButton::clicked, &form, [&form, button, work = std::move(work)] {
        RunHandler(form, button->text().remove(QLatin1Char('&')), work);
    });
    button->setEnabled(true);
}

void WireReportButtons(fmQS412 &form)
{
    for (const ReportButton &b : ReportButtons()) {
        auto *button = form.findChild<QPushButton *>(b.name);
        WireHandler(form, button, [&form, &b, button] {
            // the generation hides its button while it writes: no second press
            const bool hide = b.kind == ButtonKind::Generation;
            if (hide)
                button->hide();
            RunButton(b, form.Criteria(), form.Context());
            if (hide)
                button->show();
        });
    }
}
