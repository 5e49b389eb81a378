#pragma once
// "選取項目輔助視窗": lists the rows of a recordset the caller opened and hands
// back the picked code and description. One instance, hidden after a pick,
// placed at the bottom right corner of the screen.
#include "dialogs/CodePicker.h"

class Recordset;
class QAbstractButton;
class QPushButton;

class frmCombo : public CodePicker {
    Q_OBJECT
public:
    static frmCombo &instance();

    // Lists pRST from its current position to its end (first field the code,
    // second the description), even when that is nothing. True when a row was
    // picked: pvItem then holds its code and *pvF2 (when given) its
    // description; false leaves both unchanged. The recordset is closed once
    // read, before the list is shown.
    bool PickRST(Recordset &pRST, QString &pvItem, QString *pvF2 = nullptr,
                 const std::optional<QString> &pvLabel1 = std::nullopt,
                 const std::optional<QString> &pvLabel2 = std::nullopt);

    QAbstractButton *cmdBottom = nullptr;   // pages the list by 7 rows
    QPushButton *cmdCancel = nullptr;       // "離開"

protected:
    void RowPicked(int row) override;

private:
    frmCombo();
    void cmdBottom_Click();
    bool m_picked = false;
    QString m_code, m_dscp;
};
