#pragma once
// Start-up: the entry procedure and the environment it prepares.
#include "base/environment.h"
#include <QString>

class QApplication;
class QWidget;

// Runs start-up in its fixed order. Returns true when the main window is shown
// and the event loop should run; false when start-up ended (second instance,
// stop message). A ProgramEnd thrown below is handled here.
bool Main(int &exitCode);

// Single-instance test; true when this is the only running instance. The lock
// is held until the process ends.
bool AcquireSingleInstance();
QString SingleInstanceLockPath(const QString &appPath);


void PlaceMainForm(QWidget &window);
void CenterForm(QWidget &window);
