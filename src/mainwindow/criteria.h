#pragma once
// The criteria fields of the main window's pages: their checks on leaving,
// the keys that move between them, and the pickers behind their buttons and
// double-clicks. WireCriteriaFields (wiring.h) connects them.
#include <QString>

class QLineEdit;
class QWidget;

// Enter or Down arrow sends the Tab key to w (focus to the next field in tab
// order), Up arrow Shift+Tab; true when the key was one of these.
bool EnterToTab(QWidget *w, int keyCode);
// Selects the field's whole text.
void SelectAllText(QLineEdit *field);


// The checks on leaving a field: the message of a refusal, "" when accepted.
QString MonthRefusal(const QString &text);      // txtMonthB, txtMonthE
QString DayRangeRefusal(const QString &text);   // txtDayRange(i)
// txtEndDate: a date is rewritten as YYYY/MM/DD in text.
QString EndDateRefusal(QString &text);
