// The INI reader (IDPARAM.INI and the like) on any file content.
#include "fuzzsupport.h"
#include "base/settings.h"
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UseQuietModal();
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    static const char *const keys[][2] = {{"PARAM", "IDMSG"}, {"PARAM", "CustName"}, {"SYS", "ID"}, {"", ""}, {"PARAM", ""}};
    for (const auto &k : keys) {
        QString v = ReadIniText(content, QString::fromLatin1(k[0]), QString::fromLatin1(k[1]));
        FUZZ_CHECK(v.size() <= 255 && !v.contains(QChar(0)));
    }
    return 0;
}
