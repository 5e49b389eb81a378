#pragma once
// The criteria fields of the main window's pages: their checks on leaving,
// the keys that move between them, and the pickers behind their buttons and
// double-clicks. WireCriteriaFields (wiring.h) connects them.
#include "reports/core/criteria.h"
#include <QString>

class QLineEdit;
class QWidget;
class fmQS412;

// Enter or Down arrow sends the Tab key to w (focus to the next field in tab
// order), Up arrow Shift+Tab; true when the key was one of these.
bool EnterToTab(QWidget *w, int keyCode);
// Selects the field's whole text.
void SelectAllText(QLineEdit *field);


// The check `field` makes when the user leaves it, run now on its text, with
// the same effects (txtEndDate rewritten, a ticket type's name emptied): the
// refusal's message, "" when accepted or when the field makes no check. A
// failure inside the check is reported under its label and its text returned.
QString CheckOnLeaving(fmQS412 &form, QLineEdit *field);
