/*
 * Converts text between Qt strings and code page 950 bytes through iconv, putting a replacement in
 * place of what cannot be converted instead of failing. ToAnsi encodes the string as UTF-8 and
 * passes it to the shared convert helper, and FromAnsi runs the reverse direction. Each thread
 * caches one iconv descriptor per direction. FromAnsiOrUtf8 first tries strict UTF-8 decoding and
 * falls back to FromAnsi only when that decoding reports an error.
 */
#include "base/codepage.h"
#include <QStringDecoder>
#include <iconv.h>
#include <cerrno>
#include <cstring>

namespace {
// iconv with a replacement for what the target cannot hold.
QByteArray convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement,
                   bool *replaced = nullptr)
{
    // one descriptor per direction, kept: fields are converted line by line in reports
    struct Cd {
        iconv_t cd = (iconv_t)-1;
        ~Cd() { if (cd != (iconv_t)-1) iconv_close(cd); }
    };
    thread_local Cd toAnsi, fromAnsi;
    // The slot is picked by the target name alone: any conversion to CP950 uses toAnsi and any
    // other uses fromAnsi, and a descriptor opened once is reused by later calls on that thread.
    Cd &slot = strcmp(to, "CP950") == 0 ? toAnsi : fromAnsi;
    if (slot.cd == (iconv_t)-1)
        slot.cd = iconv_open(to, from);
    iconv_t cd = slot.cd;
    if (cd == (iconv_t)-1)
        return {};
    iconv(cd, nullptr, nullptr, nullptr, nullptr);   // reset the shift state
    QByteArray out;
    // Twice the input plus 16 bytes is only a first guess, because E2BIG below doubles the buffer
    // and resumes where it stopped.
    out.resize(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = in.size();
    char *dst = out.data();
    size_t dstLeft = out.size();
    while (srcLeft > 0) {
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        if (r != (size_t)-1)
            break;
        if (errno == E2BIG) {
            qsizetype used = dst - out.data();
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // EILSEQ or EINVAL: replace one source character and go on
        if (replaced)
            *replaced = true;
        qsizetype used = dst - out.data();
        if (dstLeft < size_t(replacement.size()) + 1) {
            out.resize(out.size() * 2 + replacement.size());
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        memcpy(dst, replacement.constData(), replacement.size());
        dst += replacement.size();
        dstLeft -= replacement.size();
        // skip one character of the source: a whole UTF-8 sequence, or one byte of CP950
        size_t skip = 1;
        if (strcmp(from, "UTF-8") == 0) {
            unsigned char c = static_cast<unsigned char>(*src);
            // The lead byte gives the sequence length: 0xE4 starts a three-byte sequence, so a CJK
            // character that CP950 lacks becomes one '?' rather than three. A stray continuation
            // byte skips one.
            skip = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (skip > srcLeft)
                skip = srcLeft;
        }
        src += skip;
        srcLeft -= skip;
    }
    out.resize(dst - out.data());
    return out;
}
} // namespace

QByteArray ToAnsi(const QString &text)
{
    if (text.isEmpty())
        return {};
    return convert("CP950", "UTF-8", text.toUtf8(), QByteArray("?"));
}

QByteArray ToAnsi(const QString &text, bool &exact)
{
    bool replaced = false;
    QByteArray out = text.isEmpty() ? QByteArray() : convert("CP950", "UTF-8", text.toUtf8(), QByteArray("?"), &replaced);
    // exact is false both when a character was replaced and when a non-empty text produced no
    // bytes, which is what a failed iconv_open returns.
    exact = !replaced && (text.isEmpty() || !out.isEmpty());
    return out;
}

QString FromAnsi(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    return QString::fromUtf8(convert("UTF-8", "CP950", bytes, QByteArray("\xEF\xBF\xBD")));
}

QString FromAnsiOrUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString s = utf8.decode(bytes);
    if (!utf8.hasError())
        return s.startsWith(QChar(0xFEFF)) ? s.mid(1) : s;
    return FromAnsi(bytes);
}
