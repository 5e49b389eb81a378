#include "mainwindow/criteria.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "dialogs/fmStoreDisp.h"
#include "dialogs/frmCode.h"
#include "dialogs/frmCombo.h"
#include "dialogs/frmFgDate.h"
#include "dialogs/frmPickF2.h"
#include "mainwindow/basVS.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "mainwindow/wiring.h"
#include "reportoutput/FlexGridView.h"
#include "reportoutput/PrintDocument.h"
#include "base/errlog.h"
#include "base/globals.h"
#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSet>
#include <QTimer>
#include <cmath>
#include <functional>

bool EnterToTab(QWidget *w, int keyCode)
{
    bool forward;
    if (keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter || keyCode == Qt::Key_Down)
        forward = true;
    else if (keyCode == Qt::Key_Up)
        forward = false;
    else
        return false;
    if (w) {
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCoreApplication::sendEvent(w, &tab);
    }
    return true;
}

void SelectAllText(QLineEdit *field)
{
    field->setSelection(0, int(field->text().size()));
}


namespace {
// The name the field's check looked up, shown beside the code: red when nothing has the code.
void ShowUnitName(QLineEdit *field, QLineEdit *nameBox, const QString &name)
{
    const bool unknown = name == UnknownUnit || name == UnknownTKType;
    nameBox->setText(name);
    field->setToolTip(unknown ? QString() : name);
    QPalette p = nameBox->palette();
    p.setColor(QPalette::Text, unknown ? QColor(Qt::red) : QApplication::palette().color(QPalette::Text));
    nameBox->setPalette(p);
}
} // namespace


namespace {
const QString TKTypeSQL = QStringLiteral("SELECT  Code, Dscp From xxCODE") + QStringLiteral(" Where left(CodeType,6) = 'TKType'")
                        + QStringLiteral(" ORDER BY RNo ");
const QString CustSQL = QStringLiteral("Select CustNo , CustName From CUST") + QStringLiteral(" Order By CustNo");
const QString AllStores = QStringLiteral("(全部分店)");
const QString StoreSQL = QStringLiteral("Select StoreID, StoreName From Store ") + QStringLiteral(" Order By zoneno, listno, StoreID");

// "選擇所有的分店" hands back no store: an empty field would look as if
// nothing had been picked
void ShowAllStores(QLineEdit *field, QLineEdit *name)
{
    if (field->text().isEmpty())
        name->setText(AllStores);
}

void ShowUnit(QLineEdit *field, QLineEdit *name, const QString &code, const QString &dscp)
{
    field->setText(code);
    name->setText(dscp);
    field->setToolTip(dscp);
}

// A picker that closes does not hand the keyboard back on every desktop (nor
// without a window manager at all): the main window takes it back, so that
// the user goes on typing where he was.
struct BackToForm {
    fmQS412 &f;
    ~BackToForm()
    {
        if (f.isVisible() && !f.isActiveWindow())
            f.activateWindow();
    }
};

// Every criteria field's behaviour lives here; one instance per main window,
// owned by it, watching the fields through an event filter.
class FieldWatcher : public QObject {
public:
    explicit FieldWatcher(fmQS412 &form);
    QString checkNow(QLineEdit *field);
    // A field's check on the criteria the fields hold; what it rewrote (a
    // date's form, a name beside a code) goes back into the fields.
    QString fieldCheck(QLineEdit *field);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using Refusal = std::function<QString(QLineEdit *)>;
    struct Check {
        QString label;
        Refusal refusal;
    };
    using Handler = std::function<void()>;

    void addCheck(QLineEdit *field, const QString &label, Refusal refusal);
    void onDoubleClick(QLineEdit *field, Handler h);
    void onClick(QPushButton *button, Handler h);
    void leaving(QLineEdit *field);
    void runCheck(QPointer<QLineEdit> field);
    void keepFocus(QLineEdit *field);

    // the pickers
    void plainCalendar(QLineEdit *field);
    void startedCalendar(QLineEdit *field, const QString &label);
    void endDateCalendar();
    void monthCalendar(QLineEdit *field, const QString &label);
    void cmdLeft_Click();
    void cmdRight_Click();
    void stepMonth(int months);
    void tkTypeList(QLineEdit *code, QLineEdit *name, const QString &label);
    void cmdCust_Click();
    void unitList(QLineEdit *field, QLineEdit *name, const QString &caption, const QString &label);
    void txtUStoreID2_DblClick();
    void cmdStore_Click();
    void cmdSelectStore_Click();
    void txtPrinter_DblClick();

    fmQS412 &f;
    QHash<QObject *, Check> m_checks;
    QHash<QObject *, Handler> m_doubleClicks;
    QHash<QObject *, QString> m_keyFields;      // Enter and the arrows move on; value: the field's name for failures
    QSet<QObject *> m_selectOnFocus;
    bool m_restoring = false;                   // focus is being put back after a refusal
};

FieldWatcher::FieldWatcher(fmQS412 &form) : QObject(&form), f(form)
{
    setObjectName(QStringLiteral("criteriaFields"));
    // ---- checks on leaving: the same checks the batch runner makes on its fields ----
    std::vector<QLineEdit *> checked = {f.txtMonthB, f.txtMonthE, f.txtEndDate, f.txtTKType, f.txtTKType2,
                                        f.txtStoreID, f.txtUStoreID, f.txtUStoreID2, f.txtUStoreID3, f.txtUStoreID4,
                                        f.txtTKBatch, f.textTKBatch, f.textDateB, f.textDateE, f.txtCUDateB, f.txtCUDateE};
    checked.insert(checked.end(), f.txtDayRange.begin(), f.txtDayRange.end());
    for (QLineEdit *e : checked) {
        addCheck(e, FieldCheckLabel(e->objectName()), [this](QLineEdit *field) { return fieldCheck(field); });
    }

    // ---- keys of the "特殊報表" page ----
    for (QLineEdit *e : {f.txtMonthB, f.txtMonthE, f.txtEndDate}) {
        m_keyFields.insert(e, e->objectName());
        m_selectOnFocus.insert(e);
    }
    for (QLineEdit *e : f.txtDayRange) {
        m_keyFields.insert(e, QStringLiteral("txtDayRange"));
        m_selectOnFocus.insert(e);
    }
    m_keyFields.insert(f.txtUStoreID3, QStringLiteral("txtUStoreID3"));
    for (QObject *o : m_keyFields.keys())
        o->installEventFilter(this);

    // ---- calendars ----
    for (QLineEdit *e : {f.textDateB, f.textDateE, f.txtCUDateB, f.txtCUDateE})
        onDoubleClick(e, [this, e] { plainCalendar(e); });
    for (QLineEdit *e : {f.txtTKDateS, f.txtTKDateSE, f.txtTKValidDate, f.txtTKValidDateE})
        onDoubleClick(e, [this, e] { startedCalendar(e, QStringLiteral("fmQS412_%1_DblClick").arg(e->objectName())); });
    onDoubleClick(f.txtEndDate, [this] { endDateCalendar(); });
    for (QLineEdit *e : {f.txtMonthB, f.txtMonthE})
        onDoubleClick(e, [this, e] { monthCalendar(e, QStringLiteral("fmQS412_%1_DblClick").arg(e->objectName())); });
    for (QLineEdit *e : {f.textDateB, f.textDateE, f.txtCUDateB, f.txtCUDateE, f.txtTKDateS, f.txtTKDateSE, f.txtTKValidDate,
                         f.txtTKValidDateE, f.txtEndDate, f.txtMonthB, f.txtMonthE})
        e->setToolTip(QStringLiteral("在欄位上按兩下開啟日曆"));
    onClick(f.cmdLeft, [this] { cmdLeft_Click(); });
    onClick(f.cmdRight, [this] { cmdRight_Click(); });

    // ---- lists ----
    onClick(f.cmdTKType, [this] { tkTypeList(f.txtTKType, f.txtTKTypeName, QStringLiteral("fmQS311_cmdTKType_Click")); });
    onClick(f.cmdTKType2, [this] { tkTypeList(f.txtTKType2, f.txtTKTypeName2, QStringLiteral("fmQS412_cmdTKType2_Click")); });
    onClick(f.cmdCust, [this] { cmdCust_Click(); });
    onClick(f.cmdStoreID, [this] {
        unitList(f.txtStoreID, f.txtStoreIDName, QStringLiteral("銷售部門"), QStringLiteral("fmQS311_cmdStoreID_Click"));
    });
    onClick(f.cmdUStoreID, [this] {
        unitList(f.txtUStoreID, f.txtUStoreIDName, QStringLiteral("回收部門"), QStringLiteral("fmQS412_cmdUStoreID_Click"));
    });
    onDoubleClick(f.txtUStoreID2, [this] { txtUStoreID2_DblClick(); });
    // a name beside a code the user has since changed would tell a lie
    for (auto [codeField, nameField] : {std::pair{f.txtStoreID, f.txtStoreIDName}, std::pair{f.txtUStoreID, f.txtUStoreIDName},
                                        std::pair{f.txtUStoreID2, f.txtUStoreID2Name}, std::pair{f.txtUStoreID3, f.txtUStoreID3Name},
                                        std::pair{f.txtUStoreID4, f.txtUStoreID4Name}, std::pair{f.txtTKType, f.txtTKTypeName},
                                        std::pair{f.txtTKType2, f.txtTKTypeName2}})
        connect(codeField, &QLineEdit::textEdited, nameField, [code = codeField, name = nameField] {
            name->clear();
            code->setToolTip(QString());
        });
    onClick(f.cmdStore, [this] { cmdStore_Click(); });
    onClick(f.cmdSelectStore, [this] { cmdSelectStore_Click(); });
    onDoubleClick(f.txtPrinter, [this] { txtPrinter_DblClick(); });

    // ---- labels of the "票券記錄查詢" page ----
    for (QLabel *l : {f.lblTKType2, f.lblTKNo})
        l->installEventFilter(this);
}

void FieldWatcher::addCheck(QLineEdit *field, const QString &label, Refusal refusal)
{
    m_checks.insert(field, {label, std::move(refusal)});
    field->installEventFilter(this);
}

void FieldWatcher::onDoubleClick(QLineEdit *field, Handler h)
{
    m_doubleClicks.insert(field, std::move(h));
    field->installEventFilter(this);
}

void FieldWatcher::onClick(QPushButton *button, Handler h)
{
    connect(button, &QPushButton::clicked, this, std::move(h));
    button->setEnabled(true);
}

bool FieldWatcher::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
        if (m_checks.contains(watched))
            leaving(static_cast<QLineEdit *>(watched));
        break;
    case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (m_selectOnFocus.contains(watched) && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QPointer<QLineEdit> e = static_cast<QLineEdit *>(watched);
            SelectAllText(e);
            // a click places the caret after the focus arrived: select again after it
            if (reason == Qt::MouseFocusReason)
                QTimer::singleShot(0, e, [e] {
                    if (e && e->hasFocus())
                        SelectAllText(e);
                });
        }
        break;
    }
    case QEvent::KeyPress:
        if (m_keyFields.contains(watched)) {
            auto k = static_cast<QKeyEvent *>(event);
            auto field = static_cast<QLineEdit *>(watched);
            try {
                if (field == f.txtUStoreID3 && k->key() == Qt::Key_Space) {
                    if (k->modifiers() == Qt::NoModifier)
                        cmdStore_Click();
                    return true;
                }
                // Enter moves on and is swallowed: no character, no beep
                if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier)
                    return EnterToTab(field, k->key());
            } catch (const std::exception &e) {
                ShowErrLog(QStringLiteral("fmQS412_%1_KeyDown").arg(m_keyFields.value(watched)), e);
                return true;
            }
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (auto h = m_doubleClicks.find(watched); h != m_doubleClicks.end()) {
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                (*h)();
                return true;
            }
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto m = static_cast<QMouseEvent *>(event);
        auto l = qobject_cast<QLabel *>(watched);
        if (!l || m->button() != Qt::LeftButton || !l->rect().contains(m->position().toPoint()))
            break;
        if (l == f.lblTKType2) {
            f.txtTKType2->clear();
            f.txtTKTypeName2->clear();
            f.elaMsg->setCaption(QStringLiteral("TKTYPE"));
        } else if (l == f.lblTKNo) {
            f.txtTKNo->clear();
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// The check runs when the focus moves on to another control of the window
// that takes part in checking; the exit button does not, nor do other windows
// (a picker, a message), nor a page being switched away.
void FieldWatcher::leaving(QLineEdit *field)
{
    if (m_restoring || !field->isVisible())
        return;
    QWidget *to = QApplication::focusWidget();
    if (!to || to == field || to->window() != &f || to == f.cmdExit)
        return;
    // After the focus change is complete: a refusal then takes the focus back
    // from a button before its mouse release can click it.
    QTimer::singleShot(0, this, [this, p = QPointer<QLineEdit>(field)] { runCheck(p); });
}

void FieldWatcher::runCheck(QPointer<QLineEdit> field)
{
    if (!field)
        return;
    const Check &c = m_checks[field.data()];
    try {
        const QString refusal = c.refusal(field);
        if (refusal.isEmpty())
            return;
        gMsg = refusal;
        keepFocus(field);
        DispElaMsg(f.elaMsg, gMsg);
        if (field)
            SelectAllText(field);
    } catch (const std::exception &e) {
        if (field)
            keepFocus(field);
        ShowErrLog(c.label, e);
    }
}

void FieldWatcher::keepFocus(QLineEdit *field)
{
    QScopedValueRollback<bool> guard(m_restoring, true);
    field->setFocus(Qt::OtherFocusReason);
}

// ---- calendars ----

void FieldWatcher::plainCalendar(QLineEdit *field)
{
    BackToForm back{f};
    try {
        frmFgDate &cal = frmFgDate::instance();
        if (cal.PickDateFrom(field->text()))
            field->setText(DBDateDisp(cal.DATEPICKED));
    } catch (const std::exception &) {
        // a period field keeps what it had; nothing to tell
    }
}

void FieldWatcher::startedCalendar(QLineEdit *field, const QString &label)
{
    BackToForm back{f};
    try {
        frmFgDate &cal = frmFgDate::instance();
        if (cal.PickDate(QVariant(DBDateSave(field->text()))))
            field->setText(DBDateDisp(cal.DATEPICKED));
    } catch (const std::exception &e) {
        ShowErrLog(label, e);
    }
}

void FieldWatcher::endDateCalendar()
{
    BackToForm back{f};
    try {
        frmFgDate &cal = frmFgDate::instance();
        if (cal.PickDateFrom(f.txtEndDate->text()))
            f.txtEndDate->setText(GeneralDate(cal.DATEPICKED));
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_txtEndDate_DblClick"), e);
    }
}

void FieldWatcher::monthCalendar(QLineEdit *field, const QString &label)
{
    BackToForm back{f};
    try {
        frmFgDate &cal = frmFgDate::instance();
        if (cal.PickDateFrom(field->text()))
            field->setText(Format(QVariant(cal.DATEPICKED), QStringLiteral("YYYYMM")));
    } catch (const std::exception &e) {
        ShowErrLog(label, e);
    }
}

// Both period fields show a whole month: the one before or after the month of
// textDateB.
void FieldWatcher::stepMonth(int months)
{
    const QString ymd = QStringLiteral("YYYY/MM/DD");
    QDate d = CDate(QVariant(f.textDateB->text().left(7) + QStringLiteral("/01"))).date();
    d = d.addMonths(months);
    f.textDateB->setText(Format(QVariant(d), ymd));
    f.textDateE->setText(Format(QVariant(d.addMonths(1).addDays(-1)), ymd));
}

void FieldWatcher::cmdLeft_Click()
{
    try {
        stepMonth(-1);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdLeft_Click"), e);
    }
}

void FieldWatcher::cmdRight_Click()
{
    try {
        // unlike the left button, any date form the field may hold is accepted
        f.textDateB->setText(Format(QVariant(f.textDateB->text()), QStringLiteral("YYYY/MM/DD")));
        stepMonth(1);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("cmdRight_Click"), e);
    }
}

// ---- lists ----

void FieldWatcher::tkTypeList(QLineEdit *code, QLineEdit *name, const QString &label)
{
    BackToForm back{f};
    try {
        frmCode &pick = frmCode::instance();
        // a picked type is named as a typed one (and no longer red)
        if (pick.ShowPick(TKTypeSQL, code, name, QStringLiteral("券別"), QStringLiteral("券名")) && !pick.fvCode.isEmpty())
            fieldCheck(code);
    } catch (const std::exception &e) {
        ShowErrLog(label, e);
    }
}

void FieldWatcher::cmdCust_Click()
{
    BackToForm back{f};
    try {
        // the customer criterion compares the name: the field ends with it
        frmCode::instance().ShowPick(CustSQL, f.txtTKCust, f.txtTKCust, QStringLiteral("客戶編號"), QStringLiteral("客戶名稱"));
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS311_cmdCust_Click"), e);
    }
}

// The selling and redeeming units are the "TKSaleDept" codes; headquarters,
// which keeps none, picks from its stores instead. The reports compare the
// field with the tickets' StoreID / UStoreID, which hold codes, so the field
// takes the picked code in either case and its name goes beside it.
void FieldWatcher::unitList(QLineEdit *field, QLineEdit *name, const QString &caption, const QString &label)
{
    BackToForm back{f};
    try {
        gRS = gCN.OpenRecordset(QStringLiteral("Select Code , Dscp From xxCode") + QStringLiteral(" Where upper(CodeType) = 'TKSALEDEPT' ")
                                + QStringLiteral(" Order By Code"));
        QString code, dscp;
        bool picked = false;
        if (!gRS.EOF_()) {
            picked = frmCombo::instance().PickRST(gRS, code, &dscp, QStringLiteral("序號"), caption);
        } else if (gAPID == QLatin1String("ZHQ")) {
            gRS.Close();
            gRS = gCN.OpenRecordset(StoreSQL);
            picked = frmCombo::instance().PickRST(gRS, code, &dscp, QStringLiteral("店代號"), QStringLiteral("店名"));
        }
        gRS.Close();
        if (picked)
            ShowUnit(field, name, code, dscp);
    } catch (const std::exception &e) {
        gRS.Close();
        ShowErrLog(label, e);
    }
}

void FieldWatcher::txtUStoreID2_DblClick()
{
    BackToForm back{f};
    try {
        const QString sql = QStringLiteral("Select Code , Dscp From xxCode") + QStringLiteral(" Where CodeType = 'TKSaleDept' ")
                          + QStringLiteral(" Order By Code");
        gRS = gCN.OpenRecordset(sql);
        const bool codes = !gRS.EOF_();
        gRS.Close();
        // the picker writes the code into the field and the name beside it
        frmCode &pick = frmCode::instance();
        bool shown = false;
        if (codes)
            shown = pick.ShowPick(sql, f.txtUStoreID2, f.txtUStoreID2Name, QStringLiteral("序號"), QStringLiteral("回收部門"));
        else if (gAPID == QLatin1String("ZHQ"))
            shown = pick.ShowPick(StoreSQL, f.txtUStoreID2, f.txtUStoreID2Name, QStringLiteral("店代號"), QStringLiteral("店名"));
        if (shown && !pick.fvCode.isEmpty())
            f.txtUStoreID2->setToolTip(f.txtUStoreID2Name->text());
    } catch (const std::exception &e) {
        gRS.Close();
        ShowErrLog(QStringLiteral("fmQS412_txtUStoreID2_DblClick"), e);
    }
}

// The store of the generation page: the picked store goes into txtUStoreID4.
void FieldWatcher::cmdSelectStore_Click()
{
    try {
        fmStoreDisp &selector = fmStoreDisp::instance();
        if (selector.SelectOneStore()) {
            f.txtUStoreID4->setText(selector.StoreID);
            fieldCheck(f.txtUStoreID4);
            ShowAllStores(f.txtUStoreID4, f.txtUStoreID4Name);
        }
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_cmdSelectStore_Click"), e);
    }
}

void FieldWatcher::cmdStore_Click()
{
    BackToForm back{f};
    try {
        fmStoreDisp &sel = fmStoreDisp::instance();
        if (!sel.SelectOneStore())
            return;
        f.txtUStoreID3->setText(sel.StoreID);
        fieldCheck(f.txtUStoreID3);
        ShowAllStores(f.txtUStoreID3, f.txtUStoreID3Name);
        // on to the next field, from wherever the focus is (the button or the field)
        QWidget *w = f.focusWidget();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QCoreApplication::sendEvent(w ? w : f.txtUStoreID3, &tab);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_cmdStore_Click"), e);
    }
}

void FieldWatcher::txtPrinter_DblClick()
{
    BackToForm back{f};
    try {
        frmPickF2 &pick = frmPickF2::instance();
        FlexGrid &g = pick.grid();
        g.SetRows(1);
        const QStringList printers = PrintDocument::InstalledPrinters();
        for (int i = 0; i < printers.size(); ++i)
            g.AddItem(QString(QString::number(i) + QLatin1Char('\t') + printers[i]));
        if (pick.PickList(QString(), QStringLiteral("印表機名稱")))
            f.txtPrinter->setText(pick.PickDscp);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_txtPrinter_DblClick"), e);
    }
}
} // namespace

QString FieldWatcher::fieldCheck(QLineEdit *field)
{
    ReportCriteria c = f.Criteria();
    const QString refusal = FieldRefusal(c, field->objectName());
    for (const CriteriaField &cf : CriteriaFields()) {
        // a refused field keeps what the user typed, to be mended
        if (!refusal.isEmpty() && cf.name == field->objectName())
            continue;
        auto *edit = f.findChild<QLineEdit *>(cf.name);
        if (edit->text() != cf.text(c))
            edit->setText(cf.text(c));
    }
    if (const QString *name = CodeNameOf(c, field->objectName())) {
        QLineEdit *box = f.findChild<QLineEdit *>(NameFieldOf(field->objectName()));
        // every store picked stays so until a code is typed
        if (!(name->isEmpty() && field->text().isEmpty() && box->text() == AllStores))
            ShowUnitName(field, box, *name);
    }
    // a period field named on the status line as no date: the message goes once it holds one
    if (const QString label = PeriodFieldLabel(field->objectName()); !label.isEmpty()) {
        const QString told = PeriodDateRefusal(label, QString(), PeriodEnds::Required);
        if (f.elaMsg->Caption() == told && PeriodDateRefusal(label, field->text(), PeriodEnds::MayBeEmpty).isEmpty()
            && !TrimBlanks(field->text()).isEmpty())
            f.elaMsg->setCaption(QString());
    }
    // a batch has no name box: an unknown one is told on the status line, and
    // the word goes once the number is mended
    if (field == f.txtTKBatch || field == f.textTKBatch) {
        const QString notice = FieldNotice(c, field->objectName());
        if (!notice.isEmpty())
            f.elaMsg->setCaption(notice);
        else if (f.elaMsg->Caption() == UnknownBatch)
            f.elaMsg->setCaption(QString());
    }
    return refusal;
}

QString FieldWatcher::checkNow(QLineEdit *field)
{
    const auto c = m_checks.constFind(field);
    if (c == m_checks.constEnd())
        return {};
    try {
        return c->refusal(field);
    } catch (const std::exception &e) {
        ShowErrLog(c->label, e);
        return QString::fromUtf8(e.what());
    }
}

void WireCriteriaFields(fmQS412 &form)
{
    new FieldWatcher(form);
}

QString CheckOnLeaving(fmQS412 &form, QLineEdit *field)
{
    auto *fields = dynamic_cast<FieldWatcher *>(form.findChild<QObject *>(QStringLiteral("criteriaFields"), Qt::FindDirectChildrenOnly));
    return fields ? fields->checkNow(field) : QString();
}
