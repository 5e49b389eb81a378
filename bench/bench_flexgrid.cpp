// Loads a FlexGrid with 1,000,000 rows of ten cells: once straight from
// tab-separated lines, once with FGLoad from an SQLite table, beside the
// sqlite3 shell reading the same query (the baseline for the same work).
#include "benchsupport.h"
#include "db/basADODB.h"
#include "reportoutput/FlexGrid.h"
#include "reportoutput/basADOFG.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

int main(int argc, char **argv)
{
    // The platform is forced to offscreen, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first argument is the row count and the second the mode: text, db or all.
    const int rows = argc > 1 ? atoi(argv[1]) : 1000000;
    const QString mode = argc > 2 ? QString::fromLatin1(argv[2]) : QStringLiteral("all");
    QElapsedTimer t;

    if (mode == "all" || mode == "text") {
        // This resident size before the grid exists is the base for "above start-up".
        const long base = ProcStatusKB("VmRSS");
        t.start();
        FlexGrid g;
        g.SetCols(10);
        // Redraw is off while rows are added. Turning it back on is inside the timing.
        g.SetRedraw(false);
        for (int i = 0; i < rows; ++i)
            g.AddItem(QStringLiteral("%1\tS%2\t2024/05/%3\tTK%4\t500\t%5\tB%6\tAB%7\t1\tX")
                          .arg(i).arg(i % 150, 3, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0'))
                          .arg(1000000 + i).arg(i % 7).arg(9000 + i % 1000).arg(12340000 + i));
        g.SetRedraw(true);
        // elapsed() is in milliseconds, so it is divided by 1000 to get seconds.
        const double s = t.elapsed() / 1000.0;
        std::printf("grid: %d rows x %d cols, %.1f MB held by the grid, %.1f MB above start-up\n", g.Rows(),
                    g.Cols(), g.MemoryBytes() / 1048576.0, (ProcStatusKB("VmRSS") - base) / 1024.0);
        PrintRow("AddItem of 1,000,000 tab-separated rows", s, ProcStatusKB("VmHWM"));
    }

    if (mode == "all" || mode == "db") {
        QTemporaryDir dir;
        const QString db = dir.filePath("bench.db");
        QProcess gen;
        gen.start("sqlite3", {db});
        // sqlite3 reads this script from standard input. The recursive CTE counts x from 0 to
        // rows-1, so 1,000,000 rows give x < 999999 as the last step.
        gen.write(QStringLiteral(
                      "create table t (a integer, b text, c text, d text, e integer, f integer, g text, h text, i integer, j text);\n"
                      "with recursive n(x) as (select 0 union all select x + 1 from n where x < %1)\n"
                      "insert into t select x, 'S' || (x % 150), '2024/05/' || (1 + x % 28), 'TK' || (1000000 + x), 500,"
                      " x % 7, 'B' || (9000 + x % 1000), 'AB' || (12340000 + x), 1, null from n;\n")
                      .arg(rows - 1).toUtf8());
        gen.closeWriteChannel();
        // The table is complete before any timing starts.
        gen.waitForFinished(-1);
        const QString sql = QStringLiteral("select a, b, c, d, e, f, g, h, i, j from t");

        t.start();
        QProcess shell;
        shell.setStandardOutputFile(QProcess::nullDevice());
        // The baseline time includes sqlite3's start-up. Its output goes to the null device.
        shell.start("sqlite3", {db, sql});
        shell.waitForFinished(-1);
        const double baseline = t.elapsed() / 1000.0;

        // FGLoad is passed no connection, so gCN is opened here first.
        if (!ConnectADO(QStringLiteral("DRIVER={SQLite3 ODBC Driver};Database=") + db + ";", gCN)) {
            std::printf("cannot open %s\n", qPrintable(db));
            return 1;
        }
        const long base = ProcStatusKB("VmRSS");
        t.start();
        FlexGrid g;
        int count = 0;
        FGLoad(g, sql, &count);
        const double ours = t.elapsed() / 1000.0;
        // count is one more than the records, so one is taken off.
        std::printf("FGLoad: %d records, %.1f MB held by the grid, %.1f MB above start-up\n", count - 1,
                    g.MemoryBytes() / 1048576.0, (ProcStatusKB("VmRSS") - base) / 1024.0);
        PrintRow("FGLoad of 1,000,000 records of 10 fields (SQLite)", ours, ProcStatusKB("VmHWM"));
        PrintRow("baseline: sqlite3 shell, same query to /dev/null", baseline, 0);
        std::printf("ratio ours / baseline: %.2f\n", ours / baseline);
        gCN.Close();
    }
    return 0;
}
