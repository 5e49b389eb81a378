#pragma once
// Dates, numbers and text between the forms the program meets: what users type,
// what reports print, and the literals SQL text carries. Every date that is
// read from text goes through ParseDate; every picture ("YYYY/MM/DD",
// "#,##0", "0000") goes through Format. Reports call these once per printed
// line, so they parse their inputs by hand and allocate only their result.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

// ---- reading dates ---------------------------------------------------------

// A date is a year of four digits, a month and a day of one or two digits,
// separated by "/" or "-" (the same one twice), optionally followed by blanks
// (or "T") and a time h:mm or h:mm:ss (fractions of a second allowed).
// Blanks around the whole are ignored. 2024/02/30 is not a date.
bool IsDate(const QString &text);
bool IsDate(const QVariant &value);   // a QDate/QDateTime holds a date when valid; text goes through the parser
inline bool IsDate(const char *text) { return IsDate(QString::fromUtf8(text)); }

// The date and time of day of a text or value, local time; invalid when it is not a date.
QDateTime ParseDate(const QString &text);
QDateTime ParseDate(const QVariant &value);
inline QDateTime ParseDate(const char *text) { return ParseDate(QString::fromUtf8(text)); }

// The same, for steps that must stop when the value is not a date: throws
// QsError 13 ("型態不符合"), for the caller's guard to report.
constexpr long kTypeMismatch = 13;
QDateTime CDate(const QVariant &value);

// The numeric value of a text read the conventional way: blanks, tabs and line
// feeds anywhere are skipped, an optional sign, digits with at most one decimal
// point; reading stops at the first other character; nothing readable gives 0.
double Val(QStringView text);

// ---- writing dates and numbers ---------------------------------------------

// The platform's date-to-text forms as this program's users know them:
// 2024/5/1, and 2024/5/1 13:45:10 (the time left out at midnight).
QString ShortDate(QDate date);
QString GeneralDate(const QDateTime &dateTime);
inline QString GeneralDate(QDate date) { return ShortDate(date); }

// The picture formatter.
// Date pictures (letters in any case): YYYY, YY, MM (month), DD, hh/HH, mm/MM
// directly after an hour, with or without a colon between (minutes), ss; any
// other character is copied. A value that is not a date comes back as its text.
// Number pictures (holding "0" or "#"): "#,##0", "#,#0", "0000", "#,##0.00",
// literal text before and after, "%", and sections "positive;negative;zero".
// Numbers round half away from zero; text that is not a number comes back as is.
// An empty or null value gives ""; an empty picture the value's general text.
QString Format(const QVariant &value, const QString &picture);

// ---- the program's conversions ---------------------------------------------

// Display text of a date in the form of code (gCalendar when code is empty);
// "" when value is not a date.
QString DBDateDisp(const QVariant &value, const QString &code = {});
// The form in which a displayed date is handed to date functions and QuotDate;
// "" when the text is not a valid date of the gCalendar form.
QString DBDateSave(const QString &text);
// SQL literal of a date for the current dialect (gDateQuote); "NULL" when not a date.
QString QuotDate(const QVariant &value, const QString &provider = {});
// SQL string literal: quotes doubled, blanks trimmed, enclosed in single quotes.
QString QuotStr(const QString &value);
// SQL string literal of a value read from the database, to find its own rows
// again: quotes doubled, nothing trimmed (a code read from a fixed-width
// column keeps the blanks that make it equal to itself).
QString QuotRead(const QString &value);
// What a user typed, to be matched literally inside a LIKE pattern: "%", "_"
// and the escape character "!" are escaped with "!". The pattern is then
// followed by LikeEscape, which both servers take (and which also keeps
// PostgreSQL from reading a backslash as an escape).
QString LikeText(const QString &text);
inline const QString LikeEscape = QStringLiteral(" ESCAPE '!'");
// Numeric value of a text after its letters A to Z are removed ("T-1,500" -> -1).
double CVal(const QString &text);
// The text left-aligned in a field of exactly width bytes of code page 950.
QString PadRightB(const QString &text, int width);
// The text right-aligned in a field of exactly width bytes of code page 950,
// "0" characters before it; a text longer than the field keeps its first bytes.
QString PadZeroB(const QString &text, int width);
// Whether the text has a place in code page 950 for every character and takes
// at most width bytes there: the test a fixed-width field must pass before a
// value is written into it, since the pads above cut or replace silently.
enum class AnsiFit { Fits, TooLong, NotInCodePage };
AnsiFit FitAnsiField(const QString &text, int width);

// A database value as one table cell of a report: the column and row
// separators of the report tables ("|", ";") inside it become their full-width
// forms, so a customer name holding them keeps its cell in print and export.
QString TableCell(const QString &value);

// Leading and trailing blanks (spaces only) removed, as users' fields are trimmed.
QString TrimBlanks(const QString &text);
// The platform's number test: surrounding blanks, an optional sign, digits
// with group separators and at most one decimal point ("1,200.5", " -3 ").
bool IsNumeric(const QString &text);
