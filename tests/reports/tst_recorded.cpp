// The reports that read their figures set-based, against what they printed
// and exported when they still asked one statement per group, store or bill.
// Recordings live in tests/reports/recorded/, one folder per database and
// case, the same for both servers: the grid's rows, every page's texts line
// by line (and for a few cases every line's place, font and frame), the CSV
// decoded from Big5 and the XLS as its cells, as the preview's save buttons
// write them (for the grid analyses: the grid's cells with each row's
// colour). Every byte must stay the same: the CSV's and XLS's bytes are
// checked too.
//
// QS412_RECORD=1 writes the recordings from SQLite and compares PostgreSQL
// with them: only ever run it on the version being replaced, never to make a
// failing comparison pass.
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include "reportoutput/FlexGridView.h"
#include "reportoutput/PreviewWindow.h"
#include "reportoutput/export.h"
#include "base/codepage.h"
#include "reports/checks/checks.h"
#include <QCryptographicHash>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QtTest>

namespace {
// The edge cases the generated chain rarely has: a type code stored with a
// trailing blank ('G100 '), runs of numbers broken by a gap, a batch of no
// tickets, tickets of no batch and of a batch sold on another day, a
// redemption with a time of day, a bill without a number, a redemption
// without a redeeming store, two issue bills of one store and day on one bill.
bool loadEdgeChain()
{
    return LoadTable("xxCODE", {"CodeType", "Code", "Dscp"},
                     {{"TKType1", "A", "禮券500"}, {"TKType1", "E", "電子券"}, {"TKType1", "G100 ", "禮券100"}}) &&
           LoadTable("TK_H", {"StoreID", "TKBatch", "TKType", "TKDscp", "TKDateS", "TKCount", "TKPrice", "TKAmt", "TKCust"},
                     {{"S01", "B1", "A", "禮券500", "2024/04/01", "10", "500", "4500", "大同公司"},
                      {"S01", "B1", "E", "電子券", "2024/04/01", "5", "100", "500", "散客"},
                      {"S01", "B0", "A", "禮券500", "2024/04/01", "0", "500", "0", "空批"},
                      {"S02", "B2", "A", "禮券500", "2024/04/02", "4", "500", "2000", "O'Neil"},
                      {"S03", "B2", "G100 ", "禮券100", "2024/05/03", "3", "100", "270", "X"}}) &&
           LoadTable("TK_I",
                     {"StoreID", "TKBatch", "TKType", "TKNo", "TKPrice", "TKDateS", "TKDateU", "UStoreID", "CheckNo", "TKRemark"},
                     {{"S01", "B1", "A", "A0001", "500", "2024/04/01", "2024/05/02", "S02", "R1", "I1"},
                      {"S01", "B1", "A", "A0002", "500", "2024/04/01", "2024/05/02", "S06", "R1", "I2"},
                      {"S01", "B1", "A", "A0003", "500", "2024/04/01", "2024/05/02", "S02", "R1", "I1"},
                      {"S01", "B1", "A", "A0004", "500", "2024/04/01", "NULL", "", "NULL", ""},
                      {"S01", "B1", "A", "A0005", "500", "2024/04/01", "2024/05/02", "S02", "R2", "I3"},
                      {"S01", "B1", "A", "A0006", "500", "2024/04/01", "2024/05/31 10:00:00", "S02", "R3", "I1"},
                      {"S01", "B1", "E", "E0001", "100", "2024/04/01", "2024/05/02", "S02", "R1", "I4"},
                      {"S02", "B2", "A", "A0101", "500", "2024/04/02", "2024/05/05", "S06", "NULL", "I5"},
                      {"S02", "B2", "A", "A0102", "500", "2024/04/02", "2024/05/04", "S03", "R9", "I5"},
                      {"S02", "B2", "A", "A0103", "500", "2024/04/02", "2024/05/03", "S03", "R9", "I6"},
                      {"S02", "B2", "A", "A0104", "500", "2024/04/02", "2024/06/20", "", "R4", "I5"},
                      {"S03", "B2", "G100 ", "G0001", "100", "2024/05/03", "2024/05/10", "S01", "R5", "I7"},
                      {"S03", "B2", "G100 ", "G0002", "100", "2024/05/03", "2024/05/10", "S01", "R5", "I7"},
                      {"S03", "B2", "G100 ", "G0004", "100", "2024/05/03", "2024/05/10", "S01", "R5", "I8"},
                      {"S03", "B2", "G100 ", "G0003", "100", "2024/05/03", "NULL", "", "NULL", ""},
                      {"S09", "X9", "C", "X0001", "50", "2024/05/06", "2024/05/07", "S05", "R7", ""},
                      {"S01", "B1", "A", "X0002", "500", "2024/03/01", "2024/05/08", "S05", "R8", "I9"}});
}

// The store's own sales tables for the bill lists and the counter sales: a
// bill number used by two stores, a bill of no amount row, a voided bill, a
// bill with a voided and a valid invoice, and one with none.
bool loadEdgeSales()
{
    return LoadTable("MENUITEM", {"ItemNo", "ItemName", "TypeNo", "CtrlFlag"},
                     {{"9011", "禮券500", "90", "TS1"}, {"9012", "Baker's 提貨券", "90", "TS2"}, {"0101", "咖啡", "01", ""}}) &&
           LoadTable("ORDERI", {"OrderDate", "RefCheckNo", "ItemNo", "ItemName", "Qty", "Amt", "Remark"},
                     {{"2024/05/31", "C005", "9011", "禮券500", "3", "1500", "A00005,A00006,A00007"},
                      {"2024/05/01", "C001", "0101", "咖啡", "1", "60", ""},
                      {"2024/05/01", "C001", "9011", "禮券500", "2", "1000", "A00001,A00002"},
                      {"2024/05/01", "C001", "9012", "Baker's 提貨券", "1", "120", "P00001"},
                      {"2024/05/02", "C002", "9012", "Baker's 提貨券", "1", "120", "P00002"},
                      {"2024/05/03", "C003", "9011", "禮券500", "1", "500", "A00003"},
                      {"2024/05/04", "C404", "9011", "禮券500", "1", "500", "A00004"},
                      {"2024/06/01", "C006", "9011", "禮券500", "1", "500", "A00008"}}) &&
           LoadTable("OCHECK", {"CheckNo", "StoreID", "CheckDate", "CheckAmt", "DelMark"},
                     {{"C001", "001", "2024/05/01", "1180", ""},
                      {"C002", "001", "2024/05/02", "120", ""},
                      {"C003", "001", "2024/05/03", "500", "X"},
                      {"C005", "001", "2024/05/31", "1500", ""},
                      {"C006", "001", "2024/06/01", "500", ""},
                      {"R1", "S02", "2024/05/02", "1500", ""},
                      {"R1", "S06", "2024/05/02", "777", ""},
                      {"R9", "S03", "2024/05/04", "1000", ""},
                      {"I1", "S01", "2024/04/01", "1000", ""},
                      {"I5", "S02", "2024/04/02", "1500", ""}}) &&
           LoadTable("INVOICE", {"InvNo", "CheckNo", "InvDate", "InvAmt", "DelMark"},
                     {{"AB10000001", "C001", "2024/05/01", "1180", "X"},
                      {"AB10000002", "C001", "2024/05/01", "1180", ""},
                      {"AB10000003", "C002", "2024/05/02", "120", "X"},
                      {"AB10000005", "C005", "2024/05/31", "1500", ""}});
}

QStringList ranges(const QStringList &texts)
{
    QStringList fields;
    for (int i = 0; i < 5; ++i)
        fields << QStringLiteral("txtDayRange(%1)=%2").arg(i).arg(i < texts.size() ? texts[i] : QString());
    return fields;
}

// What one run showed, as files: name -> bytes.
using Outputs = QMap<QString, QByteArray>;

struct Case {
    QString name, button;
    QStringList fields;
    // the store's own sales tables: only the edge chain has them
    bool sales = false;
    // Also pin every line's place, font and frame on the page: a few cases
    // stand for the layout, the rest compare what the pages say.
    bool layout = false;
};

// "$STORE" in a field stands for the database's first redeeming store.
QList<Case> cases()
{
    const QStringList may = {"textDateB=2024/05/01", "textDateE=2024/05/31"};
    const QStringList mayCU = {"txtCUDateB=2024/05/01", "txtCUDateE=2024/05/31"};
    const QStringList april = {"txtCUDateB=2024/03/01", "txtCUDateE=2024/04/30"};
    return {
        {"A-may", "cmdPrint1", may},
        {"A-batch-store", "cmdPrint1", may + QStringList{"txtTKBatch=B2", "txtUStoreID=$STORE"}, false, true},
        {"A-padded-type", "cmdPrint1", may + QStringList{"txtTKType=G100 "}},
        {"H-may", "cmdPrintH", may, false, true},
        {"H-open-start", "cmdPrintH", QStringList{"textDateB=", "textDateE=2024/05/31"}},
        {"H-time-of-day", "cmdPrintH", QStringList{"textDateB=2024/05/01", "textDateE=2024/06/30"}},
        {"H-batch-store", "cmdPrintH", may + QStringList{"txtTKBatch=B2", "txtUStoreID=$STORE"}},
        {"S-issue", "cmdPrintS", april + QStringList{"txtUStoreID2=S01"}, false, true},
        {"S-issue-store", "cmdPrintS", april + QStringList{"txtUStoreID2=S02"}, false, true},
        {"U-redeemed", "cmdPrintU", mayCU + QStringList{"txtUStoreID2=S02"}, false, true},
        {"U-redeemed-june", "cmdPrintU", QStringList{"txtCUDateB=2024/05/01", "txtCUDateE=2024/06/30", "txtUStoreID2=S02"}, false, true},
        {"U-redeemed-store", "cmdPrintU", mayCU + QStringList{"txtUStoreID2=S06"}, false, true},
        {"U-redeemed-first", "cmdPrintU", mayCU + QStringList{"txtUStoreID2=$STORE"}, false, true},
        {"OrderI-may", "cmdPrintOrderI", may, false, true},
        {"C-may", "cmdPrint3", may},
        {"C-redeeming-store", "cmdPrint3", may + QStringList{"txtUStoreID=$STORE"}},
        {"C-padded-type", "cmdPrint3", may + QStringList{"txtTKType=G100 "}},
        {"chk03-may", "cmdStoreChk03", mayCU},
        {"chk03-store", "cmdStoreChk03", mayCU + QStringList{"txtUStoreID2=$STORE"}},
        {"K-year", "cmdPrintK",
         QStringList{"txtMonthB=202307", "txtMonthE=202406", "txtEndDate=2024/06/30"} + ranges({"30", "", "60", "0", "90"}),
         false, true},
        {"K-one-range", "cmdPrintK", QStringList{"txtMonthB=202404", "txtEndDate=2024/05/15"} + ranges({"7"})},
        {"L-store", "cmdPrintL",
         QStringList{"txtUStoreID3=$STORE", "txtMonthB=202404", "txtEndDate=2024/06/30"} + ranges({"30", "", "60", "0", "90"})},
        {"L-cutoff-in-month", "cmdPrintL",
         QStringList{"txtUStoreID3=$STORE", "txtMonthB=202405", "txtEndDate=2024/05/15"} + ranges({"7"})},
        // the rest of the headquarters buttons, recorded before their statements were reshaped
        {"B-may", "cmdPrint2", may},
        {"D-may", "cmdPrintD", may},
        {"E-may", "cmdPrintE", may},
        {"Void-may", "cmdPrintVoid", may},
        {"I-year", "cmdPrintI", QStringList{"txtMonthB=202307", "txtMonthE=202406"}},
        {"J-may", "cmdPrintJ", QStringList{"txtMonthB=202405"}},
        {"J-store", "cmdPrintJ", QStringList{"txtMonthB=202405", "txtUStoreID3=$STORE"}},
        {"M-year", "cmdPrintM", QStringList{"txtMonthB=202307", "txtMonthE=202406"}},
        {"N-year", "cmdPrintN", QStringList{"txtMonthB=202307", "txtMonthE=202406"}},
        {"P-year", "cmdPrintP", QStringList{"txtMonthB=202307", "txtMonthE=202406"}},
        {"P-store", "cmdPrintP", QStringList{"txtMonthB=202405", "txtUStoreID3=$STORE"}},
        {"chk01-may", "cmdStoreChk01", mayCU},
        {"chk02-may", "cmdStoreChk02", mayCU},
    };
}


QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

Outputs runCase(fmQS412 &form, const Case &c, const QString &store, const QString &tmp)
{
    for (const QString &f : c.fields) {
        QString value = f.section('=', 1);
        value.replace(QStringLiteral("$STORE"), store);
        auto *edit = form.findChild<QLineEdit *>(f.section('=', 0, 0));
        if (!edit)
            qFatal("no field %s", qPrintable(f));
        edit->setText(value);
    }
    Outputs out;
    auto *button = form.findChild<QPushButton *>(c.button);
    if (c.button.startsWith(QLatin1String("cmdStoreChk"))) {
        button->click();
        const FlexGrid &g = form.fgCU->grid();
        QString text;
        for (int r = 0; r < g.Rows(); ++r) {
            QStringList cells;
            for (int col = 0; col < g.Cols(); ++col)
                cells << g.TextMatrix(r, col);
            const QColor colour = g.CellBackColor(r, 0);
            text += cells.join('|') + (r ? " " + (colour.isValid() ? colour.name() : QStringLiteral("-")) : QString()) + '\n';
        }
        out[QStringLiteral("grid.txt")] = text.toUtf8();
        return out;
    }
    ScriptedModal &m = Scripted();
    m.answers.enqueue(std::function<void(QWidget &)>([&](QWidget &w) {
        auto *pv = qobject_cast<PreviewWindow *>(&w);
        if (!pv)
            return;
        const FlexGrid &g = pv->fgList;
        QString rows;
        for (int r = 0; r < g.Rows(); ++r) {
            QStringList cells;
            for (int col = 0; col < g.Cols(); ++col)
                cells << g.TextMatrix(r, col);
            rows += cells.join('|') + '\n';
        }
        out[QStringLiteral("rows.txt")] = rows.toUtf8();
        // the framed pages print the time they were printed
        static const QRegularExpression printTime(QStringLiteral("列印時間: [0-9/: ]+"));
        QString pages, layout;
        for (int p = 1; p <= pv->vsp.PageCount(); ++p) {
            const QString heading = QStringLiteral("==== page %1\n").arg(p);
            pages += heading + pv->vsp.PageLines(p).join('\n') + '\n';
            if (c.layout)
                layout += heading + pv->vsp.DumpPage(p).join('\n') + '\n';
        }
        out[QStringLiteral("pages.txt")] = pages.replace(printTime, QStringLiteral("列印時間: -")).toUtf8();
        if (c.layout)
            out[QStringLiteral("layout.txt")] = layout.replace(printTime, QStringLiteral("列印時間: -")).toUtf8();
        const QString csv = tmp + "/out.csv", xls = tmp + "/out.xls";
        QFile::remove(csv);
        QFile::remove(xls);
        SaveCSV(g, csv);
        Save2XLS(g, xls);
        out[QStringLiteral("export.csv")] = fileBytes(csv);
        out[QStringLiteral("export.xls")] = fileBytes(xls);
    }));
    button->click();
    if (out.isEmpty())
        out[QStringLiteral("rows.txt")] = "(no preview) " + form.elaMsg->Caption().toUtf8() + '\n';
    m.answers.clear();
    return out;
}

// The XLS as its cells, read by an independent reader: one line a cell, named
// by sheet and address, so that a difference says which cell.
const char *XlsCells = R"PY(
import sys, json, xlrd
kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_DATE: "date",
         xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error", xlrd.XL_CELL_BLANK: "blank"}
book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
out = sys.stdout
for sh in book.sheets():
    out.write("## %s\n" % sh.name)
    for r in range(sh.nrows):
        for c in range(sh.ncols):
            cell = sh.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                out.write("%s!%s %s %s\n" % (sh.name, xlrd.formula.cellname(r, c), kinds[cell.ctype],
                                             json.dumps(cell.value, ensure_ascii=False)))
)PY";

QByteArray xlsCells(const QByteArray &xls, const QString &tmp)
{
    const QString path = tmp + "/cells.xls";
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(xls) != xls.size())
        return "(cannot write " + path.toUtf8() + ")";
    f.close();
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(XlsCells), path});   // Debian's, with python3-xlrd
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return "(unreadable workbook) " + p.readAllStandardError();
    return p.readAllStandardOutput();
}

// What a run wrote, as the recording keeps it: texts a reviewer can read.
// The CSV is kept decoded from Big5 (its bytes are checked apart) and the
// XLS as its cells plus a digest of its bytes.
Outputs recording(Outputs out, const QString &tmp)
{
    if (out.contains(QStringLiteral("export.csv")))
        out[QStringLiteral("export-csv.txt")] = FromAnsi(out.take(QStringLiteral("export.csv"))).toUtf8();
    if (out.contains(QStringLiteral("export.xls"))) {
        const QByteArray xls = out.take(QStringLiteral("export.xls"));
        out[QStringLiteral("export-xls.txt")] = xlsCells(xls, tmp);
        out[QStringLiteral("export-xls.sha256")] = QCryptographicHash::hash(xls, QCryptographicHash::Sha256).toHex() + '\n';
    }
    return out;
}

QString recordedDir(const QString &db, const QString &name)
{
    return QStringLiteral(QS412_SOURCE_DIR "/tests/reports/recorded/%1/%2").arg(db, name);
}

// The first difference of two texts, as a line number and both lines.
QString firstDifference(const QByteArray &want, const QByteArray &got)
{
    const QList<QByteArray> a = want.split('\n'), b = got.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return QStringLiteral("line %1\n  recorded: %2\n  now:      %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(a.value(i)), QString::fromUtf8(b.value(i)));
    return QStringLiteral("(same lines, different bytes)");
}

// A small chain from the demo data generator: a few stores, a year of sales.
bool generateChain(const QString &backend, const QString &cs, const QString &dir)
{
    const QString gen = qEnvironmentVariable("QS412_TEST_BINARY_DIR") + "/tools/gen-demo-data/gen-demo-data";
    QStringList args;
    if (backend == "sqlite")
        args << "--sqlite" << cs.section("Database=", 1).section(';', 0, 0);
    else
        args << "--pg" << cs;
    args << "--replace" << "--no-sales" << "--stores" << "6" << "--tickets" << "3000" << "--months" << "14" << "--end"
         << "2024-06-30" << "--redeemed-in" << "2024-05=600" << "--seed" << "7";
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(gen, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s: %s", qPrintable(gen), p.readAllStandardError().constData());
        return false;
    }
    return true;
}
} // namespace

class TestRecorded : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }
    void reports_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("db");
        QTest::addColumn<bool>("partitioned");   // TK_I partitioned by month: the same recordings
        for (const char *db : {"edge", "generated"}) {
            for (const char *backend : {"sqlite", "pg"})
                QTest::addRow("%s: %s", db, backend) << QString(backend) << QString(db) << false;
            QTest::addRow("%s: pg partitioned", db) << QStringLiteral("pg") << QString(db) << true;
        }
    }
    void reports()
    {
        QFETCH(QString, backend);
        QFETCH(QString, db);
        QFETCH(bool, partitioned);
        const bool record = qEnvironmentVariableIntValue("QS412_RECORD");
        if (record && partitioned)
            QSKIP("recorded on the plain table");
        TempInstall inst;
        if (db == "edge") {
            QS412_OPEN_BACKEND(backend, inst.dat);
            QVERIFY(CreateFixtureSchema());
            QVERIFY(loadEdgeChain());
            QVERIFY(loadEdgeSales());
        } else {
            const QString cs = FreshDatabase(backend, inst.dat);
            if (cs.isEmpty())
                QSKIP("PostgreSQL not configured (run scripts/pg-start)");
            QVERIFY(generateChain(backend, cs, inst.dat));
            QVERIFY(ConnectADO(cs, gCN));
        }
        if (partitioned)
            QVERIFY(PartitionTickets(gCN.ConnectionString()));
        const QString store = FirstText("select min(UStoreID) from TK_I where UStoreID <> ''");
        QTemporaryDir tmp;
        int compared = 0;
        QStringList differences;   // every file that differs, not only the first
        for (const Case &c : cases()) {
            if (c.sales && db != "edge")
                continue;
            fmQS412 form;
            const Outputs raw = runCase(form, c, store, tmp.path());
            const Outputs out = recording(raw, tmp.path());
            // one recording serves both servers: they must print the same
            const QString dir = recordedDir(db, c.name);
            if (record && backend == "sqlite") {
                QDir(dir).removeRecursively();
                QVERIFY(QDir().mkpath(dir));
                for (auto it = out.begin(); it != out.end(); ++it) {
                    QFile f(dir + '/' + it.key());
                    QVERIFY(f.open(QIODevice::WriteOnly));
                    f.write(it.value());
                }
                continue;
            }
            const QStringList files = QDir(dir).entryList(QDir::Files, QDir::Name);
            QVERIFY2(!files.isEmpty(), qPrintable("no recording in " + dir));
            QCOMPARE(QStringList(out.keys()), files);
            for (const QString &f : files) {
                const QByteArray want = fileBytes(dir + '/' + f), got = out.value(f);
                if (want != got)
                    differences << c.name + "/" + f + ": " +
                                       (f.endsWith(".sha256") ? QStringLiteral("the same cells, but the workbook's bytes differ")
                                                              : firstDifference(want, got));
                ++compared;
            }
            // the decoded text stands for the CSV's bytes only if they encode back alike
            if (files.contains(QStringLiteral("export-csv.txt")) &&
                ToAnsi(QString::fromUtf8(fileBytes(dir + "/export-csv.txt"))) != raw.value(QStringLiteral("export.csv")))
                differences << c.name + "/export.csv: the same text, but its Big5 bytes differ";
        }
        if (!record || backend != "sqlite") {
            QVERIFY(compared > 0);
            QVERIFY2(differences.isEmpty(), qPrintable(differences.join('\n')));
        }
    }

    // A type code stored with a trailing blank keeps its tickets and its name
    // in report C: its numbers are put to its group as read, never fed back
    // through a literal, which drops the blank.
    void paddedTypeCode_data() { AddBackendRows(); }
    void paddedTypeCode()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadEdgeChain());
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        const ReportOutput out = RunReport(form, form.cmdPrint3);
        QVERIFY(out.previewShown);
        QVERIFY2(out.rows.contains("G100 |禮券100|B2|2024/05/10|X|G0001 -> G0002\r\nG0004|3/3|100|300|270"),
                 qPrintable(out.rows.join('\n')));
        QVERIFY(out.rows.contains("|||||合計|40/12"));
    }
};

QS412_TEST_MAIN(TestRecorded)
#include "tst_recorded.moc"
