#pragma once
// Helpers of the print and preview suites: reading a page dump and reading
// back what was printed with an independent reader (pdftotext).
#include "reportoutput/PrintDocument.h"
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

// Text items of a page whose text equals t.
inline QList<PageText> FindTexts(const PrintDocument &doc, int page, const QString &t)
{
    QList<PageText> out;
    for (const PageText &p : doc.PageTexts(page))
        if (p.text == t)
            out << p;
    return out;
}

// The text of page n (0: all pages) as pdftotext reads it.
inline QString PdfText(const QString &pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

inline int PdfPages(const QString &pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    for (const QString &l : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (l.startsWith(QLatin1String("Pages:")))
            return l.mid(6).trimmed().toInt();
    return -1;
}

// The CUPS queue of the printing tests, or "" when there is none.
inline QString TestQueue()
{
    const QString q = qEnvironmentVariable("QS412_TEST_PRINTER", QStringLiteral("QS412-PDF"));
    return PrintDocument::InstalledPrinters().contains(q) ? q : QString();
}

// Where cups-pdf puts the jobs: the folder of the private scheduler of
// scripts/cups-start, else the user's ~/PDF of the machine's own queue.
inline QString CupsPdfDir()
{
    const QString own = qEnvironmentVariable("QS412_CUPS_PDF_DIR");
    return own.isEmpty() ? QDir::homePath() + QStringLiteral("/PDF") : own;
}

inline QSet<QString> PdfFilesIn(const QString &dir)
{
    QSet<QString> out;
    for (const QFileInfo &fi : QDir(dir).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files))
        out.insert(fi.absoluteFilePath());
    return out;
}

// The PDF cups-pdf wrote for the job titled title (letters and digits only,
// so that cups-pdf keeps it in the file name), once it is whole; "" when none
// came within the time given. Other suites print on the same queue: the
// title tells this job's file apart.
inline QString CupsPdfOf(const QString &title, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    do {
        for (const QString &f : PdfFilesIn(CupsPdfDir()))
            if (QFileInfo(f).fileName().startsWith(title) && PdfPages(f) > 0)
                return f;
        QThread::msleep(250);
    } while (t.elapsed() < timeoutMs);
    return {};
}

#define QS412_REQUIRE_QUEUE(queue)                                                              \
    do {                                                                                        \
        if (queue.isEmpty()) {                                                                  \
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_CUPS"))                             \
                QFAIL("the CUPS queue is required (QS412_REQUIRE_CUPS=1) but not installed");   \
            QSKIP("no CUPS queue QS412-PDF (run scripts/cups-start)");                          \
        }                                                                                       \
    } while (0)
