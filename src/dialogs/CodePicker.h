#pragma once
// What the three code pickers (frmCode, frmCombo, frmPickF2) share: a modal
// window around a two-column grid fgCode (code, description) under one caption
// row, where a click, Enter or Space on a data row picks it and Esc or the
// title-bar box leaves without a pick. Each picker decides what a pick means.
#include <QDialog>
#include <QString>
#include <optional>

class FlexGrid;
class FlexGridView;
class QHBoxLayout;

class CodePicker : public QDialog {
    Q_OBJECT
public:
    FlexGridView *fgCode = nullptr;
    FlexGrid &grid();

protected:
    // controlBox false: no title-bar close box (frmCombo)
    CodePicker(const QString &objectName, const QString &caption, bool controlBox);

    // A data row was clicked, or Enter/Space was pressed on it.
    virtual void RowPicked(int row) = 0;
    // Esc, the title-bar box, or a leave button: hide without a pick.
    virtual void Leave() { hide(); }

    // Captions of columns 0 and 1, each only when given.
    void SetCaptions(const std::optional<QString> &label1, const std::optional<QString> &label2);
    // Ready for the keyboard: the first data row current and the grid focused.
    void PrepareShow();

    // frmCombo and frmPickF2 sit at the bottom right corner of the screen.
    void PlaceBottomRight();

    // Row of buttons under the grid; created on first use.
    QHBoxLayout *ButtonBar();

    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build(const QString &objectName, const QString &caption);
    QHBoxLayout *m_buttons = nullptr;
    bool m_bottomRight = false;
};
