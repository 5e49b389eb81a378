// The text conversions that meet outside input: QuotStr (SQL literals), CVal,
// Val, PadRightB and PadZeroB (fixed-width fields in code page 950), TableCell, IsNumeric
// and the number pictures of Format.
#include "db/conversions.h"
#include "fuzzsupport.h"
#include "base/codepage.h"
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    UseQuietModal();
    if (size == 0)
        return 0;
    const int width = data[0] % 64;
    QString all = FuzzText(data + 1, size - 1);
    qsizetype nl = all.indexOf(QLatin1Char('\n'));
    QString text = nl < 0 ? all : all.left(nl);
    QString picture = nl < 0 ? QStringLiteral("#,##0") : all.mid(nl + 1);

    // a literal is one quoted string: every quote inside is doubled, and no
    // backslash or other character can end it early
    QString q = QuotStr(text);
    FUZZ_CHECK(q.size() >= 2 && q.front() == QLatin1Char('\'') && q.back() == QLatin1Char('\''));
    QStringView inner = QStringView(q).mid(1, q.size() - 2);
    for (qsizetype i = 0; i < inner.size(); ++i)
        if (inner[i] == QLatin1Char('\'')) {
            FUZZ_CHECK(i + 1 < inner.size() && inner[i + 1] == QLatin1Char('\''));
            ++i;
        }
    FUZZ_CHECK(inner.toString().replace(QStringLiteral("''"), QStringLiteral("'")) == TrimBlanks(text));

    CVal(text);
    Val(text);
    IsNumeric(text);

    // a fixed-width field holds exactly `width` bytes of code page 950
    QString padded = PadRightB(text, width);
    FUZZ_CHECK(ToAnsi(padded).size() == width);
    QString zeros = PadZeroB(text, width);
    FUZZ_CHECK(ToAnsi(zeros).size() == width);

    QString cell = TableCell(text);
    FUZZ_CHECK(!cell.contains(QLatin1Char('|')) && !cell.contains(QLatin1Char(';')));
    FUZZ_CHECK(cell.size() == text.size());

    Format(QVariant(text), picture);
    bool ok = false;
    double d = text.toDouble(&ok);
    if (ok)
        Format(QVariant(d), picture);
    return 0;
}
