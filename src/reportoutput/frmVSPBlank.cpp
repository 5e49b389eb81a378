#include "reportoutput/frmVSPBlank.h"
#include "startup/errlog.h"

frmVSPBlank::frmVSPBlank(QWidget *parent)
    : PreviewWindow(QStringLiteral("frmVSPBlank"), QStringLiteral("|;"), QStringLiteral("細明體"), parent)
{
    try {
        cmdSaveDoc->hide();
        cmdSaveXLS->hide();
        cmdSaveXLSX->hide();
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("Form_Load"), e);
    }
}
