#pragma once
// Each part of the program connects its own buttons and fields to the main
// window and enables what it connects; the window itself knows only its layout.
#include "base/modal.h"
#include "mainwindow/vsElastic.h"
#include <QPointer>
#include <QString>
#include <functional>

class fmQS412;
class QPushButton;

// Connects a button to work that reads the database and enables it. Each
// press is one run: the status line starts afresh, the main window takes no
// input until the run has ended (what was clicked or typed meanwhile is
// dropped, not delivered later), a progress window with 取消 shows when the
// run takes a moment, and the status line tells how it ended.
void WireHandler(fmQS412 &form, QPushButton *button, std::function<void()> work);
// The same run around any work of the window; `name` is what the progress window shows.
void RunHandler(fmQS412 &form, const QString &name, const std::function<void()> &handler);

void WireCriteriaFields(fmQS412 &form);   // checks, pickers and keys of the criteria fields
// Every button of the table of report buttons: a press runs its routine on
// the criteria the fields hold.
void WireReportButtons(fmQS412 &form);

// The window's status line, as the reports and lower layers reach it.
class WindowStatusLine : public StatusLine {
public:
    explicit WindowStatusLine(vsElastic *panel);
    void Show(const QString &text, int beeps) override;
    void Set(const QString &text) override;
    void Clear() override;
    QString Text() const override;

private:
    QPointer<vsElastic> m_panel;
};
