#pragma once
// The progress window of long work: the report's name, what it is doing, how
// long it has taken, and 取消 (Esc does the same). Shown over the main window
// once a handler has worked for a moment; it registers itself with the modal
// seam, whose progress handle drives it.
#include <QDialog>

class QLabel;
class QPushButton;

class frmProgress : public QDialog {
    Q_OBJECT
public:
    frmProgress();
    void Open(const QString &name);
    void Update(const QString &phase, qint64 elapsedMs);

    QLabel *lblName, *lblPhase, *lblElapsed;
    QPushButton *cmdCancel;

protected:
    void reject() override;   // Esc
    void closeEvent(QCloseEvent *e) override;

private:
    void cancel();
};

// Registers the program's own message dialog (frmSure) and, unless told
// otherwise, the progress window with the modal seam.
void RegisterModalWindows(bool progressWindow = true);
