#pragma once
// The criteria fields of the main window's pages: their checks on leaving,
// the keys that move between them, and the pickers behind their buttons and
// double-clicks. WireCriteriaFields (wiring.h) connects them.
#include <QString>
#include <array>

class QLineEdit;
class QWidget;
class fmQS412;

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
// The day ranges must grow from one filled field to the next (empty ones and
// those of no days are skipped), or the ranges overlap and a ticket counts
// twice: the refusal of field i against the filled field before it,
// "區間(i+1)須大於區間(p+1)"; "" when in order. RangesRefusal checks all five
// and tells the first field refused (-1 none).
QString DayRangeOrderRefusal(const std::array<QString, 5> &texts, int i);
QString RangesRefusal(const std::array<QString, 5> &texts, int *field = nullptr);
// A cut-off date before the first day of the start month would count
// negative days: its refusal, "" when in order or when either text is no
// date or month (their own checks tell that).
QString CutoffRefusal(const QString &endText, const QString &monthB);
// The five day-range texts of the page.
std::array<QString, 5> DayRangeTexts(const fmQS412 &form);

// The period fields a report reads, checked before it runs: a field that
// holds text that is not a date (or nothing, where the report needs both
// ends) stops it with "<field>:日期格式錯誤" on the status line and the cursor
// in that field. False when stopped. Empty ends stay open for the reports
// that take them so.
enum class PeriodEnds { Required, MayBeEmpty };
bool PeriodFieldsOK(fmQS412 &form, QLineEdit *start, QLineEdit *end, PeriodEnds ends = PeriodEnds::Required);
// The message of that check for one field's text, "" when accepted.
QString PeriodDateRefusal(const QString &fieldLabel, const QString &text, PeriodEnds ends);

// The name box beside a selling or redeeming unit's code, filled when the
// user leaves the code: the unit's name, or UnknownUnit in red for a code no
// unit has (the report still runs: an unknown code is a valid criterion).
inline const QString UnknownUnit = QStringLiteral("查無此單位");
// The notice its field's check left for the user ("" none): UnknownUnit for
// a unit code nobody knows.
QString FieldNotice(fmQS412 &form, QLineEdit *field);

// The check `field` makes when the user leaves it, run now on its text, with
// the same effects (txtEndDate rewritten, a ticket type's name emptied): the
// refusal's message, "" when accepted or when the field makes no check. A
// failure inside the check is reported under its label and its text returned.
QString CheckOnLeaving(fmQS412 &form, QLineEdit *field);
