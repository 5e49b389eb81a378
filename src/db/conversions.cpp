/*
 * Converts values between dates, numbers and text: it parses date text into DateParts, renders
 * dates and numbers through picture strings, and builds SQL literals and fixed-width code-page
 * fields. The functions that take a QVariant date go through toParts, which accepts QDate,
 * QDateTime, QString or QByteArray and fills a DateParts; the formatters then append to a stack
 * Buf that becomes one QString at the end. Number pictures are split into sections, each parsed
 * into a NumberPicture, and applied to a Digits record that is rounded in place. DBDateDisp,
 * DBDateSave and QuotDate read the shared settings gCalendar, gDateSep and gDateQuote, so their
 * output follows those values.
 */
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/codepage.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/qserror.h"
#include <algorithm>
#include <QVarLengthArray>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// A date split into its fields. The hot paths (pictures, literals, display
// forms) work on these, never on QDateTime, so that no time-zone lookup runs
// per printed line.
struct DateParts {
    int y = 0, m = 0, d = 0;
    int hh = 0, mi = 0, ss = 0, ms = 0;
    // Milliseconds are ignored, so 00:00:00.500 still counts as midnight and the display forms
    // drop its time.
    bool midnight() const { return hh == 0 && mi == 0 && ss == 0; }
};

inline bool isDigit(QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }
inline bool isBlank(QChar c) { return c.unicode() == ' ' || c.unicode() == '\t'; }
// Only A to Z are folded; every other character comes back unchanged, which lets picture letters
// match in either case.
inline char16_t lowerAscii(QChar c)
{
    char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
}

// Reads 1..maxDigits digits at pos; -1 when there is none.
int readInt(QStringView s, qsizetype &pos, int maxDigits)
{
    // pos moves past every digit read, even when the result is -1 because a further digit follows,
    // so callers treat -1 as failure and do not reuse pos.
    int v = 0, n = 0;
    while (pos < s.size() && n < maxDigits && isDigit(s[pos])) {
        v = v * 10 + (s[pos].unicode() - '0');
        ++pos;
        ++n;
    }
    if (pos < s.size() && n == maxDigits && isDigit(s[pos]))
        return -1;   // more digits than the field allows
    return n ? v : -1;
}

bool parseText(QStringView s, DateParts &p)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    s = s.mid(b, e - b);
    // The shortest date that can pass, "2024/1/1", has 8 characters, so anything shorter is
    // rejected before any index is read.
    if (s.size() < 8)
        return false;

    qsizetype pos = 0;
    // readInt would also accept fewer digits, so the year is forced to exactly four by checking
    // these characters first.
    for (int i = 0; i < 4; ++i)
        if (!isDigit(s[i]))
            return false;
    // Reset so that the time fields stay zero for date-only text and nothing from an earlier call
    // survives.
    p = {};
    p.y = readInt(s, pos, 4);
    // Years 0000 to 0099 are refused even though they are four digits.
    if (pos != 4 || p.y < 100)
        return false;
    // The separator is remembered so the second must match it: "2024/05-01" fails at the month
    // check.
    QChar sep = s[pos];
    if (sep != u'/' && sep != u'-')
        return false;
    ++pos;
    p.m = readInt(s, pos, 2);
    if (p.m < 0 || pos >= s.size() || s[pos] != sep)
        return false;
    ++pos;
    p.d = readInt(s, pos, 2);
    // QDate::isValid checks the day against the month's length and leap years: 2024/02/29 passes,
    // 2024/02/30 fails.
    if (p.d < 0 || !QDate::isValid(p.y, p.m, p.d))
        return false;
    if (pos == s.size())
        return true;

    // a time of day after blanks or an ISO "T"
    if (s[pos] == u'T') {
        ++pos;
    } else {
        if (!isBlank(s[pos]))
            return false;
        while (pos < s.size() && isBlank(s[pos]))
            ++pos;
    }
    p.hh = readInt(s, pos, 2);
    if (p.hh < 0 || p.hh > 23 || pos >= s.size() || s[pos] != u':')
        return false;
    ++pos;
    p.mi = readInt(s, pos, 2);
    if (p.mi < 0 || p.mi > 59)
        return false;
    if (pos < s.size() && s[pos] == u':') {
        ++pos;
        p.ss = readInt(s, pos, 2);
        if (p.ss < 0 || p.ss > 59)
            return false;
        if (pos < s.size() && s[pos] == u'.') {
            ++pos;
            // The first three fraction digits become milliseconds at 100, 10 and 1 each; later
            // digits are consumed but dropped: ".5" gives 500 and ".1234" gives 123.
            int scale = 100, digits = 0;
            while (pos < s.size() && isDigit(s[pos])) {
                if (scale) {
                    p.ms += (s[pos].unicode() - '0') * scale;
                    scale /= 10;
                }
                ++pos;
                ++digits;
            }
            if (!digits)
                return false;
        }
    }
    // Any character left over after the time makes the whole text not a date.
    return pos == s.size();
}

bool fromDate(QDate d, DateParts &p)
{
    if (!d.isValid())
        return false;
    p = {};
    p.y = d.year();
    p.m = d.month();
    p.d = d.day();
    return true;
}

bool fromDateTime(const QDateTime &dt, DateParts &p)
{
    if (!dt.isValid())
        return false;
    // The fields are taken as the QDateTime holds them, in its own time spec, with no conversion.
    QDate d = dt.date();
    QTime t = dt.time();
    if (!fromDate(d, p))
        return false;
    p.hh = t.hour();
    p.mi = t.minute();
    p.ss = t.second();
    p.ms = t.msec();
    return true;
}

bool toParts(const QVariant &v, DateParts &p)
{
    // Byte arrays are decoded as UTF-8 and then parsed like text; every other type, numbers and
    // null included, gives false.
    switch (v.typeId()) {
    case QMetaType::QDate:
        return fromDate(v.toDate(), p);
    case QMetaType::QDateTime:
        return fromDateTime(v.toDateTime(), p);
    case QMetaType::QString:
        return parseText(v.toString(), p);
    case QMetaType::QByteArray:
        return parseText(QString::fromUtf8(v.toByteArray()), p);
    default:
        return false;   // numbers, null and the rest are not dates
    }
}

QDateTime toDateTime(const DateParts &p)
{
    // Built with the constructor's default time spec, local time.
    return QDateTime(QDate(p.y, p.m, p.d), QTime(p.hh, p.mi, p.ss, p.ms));
}

// Results are built on the stack and become a QString once, with one allocation.
class Buf {
public:
    Buf &operator+=(char16_t c)
    {
        a.append(c);
        return *this;
    }
    Buf &operator+=(QChar c) { return *this += c.unicode(); }
    Buf &operator+=(QStringView s)
    {
        a.append(reinterpret_cast<const char16_t *>(s.data()), s.size());
        return *this;
    }
    Buf &operator+=(const QString &s) { return *this += QStringView(s); }
    // Each Latin-1 byte is widened to its code point; the uchar cast keeps bytes of 0x80 and above
    // from turning negative.
    Buf &operator+=(QLatin1StringView s)
    {
        for (char c : s)
            a.append(char16_t(uchar(c)));
        return *this;
    }
    QString str() const { return QString(reinterpret_cast<const QChar *>(a.constData()), a.size()); }
    // The view points into this Buf and is valid only while it lives and is not appended to.
    QStringView view() const { return QStringView(a.constData(), a.size()); }

private:
    // Up to 120 UTF-16 units stay inline; longer results spill to the heap.
    QVarLengthArray<char16_t, 120> a;
};

void put2(Buf &out, int v)
{
    // Writes only the tens and units of v, zero-padded: 5 gives "05" and 123 gives "23".
    out += QChar(u'0' + (v / 10) % 10);
    out += QChar(u'0' + v % 10);
}

void put4(Buf &out, int v)
{
    // Four digits with leading zeros: 2024 gives "2024" and 987 gives "0987".
    out += QChar(u'0' + (v / 1000) % 10);
    out += QChar(u'0' + (v / 100) % 10);
    put2(out, v);
}

void putInt(Buf &out, int v)
{
    // No padding; 16 bytes hold any int with its sign.
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out += QLatin1StringView(buf, r.ptr - buf);
}

// Length of the run of letter c (any case) at pos.
qsizetype runOf(QStringView s, qsizetype pos, char16_t c)
{
    qsizetype n = 0;
    while (pos + n < s.size() && lowerAscii(s[pos + n]) == c)
        ++n;
    return n;
}

void formatDateInto(Buf &out, const DateParts &p, QStringView pic)
{
    // end of the last hour field, for the rule that mm after an hour means minutes
    qsizetype hourEnd = -2;
    for (qsizetype i = 0; i < pic.size();) {
        char16_t c = lowerAscii(pic[i]);
        qsizetype run = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 's') ? runOf(pic, i, c) : 0;
        // A run of four or more takes four letters and a run of two or three takes two, and the
        // rest is handled on the next pass: "YYY" for 2024 gives "24Y".
        if (c == 'y' && run >= 4) {
            put4(out, p.y);
            i += 4;
        } else if (c == 'y' && run >= 2) {
            put2(out, p.y % 100);
            i += 2;
        } else if (c == 'm' && run >= 2) {
            // MM means minutes only when it starts right where an hour ended or one place later
            // after a colon: in "hh:mm" the hour ends at 2 and MM at 3 reads minutes, while
            // "YYYY/MM/DD" has no hour, so MM is the month. hourEnd starting at -2 keeps both
            // tests false until an hour is written.
            bool minutes = i == hourEnd || (i == hourEnd + 1 && pic[hourEnd] == u':');
            put2(out, minutes ? p.mi : p.m);
            i += 2;
        } else if (c == 'd' && run >= 2) {
            put2(out, p.d);
            i += 2;
        } else if (c == 'h' && run >= 2) {
            put2(out, p.hh);
            i += 2;
            hourEnd = i;
        } else if (c == 's' && run >= 2) {
            put2(out, p.ss);
            i += 2;
        } else {
            // Any other character, a single Y, M, D, H or S included, is copied as it stands.
            out += pic[i];
            ++i;
        }
    }
}

QString formatDate(const DateParts &p, QStringView pic)
{
    Buf out;
    formatDateInto(out, p, pic);
    return out.str();
}

void shortDateInto(Buf &out, const DateParts &p)
{
    // No zero padding, so 2024-05-01 gives "2024/5/1".
    putInt(out, p.y);
    out += u'/';
    putInt(out, p.m);
    out += u'/';
    putInt(out, p.d);
}

QString generalDate(const DateParts &p)
{
    Buf out;
    shortDateInto(out, p);
    // Milliseconds are never printed, and the time is left out at midnight.
    if (!p.midnight()) {
        out += u' ';
        put2(out, p.hh);
        out += u':';
        put2(out, p.mi);
        out += u':';
        put2(out, p.ss);
    }
    return out.str();
}

// ---- numbers ----

// Reads a number the conventional way, skipping characters for which skip() is true.
template <class Skip>
double valRead(QStringView s, Skip skip)
{
    // Blanks, tabs, line feeds and skipped characters are dropped anywhere, even between digits,
    // so "1 2 3" reads as 123; a second point or any other character ends the reading: "1.2.3"
    // gives 1.2.
    QVarLengthArray<char, 64> buf;
    bool sign = false, dot = false, digits = false;
    for (QChar ch : s) {
        char16_t c = ch.unicode();
        if (c == ' ' || c == '\t' || c == '\n' || skip(c))
            continue;
        if (c >= '0' && c <= '9') {
            buf.append(char(c));
            digits = true;
        } else if (c == '.' && !dot) {
            if (!digits)
                buf.append('0');
            buf.append('.');
            dot = true;
        } else if ((c == '-' || c == '+') && !sign && !dot && !digits) {
            if (c == '-')
                buf.append('-');
            sign = true;
        } else {
            break;
        }
    }
    if (!digits)
        return 0;
    double v = 0;
    std::from_chars(buf.data(), buf.data() + buf.size(), v);
    // std::from_chars leaves v at 0 when it fails, and negative zero becomes 0, so "-0" gives 0.
    return v == 0 ? 0.0 : v;
}

struct NumberPicture {
    QStringView prefix, suffix;
    int minInt = 0, minFrac = 0, maxFrac = 0;
    bool group = false, percent = false;
};

NumberPicture parseNumberPicture(QStringView sec)
{
    // The first and last of "0#.," bound the numeric part; what lies before is the prefix and what
    // lies after the suffix. "Total #,##0.0#" gives prefix "Total ", grouping, minInt 1, minFrac 1
    // and maxFrac 2.
    NumberPicture np;
    qsizetype first = -1, last = -1;
    for (qsizetype i = 0; i < sec.size(); ++i) {
        char16_t c = sec[i].unicode();
        if (c == '0' || c == '#' || c == '.' || c == ',') {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // A section with no placeholders is all prefix; the number still follows it, rounded to a
    // whole number.
    if (first < 0) {
        np.prefix = sec;
        return np;
    }
    np.prefix = sec.left(first);
    np.suffix = sec.mid(last + 1);
    bool inFrac = false, seenDigit = false;
    for (qsizetype i = first; i <= last; ++i) {
        char16_t c = sec[i].unicode();
        if (c == '.') {
            inFrac = true;
        } else if (c == ',') {
            // a comma between placeholders of the integer part asks for grouping
            if (!inFrac && seenDigit)
                np.group = true;
        } else if (c == '0' || c == '#') {
            seenDigit = true;
            if (inFrac) {
                ++np.maxFrac;
                if (c == '0')
                    np.minFrac = np.maxFrac;
            } else if (c == '0') {
                ++np.minInt;
            }
        }
    }
    np.percent = np.prefix.contains(u'%') || np.suffix.contains(u'%');
    return np;
}

// The decimal digits of a number, without sign: integer part and fraction.
struct Digits {
    char buf[800];
    int intLen = 0, fracLen = 0;   // buf = intLen digits, then fracLen digits
    bool negative = false;
};

void digitsOf(double v, Digits &d)
{
    // Negative zero is not marked negative, so it never prints a minus sign.
    d.negative = std::signbit(v) && v != 0;
    char tmp[400];
    // the shortest text that reads back as v, so that 2.675 rounds like the decimal it shows
    auto r = std::to_chars(tmp, tmp + sizeof tmp, std::fabs(v), std::chars_format::fixed);
    int n = int(r.ptr - tmp);
    int i = 0;
    d.intLen = d.fracLen = 0;
    // Digits before the point form the integer part; with no point the second loop starts past the
    // end and fracLen stays 0.
    for (; i < n && tmp[i] != '.'; ++i)
        d.buf[d.intLen++] = tmp[i];
    for (++i; i < n; ++i)
        d.buf[d.intLen + d.fracLen++] = tmp[i];
}

void digitsOf(qlonglong v, Digits &d)
{
    d.negative = v < 0;
    // The magnitude is taken in unsigned arithmetic so LLONG_MIN, which has no positive long long,
    // still yields its digits.
    unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    auto r = std::to_chars(d.buf, d.buf + 32, u);
    d.intLen = int(r.ptr - d.buf);
    d.fracLen = 0;
}

// Rounds half away from zero to maxFrac decimals, in place.
void roundDigits(Digits &d, int maxFrac)
{
    if (d.fracLen <= maxFrac)
        return;
    // Only the first dropped digit decides, and the digits are of the magnitude, so rounding is
    // half away from zero: 2.675 with two decimals holds "2675", the dropped '5' carries and "267"
    // becomes "268", giving 2.68.
    bool up = d.buf[d.intLen + maxFrac] >= '5';
    d.fracLen = maxFrac;
    int k = d.intLen + d.fracLen - 1;
    while (up && k >= 0) {
        if (d.buf[k] == '9') {
            d.buf[k] = '0';
            --k;
        } else {
            ++d.buf[k];
            up = false;
        }
    }
    if (up) {   // 999.6 -> 1000
        memmove(d.buf + 1, d.buf, d.intLen + d.fracLen);
        d.buf[0] = '1';
        ++d.intLen;
    }
}

void formatNumberInto(Buf &out, Digits &d, const NumberPicture &np, bool showSign)
{
    roundDigits(d, np.maxFrac);
    const char *ip = d.buf;
    int il = d.intLen;
    // Leading zeros are skipped so il counts significant integer digits; 0.5 gives il 0 and minInt
    // pads the zero back.
    while (il > 0 && *ip == '0') {
        ++ip;
        --il;
    }
    int fl = d.fracLen;
    // Trailing fraction zeros beyond minFrac are dropped: 1.50 with "0.0#" prints "1.5".
    while (fl > np.minFrac && d.buf[d.intLen + fl - 1] == '0')
        --fl;
    // The zero test runs after rounding, so -0.004 with "0.00" rounds to "0.00" and prints with no
    // minus sign.
    bool zero = il == 0;
    for (int k = 0; k < d.fracLen && zero; ++k)
        zero = d.buf[d.intLen + k] == '0';

    if (showSign && d.negative && !zero)
        out += u'-';
    out += np.prefix;
    int pad = np.minInt > il ? np.minInt - il : 0;
    int total = pad + il;
    for (int k = 0; k < total; ++k) {
        // A comma goes before each digit that leaves a multiple of three after it: seven digits
        // put commas before the second and fifth, "1,234,567".
        if (np.group && k > 0 && (total - k) % 3 == 0)
            out += u',';
        out += QChar(char16_t(k < pad ? '0' : ip[k - pad]));
    }
    // At least minFrac decimals are shown, padded with zeros past the digits there are: integer 5
    // with "0.00" gives "5.00".
    int shown = fl > np.minFrac ? fl : np.minFrac;
    if (shown > 0) {
        out += u'.';
        for (int k = 0; k < shown; ++k)
            out += QChar(char16_t(k < fl ? d.buf[d.intLen + k] : '0'));
    }
    out += np.suffix;
}

enum class NumKind { None, Integer, Real };

NumKind numberOf(const QVariant &v, qlonglong &iv, double &dv)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char:
        iv = v.toLongLong();
        return NumKind::Integer;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Unsigned values above LLONG_MAX go to double rather than wrap to a negative integer.
        if (v.toULongLong() <= qulonglong(LLONG_MAX)) {
            iv = v.toLongLong();
            return NumKind::Integer;
        }
        dv = v.toDouble();
        return NumKind::Real;
    case QMetaType::Double:
    case QMetaType::Float:
        dv = v.toDouble();
        return std::isfinite(dv) ? NumKind::Real : NumKind::None;
    case QMetaType::QString: {
        const QString text = v.toString();
        QStringView s = QStringView(text).trimmed();
        bool ok = false;
        // Text is tried as an integer first so "12" stays exact, then as a double; "1,500.25"
        // fails both and is read again with its commas removed. A non-finite result gives None.
        iv = s.toLongLong(&ok);
        if (ok)
            return NumKind::Integer;
        dv = s.toDouble(&ok);
        if (ok && std::isfinite(dv))
            return NumKind::Real;
        if (s.contains(u',')) {   // a number shown with thousands separators
            QString plain = s.toString().remove(u',');
            dv = plain.toDouble(&ok);
            if (ok && std::isfinite(dv))
                return NumKind::Real;
        }
        return NumKind::None;
    }
    default:
        return NumKind::None;
    }
}

QString formatNumber(NumKind kind, qlonglong iv, double dv, QStringView picture)
{
    // sections: positive;negative;zero
    QStringView secs[3];
    int nsec = 0;
    qsizetype start = 0;
    // At most three sections are taken, and text after a third ";" is dropped. With
    // "#,##0;(#,##0);-", -1500 prints "(1,500)" because the negative section shows no sign of its
    // own, and 0 prints "-", a section with no placeholders whose zero has no digits.
    for (qsizetype i = 0; i <= picture.size() && nsec < 3; ++i) {
        if (i == picture.size() || picture[i] == u';') {
            secs[nsec++] = picture.mid(start, i - start);
            start = i + 1;
        }
    }
    bool negative = kind == NumKind::Integer ? iv < 0 : dv < 0;
    bool isZero = kind == NumKind::Integer ? iv == 0 : dv == 0;
    QStringView sec = secs[0];
    bool showSign = true;
    // An empty zero or negative section falls back to the first section, where the sign is
    // printed.
    if (isZero && nsec >= 3 && !secs[2].isEmpty()) {
        sec = secs[2];
    } else if (negative && nsec >= 2 && !secs[1].isEmpty()) {
        sec = secs[1];
        showSign = false;
    }
    NumberPicture np = parseNumberPicture(sec);
    Digits d;
    if (np.percent) {
        // A "%" in prefix or suffix scales by 100 first: 0.125 with "0.0%" gives "12.5%"; an
        // infinite product is returned as QString::number's text.
        double scaled = (kind == NumKind::Integer ? double(iv) : dv) * 100.0;
        if (!std::isfinite(scaled))
            return QString::number(scaled);
        digitsOf((kind == NumKind::Integer ? double(iv) : dv) * 100.0, d);
    } else if (kind == NumKind::Integer) {
        digitsOf(iv, d);
    } else {
        digitsOf(dv, d);
    }
    Buf out;
    formatNumberInto(out, d, np, showSign);
    return out.str();
}

bool isNumberPicture(QStringView picture)
{
    // Any "0" or "#" anywhere in the picture, literal text included, selects the number path.
    for (QChar c : picture)
        if (c == u'0' || c == u'#')
            return true;
    return false;
}

// The general text of a value: dates in the platform's form, numbers plain.
QString generalText(const QVariant &v)
{
    DateParts p;
    if ((v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) && toParts(v, p))
        return generalDate(p);
    qlonglong iv = 0;
    double dv = 0;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        if (numberOf(v, iv, dv) == NumKind::Real)
            return QString::number(dv, 'g', 15);
        break;
    default:
        break;
    }
    return v.toString();
}

inline QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    // Only spaces are trimmed here, not tabs, unlike the date parser.
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.mid(b, e - b);
}

} // namespace

// ---- reading dates -----------------------------------------------------------

bool IsDate(const QString &text)
{
    DateParts p;
    return parseText(text, p);
}

bool IsDate(const QVariant &value)
{
    DateParts p;
    return toParts(value, p);
}

QDateTime ParseDate(const QString &text)
{
    DateParts p;
    return parseText(text, p) ? toDateTime(p) : QDateTime();
}

QDateTime ParseDate(const QVariant &value)
{
    // A QDateTime comes back as it is, keeping its time spec and milliseconds without the
    // DateParts round trip.
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    DateParts p;
    return toParts(value, p) ? toDateTime(p) : QDateTime();
}

QDateTime CDate(const QVariant &value)
{
    QDateTime dt = ParseDate(value);
    // Invalid covers every value toParts refuses, null and numbers included.
    if (!dt.isValid())
        throw QsError(kTypeMismatch, QStringLiteral("型態不符合"));
    return dt;
}

double Val(QStringView text)
{
    return valRead(text, [](char16_t) { return false; });
}

// ---- writing dates and numbers -----------------------------------------------

QString ShortDate(QDate date)
{
    DateParts p;
    if (!fromDate(date, p))
        return {};
    Buf out;
    shortDateInto(out, p);
    return out.str();
}

QString GeneralDate(const QDateTime &dateTime)
{
    DateParts p;
    return fromDateTime(dateTime, p) ? generalDate(p) : QString();
}

QString Format(const QVariant &value, const QString &picture)
{
    // Checks run in order: null, empty text, empty picture, number picture, date picture.
    // Format(1234.5, "#,##0.00") gives "1,234.50", Format(QDate(2024,5,1), "YYYY/MM/DD") gives
    // "2024/05/01", and Format("abc", "#,##0") gives "abc".
    if (value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return {};
    if (picture.isEmpty())
        return generalText(value);
    if (isNumberPicture(picture)) {
        qlonglong iv = 0;
        double dv = 0;
        NumKind kind = numberOf(value, iv, dv);
        if (kind == NumKind::None)
            return generalText(value);
        return formatNumber(kind, iv, dv, picture);
    }
    DateParts p;
    if (!toParts(value, p))
        return generalText(value);
    return formatDate(p, picture);
}

// ---- the program's conversions -----------------------------------------------

QString DBDateDisp(const QVariant &value, const QString &code)
{
    Buf out;
    // out lives outside the try so the catch can return whatever text was built before the
    // exception.
    try {
        DateParts p;
        if (!toParts(value, p))
            return {};
        const QString &c = code.isEmpty() ? gCalendar : code;
        // the ROC year counts from 1912 and is written with at least two digits
        auto roc = [&] {
            // 2024 gives "113" and 1915 gives "04"; years before 1911 print negative, with no
            // padding.
            int r = p.y - 1911;
            if (r >= 0 && r < 10)
                out += u'0';
            putInt(out, r);
        };
        if (c == QLatin1StringView("CCMMDD")) {
            roc();
            put2(out, p.m);
            put2(out, p.d);
        } else if (c == QLatin1StringView("CC/MM/DD")) {
            roc();
            out += gDateSep;
            put2(out, p.m);
            out += gDateSep;
            put2(out, p.d);
        } else if (c == QLatin1StringView("YYYY/MM/DD")) {
            put4(out, p.y);
            out += gDateSep;
            put2(out, p.m);
            out += gDateSep;
            put2(out, p.d);
        } else if (c == QLatin1StringView("YY/MM/DD")) {
            put2(out, p.y % 100);
            out += gDateSep;
            put2(out, p.m);
            out += gDateSep;
            put2(out, p.d);
        } else if (c == QLatin1StringView("YYYY/MM") || c == QLatin1StringView("YYMMDD")) {
            formatDateInto(out, p, c);
        } else {
            // an unlisted code shows the Calendar setting itself as the picture
            formatDateInto(out, p, gCalendar);
        }
        return out.str();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("DBDateDisp"), e);
        return out.str();
    }
}

QString DBDateSave(const QString &text)
{
    try {
        QStringView t = trimBlanks(text);
        const QString &c = gCalendar;
        if (c == QLatin1StringView("CC/MM/DD")) {
            // "99/05/01" reads year 99 + 1911 = 2010 and gives "2010/05/01"; the characters at
            // positions 2 and 5 are skipped, not checked, and parseText then validates the result.
            if (text.size() != 8)
                return {};
            // only two-digit ROC years fit in 8 characters
            int year = int(Val(t.left(2))) + 1911;
            Buf candidate;
            putInt(candidate, year);
            candidate += u'/';
            candidate += t.mid(3, 2);
            candidate += u'/';
            candidate += t.right(2);
            DateParts p;
            return parseText(candidate.view(), p) ? candidate.str() : QString();
        }
        if (c == QLatin1StringView("YYYY/MM/DD") || c == QLatin1StringView("yyyy-MM-dd")
            || c == QLatin1StringView("yyyy-MM-DD") || c == QLatin1StringView("YYYY-MM-DD")) {
            // The trimmed text is returned as typed, keeping its own separator, once it parses as
            // a date.
            if (text.size() != 10)
                return {};
            DateParts p;
            return parseText(t, p) ? t.toString() : QString();
        }
        Buf candidate;
        // Any other form is taken as a two-digit year of this century: "24/05/01" becomes
        // "2024/05/01".
        candidate += QLatin1StringView("20");
        candidate += t;
        DateParts p;
        return parseText(candidate.view(), p) ? candidate.str() : QString();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("DBDateSave"), e);
        return {};
    }
}

QString QuotDate(const QVariant &value, const QString &provider)
{
    Buf out;
    try {
        DateParts p;
        if (!toParts(value, p))
            return QStringLiteral("NULL");
        // Three dialects: the TO_DATE form (also whenever the provider is MSDAORA), ISO text in
        // plain quotes, or whatever gDateQuote holds written on both sides. In "YYYY/MM/DD
        // hh:mm:ss" the mm follows "hh:", so it prints minutes.
        if (gDateQuote == QLatin1StringView("TO_DATE") || provider == QLatin1StringView("MSDAORA")) {
            out += QLatin1StringView("TO_DATE('");
            formatDateInto(out, p, u"YYYY/MM/DD hh:mm:ss");
            out += QLatin1StringView("','YYYY/MM/DD HH24:MI:SS')");
        } else if (gDateQuote == QLatin1StringView("'")) {
            out += u'\'';
            // Dates at midnight are written without a time, 2024-05-01 as '2024-05-01'.
            formatDateInto(out, p, p.midnight() ? QStringView(u"YYYY-MM-DD") : QStringView(u"YYYY-MM-DD hh:mm:ss"));
            out += u'\'';
        } else {
            out += gDateQuote;
            formatDateInto(out, p, u"YYYY/MM/DD hh:mm:ss");
            out += gDateQuote;
        }
        return out.str();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("QuotDate"), e);
        return out.str();
    }
}

QString TableCell(const QString &value)
{
    // one pass over a cell that is mostly a few characters long
    if (std::none_of(value.begin(), value.end(), [](QChar c) { return c == u'|' || c == u';'; }))
        return value;
    QString out = value;
    out.replace(u'|', QChar(0xFF5C)).replace(u';', QChar(0xFF1B));
    return out;
}

namespace {
QString quoted(QStringView t)
{
    try {
        Buf out;
        out += u'\'';
        for (QChar c : t) {
            out += c;
            // Each single quote is doubled: O'Neil becomes 'O''Neil'; any exception gives the
            // empty literal ''.
            if (c == u'\'')
                out += u'\'';
        }
        out += u'\'';
        return out.str();
    } catch (...) {
        return QStringLiteral("''");
    }
}
} // namespace

QString QuotStr(const QString &value) { return quoted(trimBlanks(value)); }

QString QuotRead(const QString &value) { return quoted(value); }

QString LikeText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // The escape character is escaped too, so "50%_!" becomes "50!%!_!!".
        if (c == u'%' || c == u'_' || c == u'!')
            out += u'!';
        out += c;
    }
    return out;
}

double CVal(const QString &text)
{
    try {
        QStringView t = trimBlanks(text);
        // Text that is all ASCII needs no case mapping, so the letter test takes both cases
        // directly.
        bool ascii = true;
        for (QChar c : t)
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        auto letter = [](char16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
        // Letters are skipped like blanks, so "T-1,500" skips T, reads the sign and 1, and stops
        // at the comma: -1.
        if (ascii)
            return valRead(t, letter);
        // upper-casing can turn other letters into A to Z (ı, ſ, ß), so do it for real
        QString upper = t.toString().toUpper();
        return valRead(upper, [](char16_t c) { return c >= 'A' && c <= 'Z'; });
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmQS412_CVal"), e);
        return 0;
    }
}

namespace {
// How many of the first `width` bytes of a code page 950 text hold whole
// characters: a lead byte whose trail byte lies beyond the width is left out.
qsizetype WholeCharBytes(const QByteArray &bytes, int width)
{
    qsizetype i = 0;
    // A lead byte counts with its trail byte or not at all: a two-byte character followed by "A"
    // gives 0 for width 1, 2 for width 2 and 3 for width 3.
    while (i < width && i < bytes.size()) {
        auto b = static_cast<unsigned char>(bytes[i]);
        qsizetype len = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
        if (i + len > width)
            break;
        i += len;
    }
    return i;
}
} // namespace

namespace {
bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// The text as many code-page bytes as fit in width, and how many bytes that
// is. A two-byte character cut in half by the field's end is dropped whole:
// a lone lead byte would swallow the next byte of the record in any reader,
// so the caller fills its place.
QString FitBytes(const QString &text, int width, qsizetype &keptBytes)
{
    const QByteArray bytes = ToAnsi(text);
    // keptBytes is the full byte count when the text fits, so the callers can pad by width minus
    // it; an empty encoding gives "" with keptBytes 0.
    keptBytes = bytes.size();
    if (bytes.isEmpty())
        return {};
    if (bytes.size() <= width)
        return text;
    keptBytes = WholeCharBytes(bytes, width);
    return FromAnsi(bytes.left(keptBytes));
}
} // namespace

QString PadRightB(const QString &text, int width)
{
    if (width <= 0)
        return {};
    try {
        // ASCII text is one byte per character, so character counts stand for byte counts and no
        // encoding is done.
        if (isAscii(text)) {
            if (text.size() >= width)
                return text.left(width);
            QString out = text;
            out.resize(width, u' ');
            return out;
        }
        qsizetype keptBytes = 0;
        QString kept = FitBytes(text, width, keptBytes);
        // Spaces are single bytes, so width minus keptBytes of them makes the field exact: three
        // two-byte characters in width 5 keep 4 bytes and get one space.
        kept.resize(kept.size() + (width - keptBytes), u' ');
        return kept;
    } catch (...) {
        return QString(width, u' ');
    }
}

QString PadZeroB(const QString &text, int width)
{
    if (width <= 0)
        return {};
    try {
        if (isAscii(text)) {
            if (text.size() >= width)
                return text.left(width);
            // Shorter text is padded in front; longer ASCII text keeps its first width characters.
            return QString(width - text.size(), u'0') + text;
        }
        // as in PadRightB; a dropped character's place becomes one more "0" in front
        qsizetype keptBytes = 0;
        const QString kept = FitBytes(text, width, keptBytes);
        // The field is exactly width bytes: the kept bytes plus one "0" per missing byte.
        return QString(width - keptBytes, u'0') + kept;
    } catch (...) {
        return QString(width, u'0');
    }
}

AnsiFit FitAnsiField(const QString &text, int width)
{
    // For ASCII the character count is the byte count, so no encoding is needed.
    if (isAscii(text))
        return text.size() <= width ? AnsiFit::Fits : AnsiFit::TooLong;
    bool exact = false;
    const QByteArray bytes = ToAnsi(text, exact);
    // A character with no place in the code page is reported before the length is tested.
    if (!exact)
        return AnsiFit::NotInCodePage;
    return bytes.size() <= width ? AnsiFit::Fits : AnsiFit::TooLong;
}

QString TrimBlanks(const QString &text)
{
    return trimBlanks(QStringView(text)).toString();
}

bool IsNumeric(const QString &text)
{
    // QString::trimmed removes all whitespace, tabs and line feeds included, unlike TrimBlanks.
    const QString t = text.trimmed();
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        ++i;
    bool digit = false, point = false;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else if (c == u',' && !point)
            continue;   // group separators belong to the whole part
        else
            return false;
    }
    // At least one digit is needed: "+", "." and "" fail, while ".5" and "-3" pass.
    return digit;
}
