#pragma once
// "選取日期": a month calendar in a grid. The date fields of the main window
// open it with PickDate; the picked day is then in DATEPICKED. One instance,
// hidden after a pick; it keeps the month it showed last.
#include <QDate>
#include <QDialog>
#include <QVariant>

class FlexGridView;
class QLabel;
class QPushButton;
class QToolButton;

class frmFgDate : public QDialog {
    Q_OBJECT
public:
    static frmFgDate &instance();

    // Shows the month shown last (today's at the first use).
    bool PickDate();
    // Shows the month of pvDate with that day selected; a value that is not a
    // date shows today. True when a day was picked (then in DATEPICKED); false
    // when the user left with "離開" or Esc (DATEPICKED unchanged).
    bool PickDate(const QVariant &pvDate);
    // Opens on the date a field holds (a month field's "YYYYMM" on its first
    // day); an empty field or one holding no date shows the month shown last.
    bool PickDateFrom(const QString &fieldText);

    // Fills the calendar with the month of date and selects its day.
    void DoCalendar(const QDate &date);

    // Week rows the shown month needs (5 or 6).
    int WeekRows() const { return m_weekRows; }

    QDate DATEPICKED;

    FlexGridView *fgCal = nullptr;
    QLabel *Label1 = nullptr;       // "2024年 5月"
    QLabel *lblDate = nullptr;      // "2024/05/07"
    QToolButton *imgPrev = nullptr, *imgNext = nullptr;
    QPushButton *cmdExit = nullptr; // "離開"

protected:
    void reject() override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    frmFgDate();
    void build();
    void fgCal_Click(int row, int col);
    void StepMonth(int months, const QString &label);
    bool showModal();
    QString m_picked;   // the picked date text, "" until a pick
    int m_weekRows = 5;
};
