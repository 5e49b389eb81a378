#pragma once
// Start-up: the entry procedure and the environment it prepares.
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

void InitGlobal(const QString &fileName = {}, const QString &folder = {});
// The PARAM keys of gIniFile into their globals, with their defaults.
void ReadIdParam();
QString LoginName();      // the login name, as the platform reports it
QString ComputerName();

void PlaceMainForm(QWidget &window);
void CenterForm(QWidget &window);
bool FileExists(const QString &path);

// Program folder: the folder of the executable, unless a test or tool set gAppPath.
QString AppPath();
