/*
 * A fixed-width message box with a message panel, an optional list panel below it and a bottom bar
 * holding OK, Cancel and an optional third button. SHOWMSG lays the window out afresh on each
 * call, based on the list model's contents and the chosen buttons, then runs it modally and
 * returns m_answer. The buttons, Esc and the close box set m_answer (and, for the third button,
 * m_option) and hide the single instance. layoutFor sizes the window in twips and keeps the button
 * bar on the bottom edge.
 */
#include "dialogs/frmSure.h"
#include "startup/bmZQ0102.h"
#include "base/errlog.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

namespace {
// Geometry in twips. Window heights are outer heights, title bar and borders
// included, as the window definition gives them.
constexpr int WinWidth = 6195, WinHeight = 5910, WinShortHeight = 4200, NonClientHeight = 510;
constexpr int BarHeight = 795, ButtonTop = 120, ButtonHeight = 555;
constexpr int OKWidth = 1440, CancelWidth = 1380, OptionWidth = 960;

QRect tw(int left, int top, int width, int height)
{
    return QRect(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}
} // namespace

frmSure &frmSure::instance()
{
    static frmSure *w = new frmSure;   // lives as long as the program
    return *w;
}

frmSure::frmSure()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    try {
        setObjectName(QStringLiteral("frmSure"));
        setModal(true);
        QFont buttonFont(QStringLiteral("新細明體"));
        buttonFont.setPointSizeF(14.25);
        buttonFont.setBold(true);
        QFont msgFont(QStringLiteral("新細明體"));
        msgFont.setPointSizeF(14.25);

        vsElastic2 = new QFrame(this);
        vsElastic2->setObjectName(QStringLiteral("vsElastic2"));
        vsElastic2->setFrameShape(QFrame::Panel);
        vsElastic2->setFrameShadow(QFrame::Raised);
        ela1 = new QFrame(vsElastic2);
        ela1->setObjectName(QStringLiteral("ela1"));
        ela1->setFrameShape(QFrame::Panel);
        ela1->setFrameShadow(QFrame::Sunken);
        elaMsg = new QLabel(ela1);
        elaMsg->setObjectName(QStringLiteral("elaMsg"));
        elaMsg->setFont(msgFont);
        elaMsg->setWordWrap(true);
        elaMsg->setAlignment(Qt::AlignCenter);
        elaMsg->setTextFormat(Qt::PlainText);
        elaList = new QFrame(vsElastic2);
        elaList->setObjectName(QStringLiteral("elaList"));
        // The list panel sits at a fixed position, so the message frame above it shrinks to make
        // room.
        elaList->setGeometry(tw(75, 2850, 6015, 1590));
        fgList = new QTableView(elaList);
        fgList->setObjectName(QStringLiteral("fgList"));
        fgList->setGeometry(0, 0, elaList->width(), elaList->height());
        fgList->setModel(new QStandardItemModel(0, 0, fgList));
        // Hidden until a call finds rows in the list model.
        elaList->hide();

        elaSure = new QFrame(this);
        elaSure->setObjectName(QStringLiteral("elaSure"));
        elaSure->setFrameShape(QFrame::Panel);
        elaSure->setFrameShadow(QFrame::Raised);
        auto button = [&](const char *name, const QString &caption, int width) {
            auto b = new QPushButton(caption, elaSure);
            b->setObjectName(QString::fromLatin1(name));
            b->setFont(buttonFont);
            b->setAutoDefault(false);
            b->resize(TwipsToPx(width), TwipsToPx(ButtonHeight));
            return b;
        };
        cmdOK = button("cmdOK", QStringLiteral("確定"), OKWidth);
        cmdCancel = button("cmdCancel", QStringLiteral("取消"), CancelWidth);
        cmdOption = button("cmdOption", QStringLiteral("選項"), OptionWidth);
        cmdOption->hide();
        // Enter answers OK.
        cmdOK->setDefault(true);

        connect(cmdOK, &QPushButton::clicked, this, [this] { m_answer = true; hide(); });
        connect(cmdCancel, &QPushButton::clicked, this, [this] { m_answer = false; hide(); });
        // The third button counts as a yes and also sets m_option, which each SHOWMSG call resets.
        connect(cmdOption, &QPushButton::clicked, this, [this] { m_answer = true; m_option = true; hide(); });
        layoutFor(false);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmSure_Form_Load"), e);
    }
}

void frmSure::layoutFor(bool shortSize)
{
    // Full size gives a client height of 5910 - 510 = 5400 twips, with the bar at 4605; short size
    // gives 3690, with the bar at 2895.
    int client = (shortSize ? WinShortHeight : WinHeight) - NonClientHeight;
    setFixedSize(TwipsToPx(WinWidth), TwipsToPx(client));
    // the button bar keeps to the bottom edge; the panel fills what is above it
    vsElastic2->setGeometry(tw(0, 0, WinWidth, client - BarHeight));
    elaSure->setGeometry(tw(0, client - BarHeight, WinWidth, BarHeight));
    for (QPushButton *b : {cmdOK, cmdCancel, cmdOption})
        b->move(b->x(), TwipsToPx(ButtonTop));
}

bool frmSure::SHOWMSG(const QString &pvMsg, const QString &pvTitle, const QString &pvReturn)
{
    bool shortSize = false;
    // No list, full height and no third button, with the usual 確定 and 取消 captions.
    return SHOWMSG(pvMsg, pvTitle, pvReturn, nullptr, QStringLiteral("確定"), QStringLiteral("取消"), shortSize, QString());
}

bool frmSure::SHOWMSG(const QString &pvMsg, const QString &pvTitle, const QString &pvReturn,
                      QSqlQuery *pRST, const QString &pvButtonOKTitle, const QString &pvButtonCancelTitle,
                      bool &pbShortSize, const QString &pvButtonOptionTitle)
{
    Q_UNUSED(pRST);
    try {
        QApplication::processEvents();
        elaMsg->setText(pvMsg);
        setProperty(ScriptedModal::TextProperty, pvMsg);

        auto *listModel = fgList->model();
        bool listRows = listModel->rowCount() > 0;
        // The list is shown only when it has rows and its column count is not one.
        bool listVisible = listRows && listModel->columnCount() != 1;
        elaList->setVisible(listVisible);

        // The short height applies only when the caller asks for it and the model has no rows at
        // all.
        bool shortMode = !listRows && pbShortSize;
        layoutFor(shortMode);
        int panelH = PxToTwips(vsElastic2->height());
        if (pvMsg.trimmed().isEmpty()) {
            ela1->hide();
        } else {
            // The message frame takes the panel's height less 100 twips, and also less the list's
            // 1590 when the list shows. With a full-height panel of 4605 that is 4505, or 2915
            // with the list; the label inside is 150 smaller.
            int h = listVisible ? panelH - PxToTwips(elaList->height()) - 100 : panelH - 100;
            ela1->setGeometry(tw(60, 60, 6060, h));
            elaMsg->setGeometry(tw(75, 75, 5910, h - 150));
            ela1->show();
        }

        cmdOK->setText(pvButtonOKTitle);
        cmdCancel->setText(pvButtonCancelTitle);
        if (!pvButtonOptionTitle.isEmpty()) {
            cmdOption->setText(pvButtonOptionTitle);
            cmdOption->show();
        } else {
            cmdOption->hide();
        }
        m_option = false;
        setWindowTitle(pvTitle);

        const int W = WinWidth;
        // "N", in either case, leaves OK alone and centres it: (6195 - 1440) / 2 = 2377.
        if (pvReturn.toUpper() == QLatin1String("N")) {
            cmdCancel->hide();
            cmdOK->move(TwipsToPx((W - OKWidth) / 2), cmdOK->y());
        } else {
            cmdCancel->show();
            if (cmdOption->isHidden()) {
                // Three equal gaps of (6195 - 1440 - 1380) / 3 = 1125: OK starts at 1125 and
                // Cancel at 3690, which leaves 1125 to the right.
                int okLeft = (W - OKWidth - CancelWidth) / 3;
                cmdOK->move(TwipsToPx(okLeft), cmdOK->y());
                cmdCancel->move(TwipsToPx(2 * okLeft + OKWidth), cmdCancel->y());
            } else {
                // The option button sits at the left edge at 10; the gap is (6195 - 1440 - 1380 -
                // 960 - 10) / 3 = 801, putting OK at 1771 and Cancel at 4012.
                int gap = (W - OKWidth - CancelWidth - OptionWidth - 10) / 3;
                cmdOption->move(TwipsToPx(10), cmdOption->y());
                cmdOK->move(TwipsToPx(OptionWidth + gap + 10), cmdOK->y());
                cmdCancel->move(TwipsToPx(OKWidth + OptionWidth + 2 * gap + 10), cmdCancel->y());
            }
        }
        CenterForm(*this);
        // closing with the title-bar box counts as Cancel
        m_answer = false;
        modal().ShowModal(*this);
        return m_answer;
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmSure_ShowMsg"), e);
        return false;
    }
}

void frmSure::closeEvent(QCloseEvent *e)
{
    // The close box answers no and only hides the window, so the instance survives for the next
    // message.
    m_answer = false;
    e->ignore();
    hide();
}

void frmSure::reject()
{
    // Esc answers no.
    m_answer = false;
    hide();
}
