#include "dialogs/frmProgress.h"
#include "reportoutput/outputfile.h"
#include "startup/bmZQ0102.h"
#include "base/desktoptexts.h"
#include "base/fonts.h"
#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // the package's version, answered before a screen is needed
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return std::printf("QS412 %s\n", QS412_VERSION) < 0;
    outputfile::IgnoreFileSignals();   // a size limit fails a save, it does not end the program
    outputfile::CleanUpOnTermination();   // a session ended by SIGTERM leaves no staging file behind
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);   // the main window ends the program after its exit confirmation
    RegisterFontSubstitutions();
    InstallDesktopTexts();
    RegisterModalWindows();
    int exitCode = 0;
    if (!Main(exitCode))
        return exitCode;
    return app.exec();
}
