#pragma once
// The program's one modal message box with large buttons. One instance,
// hidden (not destroyed) after each use.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QSqlQuery;
class QTableView;

class frmSure : public QDialog {
    Q_OBJECT
public:
    static frmSure &instance();

    // pRST (the list mode) is accepted and ignored: no caller lists rows.
    bool SHOWMSG(const QString &pvMsg, const QString &pvTitle, const QString &pvReturn,
                 QSqlQuery *pRST, const QString &pvButtonOKTitle, const QString &pvButtonCancelTitle,
                 bool &pbShortSize, const QString &pvButtonOptionTitle);
    // The usual call: a notice with only the OK button.
    bool SHOWMSG(const QString &pvMsg, const QString &pvTitle = QStringLiteral("訊息視窗"),
                 const QString &pvReturn = QStringLiteral("N"));

    bool OptionPressed() const { return m_option; }

    QFrame *vsElastic2, *ela1, *elaList, *elaSure;
    QLabel *elaMsg;
    QTableView *fgList;
    QPushButton *cmdOK, *cmdCancel, *cmdOption;

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    frmSure();
    void layoutFor(bool shortSize);
    bool m_answer = false;
    bool m_option = false;
};
