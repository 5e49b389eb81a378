#pragma once
// What every suite needs: a throw-away installation (bin/, DAT/, LOG/, its own
// settings store) and the scripted modal seam.
#include "base/modal.h"
#include <QString>
#include <QTemporaryDir>
#include <memory>

struct TempInstall {
    QTemporaryDir root;
    QString bin, dat, log, settings;
    // Creates the folders, points the program folder and the settings store
    // at them and runs InitGlobal unless told not to.
    explicit TempInstall(bool initGlobal = true);
    void writeIni(const QByteArray &content) const;   // DAT/IDPARAM.INI, bytes as given
    QByteArray readLog() const;                         // LOG/QS412.LOG
    QByteArray readErr() const;                         // LOG/QS412.ERR
};

// Installs a fresh scripted seam for the test and returns it.
ScriptedModal &Scripted();

// Called once per suite (from QTEST main via the macro below).
void InitTestProgram();

QByteArray ReadFileBytes(const QString &path);

#define QS412_TEST_MAIN(TestClass)                          \
    int main(int argc, char **argv)                         \
    {                                                       \
        QApplication app(argc, argv);                       \
        InitTestProgram();                                  \
        TestClass tc;                                       \
        QTEST_SET_MAIN_SOURCE_PATH                          \
        return QTest::qExec(&tc, argc, argv);               \
    }
