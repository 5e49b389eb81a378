#pragma once
// The program's environment, as start-up prepares it: its folder, the
// settings file and the logs beside it, the user and the computer.
#include <QString>

// Program folder: the folder of the executable, unless a test or tool set gAppPath.
QString AppPath();
// The settings file, the logs and the PARAM keys, from the program folder
// (or `folder`): DAT and LOG beside it, as the product family lays them out.
void InitGlobal(const QString &fileName = {}, const QString &folder = {});
// The PARAM keys of gIniFile into their globals, with their defaults.
void ReadIdParam();
QString LoginName();      // the login name, as the platform reports it
QString ComputerName();
bool FileExists(const QString &path);
