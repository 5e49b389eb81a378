#pragma once
// The user-rights check: takes over the user handed over by the menu program
// (once only), confirms the user and the group's right to run the program in
// the rights database, and hides the buttons the group may not use.
#include <QString>

class QWidget;

// True when the user may work; on false the message holds the reason (it may be empty).
bool SetRight(const QString &programId, QString &message, QWidget *window = nullptr);

// What a start that did not come through the menu program is told.
QString NotFromMenuText();
