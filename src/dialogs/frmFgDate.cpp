/*
 * Shows a fixed-size month calendar in a grid, with a caption row of weekdays and up to six week
 * rows, and returns the clicked day as a date. DoCalendar writes the day numbers, keeps "YYYY/MM"
 * in the grid's tag and shows the full date in lblDate. fgCal_Click joins the tag with the clicked
 * day into m_picked, and showModal turns that into DATEPICKED once the modal loop ends. The month
 * steps read the shown date back from lblDate, so lblDate carries the shown month from one call to
 * the next. An event filter on the grid lets Enter, Space, PageUp, PageDown and Esc act before the
 * grid handles them.
 */
#include "dialogs/frmFgDate.h"
#include "db/conversions.h"
#include "reportoutput/FlexGridView.h"
#include "base/errlog.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

namespace {
// Client area in twips: the window is 7050 x 5145 with its title bar and borders.
constexpr int WinWidth = 7050, WinHeight = 5145, NonClientHeight = 510;
// A 31-day month that starts on a Friday or Saturday spans six week rows.
constexpr int WeekRowsMax = 6;

// Converts a rectangle given in twips to a pixel rectangle.
QRect tw(int left, int top, int width, int height)
{
    return QRect(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}
} // namespace

frmFgDate &frmFgDate::instance()
{
    static frmFgDate *w = new frmFgDate;   // lives as long as the program
    return *w;
}

frmFgDate::frmFgDate()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    try {
        build();
        // Fills the calendar once here, so a plain PickDate() on the first use shows today's
        // month.
        DoCalendar(QDate::currentDate());
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmFgDate_Form_Load"), e);
    }
}

void frmFgDate::build()
{
    setObjectName(QStringLiteral("frmFgDate"));
    setWindowTitle(QStringLiteral("選取日期"));
    setModal(true);
    QFont f(QStringLiteral("細明體"));
    f.setPointSizeF(11.25);
    setFont(f);
    setFixedSize(TwipsToPx(WinWidth), TwipsToPx(WinHeight - NonClientHeight));

    imgPrev = new QToolButton(this);
    imgPrev->setObjectName(QStringLiteral("imgPrev"));
    imgPrev->setArrowType(Qt::LeftArrow);
    imgPrev->setToolTip(QStringLiteral("上個月 (PageUp)"));
    imgPrev->setGeometry(tw(120, 90, 540, 450));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont big = f;
    big.setPointSizeF(14.25);
    big.setBold(true);
    Label1->setFont(big);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setGeometry(tw(720, 90, 2520, 450));
    imgNext = new QToolButton(this);
    imgNext->setObjectName(QStringLiteral("imgNext"));
    imgNext->setArrowType(Qt::RightArrow);
    imgNext->setToolTip(QStringLiteral("下個月 (PageDown)"));
    imgNext->setGeometry(tw(3300, 90, 540, 450));
    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    lblDate->setFrameShape(QFrame::Panel);
    lblDate->setFrameShadow(QFrame::Sunken);
    lblDate->setAlignment(Qt::AlignCenter);
    lblDate->setGeometry(tw(3960, 90, 1680, 450));
    cmdExit = new QPushButton(QStringLiteral("離開"), this);
    cmdExit->setObjectName(QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(false);
    cmdExit->setGeometry(tw(5760, 90, 1170, 450));
    // the month steps and the exit are reached by PageUp/PageDown and Esc;
    // the focus stays in the calendar
    for (QWidget *w : {static_cast<QWidget *>(imgPrev), static_cast<QWidget *>(imgNext),
                       static_cast<QWidget *>(cmdExit)})
        w->setFocusPolicy(Qt::NoFocus);

    fgCal = new FlexGridView(this);
    fgCal->setObjectName(QStringLiteral("fgCal"));
    fgCal->setGeometry(tw(120, 660, 6810, 3855));
    fgCal->setSelectionBehavior(QAbstractItemView::SelectItems);
    fgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgCal->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fgCal->grid().SetFont(f);
    // The caption row and all six week rows are created once; DoCalendar only hides or shows the
    // sixth.
    fgCal->grid().SetRows(1 + WeekRowsMax);
    fgCal->installEventFilter(this);
    // Tab leaves the list for the next control, as in every other field
    fgCal->setTabKeyNavigation(false);

    connect(fgCal, &QAbstractItemView::clicked, this, [this](const QModelIndex &ix) {
        if (ix.isValid())
            fgCal_Click(ix.row(), ix.column());
    });
    connect(imgPrev, &QToolButton::clicked, this, [this] { StepMonth(-1, QStringLiteral("imgPrev_Click")); });
    connect(imgNext, &QToolButton::clicked, this, [this] { StepMonth(1, QStringLiteral("imgNext_Click")); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { hide(); });
    fgCal->setFocus();
}

void frmFgDate::DoCalendar(const QDate &date)
{
    try {
        FlexGrid &g = fgCal->grid();
        lblDate->setText(Format(date, QStringLiteral("YYYY/MM/DD")));
        const QDate first(date.year(), date.month(), 1);
        const QDate next = first.addMonths(1);
        const int days = int(first.daysTo(next));
        // dayOfWeek counts Monday as 1 through Sunday as 7, so % 7 turns Sunday into 0, the 週日
        // column. A month starting on a Wednesday (3) leaves columns 0 to 2 of row 1 empty.
        const int lead = first.dayOfWeek() % 7;   // Sunday = 0

        g.Clear();
        g.SetFormatString(QStringLiteral("^週日|^週一|^週二|^週三|^週四|^週五|^週六"));
        // The tag is the prefix that fgCal_Click puts before the clicked day.
        g.SetTag(Format(date, QStringLiteral("YYYY/MM")));

        int row = 1, col = lead, selRow = 1, selCol = lead;
        for (int d = 1; d <= days; ++d) {
            g.SetTextMatrix(row, col, QString::number(d));
            if (d == date.day()) {
                selRow = row;
                selCol = col;
            }
            // The guard stops the position from advancing after the last day, so row ends on the
            // last day's week. A 31-day month with lead 6 puts day 1 at row 1, days 2 to 29 on
            // rows 2 to 5, and days 30 and 31 on row 6, which gives six week rows.
            if (d < days && ++col > 6) {
                col = 0;
                ++row;
            }
        }
        Label1->setText(QString::number(date.year()) + QStringLiteral("年 ") + QString::number(date.month())
                        + QStringLiteral("月"));

        // The grid's inner width is split into seven equal columns in twips, with no horizontal
        // scroll bar.
        const int inner = fgCal->width() - 2 * fgCal->frameWidth();
        for (int c = 0; c < 7; ++c)
            g.SetColWidth(c, PxToTwips(inner) / 7);

        m_weekRows = row == 6 ? 6 : 5;
        const int innerH = fgCal->height() - 2 * fgCal->frameWidth();
        const int h0 = fgCal->rowHeight(0);
        // The height left under the caption row is shared by the week rows, so a five-week month
        // gets taller rows and fills the same height.
        const int h = (innerH - h0) / m_weekRows;
        for (int r = 1; r <= WeekRowsMax; ++r)
            fgCal->setRowHeight(r, h);
        // a month of five weeks leaves the sixth row off the calendar
        g.SetRowHidden(6, m_weekRows == 5);

        // The current cell starts on the date's own day, which Enter or Space then picks.
        g.SetRow(selRow);
        g.SetCol(selCol);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("DoCalendar"), e);
    }
}

void frmFgDate::fgCal_Click(int row, int col)
{
    try {
        FlexGrid &g = fgCal->grid();
        // Clicks on the caption row and on the empty cells before day 1 or after the last day pick
        // nothing.
        if (row < g.FixedRows())
            return;
        const QString day = g.TextMatrix(row, col);
        if (day.isEmpty())
            return;
        // The day is padded to two digits: tag "2024/05" and day 7 give "2024/05/07".
        const QString text = g.Tag() + QLatin1Char('/') + Format(day.toInt(), QStringLiteral("00"));
        lblDate->setText(text);
        // A non-empty m_picked is how showModal tells a pick from leaving.
        m_picked = text;
        hide();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fgCal_Click"), e);
    }
}

void frmFgDate::StepMonth(int months, const QString &label)
{
    // The shown date is read back from lblDate, which DoCalendar or the last pick wrote, so
    // stepping continues from what is on screen.
    try {
        // addMonths keeps the day where the target month has it, else takes
        // its last day: 2024/03/31 back is 2024/02/29
        DoCalendar(CDate(lblDate->text()).date().addMonths(months));
    } catch (const std::exception &e) {
        // Errors are logged under the label the caller passes, which is the same for a button
        // click and its key.
        ShowErrLog(label, e);
    }
}

bool frmFgDate::PickDate()
{
    try {
        // No DoCalendar here: the calendar opens as it was left.
        return showModal();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmFgDate_PickDate"), e);
        return false;
    }
}

bool frmFgDate::PickDate(const QVariant &pvDate)
{
    try {
        const QDateTime d = ParseDate(pvDate);
        // An unparsable value shows today's month.
        DoCalendar(d.isValid() ? d.date() : QDate::currentDate());
        return showModal();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmFgDate_PickDate"), e);
        return false;
    }
}

bool frmFgDate::PickDateFrom(const QString &fieldText)
{
    const QString t = fieldText.trimmed();
    // Six digits are read as "YYYYMM": "202405" opens on 2024/05/01. A month such as 13 gives an
    // invalid date, so the month shown last opens.
    static const QRegularExpression month(QStringLiteral("^\\d{6}$"));
    QDate d;
    if (month.match(t).hasMatch())
        d = QDate(t.left(4).toInt(), t.mid(4).toInt(), 1);
    else if (!t.isEmpty())
        try {
            // A parse that throws leaves d invalid, which opens the month shown last.
            d = ParseDate(t).date();
        } catch (const std::exception &) {
            // no date in the field: the month shown last
        }
    return d.isValid() ? PickDate(QVariant(d)) : PickDate();
}

bool frmFgDate::showModal()
{
    // Cleared so that a pick from an earlier opening does not count for this one.
    m_picked.clear();
    fgCal->setFocus();
    modal().ShowModal(*this);
    if (m_picked.isEmpty())
        return false;
    // DATEPICKED is only overwritten on a pick; leaving keeps its old value.
    DATEPICKED = CDate(m_picked).date();
    return true;
}

void frmFgDate::reject() { hide(); }

void frmFgDate::closeEvent(QCloseEvent *e)
{
    // The close box only hides the window, so the single instance and its month stay for the next
    // open.
    e->ignore();
    hide();
}

void frmFgDate::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // the keys go to the calendar at once, also when the window was shown before
    activateWindow();
}

void frmFgDate::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_PageUp: StepMonth(-1, QStringLiteral("imgPrev_Click")); return;
    case Qt::Key_PageDown: StepMonth(1, QStringLiteral("imgNext_Click")); return;
    default: QDialog::keyPressEvent(e);
    }
}

bool frmFgDate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fgCal && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter and Space pick the current cell by the same path as a click, so empty cells
            // are ignored here too.
            fgCal_Click(fgCal->grid().Row(), fgCal->grid().Col());
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Escape:
            // the window's keys, before the grid scrolls with them
            keyPressEvent(k);
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
