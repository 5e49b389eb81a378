#pragma once
// The status line through which every part of the program reports short messages.
#include <QString>
#include <functional>

class vsElastic;

// Shows the text on the panel with a full bar, beeps (twice unless told), holds
// it for a moment and empties the bar again; the text stays.
void DispElaMsg(vsElastic *panel, const QString &text, int beeps = 2);

// Where the status line's texts also go when the program runs without a screen
// (the batch runner); unset on the desktop.
inline std::function<void(const QString &)> gStatusEcho;
// How long the full bar stays, in milliseconds: long enough for the eye on a
// screen; a run without one (the batch runner) sets 0.
inline int gStatusHoldMs = 200;
