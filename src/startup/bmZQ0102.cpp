#include "startup/bmZQ0102.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/settings.h"
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "startup/basMsg.h"
#include "base/twips.h"
#include "mainwindow/fmQS412.h"
#include "db/fdZQ7.h"
#include "startup/rights.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QWidget>
#include <algorithm>
#include <memory>
#include <pwd.h>
#include <unistd.h>

bool AcquireSingleInstance()
{
    // One lock per user and installation: two installations (or two test
    // folders) may run side by side, the same one only once.
    static std::unique_ptr<QLockFile> lock;
    if (lock)
        return true;
    auto l = std::make_unique<QLockFile>(SingleInstanceLockPath(AppPath()));
    l->setStaleLockTime(0);   // a crashed instance's lock is recognised by its dead process
    if (!l->tryLock(0))
        return false;
    lock = std::move(l);
    return true;
}

QString SingleInstanceLockPath(const QString &appPath)
{
    QByteArray id = QCryptographicHash::hash(QDir(appPath).canonicalPath().toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
    return QDir::tempPath() + QStringLiteral("/QS412-") + QString::number(geteuid()) + QLatin1Char('-')
         + QString::fromLatin1(id) + QStringLiteral(".lock");
}

namespace {
// The frame a window manager adds around a window: known once the window has
// been shown; before that, a title bar of the style's height.
QMargins frameOf(QWidget &window)
{
    const QRect outer = window.frameGeometry(), inner = window.geometry();
    QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
               outer.bottom() - inner.bottom());
    if (m.isNull())
        m.setTop(window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    return m;
}

// The screen's area that panels leave free. A window larger than it is made
// as small as its content allows (content that cannot shrink scrolls); the
// outer size that results is returned.
QSize fitToScreen(QWidget &window, const QRect &avail)
{
    const QMargins frame = frameOf(window);
    const QSize room(avail.width() - frame.left() - frame.right(), avail.height() - frame.top() - frame.bottom());
    if (window.width() > room.width() || window.height() > room.height())
        window.resize(window.size().boundedTo(room).expandedTo(window.minimumSize()));
    return window.size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

QScreen *screenOf(QWidget &window)
{
    if (QWidget *active = QApplication::activeWindow(); active && active != &window && active->screen())
        return active->screen();
    return QGuiApplication::primaryScreen();
}
} // namespace

// Bottom right of the screen, above the task bar's height; never beyond the
// free area's edges, whatever the scale and the screen.
void PlaceMainForm(QWidget &window)
{
    if (QScreen *s = screenOf(window)) {
        const QRect avail = s->availableGeometry();
        const QSize outer = fitToScreen(window, avail);
        int x = avail.right() + 1 - outer.width();
        int y = avail.bottom() + 1 - outer.height() - TwipsToPx(375);
        window.move(std::max(x, avail.left()), std::max(y, avail.top()));
    }
}

void CenterForm(QWidget &window)
{
    if (QScreen *s = screenOf(window)) {
        const QRect avail = s->availableGeometry();
        const QSize outer = fitToScreen(window, avail);
        int x = avail.left() + (avail.width() - outer.width()) / 2;
        int y = avail.top() + (avail.height() - outer.height() - TwipsToPx(375)) / 2;
        window.move(std::max(x, avail.left()), std::max(y, avail.top()));
    }
}

bool Main(int &exitCode)
{
    exitCode = 0;
    if (!AcquireSingleInstance())
        return false;
    try {
        try {
            QDir::setCurrent(AppPath());
            InitGlobal(QStringLiteral("IDPARAM.INI"));
            InitMsgDB();   // start-up goes on without the catalogue
            InitGCNT();    // shows its own stop message and ends the program on failure
            InitZQ7();
            // Loading the window may move gCN to the headquarters ticket database
            // and may end the program when that database cannot be opened.
            auto *form = new fmQS412;
            gMainForm = form;
            form->Form_Load();
            PlaceMainForm(*form);
            if (!SetRight(gExeName, gMsg, form)) {
                modal().MsgBox(gMsg + QStringLiteral("\r\n") + LocalMsg(QStringLiteral("ProgStopRun")), MsgIcon::Critical);
                EndProgram(1);
            }
            form->ApplyConfirmedUser();
            form->show();
            return true;
        } catch (const std::exception &e) {
            ShowErrLog(QStringLiteral("sub_Main"), e);
            return false;
        }
    } catch (const ProgramEnd &end) {
        exitCode = end.exitCode;
        return false;
    }
}
