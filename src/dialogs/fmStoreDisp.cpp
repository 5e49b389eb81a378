/*
 * A single modal window, kept for the whole program, lists stores grouped under their zones in an
 * outline grid and lets the user pick one store or all of them. SelectOneStore resets the choice,
 * rebuilds the list with StoreDisp and shows the window. The click, key and button handlers end it
 * by hiding the window after setting ZoneNo, StoreID, m_picked or m_cancelled, which
 * SelectOneStore then reads. When a StoreRight table exists, a store it marks with CFlag Y for
 * this site and group is left out.
 */
#include "dialogs/fmStoreDisp.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "reportoutput/FlexGridView.h"
#include "startup/bmZQ0102.h"
#include "base/errlog.h"
#include "base/globals.h"
#include "base/modal.h"
#include "base/twips.h"
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>

namespace {
// Client area in twips: the window is 4560 x 6825 with its title bar and borders.
// wide enough for the store's name beside its code
constexpr int WinWidth = 6240, WinHeight = 6825, NonClientHeight = 510;
// Back colour of every store row while all stores are chosen.
const QColor SelectedBack(128, 255, 255);
// Kept in each row's data: clicks and keys tell zone rows from store rows by it.
const QString ZoneRow = QStringLiteral("X"), StoreRow = QStringLiteral("I");
constexpr int ZoneLevel = 1, StoreLevel = 2;

// Converts each edge of a rectangle given in twips to pixels, so the layout can be written in the
// same units as the window constants.
QRect tw(int left, int top, int width, int height)
{
    return QRect(TwipsToPx(left), TwipsToPx(top), TwipsToPx(width), TwipsToPx(height));
}
} // namespace

fmStoreDisp &fmStoreDisp::instance()
{
    // Never deleted and never given a parent: hiding keeps the same window, grid and check box for
    // the next SelectOneStore.
    static fmStoreDisp *w = new fmStoreDisp;   // lives as long as the program
    return *w;
}

fmStoreDisp::fmStoreDisp()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    // A failure part-way is logged, not thrown, so instance() still returns the window.
    try {
        build();
        PlaceMainForm(*this);
        m_rightsFilter = RightsTableExists();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmMenuDisp_Form_Load"), e);
    }
}

void fmStoreDisp::build()
{
    setObjectName(QStringLiteral("fmStoreDisp"));
    setWindowTitle(QStringLiteral("選擇分店"));
    setModal(true);
    QFont f(QStringLiteral("細明體"));
    f.setPointSizeF(11.25);
    setFont(f);
    // The fixed size is the client area only: 6825 - 510 = 6315 twips high, and the controls below
    // are placed from its bottom edge.
    const int clientH = WinHeight - NonClientHeight;
    setFixedSize(TwipsToPx(WinWidth), TwipsToPx(clientH));

    fgList = new FlexGridView(this);
    fgList->setObjectName(QStringLiteral("fgList"));
    // The grid leaves 60 twips on each side and 1110 twips at the bottom for the check box and the
    // buttons.
    fgList->setGeometry(tw(60, 60, WinWidth - 120, clientH - 1110));
    fgList->horizontalHeader()->setStretchLastSection(true);
    fgList->grid().SetFont(f);
    fgList->grid().SetFormatString(QStringLiteral("區域別|店代號|店名"));
    fgList->installEventFilter(this);
    // Tab leaves the list for the next control, as in every other field
    fgList->setTabKeyNavigation(false);

    chkSelectStoreAll = new QCheckBox(QStringLiteral("選擇所有的分店"), this);
    chkSelectStoreAll->setObjectName(QStringLiteral("chkSelectStoreAll"));
    chkSelectStoreAll->setGeometry(tw(120, clientH - 1005, WinWidth - 240, 360));
    cmdOK = new QPushButton(QStringLiteral("確定"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Both buttons are 450 twips high and start 570 twips above the bottom, which leaves 120 twips
    // under them.
    cmdOK->setGeometry(tw(900, clientH - 570, 1320, 450));
    // Enter on the check box or a button confirms, as a keyboard user expects;
    // Enter in the list is the list's own (open a zone, pick a store)
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(QStringLiteral("&X取消"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setGeometry(tw(2340, clientH - 570, 1320, 450));
    setTabOrder(fgList, chkSelectStoreAll);
    setTabOrder(chkSelectStoreAll, cmdOK);
    setTabOrder(cmdOK, cmdCancel);

    // A click outside any cell gives an invalid index and is ignored; fgList_Click checks the
    // row's range.
    connect(fgList, &QAbstractItemView::clicked, this, [this](const QModelIndex &ix) {
        if (ix.isValid())
            fgList_Click(ix.row());
    });
    connect(chkSelectStoreAll, &QCheckBox::clicked, this, [this] { chkSelectStoreAll_Click(); });
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { Cancel(); });
}

bool fmStoreDisp::RightsTableExists()
{
    try {
        // The condition is never true, so no store rights are read; that the statement runs at all
        // shows the table exists.
        Recordset rs = gCN.OpenRecordset(QStringLiteral("Select count(*) from StoreRight ") + QStringLiteral(" Where 1 <> 1 "));
        rs.Close();
        return true;
    } catch (const std::exception &) {
        // no such table: every store is listed; nothing to report
        return false;
    }
}

bool fmStoreDisp::SelectOneStore()
{
    try {
        PlaceMainForm(*this);
        m_mode = QStringLiteral("SelectOneStore");
        m_picked.clear();
        m_cancelled = false;
        // a new choice each time: the list is rebuilt, so no store is marked
        chkSelectStoreAll->setChecked(false);
        // the connection may have moved to another database since the load
        m_rightsFilter = RightsTableExists();
        StoreDisp();
        fgList->setFocus();
        modal().ShowModal(*this);
        if (m_cancelled)
            return false;
        // All stores: true, with ZoneNo and StoreID empty.
        if (chkSelectStoreAll->isChecked()) {
            ZoneNo.clear();
            StoreID.clear();
            return true;
        }
        // Otherwise true only after a store row was picked; m_picked stays empty when nothing was
        // picked, and is N after the all-stores box was unchecked.
        return m_picked == QLatin1String("Y");
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("SelectOneStore"), e);
        return false;
    }
}

void fmStoreDisp::StoreDisp()
{
    FlexGrid &g = fgList->grid();
    try {
        // Only the caption row is kept: the list is read again from the database on every call.
        g.SetRows(1);
        g.SetRedraw(false);
        // Rows whose zone is 'XXX' are never listed.
        Recordset zones = gCN.OpenRecordset(QStringLiteral("SELECT distinct ZoneNo ") + QStringLiteral(" From Store ")
                                            + QStringLiteral("  where zoneno <> 'XXX' ")
                                            + QStringLiteral("   ORDER BY ZoneNo"));
        for (; !zones.EOF_(); zones.MoveNext()) {
            const QString zone = zones.Text(0);
            // A zone row holds the zone in its first column only and is a level-1 subtotal, so the
            // outline folds its stores under it.
            g.AddRow({zone, QString(), QString()});
            const int zr = g.Rows() - 1;
            g.SetIsSubtotal(zr, true);
            g.SetRowOutlineLevel(zr, ZoneLevel);
            g.SetRowData(zr, ZoneRow);

            // One query per zone, with its stores in listno, then storeid order.
            Recordset stores = gCN.OpenRecordset(QStringLiteral("SELECT StoreID, StoreName  From store")
                                                 + QStringLiteral("  WHERE ZoneNo = ") + QuotStr(zone)
                                                 + QStringLiteral("    ORDER BY ZoneNo, listno , storeid "));
            for (; !stores.EOF_(); stores.MoveNext()) {
                const QString store = stores.Text(0);
                bool listed = true;
                // One more query per store: a store without a StoreRight row for this site and
                // group is listed, and only CFlag Y hides it. A zone whose stores are all hidden
                // still shows its own row.
                if (m_rightsFilter) {
                    Recordset r = gCN.OpenRecordset(QStringLiteral("select * from StoreRight ")
                                                    + QStringLiteral(" where storeid = ") + QuotStr(store)
                                                    + QStringLiteral("   and apid = ") + QuotStr(gAPID)
                                                    + QStringLiteral("   and GrpID = ") + QuotStr(gGrpID));
                    if (!r.EOF_() && r.Text(QStringLiteral("CFlag")) == QLatin1String("Y"))
                        listed = false;
                    r.Close();
                }
                if (listed) {
                    // Store rows repeat the zone in the first column, which a pick reads back as
                    // ZoneNo.
                    g.AddRow({zone, store, stores.Text(1)});
                    const int sr = g.Rows() - 1;
                    g.SetRowOutlineLevel(sr, StoreLevel);
                    g.SetRowData(sr, StoreRow);
                }
            }
            stores.Close();
        }
        zones.Close();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("StoreDisp"), e);
    }
    // Folds the outline at the zone level.
    g.Outline(ZoneLevel);
    g.AutoSize(0, 2);
    g.SetRedraw(true);
    g.SetTopRow(0);
    // With at least one data row, the first becomes current so the keys act on it at once.
    if (g.Rows() > 1) {
        g.SetCol(0);
        g.SetRow(1);
    }
}

void fmStoreDisp::fgList_Click(int row)
{
    try {
        FlexGrid &g = fgList->grid();
        // The caption row and rows past the end do nothing.
        if (row < g.FixedRows() || row >= g.Rows())
            return;
        const QString kind = g.RowData(row).toString();
        if (kind == ZoneRow) {
            // A zone row opens or closes and the window stays up.
            g.SetIsCollapsed(row, !g.IsCollapsed(row));
        } else if (kind == StoreRow) {
            ZoneNo = g.TextMatrix(row, 0);
            StoreID = g.TextMatrix(row, 1);
            m_picked = QStringLiteral("Y");
            // Hiding ends the modal run, and SelectOneStore then finds m_picked set to Y.
            hide();
        }
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmMenuDisp_fgList_Click"), e);
    }
}

void fmStoreDisp::chkSelectStoreAll_Click()
{
    try {
        FlexGrid &g = fgList->grid();
        const bool all = chkSelectStoreAll->isChecked();
        // Checking counts as a choice with no row picked. Unchecking sets N, so a store has to be
        // picked again.
        m_picked = all ? QStringLiteral("Y") : QStringLiteral("N");
        for (int r = g.FixedRows(); r < g.Rows(); ++r)
            if (g.RowData(r).toString() == StoreRow)
                g.SetRowBackColor(r, all ? SelectedBack : QColor());
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmStoreDisp_chkSelectStoreAll_Click"), e);
    }
}

void fmStoreDisp::cmdOK_Click()
{
    try {
        // every store is chosen: the current row does not matter
        if (chkSelectStoreAll->isChecked()) {
            hide();
            return;
        }
        FlexGrid &g = fgList->grid();
        const int row = g.Row();
        // Nothing happens unless the current row is a store row: OK on a zone row or on an empty
        // list keeps the window open.
        if (row < g.FixedRows() || row >= g.Rows() || g.RowData(row).toString() != StoreRow)
            return;
        ZoneNo = g.TextMatrix(row, 0);
        StoreID = g.TextMatrix(row, 1);
        m_picked = QStringLiteral("Y");
        hide();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("fmStoreDisp_cmdOK_Click"), e);
    }
}

void fmStoreDisp::Cancel()
{
    // SelectOneStore reads this first and returns false whatever else was chosen.
    m_cancelled = true;
    hide();
}

// Esc goes through Cancel, so it counts as a cancel instead of ending the dialog with QDialog's
// own rejection.
void fmStoreDisp::reject() { Cancel(); }

void fmStoreDisp::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // the frame is known only once the window is up: place it again with it
    PlaceMainForm(*this);
    // the keys go to the list at once, also when the window was shown before
    activateWindow();
}

void fmStoreDisp::closeEvent(QCloseEvent *e)
{
    // The close is refused, so the window is only hidden, and the close counts as a cancel.
    e->ignore();
    Cancel();
}

bool fmStoreDisp::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fgList && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        FlexGrid &g = fgList->grid();
        const int row = g.Row();
        const bool onRow = row >= g.FixedRows() && row < g.Rows();
        const QString kind = onRow ? g.RowData(row).toString() : QString();
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // the keyboard's click: opens or closes a zone, picks a store
            if (onRow)
                fgList_Click(row);
            // Returning true keeps these keys from the grid, so Enter never reaches the default OK
            // button.
            return true;
        // Right only opens a closed zone; since the key is consumed, the current cell never moves
        // sideways.
        case Qt::Key_Right:
            if (kind == ZoneRow && g.IsCollapsed(row))
                g.SetIsCollapsed(row, false);
            return true;
        case Qt::Key_Left:
            if (kind == ZoneRow && !g.IsCollapsed(row)) {
                g.SetIsCollapsed(row, true);
            } else if (kind == StoreRow) {
                // back to the zone row, closing it
                int z = row;
                // Walks up to the nearest zone row, stopping at the first data row: from row 5
                // under a zone at row 3 it stops at 3.
                while (z > g.FixedRows() && g.RowData(z).toString() != ZoneRow)
                    --z;
                g.SetRow(z);
                g.SetIsCollapsed(z, true);
            }
            return true;
        default:
            break;
        }
    }
    // Other keys, and events of other objects, go on as usual.
    return QDialog::eventFilter(watched, event);
}
