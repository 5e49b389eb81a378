// Every report button's typed workbook (--xlsx) against its CSV of the same
// run, read back by openpyxl: the same lines and cells, numbers and dates
// typed, everything else the report's own text; and report A beyond what an
// .xls sheet holds.
#include "testsupport.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

// Compares a code-page-950 CSV with a workbook, cell by cell: a text cell
// must equal the CSV's text (a line break inside a cell is a bare LF in the
// sheet), a number its value, a date its day. Trailing empty lines hold no
// cell in a sheet. The line that names a report's criteria is the workbook's
// alone (the CSV keeps the rows other programs read): counted, not compared.
const char *CompareScript = R"PY(
import sys, json, csv, io, datetime, re, openpyxl
with open(sys.argv[1], "rb") as f:
    lines = list(csv.reader(io.StringIO(f.read().decode("cp950"), newline="")))
while lines and not any(lines[-1]):
    lines.pop()
book = openpyxl.load_workbook(sys.argv[2], read_only=True)
out = {"sheets": book.sheetnames, "rows": 0, "csvRows": len(lines), "numbers": 0, "dates": 0, "texts": 0, "criteria": 0, "mismatches": []}
criteria = re.compile("^(券別|券號|發行日|有效期|批號|客戶|售出單位|回收單位|回收分店|分店別): ")
def number(t):
    t = t.strip()
    v = float(t.rstrip("%").replace(",", ""))
    return v / 100 if t.endswith("%") else v
skipped = 0
for r, row in enumerate(book["REPORT"].iter_rows(values_only=True)):
    out["rows"] += 1
    if isinstance(row[0], str) and criteria.match(row[0]) and not any(row[1:]):
        out["criteria"] += 1
        skipped += 1
        continue
    r -= skipped
    want = lines[r] if r < len(lines) else []
    for c in range(max(len(row), len(want))):
        v = row[c] if c < len(row) else None
        t = want[c] if c < len(want) else ""
        if v is None:
            ok = t == ""
        elif isinstance(v, datetime.datetime):
            out["dates"] += 1
            y, m, d = (int(p) for p in t.strip().split(" ")[0].split("/"))
            ok = v.date() == datetime.date(y, m, d)
        elif isinstance(v, (int, float)):
            out["numbers"] += 1
            try:
                ok = abs(number(t) - v) <= 1e-9 * max(1, abs(v))
            except ValueError:
                ok = False
        else:
            out["texts"] += 1
            ok = v == t.replace("\r\n", "\n")
        if not ok and len(out["mismatches"]) < 5:
            out["mismatches"].append([r, c, t, str(v)])
print(json.dumps(out, ensure_ascii=False))
)PY";

QJsonObject Compare(const QString &csv, const QString &xlsx)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(CompareScript), csv, xlsx});
    p.waitForFinished(600000);
    const QByteArray err = p.readAllStandardError().trimmed();
    if (!err.isEmpty())
        qWarning().noquote() << "openpyxl:" << QString::fromUtf8(err);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

int Run(const QStringList &args, const QString &dir, QString *err = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(Tool, args);
    p.waitForFinished(600000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

bool Generate(const QString &dir, const QStringList &args)
{
    QProcess gen;
    gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
              QStringList{"--sqlite", dir + "/store.db", "--end", "2024-06-30"} + args);
    return gen.waitForFinished(600000) && gen.exitCode() == 0;
}

QString Summary(const QJsonObject &o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }
} // namespace

class TestXlsxRunner : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { QVERIFY(Generate(dir.path(), {"--stores", "12", "--tickets", "3000", "--seed", "7"})); }

    void everyButton_data()
    {
        QTest::addColumn<QStringList>("args");
        const QStringList period{"--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"};
        const QStringList months{"--hq", "--field", "txtMonthB=202404", "--field", "txtMonthE=202405"};
        const QStringList days{"--field", "txtEndDate=2024/6/30", "--field", "txtDayRange(0)=30", "--field", "txtDayRange(2)=60"};
        const QStringList branch{"--field", "txtCUDateB=2024/05/01", "--field", "txtCUDateE=2024/05/31"};
        for (const char *b : {"cmdPrint1", "cmdPrintH", "cmdPrint3", "cmdPrint2", "cmdPrintD", "cmdPrintE", "cmdPrintOrderI", "cmdPrintVoid"})
            QTest::newRow(b) << QStringList{"--button", b} + period;
        for (const char *b : {"cmdPrintI", "cmdPrintJ", "cmdPrintP", "cmdPrintN", "cmdPrintM"})
            QTest::newRow(b) << QStringList{"--button", b} + months;
        QTest::newRow("cmdPrintK") << QStringList{"--button", "cmdPrintK"} + months + days;
        QTest::newRow("cmdPrintL") << QStringList{"--button", "cmdPrintL", "--field", "txtUStoreID3=001"} + months + days;
        for (const char *b : {"cmdPrintS", "cmdPrintU"})
            QTest::newRow(b) << QStringList{"--button", b} + branch;
        QTest::newRow("cmdPrintFG") << QStringList{"--button", "cmdStoreChk01", "--button", "cmdPrintFG"} + branch;
        QTest::newRow("cmdPrintG") << QStringList{"--button", "cmdQueryB", "--button", "cmdPrintG", "--field", "txtTKType2=G500",
                                                 "--field", "txtTKTypeName2=G500", "--field", "txtTKNo=GB00100001"};
    }
    void everyButton()
    {
        QFETCH(QStringList, args);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        const QString csv = tag + ".csv", xlsx = tag + ".xlsx";
        QString err;
        const int code = Run(QStringList{"--connect", "DRIVER={SQLite3 ODBC Driver};Database=store.db;"} + args +
                                 QStringList{"--csv", csv, "--xlsx", xlsx},
                             dir.path(), &err);
        // a report that has no export says so for both files alike
        if (code == 2 && err.contains("this report cannot be saved as a file")) {
            QVERIFY(!QFile::exists(dir.filePath(xlsx)));
            QSKIP("this report has no export");
        }
        if (code == 1)
            QSKIP(qPrintable("no preview: " + err.trimmed()));
        QVERIFY2(code == 0, qPrintable(err));
        const QJsonObject o = Compare(dir.filePath(csv), dir.filePath(xlsx));
        QVERIFY2(o.value("mismatches").toArray().isEmpty(), qPrintable(Summary(o)));
        // a report with a chart ends its workbook with the chart's sheet
        const bool charted = QStringList{"cmdPrintI", "cmdPrintJ", "cmdPrintK", "cmdPrintM", "cmdPrintFG"}.contains(tag);
        QCOMPARE(o.value("sheets").toArray(), charted ? QJsonArray({"REPORT", "圖表"}) : QJsonArray({"REPORT"}));
        // at a store the redeeming-unit field holds the store's own code: the
        // reports that read it say so in the workbook, in one line
        const bool namesStore = QStringList{"cmdPrint1", "cmdPrintH", "cmdPrint3", "cmdPrintVoid"}.contains(tag);
        QCOMPARE(o.value("criteria").toInt(), namesStore ? 1 : 0);
        QCOMPARE(o.value("rows").toInt(), o.value("csvRows").toInt() + o.value("criteria").toInt());
        QVERIFY(o.value("rows").toInt() > 3);
    }

    // Report A of a month with 67,000 redemptions: more lines than an .xls sheet takes, one sheet.
    void reportABeyondXls()
    {
        QTemporaryDir big;
        QVERIFY(Generate(big.path(), {"--stores", "1", "--tickets", "100000", "--seed", "3", "--redeemed-in", "2024-05=72000"}));
        QString err;
        QCOMPARE(Run({"--connect", "DRIVER={SQLite3 ODBC Driver};Database=store.db;", "--button", "cmdPrint1", "--field",
                      "textDateB=2024/05/01", "--field", "textDateE=2024/05/31", "--csv", "a.csv", "--xlsx", "a.xlsx"},
                     big.path(), &err),
                 0);
        const QJsonObject o = Compare(big.filePath("a.csv"), big.filePath("a.xlsx"));
        QVERIFY2(o.value("mismatches").toArray().isEmpty(), qPrintable(Summary(o)));
        QVERIFY2(o.value("rows").toInt() > 65536, qPrintable(Summary(o)));
        QCOMPARE(o.value("rows").toInt(), o.value("csvRows").toInt() + 1);   // the store's criteria line
        QVERIFY(o.value("numbers").toInt() > 60000);   // the prices, summable
    }
};

QS412_TEST_MAIN(TestXlsxRunner)
#include "tst_xlsx_runner.moc"
