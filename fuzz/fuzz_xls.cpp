// The template workbook reader: the compound file (libgsf), the BIFF8 records
// of its Workbook stream, and appending rows to it, as the XLS export does
// with a Report.xls template. The first byte chooses whether the rest is a
// compound file or a bare Workbook stream (which reaches the record reader
// without first having to form a valid compound file).
#include "fuzzsupport.h"
#include "reportoutput/biff8.h"
#include "reportoutput/xlsfile.h"
#include "base/qserror.h"
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {
biff8::NewRows SomeRows()
{
    biff8::NewRows rows;
    rows.rowCount = 3;
    rows.colCount = 4;
    rows.text = [](int r, int c) { return c == 2 ? QString() : QStringLiteral("r%1c%2 票券").arg(r).arg(c); };
    return rows;
}

void Append(const QByteArray &workbook, const QByteArray &compound)
{
    try {
        biff8::AppendResult res = biff8::AppendRows(workbook, QStringLiteral("REPORT"), SomeRows());
        if (res.refusal == biff8::Refusal::None) {
            FUZZ_CHECK(!res.stream.isEmpty());
            QByteArray file = xlsfile::WriteCompound(res.stream, compound);
            QByteArray again;
            FUZZ_CHECK(xlsfile::ReadWorkbook(file, again) && again == res.stream);
        }
    } catch (const QsError &) {
        // a damaged workbook is refused with its message
    }
}

void WriteSeed(const QString &dir, const char *name, const QByteArray &bytes)
{
    QFile f(dir + QLatin1Char('/') + QLatin1String(name));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
} // namespace

// With QS412_FUZZ_SEED_DIR set, writes its seeds there: workbooks are easier
// to make with our writer than to keep as binary files.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    UseQuietModal();
    QString dir = qEnvironmentVariable("QS412_FUZZ_SEED_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QByteArray blank = biff8::BlankWorkbook(QStringLiteral("REPORT"));
        QByteArray filled = biff8::AppendRows(blank, QStringLiteral("REPORT"), SomeRows()).stream;
        WriteSeed(dir, "blank-stream", QByteArray(1, '\1') + blank);
        WriteSeed(dir, "filled-stream", QByteArray(1, '\1') + filled);
        WriteSeed(dir, "blank-compound", QByteArray(1, '\0') + xlsfile::WriteCompound(blank));
        WriteSeed(dir, "filled-compound", QByteArray(1, '\0') + xlsfile::WriteCompound(filled));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        Append(bytes, {});
    } else {
        QByteArray workbook;
        if (xlsfile::ReadWorkbook(bytes, workbook))
            Append(workbook, bytes);
    }
    return 0;
}
