#pragma once
// The status line through which every part of the program reports short messages.
#include <QString>

class vsElastic;

// Shows the text on the panel with a full bar, beeps (twice unless told), holds
// it for a moment and empties the bar again; the text stays.
void DispElaMsg(vsElastic *panel, const QString &text, int beeps = 2);
