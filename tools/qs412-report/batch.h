#pragma once
// The batch answers: every modal step of a run answered without a screen
// (from --answer, --input and the file options), the reports it saves, and
// the status line on stderr.
#include "base/errlog.h"
#include "base/modal.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/ReportDocument.h"
#include "reportoutput/export.h"
#include "reports/core/buttons.h"
#include "reports/core/site.h"
#include "period.h"
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace runner {

// One line on stderr with its prefix ("status:", "message:", "error:"...).
void say(const char *kind, const QString &text);


// Every modal step of a run, answered without a screen.
class BatchModal : public Modal {
public:
    QQueue<bool> answers;   // --answer values, in order
    QQueue<QString> inputs; // --input values, in order
    QString csv, xls, xlsx, data, pdf, save;
    QSet<QString> written;    // the requested files written whole
    QSet<QString> failed;     // those whose writing failed, already said
    bool lastButton = true;   // only the last button's preview is saved
    bool previewShown = false, exportFailed = false;
    int errorRecords = 0;     // error records during the whole run
    QString lastRecord;       // the last one's body, already on stderr
    std::function<void()> onPreview;

    // Every error record, silent ones included, fails the run.
    void Record(const QString &body)
    {
        ++errorRecords;
        lastRecord = body;
        say("error:", body);
    }

    MsgAnswer MsgBox(const QString &text, MsgIcon icon, MsgButtons buttons, const QString &) override
    {
        // the error reporters show the record's body, already said
        if (!(icon == MsgIcon::Exclamation && text == lastRecord))
            say("message:", text);
        if (buttons == MsgButtons::OK)
            return MsgAnswer::OK;
        // a question of yes and no left unanswered is closed, as with Esc:
        // neither answer is taken for granted (the bank file then writes nothing)
        if (buttons == MsgButtons::YesNo && answers.isEmpty()) {
            say("error:", QStringLiteral("no --answer yes|no for this question: it was closed unanswered"));
            return MsgAnswer::Cancel;
        }
        bool yes = !answers.isEmpty() && answers.dequeue();
        switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return yes ? MsgAnswer::Yes : (buttons == MsgButtons::YesNo ? MsgAnswer::No : MsgAnswer::Cancel);
        case MsgButtons::OKCancel: return yes ? MsgAnswer::OK : MsgAnswer::Cancel;
        case MsgButtons::RetryCancel: return yes ? MsgAnswer::Retry : MsgAnswer::Cancel;
        default: return yes ? MsgAnswer::Retry : MsgAnswer::Abort;
        }
    }
    QString InputBox(const QString &prompt, const QString &, const QString &) override
    {
        say("message:", prompt);
        return inputs.isEmpty() ? QString() : inputs.dequeue();   // no answer: cancelled
    }
    // No routine shows a window of its own here: questions and notices come as
    // message boxes, reports as documents (Report). Anything else is closed.
    void ShowModal(QWidget &window) override
    {
        if (window.isVisible())
            window.close();
    }
    // A finished report: the preview's own save routines write its files, so
    // they hold exactly what a user would save.
    void Report(ReportDocument &doc)
    {
        previewShown = true;
        if (onPreview)
            onPreview();
        if (lastButton)
            saveReport(doc);
    }
    // Inside a preview the file its button is saving; elsewhere --save.
    QString SaveFileName(const QString &, const QString &, const QString &, bool) override
    {
        if (savingPreview)
            return pendingSave;
        if (save.isEmpty())
            say("error:", QStringLiteral("the button asks where to write its file (the bank file): name it with --save FILE"));
        return save;
    }
    bool PrinterDialog(QPrinter &) override { return false; }
    void Beep() override {}

    void cannotWrite(const QString &path, const QString &reason)
    {
        say("error:", QStringLiteral("cannot write ") + path + QStringLiteral(": ") + reason);
        exportFailed = true;
        failed.insert(path);
    }

private:
    QString pendingSave;
    bool savingPreview = false;

    void saveReport(ReportDocument &doc)
    {
        // a file through its preview button, the dialog answered with its name
        auto saveAs = [&](const QString &path, bool saveable, const QString &refusal, const std::function<SaveOutcome()> &save) {
            if (path.isEmpty())
                return;
            if (!saveable)
                return cannotWrite(path, refusal);
            pendingSave = path;
            savingPreview = true;
            const SaveOutcome done = save();
            savingPreview = false;
            pendingSave.clear();
            if (!done.ok)
                cannotWrite(path, done.reason.isEmpty() ? QStringLiteral("not written") : done.reason);
            else
                written.insert(path);
        };
        using Save = SaveOutcome (*)(const QString &, const ReportRows &, const QString &);
        auto saveWith = [&](Save save, const QString &path, const ReportRows &rows) {
            saveAs(path, doc.Saveable(), QStringLiteral("this report cannot be saved as a file"),
                   [&] { return save(doc.WindowName(), rows, doc.fvHeader); });
        };
        saveWith(SaveDocCSV, csv, doc.fgList);
        saveWith(SaveDocXLS, xls, doc.fgList);
        saveWith(SaveDocXLSX, xlsx, *doc.WorkbookRows());
        saveAs(data, doc.data.HasColumns(), QStringLiteral("this report has no data export"),
               [&] { return SaveDocData(doc.WindowName(), doc.data, doc.fvHeader); });
        QString why;
        if (!pdf.isEmpty()) {
            if (doc.vsp.SavePdf(pdf, 0, 0, &why))
                written.insert(pdf);
            else
                cannotWrite(pdf, why);
        }
    }
};

// The reports of a run come to the modal seam of the button that made them.
class BatchSink : public ReportSink {
public:
    BatchModal *modal = nullptr;
    void Show(std::unique_ptr<ReportDocument> doc) override
    {
        // a cancelled run shows nothing, as the window's preview would not
        if (modal && !progress().Cancelled())
            modal->Report(*doc);
    }
};

// What the status line says goes to stderr.
class BatchStatusLine : public StatusLine {
public:
    void Show(const QString &text, int) override { Set(text); }
    void Set(const QString &text) override
    {
        m_text = text;
        say("status:", text);
    }
    void Clear() override { m_text.clear(); }
    QString Text() const override { return m_text; }

private:
    QString m_text;
};

} // namespace runner
