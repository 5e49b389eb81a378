#pragma once
// "代碼輸入輔助視窗": runs a query of codes and descriptions and writes the
// picked row straight into the caller's text fields. One instance, hidden
// after a pick.
#include "dialogs/CodePicker.h"
#include <QPointer>

class QLineEdit;

class frmCode : public CodePicker {
    Q_OBJECT
public:
    static frmCode &instance();

    // Lists the rows of pvSQL (its first two columns: code, description).
    // False when the query gave no row (nothing shown, fields untouched);
    // true otherwise, whether or not a row was picked. A pick writes the code
    // into ptxt1 and then, when ptxt2 is given, the description into ptxt2
    // (the same field twice ends with the description).
    bool ShowPick(const QString &pvSQL, QLineEdit *ptxt1, QLineEdit *ptxt2,
                  const std::optional<QString> &pvLabel1 = std::nullopt,
                  const std::optional<QString> &pvLabel2 = std::nullopt);

    // The pickers' query-to-grid loader (basADOFG), reached through the
    // window as callers of the picker know it.
    bool FGLoad_NoRedraw(FlexGrid &pFG, const QString &pvSQL, int *pvRecCount = nullptr);

    QString fvCode;   // the code picked last

protected:
    void RowPicked(int row) override;

private:
    frmCode();
    QPointer<QLineEdit> ptxt1, ptxt2;
};
