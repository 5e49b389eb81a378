// The main window's load sequence and the switch to the headquarters ticket database.
#include "mainwindow/criteria.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "db/basParam.h"
#include "dialogs/frmSure.h"
#include "startup/bmZQ0102.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include "startup/settings.h"
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include "reportoutput/FlexGrid.h"

namespace {
constexpr int VersionMajor = 1, VersionMinor = 0, VersionRevision = 0;
const QString ManagerUser = QStringLiteral("RWXN");

// The server or file the connection reads, as the status label's tooltip shows it.
QString DataSource(AdoConnection &cn)
{
    if (!cn.IsOpen())
        return {};
    return cn.backend() == AdoConnection::Backend::PostgreSQL ? cn.db().hostName() : cn.db().databaseName();
}

// Opens gCN on the headquarters ticket database of the server. Its user and
// password come from the settings store (the password scrambled like the store
// database's); a server name that could carry further connection keys is
// refused rather than passed on.
bool OpenHeadquarters(const QString &server)
{
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    if (!hostName.match(server).hasMatch())
        return false;
    const QString key = QStringLiteral("ZR_MEW"), section = QStringLiteral("ZHQ");
    QString uid = GetSetting(key, section, QStringLiteral("UID"));
    if (uid.isEmpty())
        uid = QStringLiteral("RWXN");
    QString pwd = GetSetting(key, section, QStringLiteral("PWD"));
    pwd = pwd.isEmpty() ? QStringLiteral("7593") : Encrypt(pwd, key);
    for (const QString &v : {uid, pwd})
        if (v.contains(QLatin1Char(';')) || v.contains(QLatin1Char('}')))
            return false;
    QString cs = QStringLiteral("DRIVER={PostgreSQL Unicode};DATABASE=ZHQ;SERVER=") + server + QStringLiteral(";PORT=5432;UID=")
               + uid + QStringLiteral(";PWD=") + pwd + QStringLiteral(";");
    gCN.Close();
    return ConnectADO(cs, gCN);
}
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

// Headquarters' ticket database has no sales tables: the reports that read
// them are not offered there, and say why.
void OfferSalesReports(fmQS412 &form, bool headquarters)
{
    const struct {
        QPushButton *button;
        QStringList tables;
    } needs[] = {
        {form.cmdPrintOrderI, {QStringLiteral("MENUITEM"), QStringLiteral("ORDERI"), QStringLiteral("OCHECK"), QStringLiteral("INVOICE")}},
        {form.cmdPrintS, {QStringLiteral("OCHECK")}},
        {form.cmdPrintU, {QStringLiteral("OCHECK")}},
    };
    for (const auto &n : needs) {
        const QString missing = headquarters ? gCN.FirstMissingTable(n.tables) : QString();
        if (missing.isEmpty())
            continue;
        n.button->setEnabled(false);
        n.button->setToolTip(QStringLiteral("總部票券資料庫沒有銷售資料表 ") + missing + QStringLiteral(", 此報表請在分店列印"));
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
        lblStatus->setToolTip(DataSource(gCN));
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
        form.fgStore->SetRows(0);
        // Offered only once the rights check has confirmed the handed-over user
        // (ApplyConfirmedUser): the user id known now is only provisional.
        form.elaManager->hide();

        QString server;
        if (!getParamValue(QStringLiteral("TKHost"), server))
            server.clear();
        form.m_tkHost = server;
        if (gHeadquartersConnected) {
            if (form.m_tkHost.isEmpty())
                form.m_tkHost = DataSource(gCN);
            form.tabPage->setTabEnabled(3, true);
        } else if (!server.isEmpty() && server != QLatin1String("S")) {
            if (!OpenHeadquarters(server)) {
                gMsg = QStringLiteral("無法連線到總部票券資料庫,票券作業不能作業");
                WriteLog(gMsg + QStringLiteral(";") + server);
                bool shortSize = false;
                frmSure::instance().SHOWMSG(gMsg, QStringLiteral("訊息視窗"), QStringLiteral("N"), nullptr,
                                            QStringLiteral("確定"), QStringLiteral("取消"), shortSize, QString());
                EndProgram(1);
            }
            SetDBType(&gCN);
            form.tabPage->setTabEnabled(3, true);
        } else {
            form.tabPage->setTabEnabled(3, false);
        }

        const bool headquarters = form.tabPage->isTabEnabled(3);
        ShowDatabase(form, headquarters);
        OfferSalesReports(form, headquarters);

        form.fgCU->grid().SetRows(1);
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        form.textDateB->setText(Format(first, QStringLiteral("YYYY/MM/DD")));
        form.textDateE->setText(ShortDate(first.addMonths(1).addDays(-1)));
        form.txtCUDateB->setText(form.textDateB->text());
        form.txtCUDateE->setText(form.textDateE->text());
        form.tabPage->setCurrentIndex(0);
        if (gAPID != QLatin1String("ZHQ")) {
            // filled as if typed: the store's name shows beside its code at once
            for (QLineEdit *e : {form.txtUStoreID, form.txtUStoreID2}) {
                e->setText(gStoreID);
                CheckOnLeaving(form, e);
            }
        }
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("InitForm"), e);
    }
}
