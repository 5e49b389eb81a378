#pragma once
// "代碼輸入輔助視窗" for lists the caller fills itself (the printer list): the
// caller empties fgCode down to its caption row, appends "code<TAB>description"
// rows and calls PickList. One instance, hidden after a pick, placed at the
// bottom right corner of the screen.
#include "dialogs/CodePicker.h"

class QPushButton;

class frmPickF2 : public CodePicker {
    Q_OBJECT
public:
    static frmPickF2 &instance();

    // True when a row was picked; it is then in PickCode and PickDscp.
    bool PickList(const std::optional<QString> &pvColHead1 = std::nullopt,
                  const std::optional<QString> &pvColHead2 = std::nullopt);

    QString PickCode, PickDscp;
    QPushButton *cmdCancel = nullptr;   // "取消"

protected:
    void RowPicked(int row) override;

private:
    frmPickF2();
    bool m_cancelled = true;
};
