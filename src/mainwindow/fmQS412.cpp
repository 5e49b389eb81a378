/*
 * Builds the QS412 main window: a raised header panel, a tab widget of five report-criteria pages,
 * and a status bar with the exit button, where the header and pages scroll while the status bar
 * stays fixed. The constructor calls buildPage0 to buildPage4, which create the member widgets,
 * and only after that does it set the tab order, disable buttons, set field lengths and call
 * WireCriteriaFields and WireReportButtons, all of which use those members. Criteria() and
 * ClearInputs find fields by object name, so the names set here are what the criteria table must
 * match. Every way out goes through ConfirmExit or EndAfterRun, because closeEvent always ignores
 * the close itself.
 */
#include "mainwindow/fmQS412.h"
#include "mainwindow/wiring.h"
#include "mainwindow/basVS.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Outer size of the window in twips, title bar and borders included.
constexpr int WinWidth = 12330, WinHeight = 9900, NonClientWidth = 90, NonClientHeight = 510;

// Every widget gets its object name here; findChild in Criteria, the max-length loop and
// ClearInputs rely on it, so renaming a widget drops it from those lookups.
template <class T>
T *make(const char *name, QWidget *parent = nullptr)
{
    auto w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Plain text format, so a caption is never read as rich text.
QLabel *label(const QString &text, QWidget *parent = nullptr)
{
    auto l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// The width is in twips; zero or less sets no fixed width and leaves it to the layout, as
// txtPrinter does.
QLineEdit *field(const char *name, int widthTwips = 0)
{
    auto e = make<QLineEdit>(name);
    if (widthTwips > 0)
        e->setFixedWidth(TwipsToPx(widthTwips));
    return e;
}

QPushButton *button(const char *name, const QString &caption)
{
    auto b = make<QPushButton>(name);
    b->setText(caption);
    b->setAutoDefault(false);
    return b;
}

// The criteria of a page: captions right-aligned in the first column, their fields after them.
QGridLayout *criteriaGrid()
{
    auto g = new QGridLayout;
    g->setVerticalSpacing(TwipsToPx(120));
    g->setHorizontalSpacing(TwipsToPx(90));
    return g;
}

// The caption goes in column 0 and the row of fields in column 1; the caller picks the row index.
void putCriterion(QGridLayout *grid, int row, const QString &caption, QLayout *fields)
{
    auto l = label(caption);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(l, row, 0);
    grid->addLayout(fields, row, 1);
}

// A report page: the criteria on the left, the column of report buttons on the right.
void reportPage(QWidget *page, QLayout *criteria, std::initializer_list<QWidget *> buttons)
{
    // The buttons stack in a column; the trailing stretch keeps them packed at the top. The
    // criteria and buttons then share the page width 3 to 2.
    auto column = new QVBoxLayout;
    column->setSpacing(TwipsToPx(75));
    for (QWidget *b : buttons)
        column->addWidget(b);
    column->addStretch(1);
    auto h = new QHBoxLayout(page);
    h->setContentsMargins(TwipsToPx(240), TwipsToPx(240), TwipsToPx(240), TwipsToPx(150));
    h->setSpacing(TwipsToPx(360));
    h->addLayout(criteria, 3);
    h->addLayout(column, 2);
}

// Read-only text beside a code field naming what the code stands for; it
// looks like a label but takes a picker's description like a field.
QLineEdit *nameField(const char *name)
{
    auto e = field(name);
    e->setReadOnly(true);
    e->setFrame(false);
    e->setFocusPolicy(Qt::NoFocus);
    // The Base colour takes the Window colour, so the read-only text shows on the window
    // background like a label.
    QPalette p = e->palette();
    p.setColor(QPalette::Base, p.color(QPalette::Window));
    e->setPalette(p);
    return e;
}

// The "..." button beside a field that opens its list.
QPushButton *pickButton(const char *name)
{
    auto b = button(name, QStringLiteral("..."));
    b->setFixedWidth(TwipsToPx(450));
    return b;
}

// A report button, captioned as the table of buttons says: wide enough for
// the longest caption of its column.
QPushButton *reportButton(const char *name)
{
    // The caption is looked up by the button's object name, so the name passed must be the one the
    // report-button table uses.
    auto b = button(name, FindReportButton(QLatin1String(name))->caption);
    b->setMinimumHeight(TwipsToPx(480));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// The grid shows its captions and cells in `font`, the window's: made
// without a parent and with a style sheet of its own, it would not take it.
FlexGridView *grid(const char *name, const QFont &font)
{
    auto g = make<FlexGridView>(name);
    g->setFont(font);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    return g;
}

// Tab moves through the widgets in the order given (and Enter, where a field
// sends Tab).
void tabChain(std::initializer_list<QWidget *> widgets)
{
    // Each widget is put after the one before it; the first has no predecessor and gets no call.
    QWidget *prev = nullptr;
    for (QWidget *w : widgets) {
        if (prev)
            QWidget::setTabOrder(prev, w);
        prev = w;
    }
}

// A trailing stretch pushes the widgets to the left unless stretch is false.
QHBoxLayout *row(std::initializer_list<QWidget *> widgets, bool stretch = true)
{
    auto h = new QHBoxLayout;
    for (QWidget *w : widgets)
        h->addWidget(w);
    if (stretch)
        h->addStretch(1);
    return h;
}
} // namespace

// CustomizeWindowHint turns off the default title-bar buttons, so only the listed ones show:
// maximize and close, with no minimize.
fmQS412::fmQS412()
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                           | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmQS412"));
    // the object name stays the form's name (tests and the runner find it by it); the user reads the program's
    setWindowTitle(QStringLiteral("票券回收統計 (QS412)"));
    QFont f(QStringLiteral("細明體"));
    f.setPointSizeF(11.25);
    setFont(f);
    // The sizes are the outer ones, so the non-client part is taken off: 12330 - 90 = 12240 twips
    // wide and 9900 - 510 = 9390 twips high before conversion to pixels.
    resize(TwipsToPx(WinWidth - NonClientWidth), TwipsToPx(WinHeight - NonClientHeight));

    // ---- header ----
    picHead = make<QFrame>("picHead", this);
    picHead->setFrameShape(QFrame::Panel);
    picHead->setFrameShadow(QFrame::Raised);
    // The index is written in parentheses in the object name, as with txtDayRange; anything
    // finding these labels by name must use that form.
    const char *headNames[] = {"lblHead(0)", "lblHead(1)", "lblHead(2)"};
    const QString headTexts[] = {QStringLiteral("QS412"), QStringLiteral("票券回收統計"), QStringLiteral("2000/00/00")};
    for (int i = 0; i < 3; ++i) {
        lblHead[i] = make<QLabel>(headNames[i], picHead);
        lblHead[i]->setText(headTexts[i]);
        lblHead[i]->setTextFormat(Qt::PlainText);
    }
    QFont headFont = f;
    headFont.setPointSizeF(15.75);
    headFont.setBold(true);
    for (QLabel *l : lblHead)
        l->setFont(headFont);
    lblHead[1]->setAlignment(Qt::AlignCenter);
    lblHead[2]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto headLayout = new QHBoxLayout(picHead);
    headLayout->setContentsMargins(TwipsToPx(150), TwipsToPx(60), TwipsToPx(150), TwipsToPx(60));
    headLayout->addWidget(lblHead[0], 1);
    headLayout->addWidget(lblHead[1], 2);
    headLayout->addWidget(lblHead[2], 1);

    // ---- tab pages ----
    tabPage = make<QTabWidget>("tabPage", this);
    // Tab i holds page i and is titled PageName(CriteriaPage(i)), so the order of these calls sets
    // the tab indexes.
    tabPage->addTab(buildPage0(), PageName(CriteriaPage(0)));
    tabPage->addTab(buildPage1(), PageName(CriteriaPage(1)));
    tabPage->addTab(buildPage2(), PageName(CriteriaPage(2)));
    tabPage->addTab(buildPage3(), PageName(CriteriaPage(3)));
    tabPage->addTab(buildPage4(), PageName(CriteriaPage(4)));

    // ---- status bar ----
    picStatus = make<QFrame>("picStatus", this);
    picStatus->setFrameShape(QFrame::Panel);
    picStatus->setFrameShadow(QFrame::Raised);
    lblMode = make<QLabel>("lblMode", picStatus);
    lblMode->setText(QStringLiteral("作業模式"));
    lblMode->setFrameShape(QFrame::Panel);
    lblMode->setFrameShadow(QFrame::Sunken);
    lblMode->setFixedWidth(TwipsToPx(1200));
    elaMsg = make<vsElastic>("elaMsg", picStatus);
    lblDatabase = make<QLabel>("lblDatabase", picStatus);
    lblDatabase->setFrameShape(QFrame::Panel);
    lblDatabase->setFrameShadow(QFrame::Sunken);
    lblDatabase->setMaximumWidth(TwipsToPx(3600));
    lblLag = make<QLabel>("lblLag", picStatus);
    lblLag->setFrameShape(QFrame::Panel);
    lblLag->setFrameShadow(QFrame::Sunken);
    // lblLag starts hidden and takes no room in the status bar until shown.
    lblLag->hide();
    lblStatus = make<QLabel>("lblStatus", picStatus);
    lblStatus->setText(QStringLiteral("連線狀態"));
    lblStatus->setFrameShape(QFrame::Panel);
    lblStatus->setFrameShadow(QFrame::Sunken);
    lblStatus->setFixedWidth(TwipsToPx(1500));
    for (QLabel *l : {lblMode, lblDatabase, lblLag, lblStatus}) {
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignCenter);
    }
    cmdExit = button("cmdExit", QStringLiteral("&Z結束"));
    // button() makes a widget with no parent, so it is put under picStatus here.
    cmdExit->setParent(picStatus);
    cmdExit->setFixedWidth(TwipsToPx(1200));
    auto statusLayout = new QHBoxLayout(picStatus);
    statusLayout->setContentsMargins(TwipsToPx(45), TwipsToPx(45), TwipsToPx(45), TwipsToPx(45));
    statusLayout->setSpacing(TwipsToPx(45));
    statusLayout->addWidget(lblMode);
    statusLayout->addWidget(elaMsg, 1);
    statusLayout->addWidget(lblDatabase);
    statusLayout->addWidget(lblLag);
    statusLayout->addWidget(lblStatus);
    statusLayout->addWidget(cmdExit);
    // Every item in the status bar gets the same fixed height, 450 twips.
    for (QWidget *w : std::initializer_list<QWidget *>{lblMode, elaMsg, lblDatabase, lblLag, lblStatus, cmdExit})
        w->setFixedHeight(TwipsToPx(450));

    // On a screen too small for the pages (a low resolution, a large scale)
    // the header and pages scroll; the status bar stays in sight below them.
    auto content = make<QWidget>("content");
    auto contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(TwipsToPx(60));
    contentLayout->addWidget(picHead);
    contentLayout->addWidget(tabPage, 1);
    // A resizable widget lets the content fill the viewport when the window is large enough, so
    // scroll bars appear only when it is not.
    auto scroll = make<QScrollArea>("scrollContent", this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto main = new QVBoxLayout(this);
    main->setContentsMargins(TwipsToPx(60), TwipsToPx(60), TwipsToPx(60), TwipsToPx(60));
    main->setSpacing(TwipsToPx(60));
    main->addWidget(scroll, 1);
    main->addWidget(picStatus);

    // Each page in reading order: its fields top to bottom, left to right,
    // each "..." button after its field, then the page's buttons and grid.
    tabChain({textDateB, textDateE, cmdLeft, cmdRight, txtPrinter, txtTKType, cmdTKType, txtTKNoB, txtTKNoE,
              txtTKDateS, txtTKDateSE, txtTKValidDate, txtTKValidDateE, txtTKBatch, txtTKCust, cmdCust,
              txtStoreID, cmdStoreID, txtUStoreID, cmdUStoreID, cmdPrint1, cmdPrintH, cmdPrint3, cmdPrint2,
              cmdPrintD, cmdPrintE, cmdPrintOrderI, cmd2TaiShinFile, cmdPrintVoid,
              txtTKType2, cmdTKType2, txtTKTypeName2, txtTKNo, cmdQueryB, cmdPrintG, cmdQuery, cmdPrintF, fgList,
              txtCUDateB, txtCUDateE, txtUStoreID2, txtChkTKCount, cmdStoreChk03, cmdStoreChk01, cmdStoreChk02,
              cmdPrintFG, cmdPrintS, cmdPrintU, fgCU,
              txtMonthB, txtMonthE, cmdStore, txtUStoreID3, txtEndDate, txtDayRange[0], txtDayRange[1],
              txtDayRange[2], txtDayRange[3], txtDayRange[4], cmdPrintI, cmdPrintJ, cmdPrintP, cmdPrintN,
              cmdPrintM, cmdPrintK, cmdPrintL,
              textTKBatch, cmdSelectStore, txtUStoreID4, cmdGenDetail,
              cmdExit});

    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(elaMsg, &vsElastic::clicked, this, [this] { elaMsg_Click(); });
    // a message belongs to the page it was given on
    connect(tabPage, &QTabWidget::currentChanged, this, [this] { elaMsg->setCaption(QString()); });

    // The loop runs after all the pages are built, so it reaches every button, and before the Wire
    // calls, which can enable the ones they connect.
    for (QPushButton *b : findChildren<QPushButton *>()) {
        // captions are never cut: the window's font is known only now
        b->ensurePolished();
        // A button with a maximum width has a set size (the "..." buttons at 450 twips, cmdExit)
        // and is skipped; the others get at least their size hint plus 360 twips of padding.
        if (b->maximumWidth() == QWIDGETSIZE_MAX)
            b->setMinimumWidth(std::max(b->minimumWidth(), b->sizeHint().width() + TwipsToPx(360)));
        // a button is off until the part of the program that does its work connects it
        if (b != cmdExit)
            b->setEnabled(false);
    }
    // The context holds the grids of fgList and fgCU. Its callback only records the requested
    // field's name; TakeFocusRequest hands it out later.
    m_context = std::make_unique<ReportContext>(ReportContext{fgList->grid(), fgCU->grid(), {}, [this](const QString &field) {
        m_focusRequest = field;
    }});
    // Each table entry names a line edit created in buildPage0 to buildPage4, and its maxLength is
    // applied to that field.
    for (const CriteriaField &f : CriteriaFields())
        findChild<QLineEdit *>(f.name)->setMaxLength(f.maxLength);
    // The status line writes to elaMsg.
    RegisterStatusLine(std::make_unique<WindowStatusLine>(elaMsg));
    // The wiring runs last, when every field, button and the context exist.
    WireCriteriaFields(*this);
    WireReportButtons(*this);
}

QWidget *fmQS412::buildPage0()
{
    auto page = make<QWidget>("tabPage0");
    textDateB = field("textDateB", 1500);
    textDateE = field("textDateE", 1500);
    cmdLeft = make<QPushButton>("cmdLeft");
    cmdLeft->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
    cmdRight = make<QPushButton>("cmdRight");
    cmdRight->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
    for (QPushButton *b : {cmdLeft, cmdRight}) {
        b->setAutoDefault(false);
        b->setFixedWidth(TwipsToPx(450));
    }
    txtPrinter = field("txtPrinter");
    txtPrinter->setReadOnly(true);
    txtTKType = field("txtTKType", 1500);
    // the type's name beside its code: a typed code is looked up as a picked one
    txtTKTypeName = nameField("txtTKTypeName");
    cmdTKType = pickButton("cmdTKType");
    txtTKNoB = field("txtTKNoB", 2100);
    txtTKNoE = field("txtTKNoE", 2100);
    txtTKDateS = field("txtTKDateS", 1500);
    txtTKDateSE = field("txtTKDateSE", 1500);
    txtTKValidDate = field("txtTKValidDate", 1500);
    txtTKValidDateE = field("txtTKValidDateE", 1500);
    txtTKBatch = field("txtTKBatch", 2100);
    txtTKCust = field("txtTKCust", 3000);
    cmdCust = pickButton("cmdCust");
    txtStoreID = field("txtStoreID", 3000);
    cmdStoreID = pickButton("cmdStoreID");
    txtUStoreID = field("txtUStoreID", 3000);
    cmdUStoreID = pickButton("cmdUStoreID");
    txtStoreIDName = nameField("txtStoreIDName");
    txtUStoreIDName = nameField("txtUStoreIDName");

    auto crit = criteriaGrid();
    int r = 0;
    // Each put uses r and then increments it, so rows follow the call order. After the ten calls r
    // is 10, and that empty row takes the spare height.
    auto put = [&](const QString &caption, QLayout *fields) { putCriterion(crit, r++, caption, fields); };
    put(QStringLiteral("統計日期:"), row({textDateB, label(QStringLiteral("-至-")), textDateE, cmdLeft, cmdRight}));
    put(QStringLiteral("指定印表機:"), row({txtPrinter}, false));
    put(QStringLiteral("券別:"), row({txtTKType, cmdTKType, txtTKTypeName}));
    put(QStringLiteral("起號:"), row({txtTKNoB, label(QStringLiteral("迄號:")), txtTKNoE}));
    put(QStringLiteral("發行日:"), row({txtTKDateS, label(QStringLiteral("-")), txtTKDateSE}));
    put(QStringLiteral("有效期:"), row({txtTKValidDate, label(QStringLiteral("-")), txtTKValidDateE}));
    put(QStringLiteral("批號:"), row({txtTKBatch}));
    put(QStringLiteral("客戶:"), row({txtTKCust, cmdCust}));
    put(QStringLiteral("售出單位:"), row({txtStoreID, cmdStoreID, txtStoreIDName}));
    put(QStringLiteral("回收單位:"), row({txtUStoreID, cmdUStoreID, txtUStoreIDName}));
    crit->setRowStretch(r, 1);
    crit->setColumnStretch(1, 1);

    cmdPrint1 = reportButton("cmdPrint1");
    cmdPrintH = reportButton("cmdPrintH");
    cmdPrint3 = reportButton("cmdPrint3");
    cmdPrint2 = reportButton("cmdPrint2");
    cmdPrintD = reportButton("cmdPrintD");
    cmdPrintE = reportButton("cmdPrintE");
    cmdPrintOrderI = reportButton("cmdPrintOrderI");
    cmd2TaiShinFile = reportButton("cmd2TaiShinFile");
    // The group box sits in the column of report buttons as one more widget, holding cmdPrintVoid.
    fraVoid = make<QGroupBox>("fraVoid");
    fraVoid->setTitle(QStringLiteral("折價券統計報表"));
    cmdPrintVoid = reportButton("cmdPrintVoid");
    auto voidLayout = new QVBoxLayout(fraVoid);
    voidLayout->addWidget(cmdPrintVoid);

    reportPage(page, crit, {cmdPrint1, cmdPrintH, cmdPrint3, cmdPrint2, cmdPrintD, cmdPrintE, cmdPrintOrderI, cmd2TaiShinFile, fraVoid});
    return page;
}

QWidget *fmQS412::buildPage1()
{
    auto page = make<QWidget>("tabPage1");
    // The captions of this page are members rather than label() results, placed directly in the
    // grid.
    lblTKType2 = make<QLabel>("lblTKType2");
    lblTKType2->setText(QStringLiteral("券別:"));
    lblTKNo = make<QLabel>("lblTKNo");
    lblTKNo->setText(QStringLiteral("票號:"));
    txtTKType2 = field("txtTKType2", 1500);
    cmdTKType2 = pickButton("cmdTKType2");
    // Unlike the nameField name boxes, this name field has a frame, takes focus and is in the tab
    // chain, but it is read-only.
    txtTKTypeName2 = field("txtTKTypeName2", 3000);
    txtTKTypeName2->setReadOnly(true);
    txtTKNo = field("txtTKNo", 3000);
    cmdQueryB = reportButton("cmdQueryB");
    cmdPrintG = reportButton("cmdPrintG");
    cmdQuery = reportButton("cmdQuery");
    cmdPrintF = reportButton("cmdPrintF");
    fgList = grid("fgList", font());

    auto crit = criteriaGrid();
    crit->addWidget(lblTKType2, 0, 0, Qt::AlignRight);
    crit->addLayout(row({txtTKType2, cmdTKType2, txtTKTypeName2}), 0, 1);
    crit->addWidget(lblTKNo, 1, 0, Qt::AlignRight);
    crit->addLayout(row({txtTKNo}), 1, 1);
    crit->setColumnStretch(1, 1);

    auto buttons = new QHBoxLayout;
    buttons->setSpacing(TwipsToPx(75));
    for (QPushButton *b : {cmdQueryB, cmdPrintG, cmdQuery, cmdPrintF})
        buttons->addWidget(b);

    auto v = new QVBoxLayout(page);
    v->setContentsMargins(TwipsToPx(240), TwipsToPx(240), TwipsToPx(240), TwipsToPx(150));
    v->setSpacing(TwipsToPx(180));
    v->addLayout(crit);
    v->addLayout(buttons);
    // The grid takes all the height left below the criteria and buttons.
    v->addWidget(fgList, 1);
    return page;
}

QWidget *fmQS412::buildPage2()
{
    auto page = make<QWidget>("tabPage2");
    txtCUDateB = field("txtCUDateB", 1500);
    txtCUDateE = field("txtCUDateE", 1500);
    txtUStoreID2 = field("txtUStoreID2", 3000);
    txtUStoreID2Name = nameField("txtUStoreID2Name");
    txtChkTKCount = field("txtChkTKCount", 900);
    // The field starts at 5; ClearInputs empties it too, since its name begins with "txt".
    txtChkTKCount->setText(QStringLiteral("5"));
    cmdStoreChk03 = reportButton("cmdStoreChk03");
    cmdStoreChk01 = reportButton("cmdStoreChk01");
    cmdStoreChk02 = reportButton("cmdStoreChk02");
    cmdPrintFG = reportButton("cmdPrintFG");
    cmdPrintS = reportButton("cmdPrintS");
    cmdPrintU = reportButton("cmdPrintU");
    fgCU = grid("fgCU", font());

    auto crit = criteriaGrid();
    auto put = [&](int r, const QString &caption, QLayout *fields) { putCriterion(crit, r, caption, fields); };
    put(0, QStringLiteral("統計日期:"), row({txtCUDateB, label(QStringLiteral("-至-")), txtCUDateE}));
    put(1, QStringLiteral("回收分店:"), row({txtUStoreID2, txtUStoreID2Name}));
    put(2, QStringLiteral("張數大於:"), row({txtChkTKCount}));
    crit->setColumnStretch(1, 1);

    // The buttons form two columns of three, in the order the tab chain gives.
    auto buttons = new QGridLayout;
    buttons->setSpacing(TwipsToPx(75));
    buttons->addWidget(cmdStoreChk03, 0, 0);
    buttons->addWidget(cmdStoreChk01, 1, 0);
    buttons->addWidget(cmdStoreChk02, 2, 0);
    buttons->addWidget(cmdPrintFG, 0, 1);
    buttons->addWidget(cmdPrintS, 1, 1);
    buttons->addWidget(cmdPrintU, 2, 1);

    auto top = new QHBoxLayout;
    top->setSpacing(TwipsToPx(360));
    top->addLayout(crit, 1);
    top->addLayout(buttons, 1);

    auto v = new QVBoxLayout(page);
    v->setContentsMargins(TwipsToPx(240), TwipsToPx(240), TwipsToPx(240), TwipsToPx(150));
    v->setSpacing(TwipsToPx(180));
    v->addLayout(top);
    v->addWidget(fgCU, 1);
    return page;
}

QWidget *fmQS412::buildPage3()
{
    auto page = make<QWidget>("tabPage3");
    txtMonthB = field("txtMonthB", 1200);
    txtMonthE = field("txtMonthE", 1200);
    txtUStoreID3 = field("txtUStoreID3", 1500);
    txtUStoreID3Name = nameField("txtUStoreID3Name");
    cmdStore = button("cmdStore", QStringLiteral("分店別"));
    cmdStore->setFixedWidth(TwipsToPx(1500));
    txtEndDate = field("txtEndDate", 1500);
    // Object names carry the index in parentheses, the form the criteria table must use to find
    // these fields.
    const char *rangeNames[] = {"txtDayRange(0)", "txtDayRange(1)", "txtDayRange(2)", "txtDayRange(3)", "txtDayRange(4)"};
    for (int i = 0; i < 5; ++i)
        txtDayRange[i] = field(rangeNames[i], 900);
    cmdPrintI = reportButton("cmdPrintI");
    cmdPrintJ = reportButton("cmdPrintJ");
    cmdPrintP = reportButton("cmdPrintP");
    cmdPrintN = reportButton("cmdPrintN");
    cmdPrintM = reportButton("cmdPrintM");
    cmdPrintK = reportButton("cmdPrintK");
    cmdPrintL = reportButton("cmdPrintL");

    auto months = criteriaGrid();
    months->addWidget(label(QStringLiteral("票券售出/回收月份")), 0, 0, 1, 2);
    months->addLayout(row({txtMonthB, label(QStringLiteral("-至-")), txtMonthE}), 1, 0, 1, 2);
    auto hint = label(QStringLiteral("(請輸入西元年月共六碼數字)"));
    months->addWidget(hint, 2, 0, 1, 2);
    months->addWidget(cmdStore, 3, 0);
    months->addLayout(row({txtUStoreID3, txtUStoreID3Name}), 3, 1);

    fraDayRange = make<QGroupBox>("fraDayRange");
    auto days = new QGridLayout(fraDayRange);
    days->setVerticalSpacing(TwipsToPx(90));
    days->setHorizontalSpacing(TwipsToPx(90));
    days->addWidget(label(QStringLiteral("回收截止日期")), 0, 0, Qt::AlignRight);
    days->addWidget(txtEndDate, 0, 1, Qt::AlignLeft);
    for (int i = 0; i < 5; ++i) {
        // The captions count 1 to 5 while the field indexes run 0 to 4.
        days->addWidget(label(QStringLiteral("回收天數區間(%1)").arg(i + 1)), i + 1, 0, Qt::AlignRight);
        days->addWidget(txtDayRange[i], i + 1, 1, Qt::AlignLeft);
    }
    days->setColumnStretch(1, 1);

    auto crit = new QVBoxLayout;
    crit->setSpacing(TwipsToPx(240));
    crit->addLayout(months);
    crit->addWidget(fraDayRange);
    crit->addStretch(1);

    reportPage(page, crit, {cmdPrintI, cmdPrintJ, cmdPrintP, cmdPrintN, cmdPrintM, cmdPrintK, cmdPrintL});
    return page;
}

QWidget *fmQS412::buildPage4()
{
    auto page = make<QWidget>("tabPage4");
    // The frame has the page as parent and is then placed in the page's layout.
    elaManager = make<QFrame>("elaManager", page);
    elaManager->setFrameShape(QFrame::Panel);
    elaManager->setFrameShadow(QFrame::Sunken);
    textTKBatch = field("textTKBatch", 2100);
    txtUStoreID4 = field("txtUStoreID4", 1500);
    txtUStoreID4Name = nameField("txtUStoreID4Name");
    cmdSelectStore = button("cmdSelectStore", QStringLiteral("分店別"));
    cmdSelectStore->setFixedWidth(TwipsToPx(1200));
    cmdGenDetail = reportButton("cmdGenDetail");
    // A fixed policy plus retained size keeps the frame's grid from reflowing while the button is
    // hidden.
    QSizePolicy genPolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // the generation hides its button while it runs; the panel keeps its shape meanwhile
    genPolicy.setRetainSizeWhenHidden(true);
    cmdGenDetail->setSizePolicy(genPolicy);
    cmdGenDetail->setFixedWidth(TwipsToPx(2400));

    auto g = new QGridLayout(elaManager);
    g->setContentsMargins(TwipsToPx(240), TwipsToPx(240), TwipsToPx(240), TwipsToPx(240));
    g->setVerticalSpacing(TwipsToPx(150));
    g->setHorizontalSpacing(TwipsToPx(90));
    auto batch = label(QStringLiteral("批號"));
    batch->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(batch, 0, 0);
    g->addWidget(textTKBatch, 0, 1, Qt::AlignLeft);
    g->addWidget(cmdSelectStore, 1, 0);
    g->addLayout(row({txtUStoreID4, txtUStoreID4Name}), 1, 1);
    g->addWidget(cmdGenDetail, 2, 1, Qt::AlignLeft);
    g->setColumnStretch(1, 1);

    auto v = new QVBoxLayout(page);
    v->setContentsMargins(TwipsToPx(240), TwipsToPx(240), TwipsToPx(240), TwipsToPx(150));
    auto h = new QHBoxLayout;
    h->addWidget(elaManager);
    h->addStretch(1);
    v->addLayout(h);
    v->addStretch(1);
    return page;
}

// f.text(c) gives the member of c that the field fills, and the field's current text is copied
// into it, one entry at a time in the order of CriteriaFields.
ReportCriteria fmQS412::Criteria() const
{
    ReportCriteria c;
    for (const CriteriaField &f : CriteriaFields())
        f.text(c) = findChild<QLineEdit *>(f.name)->text();
    return c;
}

// std::exchange returns the pending name and empties it, so each request is taken once; with none
// pending the result is an empty string.
QString fmQS412::TakeFocusRequest() { return std::exchange(m_focusRequest, QString()); }

// Empties every line edit whose object name starts with "txt" or "cbo", in any case. The read-only
// name boxes and txtPrinter are cleared as well, but textDateB, textDateE and textTKBatch start
// with "tex" and keep their text.
void ClearInputs(QWidget &form)
{
    for (QLineEdit *e : form.findChildren<QLineEdit *>()) {
        const QString n = e->objectName();
        if (n.startsWith(QLatin1String("txt"), Qt::CaseInsensitive) || n.startsWith(QLatin1String("cbo"), Qt::CaseInsensitive))
            e->clear();
    }
}

// Any answer but Yes returns false and leaves the window up. On Yes, m_ending is set first so that
// a close event arriving after exit returns at once instead of asking again. If the message box or
// what follows throws, the result is false.
bool fmQS412::ConfirmExit()
{
    try {
        if (modal().MsgBox(QStringLiteral("確定要離開嗎?"), MsgIcon::Information, MsgButtons::YesNo) != MsgAnswer::Yes)
            return false;
        m_ending = true;
        hide();
        QCoreApplication::exit(0);
        return true;
    } catch (...) {
        return false;
    }
}

// A failure in clearing the caption is swallowed so the exit question is still asked.
void fmQS412::cmdExit_Click()
{
    try {
        elaMsg->setCaption(QString());
    } catch (...) {
    }
    ConfirmExit();
}

void fmQS412::elaMsg_Click()
{
    elaMsg->setCaption(QString());
}

// The close is always ignored. The window only ends through ConfirmExit or EndAfterRun, which hide
// it and end the event loop themselves.
void fmQS412::closeEvent(QCloseEvent *e)
{
    e->ignore();
    if (m_ending)
        return;
    // m_exitAfterRun records that the program should end once the cancelled run stops; closing
    // again meanwhile cancels again.
    if (progress().Active()) {
        // Closed while a run works (the close box, the session ending): the
        // question would wait with the run going on behind it and holding the
        // program's lock. The run is stopped and the program ends after it.
        m_exitAfterRun = true;
        progress().Cancel();
        return;
    }
    // The window only goes through the exit question; the program ends from there.
    ConfirmExit();
}

// Ends the program like a Yes to the exit question but without asking. m_ending makes any later
// close event return immediately.
void fmQS412::EndAfterRun()
{
    m_ending = true;
    hide();
    QCoreApplication::exit(0);
}
