// The typed workbook (.xlsx): the rule that gives each cell its type, the
// file read back by openpyxl (values, types, number formats) and by
// LibreOffice, its refusals, and the preview's "存檔XLSX" and "存檔PDF".
#include "printtest.h"
#include "testsupport.h"
#include "reportoutput/export.h"
#include "reportoutput/frmPrint.h"
#include "reportoutput/frmVSPBlank.h"
#include "reportoutput/xlsxfile.h"
#include <QJsonArray>
#include <QLabel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// Serves rows from a list of string lists to the export code; the row count can be given apart
// from the stored rows, so a test can claim far more rows than it holds.
class TableRows : public ReportRows {
public:
    // A rowCount of -1 (the default) means the stored row count; any value from zero up overrides
    // it, as tooLong does with one stored row and MaxRows + 1 claimed.
    TableRows(int cols, QList<QStringList> rows, int rowCount = -1) : cols(cols), rows(std::move(rows)), count(rowCount) {}
    int RowCount() const override { return count >= 0 ? count : int(rows.size()); }
    int ColCount() const override { return cols; }
    QString Text(int row, int col) const override
    {
        // A row past the stored ones, or a column past a short row, reads as an empty string, so
        // the one-cell title rows and the empty row of SampleReport pad out to six blank-ended
        // columns.
        return row < rows.size() && col < rows[row].size() ? rows[row][col] : QString();
    }
    // The fields are public because sizes() appends its 69999 data rows straight to rows after
    // construction.
    int cols;
    QList<QStringList> rows;
    int count;
};

// Every cell of sheet REPORT as openpyxl reads it: [value, type, number format],
// type "s" text, "n" number, "d" date; and the sheet names.
const char *ReaderScript = R"PY(
import sys, json, datetime, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=(sys.argv[2] == "count"))
sh = book["REPORT"]
if sys.argv[2] == "count":
    n = 0
    for row in sh.iter_rows(values_only=True):
        n += 1
    print(json.dumps({"sheets": book.sheetnames, "rows": n}))
    sys.exit(0)
rows = []
for row in sh.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if v is None:
            cells.append(None)
        elif isinstance(v, datetime.datetime):
            cells.append([v.strftime("%Y/%m/%d %H:%M:%S"), "d", c.number_format])
        elif isinstance(v, (int, float)):
            cells.append([v, "n", c.number_format])
        else:
            cells.append([v, "s", c.number_format])
    rows.append(cells)
print(json.dumps({"sheets": book.sheetnames, "rows": rows}, ensure_ascii=False))
)PY";

QJsonObject ReadBack(const QString &file, const QString &mode = QStringLiteral("cells"))
{
    QProcess p;
    // The script runs through python3 -c; the file and the mode become sys.argv[1] and
    // sys.argv[2], and "count" opens the book read-only and only counts rows.
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(ReaderScript), file, mode});
    // The wait is up to ten minutes because the 70000-row workbook of sizes() is read back too.
    p.waitForFinished(600000);
    const QByteArray err = p.readAllStandardError().trimmed();
    // Reader errors are only logged; a failed run leaves stdout empty, fromJson yields an empty
    // object, and the comparisons that follow fail on it.
    if (!err.isEmpty() || p.exitCode() != 0)
        qWarning().noquote() << "openpyxl:" << QString::fromUtf8(err);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// A cell as "value|type|format", or "" for none.
QString CellAt(const QJsonObject &book, int r, int c)
{
    // QJsonArray::at past the end gives an undefined value whose toArray() is empty, so a missing
    // row or column, like a null cell from the script, comes out as "".
    const QJsonArray row = book.value(QStringLiteral("rows")).toArray().at(r).toArray();
    const QJsonArray cell = row.at(c).toArray();
    if (cell.isEmpty())
        return {};
    const QJsonValue v = cell.at(0);
    // Numbers print with 15 significant digits, so 1500.0 reads "1500" and 0.125 reads "0.125";
    // the script has already turned dates into "yyyy/mm/dd hh:mm:ss" strings.
    const QString value = v.isDouble() ? QString::number(v.toDouble(), 'g', 15) : v.toString();
    return value + QLatin1Char('|') + cell.at(1).toString() + QLatin1Char('|') + cell.at(2).toString();
}

TableRows SampleReport()
{
    // A title, a period line, an empty row, the caption row, then two data rows and a total at
    // rows 4 to 6; row 5 packs in a date with time, a code with a leading zero, a negative count,
    // a number padded with blanks and a bare decimal.
    return TableRows(6, {
        {QStringLiteral("回收期間統計表(A)")},
        {QStringLiteral("回收期間: 2024/05/01 ~ 2024/05/31")},
        {},
        {QStringLiteral("回收日期"), QStringLiteral("券號"), QStringLiteral("店別"), QStringLiteral("張數"), QStringLiteral("面額"), QStringLiteral("比率")},
        {QStringLiteral("2024/05/01"), QStringLiteral("10100001"), QStringLiteral("100"), QStringLiteral("12"), QStringLiteral("1,500"), QStringLiteral("12.50%")},
        {QStringLiteral("2024/05/02 13:45:10"), QStringLiteral("A0001"), QStringLiteral("007"), QStringLiteral("-3"), QStringLiteral("  2,000,000 "), QStringLiteral("0.5")},
        {QStringLiteral("合計"), QString(), QString(), QStringLiteral("9"), QStringLiteral("2,001,500"), QStringLiteral("O'Neil, \"x\"")},
    });
}

} // namespace

class TestXlsx : public QObject {
    Q_OBJECT
private slots:
    // One rule types every cell; the caption of the column decides for codes.
    void cellType_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("number");
        QTest::addColumn<QString>("format");
        // Short names for the expected kinds keep each data row on one line: text, its column
        // caption, kind, value and number format.
        const int E = xlsx::Cell::Empty, S = xlsx::Cell::Text, N = xlsx::Cell::Number;
        QTest::newRow("empty") << "" << "" << E << 0.0 << "";
        QTest::newRow("blanks are text") << "  " << "" << S << 0.0 << "";
        QTest::newRow("count") << "12" << "張數" << N << 12.0 << "";
        QTest::newRow("zero") << "0" << "" << N << 0.0 << "";
        // The grouping in "1,500" sets the "#,##0" format; the places shown in "12.50" ask for
        // "0.00", and "0.5" asks for "0.0".
        QTest::newRow("separators") << "1,500" << "面額" << N << 1500.0 << "#,##0";
        QTest::newRow("negative, blanks around") << " -2,000,000 " << "" << N << -2000000.0 << "#,##0";
        QTest::newRow("decimals shown") << "12.50" << "" << N << 12.5 << "0.00";
        QTest::newRow("separators and decimals") << "1,234.5" << "" << N << 1234.5 << "#,##0.0";
        QTest::newRow("below one") << "0.5" << "" << N << 0.5 << "0.0";
        QTest::newRow("percent") << "12.5%" << "" << N << 0.125 << "0.0%";
        QTest::newRow("leading zero: a code") << "007" << "張數" << S << 0.0 << "";
        QTest::newRow("ticket number caption") << "10100001" << "券號" << S << 0.0 << "";
        QTest::newRow("store caption") << "100" << "回收店別" << S << 0.0 << "";
        QTest::newRow("batch caption") << "2024" << "發行批次" << S << 0.0 << "";
        QTest::newRow("16 digits: an identifier") << "1234567890123456" << "" << S << 0.0 << "";
        QTest::newRow("bad grouping") << "1,50" << "" << S << 0.0 << "";
        QTest::newRow("first group too long") << "1500,000" << "" << S << 0.0 << "";
        QTest::newRow("two signs") << "--5" << "" << S << 0.0 << "";
        QTest::newRow("letters") << "12A" << "" << S << 0.0 << "";
        QTest::newRow("fraction of a ratio") << "12/10" << "總數/回收" << S << 0.0 << "";
        // 2024/05/01 is day 45413 of the spreadsheet date count, and the 12:00:00 below adds half
        // a day, giving 45413.5.
        QTest::newRow("date") << "2024/05/01" << "回收日期" << N << 45413.0 << "yyyy/mm/dd";
        QTest::newRow("short date") << "2024/5/1" << "" << N << 45413.0 << "yyyy/mm/dd";
        QTest::newRow("date and time") << "2024/05/01 12:00:00" << "" << N << 45413.5 << "yyyy/mm/dd hh:mm:ss";
        QTest::newRow("no such day") << "2024/02/30" << "" << S << 0.0 << "";
        QTest::newRow("no such hour") << "2024/05/01 25:00:00" << "" << S << 0.0 << "";
        QTest::newRow("before March 1900") << "1900/02/28" << "" << S << 0.0 << "";
        QTest::newRow("date under a code caption") << "2024/05/01" << "帳單號" << S << 0.0 << "";
        QTest::newRow("Chinese") << "合計" << "" << S << 0.0 << "";
    }
    void cellType()
    {
        QFETCH(QString, text);
        QFETCH(QString, caption);
        QFETCH(int, kind);
        QFETCH(double, number);
        QFETCH(QString, format);
        // The caption goes in beside the text, so "007", "10100001" or a date under a code caption
        // such as 帳單號 stays text.
        const xlsx::Cell c = xlsx::CellType(text, caption);
        QCOMPARE(int(c.kind), kind);
        QCOMPARE(c.number, number);
        QCOMPARE(c.format, format);
    }

    void captionRows()
    {
        // A row of digit-free labels counts as captions even with a blank cell; one lone cell is a
        // title, and any cell holding a digit makes the row data.
        QVERIFY(xlsx::IsCaptionRow({"回收日期", "券號", "", "面額"}));
        QVERIFY(!xlsx::IsCaptionRow({"回收期間統計表(A)"}));                 // a title
        QVERIFY(!xlsx::IsCaptionRow({"A0001", "券別"}));                      // a digit: data
        QVERIFY(!xlsx::IsCaptionRow({"合計", "", "1,500"}));
    }

    // The file as two independent readers see it: typed cells in openpyxl, the
    // same texts as the report in LibreOffice, one sheet, no column-name row.
    void workbookReadBack()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        const TableRows report = SampleReport();
        const QString file = inst.root.path() + QStringLiteral("/a.xlsx");
        QVERIFY(SaveXLSX(report, file));
        // m records the modal messages shown; a good save must show none.
        QVERIFY(m.Messages().isEmpty());
        const QJsonObject book = ReadBack(file);
        QCOMPARE(book.value(QStringLiteral("sheets")).toArray(), QJsonArray({QStringLiteral("REPORT")}));
        // The empty report row is written too, so workbook rows keep the report's row numbers.
        QCOMPARE(book.value(QStringLiteral("rows")).toArray().size(), 7);
        QCOMPARE(CellAt(book, 0, 0), QStringLiteral("回收期間統計表(A)|s|General"));
        QCOMPARE(CellAt(book, 1, 0), QStringLiteral("回收期間: 2024/05/01 ~ 2024/05/31|s|General"));
        // "12.50%" becomes 0.125 with two places kept in "0.00%", and 店別 keeps "100" as text, like
        // 回收店別 in cellType.
        const QStringList row4 = {"2024/05/01 00:00:00|d|yyyy/mm/dd", "10100001|s|General", "100|s|General",
                                  "12|n|General", "1500|n|#,##0", "0.125|n|0.00%"};
        // The blanks around "  2,000,000 " are dropped before the number is typed.
        const QStringList row5 = {"2024/05/02 13:45:10|d|yyyy/mm/dd hh:mm:ss", "A0001|s|General", "007|s|General",
                                  "-3|n|General", "2000000|n|#,##0", "0.5|n|0.0"};
        for (int c = 0; c < 6; ++c) {
            QCOMPARE(CellAt(book, 4, c), row4[c]);
            QCOMPARE(CellAt(book, 5, c), row5[c]);
        }
        // Commas and double quotes in a text cell come back unchanged.
        QCOMPARE(CellAt(book, 6, 5), QStringLiteral("O'Neil, \"x\"|s|General"));

        // LibreOffice shows each cell as the report printed it (the blanks around a number
        // aside), and quotes only the text cells
        QTemporaryDir out;
        QProcess lo;
        // A profile under the temporary directory keeps soffice away from any user profile; the
        // CSV lands in out beside it.
        lo.start(QStringLiteral("soffice"), {QStringLiteral("-env:UserInstallation=file://") + out.path() + QStringLiteral("/profile"),
                                              QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                              QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"),
                                              QStringLiteral("--outdir"), out.path(), file});
        QVERIFY(lo.waitForFinished(300000));
        const QString csv = QString::fromUtf8(ReadFileBytes(out.path() + QStringLiteral("/a.csv")));
        // Numbers, dates and the percentage print as formatted; "1,500" is quoted as well, since
        // the grouping comma is also the CSV separator.
        QVERIFY2(csv.contains(QStringLiteral("2024/05/01,\"10100001\",\"100\",12,\"1,500\",12.50%")), qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral("2024/05/02 13:45:10,\"A0001\",\"007\",-3,\"2,000,000\",0.5")), qPrintable(csv));
    }

    // More lines than an .xls sheet holds, in one sheet; beyond the .xlsx
    // sheet, or a cell it cannot hold whole, no file at all.
    void sizes()
    {
        TempInstall inst;
        ScriptedModal &m = Scripted();
        TableRows big(3, {{"日期", "券號", "面額"}});
        // The caption row plus 69999 data rows make 70000, more than the 65536 rows of an .xls
        // sheet.
        for (int i = 1; i < 70000; ++i)
            big.rows << QStringList{QStringLiteral("2024/05/%1").arg(1 + i % 28), QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')), QStringLiteral("1,000")};
        const QString file = inst.root.path() + QStringLiteral("/big.xlsx");
        QVERIFY(SaveXLSX(big, file));
        const QJsonObject count = ReadBack(file, QStringLiteral("count"));
        QCOMPARE(count.value(QStringLiteral("rows")).toInt(), 70000);

        // The bytes of the good file are kept to show that both refused saves leave it untouched.
        const QByteArray before = ReadFileBytes(file);
        // Only one row is stored, but RowCount reports MaxRows + 1, which the refusal must name as
        // 1048577.
        const TableRows tooLong(2, {{"x"}}, xlsx::MaxRows + 1);
        QString why;
        QVERIFY(!SaveXLSX(tooLong, file, &why));
        QVERIFY2(why.contains(QStringLiteral("1048577")), qPrintable(why));
        const TableRows longCell(2, {{"x", QString(xlsx::MaxCellChars + 1, QLatin1Char('y'))}});
        QVERIFY(!SaveXLSX(longCell, file, &why));
        // Both refusals show a message, and the second points the user to the CSV save.
        QCOMPARE(m.Messages().size(), 2);
        QVERIFY(m.Messages()[1].contains(QStringLiteral("請改用「存檔CSV」")));
        QCOMPARE(ReadFileBytes(file), before);   // the earlier file stays
        // Hidden files are listed too, so no temporary file left by either refused save goes
        // unseen.
        QCOMPARE(QDir(inst.root.path()).entryList(QDir::Hidden | QDir::Files).filter(QStringLiteral(".tmp")), QStringList());
        QVERIFY(inst.readErr().isEmpty());
    }

    // The preview's buttons: "存檔XLSX" with the export grid, shown and hidden
    // with the other export buttons; "存檔PDF" with the pages, the same file
    // as the batch runner's writer makes, and the same refusals.
    void previewButtons_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("frmVSPBlank") << "frmVSPBlank";
        QTest::newRow("frmPrint") << "frmPrint";
    }
    void previewButtons()
    {
        QFETCH(QString, kind);
        TempInstall inst;
        ScriptedModal &m = Scripted();
        // Both preview kinds are driven through the PreviewWindow members, so one body of steps
        // checks each.
        std::unique_ptr<PreviewWindow> w;
        if (kind == QLatin1String("frmPrint"))
            w = std::make_unique<frmPrint>();
        else
            w = std::make_unique<frmVSPBlank>();
        QVERIFY(w->cmdSaveXLSX->isHidden());
        QVERIFY(!w->cmdSavePDF->isHidden());
        // ResetPage(3) must bring the XLSX button into view; before it, only 存檔PDF shows.
        w->ResetPage(3);
        QVERIFY(!w->cmdSaveXLSX->isHidden());
        w->vsp.SetTableSeparators(QStringLiteral("|;"));
        w->vsp.StartDoc();
        for (const QString &line : {QStringLiteral("本店銷售明細表;"), QStringLiteral("日期|帳單號|金額;"), QStringLiteral("2024/05/01|0001|1,500;")}) {
            w->vsp.Paragraph(line);
            // Each line is both printed and added to the export grid; the workbook is built from
            // the grid, so the third line lands in row 2.
            w->AddFGLine(line);
        }
        // fvHeader reaches the save dialog as its text, checked below.
        w->fvHeader = QStringLiteral("本店銷售明細表");
        w->vsp.EndDoc();

        const QString xlsx = inst.root.path() + QStringLiteral("/a.xlsx"), pdf = inst.root.path() + QStringLiteral("/a.pdf"),
                      runner = inst.root.path() + QStringLiteral("/runner.pdf");
        // The queued path is the answer the scripted save dialog gives.
        m.answers.enqueue(xlsx);
        w->cmdSaveXLSX->click();
        QVERIFY(w->LastSave().ok);
        QCOMPARE(m.shown.last().kind, QStringLiteral("savefile"));
        QCOMPARE(m.shown.last().text, QStringLiteral("本店銷售明細表"));
        QVERIFY(m.shown.last().detail.startsWith(QStringLiteral("xlsx檔案(*.xlsx)|*.xlsx|")));
        const QJsonObject book = ReadBack(xlsx);
        // Under 帳單號, "0001" stays text while "1,500" becomes a grouped number.
        QCOMPARE(CellAt(book, 2, 1), QStringLiteral("0001|s|General"));
        QCOMPARE(CellAt(book, 2, 2), QStringLiteral("1500|n|#,##0"));

        m.answers.enqueue(pdf);
        w->cmdSavePDF->click();
        QVERIFY(w->LastSave().ok);
        QVERIFY(m.Messages().isEmpty());
        // SavePdf on the document itself gives the batch runner's file to compare against.
        QVERIFY(w->vsp.SavePdf(runner));
        // the same document apart from its print time, which each save takes afresh
        auto undated = [](QString t) {
            // Every timestamp becomes "<time>", since the two saves each stamp their own print
            // time.
            return t.replace(QRegularExpression(QStringLiteral("\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d")), QStringLiteral("<time>"));
        };
        const QString text = PdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("2024/05/01|0001|1,500")));
        QVERIFY(text.contains(QStringLiteral("列印時間: ")));
        QCOMPARE(undated(text), undated(PdfText(runner)));
        QVERIFY(w->lblStatus->text().endsWith(QStringLiteral("a.pdf")));

        // a folder that does not exist: the message, and the status line says nothing was saved
        const QString missing = inst.root.path() + QStringLiteral("/none/b.pdf");
        // A path in a folder that does not exist must be refused with a message naming the path.
        m.answers.enqueue(missing);
        w->cmdSavePDF->click();
        QVERIFY(!w->LastSave().ok);
        QCOMPARE(m.Messages().size(), 1);
        QVERIFY(m.Messages()[0].startsWith(QStringLiteral("無法開啟輸出檔:") + missing));
        // cancelling the dialog writes nothing and says nothing
        w->cmdSavePDF->click();
        // No answer is queued, so the dialog returns nothing; LastSave stays not ok and no second
        // message appears.
        QVERIFY(!w->LastSave().ok);
        QCOMPARE(m.Messages().size(), 1);
    }
};

// The moc include below is needed because TestXlsx is a Q_OBJECT declared in this .cpp file.
QS412_TEST_MAIN(TestXlsx)
#include "tst_xlsx.moc"
