// The reader of the cancellation log message (ticket type and number).
#include "fuzzsupport.h"
#include "base/qserror.h"
#include "tickets/tickets.h"
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UseQuietModal();
    const QString msg = FuzzText(data, size);
    try {
        QString type, no;
        ReadCancelLogMsg(msg, type, no);
        // what the program writes, it reads back
        QString t2, n2;
        if (!type.contains(QLatin1Char(':')) && !no.contains(QLatin1Char(':')) && type == type.trimmed() && no == no.trimmed()) {
            ReadCancelLogMsg(CancelLogMsg(type, no), t2, n2);
            FUZZ_CHECK(t2 == type && n2 == no);
        }
    } catch (const QsError &) {
        // an unreadable message is reported by the caller
    }
    try {
        LogMsgTKType(msg);
    } catch (const QsError &) {
    }
    return 0;
}
