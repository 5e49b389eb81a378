#include "base/desktoptexts.h"
#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

QFont MessageFont()
{
    // The Kai face carries bitmap strikes up to 16 pixels, which show at the
    // default size as ragged text; the Ming face is outline only. 12 points
    // keeps a message readable on the screens of the stores.
    return QFont(QStringLiteral("新細明體"), 12);
}

bool InstallDesktopTexts()
{
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *qt = new QTranslator(qApp);
    if (!qt->load(QStringLiteral("qtbase_zh_TW"), dir)) {
        delete qt;
        return false;
    }
    QCoreApplication::installTranslator(qt);
    return true;
}
