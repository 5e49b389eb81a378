#include "reportoutput/frmPrint.h"
#include "startup/bmZQ0102.h"
#include "startup/errlog.h"
#include "startup/globals.h"
#include "db/conversions.h"
#include <QDateTime>
#include <cmath>

frmPrint::frmPrint(QWidget *parent)
    : PreviewWindow(QStringLiteral("frmPrint"), QStringLiteral("#;"), QStringLiteral("標楷體"), parent)
{
    try {
        cmdSaveDoc->hide();
        cmdSaveXLS->hide();
        // a logo file that is missing or no picture simply leaves the frame without logo
        if (!gLogoFile.isEmpty() && FileExists(gLogoFile))
            imgLogo.load(gLogoFile);
        applyPageSettings();
        // the frame prints "頁次" itself: no second page number under it
        vsp.SetFooter({});
        vsp.OnEndDoc = [this] { vsp_EndDoc(); };
    } catch (const std::exception &e) {
        ShowErrLog(QStringLiteral("frmPrint_Form_Load"), e);
    }
}

void frmPrint::vsp_EndDoc()
{
    try {
        const int count = vsp.PageCount();
        const QString printed = QStringLiteral("列印時間: ") + GeneralDate(QDateTime::currentDateTime());
        for (int n = 1; n <= count; ++n) {
            vsp.EditPage(n);
            vsp.SetFontName(QStringLiteral("標楷體"));
            vsp.SetFontSize(12);
            vsp.SetFontBold(false);
            vsp.SetCurrentY(400);
            vsp.SetTextAlign(PrintDocument::Align::Center);
            vsp.Paragraph(gCustName);

            vsp.SetFontSize(15);
            vsp.SetFontBold(true);
            vsp.SetTextAlign(PrintDocument::Align::Center);
            vsp.SetCurrentY(700);
            vsp.SetCurrentX(vsp.MarginLeft());
            vsp.Paragraph(fvHeader);

            vsp.SetCurrentY(vsp.MarginTop() - 300);
            vsp.SetFontSize(8);
            vsp.SetTextAlign(PrintDocument::Align::Right);
            vsp.Paragraph(printed);

            vsp.SetCurrentX(vsp.MarginLeft());
            vsp.SetCurrentY(vsp.PageHeightOf(n) - vsp.MarginBottom() + 150);
            vsp.SetFontBold(true);
            vsp.SetFontSize(8);
            vsp.SetTextAlign(PrintDocument::Align::Left);
            vsp.Text(QStringLiteral("程式編號:") + fvProgID);
            vsp.SetTextAlign(PrintDocument::Align::Center);
            vsp.Text(gCustName);
            vsp.SetTextAlign(PrintDocument::Align::Right);
            vsp.Text(QStringLiteral("頁次:%1/%2").arg(n).arg(count));

            if (!imgLogo.isNull()) {
                // the picture's own size: its pixels at its own resolution (96 dpi when it names none)
                const double dpiX = imgLogo.dotsPerMeterX() > 0 ? imgLogo.dotsPerMeterX() * 0.0254 : 96.0;
                const double dpiY = imgLogo.dotsPerMeterY() > 0 ? imgLogo.dotsPerMeterY() * 0.0254 : 96.0;
                const int w = int(std::lround(imgLogo.width() * 1440.0 / dpiX)), h = int(std::lround(imgLogo.height() * 1440.0 / dpiY));
                vsp.DrawPicture(imgLogo, 800, 500, 800 + w, 500 + h);
            }
            vsp.EndEditPage();
        }
    } catch (const std::exception &e) {
        vsp.EndEditPage();
        ShowErrLog(QStringLiteral("frmPrint_vsp_EndDoc"), e);
    }
}
