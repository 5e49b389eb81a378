// The date parser and the conversions that read dates from outside text:
// IsDate/ParseDate, CDate, DBDateDisp, DBDateSave, QuotDate and the date pictures of Format.
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "fuzzsupport.h"
#include "base/globals.h"
#include "base/qserror.h"
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UseQuietModal();
    if (size == 0)
        return 0;
    // the first byte picks the settings the conversions depend on
    static const char *const calendars[] = {"YYYY/MM/DD", "CC/MM/DD", "CCMMDD", "YY/MM/DD", "YYYY/MM", "YYMMDD", "yyyy-MM-dd", "hh:mm YY"};
    static const char *const quotes[] = {"'", "#", "TO_DATE"};
    const uint8_t sel = data[0];
    gCalendar = QString::fromLatin1(calendars[sel & 7]);
    gDateQuote = QString::fromLatin1(quotes[(sel >> 3) % 3]);
    QString all = FuzzText(data + 1, size - 1);

    // "value\npicture": the picture part feeds Format and DBDateDisp's code
    qsizetype nl = all.indexOf(QLatin1Char('\n'));
    QString text = nl < 0 ? all : all.left(nl);
    QString picture = nl < 0 ? QString() : all.mid(nl + 1);

    bool isDate = IsDate(text);
    QDateTime dt = ParseDate(text);
    FUZZ_CHECK(isDate == dt.isValid());
    try {
        QDateTime c = CDate(QVariant(text));
        FUZZ_CHECK(isDate && c == dt);
    } catch (const QsError &e) {
        FUZZ_CHECK(!isDate && e.number == kTypeMismatch);
    }
    QString disp = DBDateDisp(QVariant(text), picture);
    FUZZ_CHECK(isDate || disp.isEmpty());
    DBDateSave(text);
    QString q = QuotDate(QVariant(text));
    FUZZ_CHECK(isDate || q == QLatin1String("NULL"));
    FUZZ_CHECK(!isDate || q != QLatin1String("NULL"));
    Format(QVariant(text), picture);
    if (dt.isValid())
        Format(QVariant(dt), picture);
    Val(text);
    return 0;
}
