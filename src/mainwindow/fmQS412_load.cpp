// The main window's load sequence and the switch to the headquarters ticket database.
#include "mainwindow/criteria.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "db/basParam.h"
#include "startup/bmZQ0102.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/settings.h"
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QTabWidget>
#include "reportoutput/FlexGridView.h"

namespace {
constexpr int VersionMajor = 1, VersionMinor = 0, VersionRevision = 0;
const QString ManagerUser = QStringLiteral("RWXN");

// The status bar says which database the window reads, all the time: the
// store's file or headquarters' server and database, never a password.
void ShowDatabase(fmQS412 &form, bool headquarters)
{
    QString text, tip;
    if (gCN.IsOpen() && gCN.backend() == AdoConnection::Backend::PostgreSQL) {
        const QString where = gCN.db().hostName() + QLatin1Char('/') + gCN.db().databaseName();
        text = (headquarters ? QStringLiteral("總部 ") : QStringLiteral("分店 ")) + where;
        tip = (headquarters ? QStringLiteral("總部票券資料庫: ") : QStringLiteral("分店資料庫: ")) + gCN.db().hostName() +
              QLatin1Char(':') + QString::number(gCN.db().port()) + QLatin1Char('/') + gCN.db().databaseName();
    } else if (gCN.IsOpen()) {
        text = QStringLiteral("分店 ") + QFileInfo(gCN.DatabaseFile()).fileName();
        tip = QStringLiteral("分店資料庫: ") + gCN.DatabaseFile();
    }
    form.lblDatabase->setText(form.lblDatabase->fontMetrics().elidedText(text, Qt::ElideMiddle, form.lblDatabase->maximumWidth() - 8));
    form.lblDatabase->setToolTip(tip);
}

} // namespace

void fmQS412::ShowReplayLag()
{
    std::optional<double> lag;
    try {
        lag = ReplayLagSeconds(ReportConnection(), &gCN);
    } catch (const std::exception &e) {
        // the status bar is no reason to interrupt the user: the next run tells
        WriteErrLog(QStringLiteral("fmQS412_ShowReplayLag"), e);
    }
    lblLag->setVisible(lag.has_value());
    if (!lag)
        return;
    lblLag->setText(QStringLiteral("備援 ") + ReplayLagText(*lag));
    const bool stale = *lag > gMaxReplayLagMinutes * 60;
    lblLag->setStyleSheet(stale ? QStringLiteral("color: #b00000;") : QString());
    lblLag->setToolTip(QStringLiteral("報表讀取備援伺服器 ") + ReportConnection().db().hostName() +
                       (stale ? QStringLiteral(": 資料延遲超過 %1 分鐘, 不能轉台新註銷檔").arg(NumberText(gMaxReplayLagMinutes))
                              : QString()));
}

namespace {
// The buttons the database cannot serve are off, and say why.
void OfferButtons(fmQS412 &form, const Site &site)
{
    for (auto it = site.unavailable.cbegin(); it != site.unavailable.cend(); ++it) {
        auto *button = form.findChild<QPushButton *>(it.key());
        button->setEnabled(false);
        button->setToolTip(it.value());
    }
}
} // namespace

void fmQS412::Form_Load()
{
    try {
        const QString exe = AppPath() + QLatin1Char('/') + gExeName;
        if (FileExists(exe))
            lblHead[0]->setToolTip(QStringLiteral("檔案日期:") + GeneralDate(QFileInfo(exe).lastModified()));
        lblHead[1]->setToolTip(QStringLiteral("V%1.%2.%3").arg(VersionMajor).arg(VersionMinor).arg(VersionRevision));
        lblHead[2]->setText(DBDateDisp(QDate::currentDate()));
        lblStatus->setText(gUserID);
        lblStatus->setToolTip(DataSource());
        lblMode->clear();
        elaMsg->setCaption(lblHead[0]->toolTip());
        QApplication::processEvents();
        InitForm(*this);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("Form_Load"), e);
    }
}

void fmQS412::ApplyConfirmedUser()
{
    lblStatus->setText(gUserID);
    elaManager->setVisible(gUserID == ManagerUser);
}

void InitForm(fmQS412 &form)
{
    try {
        ClearInputs(form);
        // Offered only once the rights check has confirmed the handed-over user
        // (ApplyConfirmedUser): the user id known now is only provisional.
        form.elaManager->hide();

        const Site site = OpenSite();
        form.m_tkHost = site.tkHost;
        form.tabPage->setTabEnabled(3, site.headquarters);
        ShowDatabase(form, site.headquarters);
        form.ShowReplayLag();
        OfferButtons(form, site);

        form.fgCU->grid().SetRows(1);
        const ReportCriteria opening = OpeningCriteria(QDate::currentDate());
        for (const CriteriaField &f : CriteriaFields())
            if (const QString &text = FieldText(opening, f); !text.isEmpty())
                form.findChild<QLineEdit *>(f.name)->setText(text);
        // the name beside the store's own code, red when no unit has it
        for (QLineEdit *e : {form.txtUStoreID, form.txtUStoreID2})
            if (!e->text().isEmpty())
                CheckOnLeaving(form, e);
        form.tabPage->setCurrentIndex(0);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("InitForm"), e);
    }
}
