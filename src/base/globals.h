#pragma once
// Settings and user values shared by the whole program. Set during start-up,
// only read afterwards.
#include <QString>

class QWidget;

inline const QString gExeName = QStringLiteral("QS412");

inline QString gAppPath;        // program folder (the executable's folder), no trailing slash
inline QString gIniFile;        // ../DAT/IDPARAM.INI
inline QString gLogFile;        // ../LOG/QS412.LOG
inline QString gErrFile;        // ../LOG/QS412.ERR

inline QString gCustName;
inline QString gCalendar = QStringLiteral("YYYY/MM/DD");
inline QString gDateSep = QStringLiteral("/");
inline QString gLogoFile;
inline QString gAmtFmt = QStringLiteral("#,##0");
// How far behind its primary a standby may be, in minutes, for the bank file
// to be written from it (IDPARAM.INI, MaxReplayLag): a bank must not get a
// file that misses the latest redemptions.
inline double gMaxReplayLagMinutes = 5;

inline QString gUserID;
inline QString gGrpID;
inline QString gUserPwd;
inline QString gComputerName;
inline QString gIDMenuCntStr;
inline QString gAFlag, gDFlag, gUFlag, gPFlag;

inline QString gStoreID;
inline QString gOPDate;

inline QString gMsg;            // message text handed to the status line or the message dialog
inline QWidget *gMainForm = nullptr;
