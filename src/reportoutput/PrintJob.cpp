// A PrintDocument's pages drawn: on screen, to a printer queue and to PDF.
#include "reportoutput/PrintDocumentPrivate.h"
#include "reportoutput/outputfile.h"
#include "db/conversions.h"
#include "base/modal.h"
#include "base/qserror.h"
#include <QDir>
#include <QFile>
#include <QPageRanges>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrintEngine>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <cups/cups.h>

namespace {
constexpr long PrinterError = 482;
} // namespace


// ---------------------------------------------------------------- output

int PrintDocument::PageWidthOf(int n) const { return m_pages.at(n - 1).width; }
int PrintDocument::PageHeightOf(int n) const { return m_pages.at(n - 1).height; }
PrintDocument::Orientation PrintDocument::PageOrientationOf(int n) const { return m_pages.at(n - 1).orientation; }

PageFooter PrintDocument::StandardFooter()
{
    PageFooter f;
    f.left = QStringLiteral("列印時間: ") + PageFooter::PrintTime;
    f.right = QStringLiteral("頁次 ") + PageFooter::PageNumber + QStringLiteral(" / ") + PageFooter::PageCount;
    return f;
}

PrintDocument::Ops PrintDocument::furnitureOps(int n, const QDateTime &printed) const
{
    Ops ops;
    if (m_footer.isEmpty() || n < 1 || n > PageCount())
        return ops;
    const Page &pg = m_pages[n - 1];
    const int fi = fontIndexOf(m_footer.font, m_footer.size, false);
    const FontEntry &f = fontAt(fi);
    const QDateTime when = printed.isValid() ? printed
                         : m_finished.isValid() ? m_finished : QDateTime::currentDateTime();
    auto fill = [&](QString t) {
        t.replace(PageFooter::PageNumber, QString::number(n));
        t.replace(PageFooter::PageCount, QString::number(PageCount()));
        if (t.contains(PageFooter::PrintTime))
            t.replace(PageFooter::PrintTime, GeneralDate(when));
        return t;
    };
    // where the framed reports print their own footer: just under the bottom margin
    const int y = pg.height - pg.bottom + 150;
    for (const auto &[text, right] : {std::pair{m_footer.left, false}, std::pair{m_footer.right, true}}) {
        const QString t = fill(text);
        if (t.isEmpty())
            continue;
        Op op;
        op.font = std::uint16_t(fi);
        op.w = int(std::lround(f.width(t)));
        op.h = f.lineHeight;
        op.x = right ? pg.width - pg.right - op.w : pg.left;
        op.y = y;
        ops.add(op, t);
    }
    return ops;
}

void PrintDocument::paintOp(QPainter &p, const Op &op, QStringView text, int &font) const
{
    switch (op.kind) {
    case Op::TextOp: {
        const FontEntry &f = fontAt(op.font);
        if (font != op.font) {
            p.setFont(f.font);
            font = op.font;
        }
        p.drawText(QPointF(op.x, op.y + f.ascent), text.toString());
        break;
    }
    case Op::RectOp:
        if (op.fill)
            p.fillRect(QRect(op.x, op.y, op.w, op.h), QColor::fromRgb(op.fill));
        if (op.border)
            p.drawRect(QRect(op.x, op.y, op.w, op.h));
        break;
    case Op::ImageOp:
        p.drawImage(QRectF(op.x, op.y, op.w, op.h), m_images[op.image]);
        break;
    }
}

void PrintDocument::RenderPage(QPainter &p, int n, bool screen, const QDateTime &printed) const
{
    if (n < 1 || n > PageCount())
        return;
    p.save();
    // Texts and borders share one black pen (a text takes only its colour),
    // and a font is set where it changes: a PDF page then carries no state
    // change between the outputs of a table, where it carried two per cell.
    p.setPen(QPen(Qt::black, screen ? 0 : 10));   // hairline on screen, 1/144 inch on paper
    p.setBrush(Qt::NoBrush);
    int font = -1;
    const Page &pg = m_pages[n - 1];
    for (const Op &op : pg.ops)
        paintOp(p, op, pg.textOf(op), font);
    const Ops furniture = furnitureOps(n, printed);
    for (const Op &op : furniture.ops)
        paintOp(p, op, furniture.textOf(op), font);
    p.restore();
}

std::vector<int> PrintDocument::pageSpan(int from, int to) const
{
    if (from <= 0)
        from = 1;
    if (to <= 0 || to > PageCount())
        to = PageCount();
    std::vector<int> pages;
    for (int n = from; n <= to; ++n)
        pages.push_back(n);
    return pages;
}

std::vector<int> PrintDocument::PagesAsked(const QPrinter &printer, int currentPage) const
{
    std::vector<int> once;
    const int count = PageCount();
    switch (printer.printRange()) {
    case QPrinter::CurrentPage:
        if (currentPage >= 1 && currentPage <= count)
            once.push_back(currentPage);
        break;
    case QPrinter::PageRange:
        // "1-3,5" as well as a plain from..to
        for (const QPageRanges::Range &r : printer.pageRanges().toRangeList())
            for (int n = std::max(1, r.from); n <= std::min(count, r.to); ++n)
                once.push_back(n);
        break;
    default:
        once = pageSpan(0, 0);
        break;
    }
    if (printer.pageOrder() == QPrinter::LastPageFirst)
        std::reverse(once.begin(), once.end());
    const int copies = std::max(1, printer.copyCount());
    std::vector<int> pages;
    if (printer.collateCopies()) {
        for (int c = 0; c < copies; ++c)
            pages.insert(pages.end(), once.begin(), once.end());
    } else {
        for (int n : once)
            pages.insert(pages.end(), std::size_t(copies), n);
    }
    return pages;
}

bool PrintDocument::printPages(QPrinter &printer, const std::vector<int> &pages, bool setPageSize, const Progress &progress)
{
    if (PageCount() == 0 || pages.empty())
        return true;
    if (printer.outputFormat() == QPrinter::NativeFormat)
        return spoolToQueue(printer, pages, progress);
    printer.setFullPage(true);
    auto layoutFor = [&](int n) {
        const Page &pg = m_pages[n - 1];
        if (setPageSize) {
            const QSizeF mm(std::min(pg.width, pg.height) * 25.4 / 1440.0, std::max(pg.width, pg.height) * 25.4 / 1440.0);
            printer.setPageSize(QPageSize(mm, QPageSize::Millimeter));
        }
        printer.setPageOrientation(pg.orientation == Orientation::Landscape ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
    };
    layoutFor(pages.front());
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    QPainter p;
    if (!p.begin(&printer))
        throw QsError(PrinterError, QStringLiteral("無法開始列印: ") + where);
    const int total = int(pages.size());
    const QDateTime printed = QDateTime::currentDateTime();
    for (int i = 0; i < total; ++i) {
        const int n = pages[std::size_t(i)];
        if (i > 0) {
            layoutFor(n);
            if (!printer.newPage()) {
                printer.abort();
                p.end();
                throw QsError(PrinterError, QStringLiteral("列印中斷: ") + where);
            }
        }
        p.save();
        const double s = printer.resolution() / 1440.0;
        p.scale(s, s);
        RenderPage(p, n, false, printed);
        p.restore();
        if (progress && !progress(i + 1, total)) {
            // stopped: a PDF that is only half the document is no file at all
            p.end();
            if (!printer.outputFileName().isEmpty())
                QFile::remove(printer.outputFileName());
            return false;
        }
    }
    if (!p.end() || printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        throw QsError(PrinterError, QStringLiteral("列印失敗: ") + where);
    return true;
}

// A job for a printer queue is drawn into a spool file of our own and handed
// to CUPS only once every page is there. Qt's own printer sends whatever it
// has when a job ends, also after QPrinter::abort(), so a job stopped half-way
// would come out of the printer half; this way a stopped job never reaches it.
bool PrintDocument::spoolToQueue(QPrinter &printer, const std::vector<int> &pages, const Progress &progress)
{
    const QString queue = printer.printerName();
    if (queue.isEmpty())
        throw QsError(PrinterError, QStringLiteral("沒有安裝印表機"));
    QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/qs412-print-XXXXXX.pdf"));
    if (!spool.open())
        throw QsError(PrinterError, QStringLiteral("無法開始列印: ") + queue + QStringLiteral(" (") + spool.errorString() + QLatin1Char(')'));
    spool.close();
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(spool.fileName());
    pdf.setDocName(printer.docName());
    if (!printPages(pdf, pages, true, progress))
        return false;

    // what the print dialog chose beyond pages and copies (those are in the file)
    std::vector<std::pair<QByteArray, QByteArray>> options;
    switch (printer.duplex()) {
    case QPrinter::DuplexLongSide: options.emplace_back("sides", "two-sided-long-edge"); break;
    case QPrinter::DuplexShortSide: options.emplace_back("sides", "two-sided-short-edge"); break;
    case QPrinter::DuplexNone: options.emplace_back("sides", "one-sided"); break;
    default: break;
    }
    // the dialog's printer-specific settings, as Qt keeps them: name, value, name, value...
    const QStringList chosen = printer.printEngine()->property(QPrintEngine::PPK_CustomBase).toStringList();
    for (qsizetype i = 0; i + 1 < chosen.size(); i += 2)
        options.emplace_back(chosen[i].toLocal8Bit(), chosen[i + 1].toLocal8Bit());
    cups_option_t *cupsOptions = nullptr;
    int count = 0;
    for (const auto &o : options)
        count = cupsAddOption(o.first.constData(), o.second.constData(), count, &cupsOptions);
    const int job = cupsPrintFile(queue.toLocal8Bit().constData(), QFile::encodeName(spool.fileName()).constData(),
                                  printer.docName().toUtf8().constData(), count, cupsOptions);
    cupsFreeOptions(count, cupsOptions);
    if (job <= 0)
        throw QsError(PrinterError, QStringLiteral("列印失敗: ") + queue + QStringLiteral(" (") +
                                        QString::fromUtf8(cupsLastErrorString()) + QLatin1Char(')'));
    return true;
}

bool PrintDocument::PrintDoc(int from, int to, const Progress &progress)
{
    if (PageCount() == 0)
        return true;
    if (m_device.isEmpty())
        throw QsError(PrinterError, QStringLiteral("沒有安裝印表機"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(m_device);
    printer.setDocName(QStringLiteral("QS412"));
    return printPages(printer, pageSpan(from, to), false, progress);
}

bool PrintDocument::PrintTo(QPrinter &printer, int from, int to, const Progress &progress)
{
    return printPages(printer, pageSpan(from, to), printer.outputFormat() == QPrinter::PdfFormat, progress);
}

bool PrintDocument::PrintAsked(QPrinter &printer, int currentPage, const Progress &progress)
{
    const std::vector<int> pages = PagesAsked(printer, currentPage);
    // The copies are in the page list: the printer must not repeat them.
    printer.setCopyCount(1);
    return printPages(printer, pages, printer.outputFormat() == QPrinter::PdfFormat, progress);
}

namespace {
// A PDF is whole when it begins with its header and ends with its end-of-file
// marker: a full disk or a size limit cuts the tail off.
QString PdfIncomplete(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("無法讀回 PDF 檔: ") + f.errorString();
    const QByteArray head = f.read(5);
    f.seek(std::max<qint64>(0, f.size() - 64));
    const QByteArray tail = f.readAll().trimmed();
    if (head != "%PDF-" || !tail.endsWith("%%EOF"))
        return QStringLiteral("PDF 檔不完整 (%1 位元組)").arg(f.size());
    return {};
}
} // namespace

bool PrintDocument::SavePdf(const QString &path, int from, int to, QString *why, const Progress &progress)
{
    auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (PageCount() == 0)
        return fail(QStringLiteral("文件沒有頁面"));
    outputfile::OutputFile out(path);
    if (!out.Open())
        return fail(out.Reason());
    try {
        // the printer writes the staging file itself; it is closed when the printer goes
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out.StagingPath());
        printer.setDocName(QStringLiteral("QS412"));
        if (!printPages(printer, pageSpan(from, to), true, progress))
            return fail(QStringLiteral("已取消"));
    } catch (const std::exception &e) {
        return fail(QString::fromUtf8(e.what()).replace(out.StagingPath(), path));
    }
    if (!out.Commit(PdfIncomplete))
        return fail(out.Reason());
    return true;
}

std::unique_ptr<QPrinter> PrintDocument::PrinterDialog()
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!m_device.isEmpty())
        printer->setPrinterName(m_device);
    printer->setDocName(QStringLiteral("QS412"));
    printer->setFromTo(1, std::max(1, PageCount()));
    if (!modal().PrinterDialog(*printer))
        return nullptr;
    return printer;
}
