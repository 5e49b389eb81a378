// Data export benchmark: report A's data export at headquarters scale (about
// 100,000 tickets) as a typed workbook, against the layout workbook of the
// same run (存檔XLSX), and what a chart adds to it. The data comes from the
// batch runner on the database bench_xlsx generates (one store's database
// holding a headquarters month): its layout CSV (report_a.csv) and its data
// export as CSV (report_a_data.csv). Each writer runs in a process of its own
// that first loads those rows as the preview holds them (the export grid, the
// data table), so its peak is the writer's own above that start.
//
//   bench_data [DIR]                    DIR as bench_xlsx left it (generated when missing)
//   bench_data layout|data|chart|page DIR OUT   one writer alone
//     layout: SaveXLSX of the export grid; data: SaveData of the data table;
//     chart: the same with a chart of the table; page: the chart page alone
#include "benchsupport.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/PrintDocument.h"
#include "reportoutput/chartview.h"
#include "reportoutput/datatable.h"
#include "reportoutput/export.h"
#include "base/codepage.h"
#include "base/modal.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>
#include <ctime>

namespace {

// Prints "seconds peakKB startKB bytes rows cpuSeconds".
int RunOne(const QString &mode, const QString &dir, const QString &out)
{
    UseScriptedModal();
    FlexGrid grid;
    DataTable table;
    if (mode == QLatin1String("layout")) {
        QFile f(dir + QStringLiteral("/report_a.csv"));
        f.open(QIODevice::ReadOnly);
        grid.SetRedraw(false);
        grid.SetRows(0);
        grid.SetCols(10);
        for (const QString &line : FromAnsi(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            grid.AddRow(CsvCells(line));
    } else {
        QFile f(dir + QStringLiteral("/report_a_data.csv"));
        f.open(QIODevice::ReadOnly);
        QStringList lines = QString::fromUtf8(f.readAll()).remove(QChar(0xfeff)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        if (lines.size() == 1)
            lines = lines.first().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        using T = DataTable::Type;
        // report A's columns as the report names them
        table.SetColumns({{QStringLiteral("券別"), T::Text}, {QStringLiteral("券別名稱"), T::Text}, {QStringLiteral("客戶別"), T::Text},
                          {QStringLiteral("券號"), T::Text}, {QStringLiteral("售價"), T::Amount}});
        for (int i = 1; i < lines.size(); ++i)
            table.AddRow(CsvCells(lines[i]));
        if (mode != QLatin1String("data"))
            table.chart = ChartSpec{ChartSpec::Kind::StackedBar, QStringLiteral("各券別售價"), QStringLiteral("券別"),
                                    QStringLiteral("券別名稱"), {QStringLiteral("售價")}, QStringLiteral("售價")};
    }
    // the chart page comes after the report's table: the document and the
    // fonts its text is measured with are there before the chart is added
    PrintDocument doc;
    if (mode == QLatin1String("page")) {
        doc.SetOrientation(PrintDocument::Orientation::Landscape);
        doc.StartDoc();
        doc.Text(QStringLiteral("券別 券別名稱 客戶別 券號 售價 合計 1,500"));
    }
    const long base = ProcStatusKB("VmRSS");
    QElapsedTimer t;
    t.start();
    const double cpu = CpuSeconds();
    bool ok = true;
    if (mode == QLatin1String("layout")) {
        ok = SaveXLSX(grid, out);
    } else if (mode == QLatin1String("page")) {
        // what the report adds when it finishes: the figures and the chart page of an A4 landscape document
        AddChartPage(doc, ChartOf(table));
        doc.EndDoc();
        ok = doc.PageCount() == 2;
    } else {
        ok = SaveData(table, out);
    }
    const double secs = t.nsecsElapsed() / 1e9, cpuSecs = CpuSeconds() - cpu;
    if (!ok)
        return 1;
    QTextStream(stdout) << QString::asprintf("%.3f %ld %ld %lld %d %.3f\n", secs, ProcStatusKB("VmHWM"), base,
                                             mode == QLatin1String("page") ? 0LL : QFileInfo(out).size(),
                                             mode == QLatin1String("layout") ? grid.Rows() : table.RowCount(), cpuSecs);
    return 0;
}

// The best of five runs of one writer, by CPU time.
QStringList Best(const QString &program, const QStringList &args) { return BestRun(program, args, 5, 5); }


} // namespace

// The whole benchmark, or one writer's run (RunOne's three arguments).
static int Bench(const QStringList &args)
{
    if (args.size() >= 4)
        return RunOne(args[1], args[2], args[3]);

    const QString dir = QDir(args.size() >= 2 ? args[1] : QStringLiteral("/tmp/xlsx-bench")).absolutePath();
    QDir().mkpath(dir);
    ReportAMonth(dir, {QStringLiteral("--csv"), dir + QStringLiteral("/report_a.csv"), QStringLiteral("--data"),
                       dir + QStringLiteral("/report_a_data.csv")});

    const QString self = QCoreApplication::applicationFilePath();
    const QString loadBefore = LoadAverage();
    const QStringList l = Best(self, {QStringLiteral("layout"), dir, dir + QStringLiteral("/layout.xlsx")});
    const QStringList d = Best(self, {QStringLiteral("data"), dir, dir + QStringLiteral("/data.xlsx")});
    const QStringList c = Best(self, {QStringLiteral("chart"), dir, dir + QStringLiteral("/chart.xlsx")});
    const QStringList p = Best(self, {QStringLiteral("page"), dir, QStringLiteral("-")});
    const QStringList rows = RunProgram(QStringLiteral("/usr/bin/python3"),
                                 {QStringLiteral("-c"),
                                  QStringLiteral("import sys, openpyxl\nwb = openpyxl.load_workbook(sys.argv[1])\n"
                                                 "print(wb['資料'].max_row - 1, len(wb['圖表']._charts))"),
                                  dir + QStringLiteral("/chart.xlsx")});

    QTextStream out(stdout);
    out << "| work | rows | time s | CPU s | peak MB | start MB | above start MB | file MB |\n|---|---:|---:|---:|---:|---:|---:|---:|\n";
    auto row = [&](const QString &work, const QStringList &r) {
        out << "| " << work << " | " << r[4] << " | " << QString::number(r[0].toDouble(), 'f', 3) << " | "
            << QString::number(r[5].toDouble(), 'f', 3) << " | " << Mb(r[1].toLong()) << " | " << Mb(r[2].toLong()) << " | "
            << Mb(r[1].toLong() - r[2].toLong()) << " | " << QString::number(r[3].toLongLong() / 1048576.0, 'f', 1) << " |\n";
    };
    row(QStringLiteral("layout XLSX (存檔XLSX), the export grid"), l);
    row(QStringLiteral("data export XLSX (存檔資料)"), d);
    row(QStringLiteral("data export XLSX with a chart"), c);
    row(QStringLiteral("chart page of a document (figures and picture)"), p);
    auto ratio = [](const QStringList &a, const QStringList &b, int i) { return QString::number(a[i].toDouble() / b[i].toDouble(), 'f', 2); };
    out << "\ndata / layout: " << ratio(d, l, 0) << "x wall, " << ratio(d, l, 5) << "x CPU; the chart adds "
        << QString::number(c[0].toDouble() - d[0].toDouble(), 'f', 3) << " s to the workbook (CPU "
        << QString::number(c[5].toDouble() - d[5].toDouble(), 'f', 3) << " s), the chart page " << QString::number(p[0].toDouble(), 'f', 3)
        << " s.\nopenpyxl reads " << rows.join(QLatin1Char(' ')) << " (data rows, charts) from the workbook with a chart; load average (1 min): "
        << loadBefore << " before, " << LoadAverage() << " after.\n";
    return rows.value(0) == d[4] && rows.value(1) == QLatin1String("1") ? 0 : 1;
}

int main(int argc, char **argv) { return BenchMain(argc, argv, Bench); }
