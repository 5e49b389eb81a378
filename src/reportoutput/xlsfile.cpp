// glib's headers name members "signals", which Qt's keywords would rewrite: they come first.
#include <gsf/gsf.h>
#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-output-memory.h>
#include "reportoutput/xlsfile.h"
#include "base/qserror.h"
#include <QString>
#include <memory>

namespace xlsfile {
namespace {

// The name is matched without regard to case, both when reading and when copying a template, so a
// template's "workbook" stream is never copied beside the new one.
const char *const WorkbookName = "Workbook";

// The function-local static runs gsf_init once, and C++ makes concurrent first callers wait for
// it; each entry point into libgsf calls this first.
void InitGsf()
{
    static const bool done = [] {
        gsf_init();
        return true;
    }();
    Q_UNUSED(done);
}

// Deleter for libgsf objects held in GPtr; a null pointer, left by a failed creation, is skipped.
struct Unref {
    void operator()(gpointer p) const
    {
        if (p)
            g_object_unref(p);
    }
};
template <class T> using GPtr = std::unique_ptr<T, Unref>;

// Copies the GError's message, frees the error, then throws QsError 75; callers treat each libgsf
// failure as a jump out, and GPtr releases whatever was made so far.
[[noreturn]] void GsfFailed(const char *what, GError *err = nullptr)
{
    QString text = QStringLiteral("xls 檔案寫入失敗: ") + QString::fromUtf8(what);
    if (err) {
        text += QStringLiteral(": ") + QString::fromUtf8(err->message);
        g_error_free(err);
    }
    throw QsError(75, text);   // path/file access error
}

// A null result covers both a failed memory input and bytes that do not parse; the parse error is
// freed and not reported.
GPtr<GsfInfile> OpenCompound(const QByteArray &file)
{
    InitGsf();
    // FALSE means the input does not take ownership of the bytes, so `file` must stay alive as
    // long as the infile and its children are read.
    GPtr<GsfInput> in(gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()), file.size(), FALSE));
    if (!in)
        return nullptr;
    GError *err = nullptr;
    GPtr<GsfInfile> ole(gsf_infile_msole_new(in.get(), &err));
    if (err)
        g_error_free(err);
    return ole;
}

// Negative sizes and sizes above 0x7FFFFFFF are refused so the length fits the QByteArray; an
// empty stream succeeds without a read.
bool ReadAll(GsfInput *in, QByteArray &out)
{
    gsf_off_t size = gsf_input_size(in);
    if (size < 0 || size > 0x7FFFFFFF)
        return false;
    out.resize(qsizetype(size));
    return size == 0 || gsf_input_read(in, size_t(size), reinterpret_cast<guint8 *>(out.data())) != nullptr;
}

// Writes in slices of at most 1 << 20 bytes: 2.5 MiB goes as 1 MiB, 1 MiB, then 0.5 MiB. An empty
// array writes nothing.
void WriteAll(GsfOutput *out, const QByteArray &bytes)
{
    const guint8 *p = reinterpret_cast<const guint8 *>(bytes.constData());
    qsizetype left = bytes.size();
    while (left > 0) {
        size_t n = size_t(std::min<qsizetype>(left, 1 << 20));
        if (!gsf_output_write(out, n, p))
            GsfFailed("gsf_output_write");
        p += n;
        left -= qsizetype(n);
    }
}

void CloseChild(GsfOutput *out)
{
    if (!gsf_output_close(out))
        GsfFailed("gsf_output_close");
}

// Copies the children of storage `from` into `to`; at the root the workbook
// stream is left out (written by the caller).
void CopyStorage(GsfInfile *from, GsfOutfile *to, bool root)
{
    int n = gsf_infile_num_children(from);
    for (int i = 0; i < n; ++i) {
        const char *name = gsf_infile_name_by_index(from, i);
        if (!name || (root && g_ascii_strcasecmp(name, WorkbookName) == 0))
            continue;
        GPtr<GsfInput> child(gsf_infile_child_by_index(from, i));
        if (!child)
            GsfFailed("gsf_infile_child_by_index");
        // A child is treated as a storage when it is an infile reporting zero or more children; a
        // negative count marks a stream, whose bytes are copied.
        bool dir = GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        GPtr<GsfOutput> out(gsf_outfile_new_child(to, name, dir));
        if (!out)
            GsfFailed("gsf_outfile_new_child");
        if (dir) {
            guint8 clsid[16];
            // The class id is carried over only when the child is an MSOLE infile that reports
            // one.
            if (GSF_IS_INFILE_MSOLE(child.get()) && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(child.get()), clsid))
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out.get()), clsid);
            CopyStorage(GSF_INFILE(child.get()), GSF_OUTFILE(out.get()), false);
        } else {
            QByteArray data;
            if (!ReadAll(child.get(), data))
                GsfFailed("gsf_input_read");
            WriteAll(out.get(), data);
        }
        // Each child is closed after its contents (or its own children) are written, before the
        // next sibling is created.
        CloseChild(out.get());
    }
}

} // namespace

// Uses the first root entry whose name matches; false when the bytes do not parse, no such entry
// exists, or it cannot be read.
bool ReadWorkbook(const QByteArray &file, QByteArray &workbook)
{
    GPtr<GsfInfile> ole = OpenCompound(file);
    if (!ole)
        return false;
    int n = gsf_infile_num_children(ole.get());
    for (int i = 0; i < n; ++i) {
        const char *name = gsf_infile_name_by_index(ole.get(), i);
        if (!name || g_ascii_strcasecmp(name, WorkbookName) != 0)
            continue;
        GPtr<GsfInput> stream(gsf_infile_child_by_index(ole.get(), i));
        return stream && ReadAll(stream.get(), workbook);
    }
    return false;
}

QByteArray WriteCompound(const QByteArray &workbook, const QByteArray &original)
{
    InitGsf();
    GPtr<GsfOutput> sink(gsf_output_memory_new());
    GPtr<GsfOutfile> ole(gsf_outfile_msole_new(sink.get()));
    if (!ole)
        GsfFailed("gsf_outfile_msole_new");
    // Excel's own class id on the root, unless the template brings its own
    static const guint8 excelClsid[16] = {0x20, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
    guint8 clsid[16];
    GPtr<GsfInfile> in;
    // A non-empty template that does not parse throws instead of producing a file without the
    // template's other streams.
    if (!original.isEmpty()) {
        in = OpenCompound(original);
        if (!in)
            GsfFailed("gsf_infile_msole_new");
    }
    if (in && gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(in.get()), clsid))
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), clsid);
    else
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole.get()), excelClsid);

    // The new Workbook stream is written before the template's entries are copied; CopyStorage
    // skips the template's own workbook stream.
    GPtr<GsfOutput> wb(gsf_outfile_new_child(ole.get(), WorkbookName, FALSE));
    if (!wb)
        GsfFailed("gsf_outfile_new_child");
    WriteAll(wb.get(), workbook);
    CloseChild(wb.get());
    if (in)
        CopyStorage(in.get(), ole.get(), true);
    if (!gsf_output_close(GSF_OUTPUT(ole.get())))
        GsfFailed("gsf_output_close");
    auto *mem = GSF_OUTPUT_MEMORY(sink.get());
    // The sink is closed here if closing the outfile left it open, so the size and bytes read next
    // are final; they are copied into the result before `sink` is released.
    if (!gsf_output_is_closed(sink.get()))
        gsf_output_close(sink.get());
    return QByteArray(reinterpret_cast<const char *>(gsf_output_memory_get_bytes(mem)),
                      qsizetype(gsf_output_size(sink.get())));
}

} // namespace xlsfile
