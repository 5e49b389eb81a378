// What the reports' pages look like where the print engine keeps things
// whole: codes and ticket numbers on one line, a type heading at the top of
// every column its tickets run on into.
#include "fixtures.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
// The texts of a page dump ("T x,y wxh font size [B] \"text\""), with their positions.
struct DumpText {
    int x, y;
    QString text;
};
QList<DumpText> texts(const QString &page)
{
    static const QRegularExpression re(QStringLiteral("^T (\\d+),(\\d+) \\S+ \\S+ [\\d.]+(?: B)? \"(.*)\"$"));
    QList<DumpText> out;
    for (const QString &line : page.split('\n')) {
        const auto m = re.match(line);
        if (m.hasMatch())
            out.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)});
    }
    std::stable_sort(out.begin(), out.end(), [](const DumpText &a, const DumpText &b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    return out;
}

// Numbers n from..to as "<prefix>0000n", joined by ",".
QString numbers(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int n = from; n <= to; ++n)
        out << prefix + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
    return out.join(',');
}
} // namespace

class TestReportPages : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    // Report C's ticket type "G1000" in its narrow first column, and the
    // own-store sales list's ticket numbers, each on one line.
    void codesPrintWhole_data() { AddBackendRows(); }
    void codesPrintWhole()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable("xxCODE", R"(
            CodeType | Code  | Dscp     | ProgCode
            TKType1  | G1000 | 禮券1000 | P1
        )"));
        QVERIFY(LoadTable("TK_H", R"(
            StoreID | TKBatch | TKType | TKDscp   | TKNoB     | TKNoE     | TKDateS    | TKValidDate | TKCount | TKPrice | TKAmt | TKCust
            S01     | B1      | G1000  | 禮券1000 | G00000001 | G00000010 | 2024/04/01 | 2025/12/31  | 10      | 1000    | 9000  | 大同公司
        )"));
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKBatch | TKType | TKNo      | TKPrice | TKDateS    | TKDateU    | UStoreID
            S01     | B1      | G1000  | G00000001 | 1000    | 2024/04/01 | 2024/05/02 | S05
            S01     | B1      | G1000  | G00000003 | 1000    | 2024/04/01 | 2024/05/02 | S05
        )"));
        const QString remark = numbers(QStringLiteral("A0"), 1, 12);
        QVERIFY(LoadTable("MENUITEM", R"(
            ItemNo | ItemName | TypeNo | CtrlFlag
            9011   | 禮券500  | 90     | TS1
        )"));
        QVERIFY(LoadTable("ORDERI", {"OrderDate", "RefCheckNo", "ItemNo", "ItemName", "Qty", "Amt", "Remark"},
                          {{"2024/05/01", "C001", "9011", QStringLiteral("禮券500"), "12", "6000", remark}}));
        QVERIFY(LoadTable("OCHECK", R"(
            CheckNo | StoreID | CheckDate  | CheckAmt | DelMark
            C001    | 001     | 2024/05/01 | 6000     |
        )"));
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");

        ReportOutput c = RunReport(form, form.cmdPrint3);
        QVERIFY(c.previewShown);
        QStringList cTexts;
        for (const DumpText &t : texts(c.pageText.value(0)))
            cTexts << t.text;
        // the code whole, the line under it not a second code
        QVERIFY2(cTexts.contains(QStringLiteral("G1000")), qPrintable(cTexts.join(" / ")));
        QVERIFY(!cTexts.contains(QStringLiteral("G100")));
        QVERIFY(cTexts.contains(QStringLiteral("G00000001")));
        QVERIFY(cTexts.contains(QStringLiteral("G00000003")));

        ReportOutput own = RunReport(form, form.cmdPrintOrderI);
        QVERIFY(own.previewShown);
        QVERIFY(own.rows.join('\n').contains(remark));
        // the numbers' column in lines that break after a comma only, all numbers there in order
        QStringList lines;
        for (const DumpText &t : texts(own.pageText.value(0)))
            if (t.text.startsWith(QLatin1String("A0")))
                lines << t.text;
        QVERIFY2(lines.size() >= 2, qPrintable(lines.join(" / ")));
        static const QRegularExpression whole(QStringLiteral("^(A0\\d{5},)*A0\\d{5},?$"));
        for (const QString &l : lines)
            QVERIFY2(whole.match(l).hasMatch(), qPrintable(l));
        QCOMPARE(lines.join(QString()), remark);
    }

    // Report H: a type whose tickets fill several columns names itself, with
    // its caption, at the top of each; no heading ends a column.
    void typeHeadingHeadsEveryColumn_data() { AddBackendRows(); }
    void typeHeadingHeadsEveryColumn()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable("xxCODE", R"(
            CodeType | Code | Dscp    | ProgCode
            TKType1  | A    | 禮券500 | P1
            TKType1  | B    | 禮券100 | P2
        )"));
        QVERIFY(LoadTable("TK_H", R"(
            StoreID | TKBatch | TKType | TKDscp  | TKNoB  | TKNoE  | TKDateS    | TKValidDate | TKCount | TKPrice | TKAmt | TKCust
            S01     | B1      | A      | 禮券500 | A00001 | A00300 | 2024/04/01 | 2025/12/31  | 300     | 500     | 15000 | 散客
            S01     | B2      | B      | 禮券100 | B00001 | B00300 | 2024/04/01 | 2025/12/31  | 300     | 100     | 3000  | 散客
        )"));
        QList<QStringList> tickets;
        const int perType = 170;
        for (const char *type : {"A", "B"})
            for (int n = 1; n <= perType; ++n)
                tickets.append({"S01", type[0] == 'A' ? "B1" : "B2", type,
                                QStringLiteral("%1%2").arg(type).arg(n, 5, 10, QLatin1Char('0')), type[0] == 'A' ? "500" : "100",
                                "2024/04/01", QStringLiteral("2024/05/%1").arg(1 + n % 28, 2, 10, QLatin1Char('0')), "S05"});
        QVERIFY(LoadTable("TK_I", {"StoreID", "TKBatch", "TKType", "TKNo", "TKPrice", "TKDateS", "TKDateU", "UStoreID"}, tickets));
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        const ReportOutput out = RunReport(form, form.cmdPrintH);
        QVERIFY(out.previewShown);
        // the export holds each heading and caption once: the repeats are the paper's
        QCOMPARE(out.rows.count(QStringLiteral("A 禮券500")), 1);
        QCOMPARE(out.rows.count(QStringLiteral("店別|日期|券號")), 2);
        QVERIFY(out.pages >= 2);

        int columnsWithRows = 0, ticketsSeen = 0;
        for (const QString &page : out.pageText) {
            const QList<DumpText> all = texts(page);
            int mid = INT_MAX;
            for (const DumpText &t : all)
                if (t.text == QStringLiteral("店別") && t.x > 4000)
                    mid = std::min(mid, t.x - 200);
            for (bool right : {false, true}) {
                QList<DumpText> col;
                for (const DumpText &t : all)
                    if ((t.x >= mid) == right && !t.text.startsWith(QStringLiteral("回收分店期間表")) &&
                        !t.text.startsWith(QStringLiteral("期間:")))
                        col << t;
                if (col.isEmpty())
                    continue;
                QString type;
                for (int i = 0; i < col.size(); ++i) {
                    const QString &t = col[i].text;
                    if (t == QStringLiteral("A 禮券500") || t == QStringLiteral("B 禮券100")) {
                        type = t.left(1);
                        // under the heading its caption, under that a ticket of its type
                        QCOMPARE(col.value(i + 1).text, QStringLiteral("店別"));
                        QVERIFY2(col.value(i + 4).text == QStringLiteral("S05"), qPrintable(col.value(i + 4).text));
                        QVERIFY(col.value(i + 6).text.startsWith(type));
                    }
                    if (t.contains(QRegularExpression("^[AB]\\d{5}$"))) {
                        QVERIFY2(t.startsWith(type), qPrintable(QString("%1 under the heading of %2").arg(t, type)));
                        ++ticketsSeen;
                    }
                }
                if (!type.isEmpty())
                    ++columnsWithRows;
                // a column begins with a type's heading
                QVERIFY2(col.first().text.endsWith(QStringLiteral("禮券500")) || col.first().text.endsWith(QStringLiteral("禮券100")),
                         qPrintable(col.first().text));
            }
        }
        QCOMPARE(ticketsSeen, 2 * perType);
        QVERIFY(columnsWithRows >= 4);
    }
};

QS412_TEST_MAIN(TestReportPages)
#include "tst_report_pages.moc"
