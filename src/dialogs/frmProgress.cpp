/*
 * Builds the progress window and the view through which the modal seam's progress handle drives
 * it. Open resets the window and shows it centred, and Update writes the phase and the elapsed
 * seconds. cancel disables 取消, shows 取消中… and passes the request on to progress(). The disabled
 * button is the state that makes Update ignore reports until the next Open enables it again.
 * RegisterModalWindows connects frmSure as the message dialog and, when asked, this window as the
 * progress view.
 */
#include "dialogs/frmProgress.h"
#include "dialogs/frmSure.h"
#include "startup/bmZQ0102.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

frmProgress::frmProgress()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("處理中"));
    setWindowModality(Qt::ApplicationModal);
    QFont f(QStringLiteral("新細明體"));
    f.setPointSizeF(12);
    setFont(f);
    lblName = new QLabel(this);
    lblName->setObjectName(QStringLiteral("lblName"));
    QFont bold = f;
    bold.setBold(true);
    bold.setPointSizeF(14.25);
    lblName->setFont(bold);
    lblPhase = new QLabel(this);
    lblPhase->setObjectName(QStringLiteral("lblPhase"));
    lblElapsed = new QLabel(this);
    lblElapsed->setObjectName(QStringLiteral("lblElapsed"));
    for (QLabel *l : {lblName, lblPhase, lblElapsed})
        l->setTextFormat(Qt::PlainText);
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    cmdCancel->setMinimumWidth(TwipsToPx(1380));
    cmdCancel->setMinimumHeight(TwipsToPx(480));
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cancel(); });

    auto v = new QVBoxLayout(this);
    v->setContentsMargins(TwipsToPx(300), TwipsToPx(240), TwipsToPx(300), TwipsToPx(240));
    v->setSpacing(TwipsToPx(120));
    v->addWidget(lblName);
    v->addWidget(lblPhase);
    v->addWidget(lblElapsed);
    auto buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdCancel);
    buttons->addStretch(1);
    v->addSpacing(TwipsToPx(120));
    v->addLayout(buttons);
    setMinimumWidth(TwipsToPx(5400));
}

void frmProgress::Open(const QString &name)
{
    lblName->setText(name);
    lblPhase->clear();
    lblElapsed->clear();
    // Enabled again here, so a cancel from the previous run does not carry over to this one.
    cmdCancel->setEnabled(true);
    // The window is fitted to the new name before it is centred.
    adjustSize();
    CenterForm(*this);
    show();
    raise();
    activateWindow();
}

void frmProgress::Update(const QString &phase, qint64 elapsedMs)
{
    if (!cmdCancel->isEnabled())
        return;   // "取消中…" stays until the run has ended
    lblPhase->setText(phase);
    // Milliseconds are shown as seconds with one decimal: 12345 gives "已經過 12.3 秒".
    lblElapsed->setText(QStringLiteral("已經過 %1 秒").arg(elapsedMs / 1000.0, 0, 'f', 1));
}

void frmProgress::cancel()
{
    // Esc, the close box and the button can all arrive; only the first of them cancels.
    if (!cmdCancel->isEnabled())
        return;
    cmdCancel->setEnabled(false);
    lblPhase->setText(QStringLiteral("取消中…"));
    progress().Cancel();
}

// Esc only asks for a cancel; the window stays up until the view's Close hides it.
void frmProgress::reject() { cancel(); }

void frmProgress::closeEvent(QCloseEvent *e)
{
    // the title bar has no close box; a window manager's close is a cancel
    e->ignore();
    cancel();
}

namespace {
class ProgressWindowView : public ProgressView {
public:
    // The window is created on the first Open.
    void Open(const QString &name) override { window().Open(name); }
    void Update(const QString &phase, qint64 elapsedMs) override { window().Update(phase, elapsedMs); }
    void Close() override
    {
        // Close before any Open has nothing to hide.
        if (m_window)
            m_window->hide();
    }
    bool IsOpen() const override { return m_window && m_window->isVisible(); }

private:
    frmProgress &window()
    {
        // lives as long as the program, like the message dialog: the seam
        // that holds this view outlives the application object
        if (!m_window)
            m_window = new frmProgress;
        return *m_window;
    }
    frmProgress *m_window = nullptr;
};
} // namespace

void RegisterModalWindows(bool progressWindow)
{
    RegisterMessageDialog([](const QString &text, const QString &title, bool question, const QString &ok, const QString &cancel) {
        bool shortSize = false;
        // A question gets "Y", which shows Cancel; otherwise "N" leaves a single centred OK.
        // shortSize is a local because SHOWMSG takes it by reference.
        return frmSure::instance().SHOWMSG(text, title, question ? QStringLiteral("Y") : QStringLiteral("N"), nullptr, ok,
                                           cancel, shortSize, QString());
    });
    if (progressWindow)
        RegisterProgressView(std::make_unique<ProgressWindowView>());
}
