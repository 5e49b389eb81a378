#pragma once
// Qt's own windows (file and print dialogs, the standard buttons of message
// boxes) in Traditional Chinese, as the rest of the program, and message
// boxes in an outline face at a size that reads well.
#include <QFont>

// The face and size of the text of message boxes.
QFont MessageFont();

// Loads Qt's zh_TW translations; false when they are not installed (Qt's
// windows then stay in English, nothing else changes).
bool InstallDesktopTexts();
