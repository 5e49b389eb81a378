// Lays out 100,000 table rows of three cells, the way the reports print them
// (one continued table per row, header repeated on each page), to a finished
// document, then renders every page once as the preview would.
#include "benchsupport.h"
#include "reportoutput/PrintDocument.h"
#include "base/fonts.h"
#include <QApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    RegisterFontSubstitutions();
    const int rows = argc > 1 ? atoi(argv[1]) : 100000;
    const long baseKB = ProcStatusKB("VmRSS");

    QElapsedTimer t;
    t.start();
    PrintDocument doc;
    doc.SetFontName(QStringLiteral("細明體"));
    doc.SetTableSeparators(QStringLiteral("|;"));
    doc.StartDoc();
    const QString fmt = QStringLiteral("<1200|>1500|>900;");
    const QString caption = QStringLiteral("客戶別|券號|售價;");
    doc.Table(fmt, QString(), caption);
    for (int i = 0; i < rows; ++i)
        doc.Table(fmt, caption, QStringLiteral("客戶%1|TK%2|%3;").arg(i % 500).arg(1000000 + i).arg(100 + i % 9 * 100),
                  Qt::yellow, {}, true);
    doc.EndDoc();
    const double layout = t.elapsed() / 1000.0;
    std::printf("%d rows -> %d pages (memory above start-up: %.1f MB)\n", rows, doc.PageCount(),
                (ProcStatusKB("VmRSS") - baseKB) / 1024.0);
    PrintRow("layout to a finished document", layout, ProcStatusKB("VmHWM"));

    t.restart();
    QImage img(794, 1123, QImage::Format_RGB32);
    for (int p = 1; p <= doc.PageCount(); p += 50) {
        img.fill(Qt::white);
        QPainter painter(&img);
        painter.scale(1 / 15.0, 1 / 15.0);
        doc.RenderPage(painter, p, true);
    }
    PrintRow("render every 50th page at 100 % (preview paint)", t.elapsed() / 1000.0, ProcStatusKB("VmHWM"));

    // One cell far wider than its column (a customer name of 10,000 and of
    // 40,000 characters, a code without a place to break): four times the
    // text must take about four times as long, not sixteen.
    for (const int chars : {10000, 40000}) {
        t.restart();
        PrintDocument one;
        one.SetFontName(QStringLiteral("細明體"));
        one.SetTableSeparators(QStringLiteral("|;"));
        one.StartDoc();
        one.Table(fmt, caption, QStringLiteral("%1|TK1|100;").arg(QString(chars, QLatin1Char('A'))));
        one.EndDoc();
        PrintRow(qPrintable(QStringLiteral("layout of one cell of %1 characters").arg(chars)), t.elapsed() / 1000.0, ProcStatusKB("VmHWM"));
    }
    return 0;
}
