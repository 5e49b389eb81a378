/*
 * Drives a report button of the main window and records what it produced. RunReport queues one
 * scripted answer for the next modal window and then clicks. If that window is a preview, the
 * answer copies the grid rows, page count, device and page dumps; after that the run's dialog
 * texts and the status line are gathered. ReportForm finds its form's buttons and fields by object
 * name, and VerifyStopped checks a run that ended without a preview.
 */
#include "reportrun.h"
#include "testsupport.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/PreviewWindow.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

QStringList ExportRows(const FlexGrid &g)
{
    QStringList rows;
    for (int r = 0; r < g.Rows(); ++r) {
        QStringList cells;
        for (int c = 0; c < g.Cols(); ++c)
            cells << g.TextMatrix(r, c);
        // Empty trailing cells are dropped, so cells "A", "" and "" export as "A".
        while (!cells.isEmpty() && cells.last().isEmpty())
            cells.removeLast();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

ReportOutput RunReport(fmQS412 &form, QPushButton *button)
{
    ReportOutput out;
    ScriptedModal &m = Scripted();
    // out is captured by reference, and the answer fills it while the modal step runs during
    // click().
    m.answers.enqueue(std::function<void(QWidget &)>([&out](QWidget &w) {
        auto *pv = qobject_cast<PreviewWindow *>(&w);
        if (!pv)
            return;
        out.previewShown = true;
        const FlexGrid &g = pv->fgList;
        out.exportCols = g.Cols();
        out.rows = ExportRows(g);
        out.pages = pv->vsp.PageCount();
        out.printer = pv->vsp.Device();
        for (int p = 1; p <= out.pages; ++p)
            out.pageText << pv->vsp.DumpPage(p).join(QLatin1Char('\n'));
    }));
    button->click();
    // a run that ended before its preview leaves the answer unused
    if (!out.previewShown && !m.answers.isEmpty())
        m.answers.clear();
    for (const ShownStep &s : m.shown)
        if (s.kind != QLatin1String("window") || !s.text.startsWith(QLatin1String("frm")))
            out.messages << s.text;
    out.status = form.elaMsg->Caption();
    out.windowEnabled = form.isEnabled();
    return out;
}

ReportForm::~ReportForm() = default;

QPushButton *ReportForm::button(const QString &name) const
{
    return form->findChild<QPushButton *>(name);
}

void ReportForm::set(const QStringList &fields)
{
    for (const QString &f : fields)
        form->findChild<QLineEdit *>(f.section('=', 0, 0))->setText(f.section('=', 1));
}

void VerifyStopped(const ReportOutput &out, ReportForm &fx, const QString &button, const QString &status)
{
    QVERIFY(!out.previewShown);
    QVERIFY(out.windowEnabled);
    QVERIFY(!QApplication::overrideCursor());
    if (status == "error") {
        QCOMPARE(out.messages.size(), 1);
        const QString label = "fmQS412_" + button + "_Click";
        // For a button named cmdRun the label is "fmQS412_cmdRun_Click", looked for both in the
        // box and in the error log.
        QVERIFY2(out.messages[0].contains("處理程序: (" + label + ")"), qPrintable(out.messages[0]));
        QVERIFY(fx.inst.readErr().contains(label.toUtf8()));
    } else {
        QCOMPARE(out.status, status);
        QVERIFY(out.messages.isEmpty());
    }
}
