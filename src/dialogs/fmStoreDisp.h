#pragma once
// The store selector: the chain's stores grouped by zone as an outline (a zone
// row opens to its store rows), limited to the stores the user's group may
// see. One instance, hidden after use, placed at the bottom right corner of
// the screen; the list is read from the database on every open.
#include <QDialog>
#include <QString>

class FlexGridView;
class QCheckBox;
class QPushButton;

class fmStoreDisp : public QDialog {
    Q_OBJECT
public:
    static fmStoreDisp &instance();

    // True when the user picked a store: StoreID and ZoneNo then hold it.
    // With "選擇所有的分店" ticked it is true with StoreID and ZoneNo empty,
    // which means every store. False when the user cancelled.
    bool SelectOneStore();
    // Builds the list from the database.
    void StoreDisp();

    QString ZoneNo, StoreID;

    FlexGridView *fgList = nullptr;
    QCheckBox *chkSelectStoreAll = nullptr;   // "選擇所有的分店"
    QPushButton *cmdOK = nullptr;             // "確定"
    QPushButton *cmdCancel = nullptr;         // "&X取消"

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    fmStoreDisp();
    void build();
    // StoreRight exists in the database of gCN
    bool RightsTableExists();
    void fgList_Click(int row);
    void cmdOK_Click();
    void chkSelectStoreAll_Click();
    void Cancel();

    QString m_mode;
    QString m_picked;          // "Y" when a pick was made
    bool m_cancelled = false;
    bool m_rightsFilter = false;
};
