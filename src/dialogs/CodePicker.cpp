#include "dialogs/CodePicker.h"
#include "reportoutput/FlexGridView.h"
#include "startup/bmZQ0102.h"
#include "base/errlog.h"
#include "base/twips.h"
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace {
// twips: room for about twelve rows of a code list
constexpr int WinWidth = 5400, WinHeight = 6300;
} // namespace

CodePicker::CodePicker(const QString &objectName, const QString &caption, bool controlBox)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint
                           | (controlBox ? Qt::WindowCloseButtonHint : Qt::WindowType(0)))
{
    try {
        build(objectName, caption);
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("載入代碼輸入輔助視窗"), e);
    }
}

void CodePicker::build(const QString &objectName, const QString &caption)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    setModal(true);
    QFont f(QStringLiteral("細明體"));
    f.setPointSizeF(11.25);
    setFont(f);
    setFixedSize(TwipsToPx(WinWidth), TwipsToPx(WinHeight));

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->setSpacing(4);
    fgCode = new FlexGridView(this);
    fgCode->setObjectName(QStringLiteral("fgCode"));
    fgCode->grid().SetFont(f);
    fgCode->horizontalHeader()->setStretchLastSection(true);
    lay->addWidget(fgCode);

    FlexGrid &g = fgCode->grid();
    g.SetCols(2);
    g.SetRows(1);
    g.SetTextMatrix(0, 0, u"代碼");
    g.SetTextMatrix(0, 1, u"說明");

    fgCode->installEventFilter(this);
    // Tab leaves the list for the next control, as in every other field
    fgCode->setTabKeyNavigation(false);
    connect(fgCode, &QAbstractItemView::clicked, this, [this](const QModelIndex &ix) {
        try {
            // the caption row never picks
            if (ix.isValid() && ix.row() >= grid().FixedRows())
                RowPicked(ix.row());
        } catch (const std::exception &e) {
            ShowErrLog(QStringLiteral("fgCode_Click"), e);
        }
    });
}

FlexGrid &CodePicker::grid() { return fgCode->grid(); }

QHBoxLayout *CodePicker::ButtonBar()
{
    if (!m_buttons) {
        m_buttons = new QHBoxLayout;
        m_buttons->setSpacing(6);
        static_cast<QVBoxLayout *>(layout())->addLayout(m_buttons);
    }
    return m_buttons;
}

void CodePicker::SetCaptions(const std::optional<QString> &label1, const std::optional<QString> &label2)
{
    if (label1)
        grid().SetTextMatrix(0, 0, *label1);
    if (label2)
        grid().SetTextMatrix(0, 1, *label2);
}

void CodePicker::PrepareShow()
{
    FlexGrid &g = grid();
    g.SetTopRow(0);
    if (g.Rows() > g.FixedRows()) {
        g.SetCol(0);
        g.SetRow(g.FixedRows());
    }
    fgCode->setFocus();
}

void CodePicker::PlaceBottomRight()
{
    m_bottomRight = true;
    PlaceMainForm(*this);
}

void CodePicker::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // the frame is known only once the window is up: place it again with it
    if (m_bottomRight)
        PlaceMainForm(*this);
    // the keys go to the list at once, also when the window was shown before
    activateWindow();
}

void CodePicker::reject() { Leave(); }

void CodePicker::closeEvent(QCloseEvent *e)
{
    // the instance lives on: closing only hides it, as leaving does
    e->ignore();
    Leave();
}

bool CodePicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fgCode && event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        try {
            switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // taken here, so neither a default button nor the grid's own
                // selection toggling sees them
                if (grid().Row() >= grid().FixedRows())
                    RowPicked(grid().Row());
                return true;
            case Qt::Key_Escape:
                Leave();
                return true;
            default:
                break;
            }
        } catch (const std::exception &e) {
            ShowErrLog(QStringLiteral("fgCode_KeyDown"), e);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
