#pragma once
// What every fuzz target shares: a modal seam that shows nothing (an error
// report inside a conversion must not open a window or pile up in memory),
// and the input as text.
#include "base/modal.h"
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <memory>

class QuietModal : public Modal {
public:
    MsgAnswer MsgBox(const QString &, MsgIcon, MsgButtons, const QString &) override { return MsgAnswer::OK; }
    QString InputBox(const QString &, const QString &, const QString &) override { return {}; }
    void ShowModal(QWidget &) override {}
    QString SaveFileName(const QString &, const QString &, const QString &, bool) override { return {}; }
    bool PrinterDialog(QPrinter &) override { return false; }
    void Beep() override {}
};

inline void UseQuietModal()
{
    static const bool done = [] {
        SetModal(std::make_unique<QuietModal>());
        return true;
    }();
    (void)done;
}

inline QString FuzzText(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A property every input must keep; a broken one is a finding like a crash.
#define FUZZ_CHECK(cond)                                                                                     \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                  \
            abort();                                                                                         \
        }                                                                                                    \
    } while (0)
