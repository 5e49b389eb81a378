// The connection-string reader and its masking: what is shown or logged of a
// connection string keeps no value behind a password key, and masking twice
// changes nothing more.
#include "db/basADODB.h"
#include "db/dbglobals.h"
#include "fuzzsupport.h"
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UseQuietModal();
    const QString cs = FuzzText(data, size);
    const QString masked = MaskPassword(cs);
    // masking is stable: a masked string has nothing left to mask
    FUZZ_CHECK(MaskPassword(masked) == masked);
    // and leaves no value behind a password key
    static const QString keys[] = {QStringLiteral("pwd"), QStringLiteral("password")};
    for (const QString &k : keys) {
        for (qsizetype at = masked.indexOf(k, 0, Qt::CaseInsensitive); at >= 0; at = masked.indexOf(k, at + 1, Qt::CaseInsensitive)) {
            qsizetype j = at + k.size();
            while (j < masked.size() && masked[j].isSpace())
                ++j;
            if (j < masked.size() && masked[j] == QLatin1Char('=')) {
                QStringView rest = QStringView(masked).mid(j + 1);
                qsizetype semi = rest.indexOf(QLatin1Char(';'));
                QStringView value = (semi < 0 ? rest : rest.left(semi)).trimmed();
                FUZZ_CHECK(value == QLatin1String("****"));
            }
        }
    }
    ConnectionStringError(cs);
    ProviderName(cs);
    BackendFor(cs);
    SetDialect(ProviderName(cs), cs);
    return 0;
}
