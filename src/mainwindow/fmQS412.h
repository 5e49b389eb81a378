#pragma once
// The program's main window: header, five tab pages with the criteria fields
// and the buttons of every report, and the status bar with the exit button.
#include "reports/core/buttons.h"
#include "reports/core/site.h"
#include <QWidget>
#include <array>
#include <memory>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class FlexGridView;
class vsElastic;

class fmQS412 : public QWidget {
    Q_OBJECT
public:
    fmQS412();

    // The window's load sequence: header, status bar, then InitForm. May end the
    // program (ProgramEnd) when the headquarters ticket database cannot be opened.
    void Form_Load();

    // Once the rights check has confirmed the user handed over by the menu:
    // the status label names that user, and the manager panel is offered only to
    // the manager. Earlier values of the user id are only provisional.
    void ApplyConfirmedUser();

    // The exit question; true when the user confirmed and the program ends.
    bool ConfirmExit();

    // Server name read from "TKHost" by InitForm ("" when none).
    QString TKHost() const { return m_tkHost; }

    // Shows how far behind its primary the server the reports read is, when
    // that is a standby (at load, and after every run while it is one); hides
    // it otherwise.
    void ShowReplayLag();

    // The criteria as the fields hold them now.
    ReportCriteria Criteria() const;
    // What the window's runs share: its two grids, the grid print's heading,
    // and the field a refused criterion sends the cursor to once the run is over.
    ReportContext &Context() { return *m_context; }
    // The field a run asked the cursor to go to ("" none), taken once.
    QString TakeFocusRequest();

    // ---- header ----
    QFrame *picHead;
    std::array<QLabel *, 3> lblHead;

    // ---- status bar ----
    QFrame *picStatus;
    QLabel *lblMode;
    vsElastic *elaMsg;
    QLabel *lblDatabase;   // which database the window reads: the store's or headquarters'
    QLabel *lblLag;        // how far the reports' standby is behind; hidden elsewhere
    QLabel *lblStatus;
    QPushButton *cmdExit;

    QTabWidget *tabPage;

    // ---- tab 0 "統計報表" ----
    QLineEdit *textDateB, *textDateE;
    QPushButton *cmdLeft, *cmdRight;
    QLineEdit *txtPrinter;
    QLineEdit *txtTKType, *txtTKTypeName;
    QPushButton *cmdTKType;
    QLineEdit *txtTKNoB, *txtTKNoE;
    QLineEdit *txtTKDateS, *txtTKDateSE;
    QLineEdit *txtTKValidDate, *txtTKValidDateE;
    QLineEdit *txtTKBatch;
    QLineEdit *txtTKCust;
    QPushButton *cmdCust;
    QLineEdit *txtStoreID;
    QPushButton *cmdStoreID;
    QLineEdit *txtUStoreID;
    QPushButton *cmdUStoreID;
    // The unit fields hold codes; the name of a picked unit shows beside them.
    QLineEdit *txtStoreIDName, *txtUStoreIDName;
    QPushButton *cmdPrint1, *cmdPrintH, *cmdPrint3, *cmdPrint2, *cmdPrintD, *cmdPrintE;
    QPushButton *cmdPrintOrderI, *cmd2TaiShinFile;
    QGroupBox *fraVoid;
    QPushButton *cmdPrintVoid;

    // ---- tab 1 "票券記錄查詢" ----
    QLabel *lblTKType2, *lblTKNo;           // clicking them empties their fields
    QLineEdit *txtTKType2, *txtTKTypeName2;
    QPushButton *cmdTKType2;
    QLineEdit *txtTKNo;
    QPushButton *cmdQueryB, *cmdPrintG, *cmdQuery, *cmdPrintF;
    FlexGridView *fgList;

    // ---- tab 2 "分店回收統計" ----
    QLineEdit *txtCUDateB, *txtCUDateE;
    QLineEdit *txtUStoreID2, *txtUStoreID2Name;
    QLineEdit *txtChkTKCount;
    QPushButton *cmdStoreChk03, *cmdStoreChk01, *cmdStoreChk02;
    QPushButton *cmdPrintFG, *cmdPrintS, *cmdPrintU;
    FlexGridView *fgCU;

    // ---- tab 3 "特殊報表" ----
    QLineEdit *txtMonthB, *txtMonthE;
    QLineEdit *txtUStoreID3, *txtUStoreID3Name;
    QPushButton *cmdStore;
    QGroupBox *fraDayRange;
    QLineEdit *txtEndDate;
    std::array<QLineEdit *, 5> txtDayRange;
    QPushButton *cmdPrintI, *cmdPrintJ, *cmdPrintP, *cmdPrintN, *cmdPrintM, *cmdPrintK, *cmdPrintL;

    // ---- tab 4 "設定" ----
    QFrame *elaManager;
    QLineEdit *textTKBatch;
    QLineEdit *txtUStoreID4, *txtUStoreID4Name;
    QPushButton *cmdSelectStore, *cmdGenDetail;

    // The window was closed while a run worked: the run was cancelled, and
    // the program ends once it has ended (RunHandler calls EndAfterRun).
    bool ExitAfterRun() const { return m_exitAfterRun; }
    void EndAfterRun();

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    QWidget *buildPage0();
    QWidget *buildPage1();
    QWidget *buildPage2();
    QWidget *buildPage3();
    QWidget *buildPage4();
    void cmdExit_Click();
    void elaMsg_Click();

    friend void InitForm(fmQS412 &form);
    QString m_tkHost;
    bool m_ending = false;
    std::unique_ptr<ReportContext> m_context;
    QString m_focusRequest;
    bool m_exitAfterRun = false;
};

// The second half of the load sequence; it receives the window.
void InitForm(fmQS412 &form);
// Empties every control whose name begins with "txt" or "cbo" (not "text...").
void ClearInputs(QWidget &form);
