#include "fixtures.h"
#include "pickerdriver.h"
#include "reportrun.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "dialogs/CodePicker.h"
#include "mainwindow/fmQS412.h"
#include "tickets/tickets.h"
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {
// Two types; A has two batches, one redemption at 10:00 on the end date, one
// voided ticket and one outstanding; a ticket of type C without a batch row.
bool loadTickets()
{
    return LoadTable("TK_H", R"(
        StoreID | TKBatch | TKType | TKDscp  | TKNoB  | TKNoE  | TKDateS    | TKValidDate | TKCount | TKPrice | TKAmt | TKCust
        S01     | B1      | A      | 禮券500 | A00001 | A00005 | 2024/04/01 | 2025/12/31  | 5       | 500     | 2500  | O'Neil
        S02     | B2      | A      | 禮券500 | A00101 | A00102 | 2024/04/15 | 2025/12/31  | 2       | 500     | 1000  | 大同公司
        S01     | B3      | B      | 禮券100 | B00001 | B00002 | 2024/04/01 | 2025/12/31  | 2       | 100     | 200   | 大同公司
    )") && LoadTable("TK_I", R"(
        StoreID | TKBatch | TKType | TKNo   | TKPrice | TKDateS    | TKDateU             | UStoreID | CheckNo | DelMark
        S01     | B1      | A      | A00001 | 500     | 2024/04/01 | 2024/05/01          | S05      | R1      |
        S01     | B1      | A      | A00002 | 500     | 2024/04/01 | 2024/05/31          | S06      | R2      |
        S01     | B1      | A      | A00003 | 500     | 2024/04/01 | 2024/05/31 10:00:00 | S05      | R3      |
        S01     | B1      | A      | A00004 | 500     | 2024/04/01 | 2024/05/20          | S05      |         | V
        S01     | B1      | A      | A00005 | 500     | 2024/04/01 | NULL                |          |         |
        S02     | B2      | A      | A00101 | 500     | 2024/04/15 | 2024/05/10          | S06      | R4      |
        S01     | B3      | B      | B00001 | 100     | 2024/04/01 | 2024/04/30          | S05      | R5      |
        S01     | B3      | B      | B00002 | 100     | 2024/04/01 | 2024/05/02          | S05      | R6      |
        S09     | X9      | C      | C00001 | 50      | 2024/04/01 | 2024/05/03          | S05      | R7      |
    )");
}

const QString Title = QStringLiteral("回收期間統計表(A)");

// The detail query has no ordering clause: within a type the server decides
// the order of the tickets, so they are compared sorted.
QStringList detailsSorted(QStringList rows)
{
    for (qsizetype i = 0; i < rows.size();) {
        qsizetype j = i;
        while (j < rows.size() && rows[j].count('|') == 2 && !rows[j].startsWith(QStringLiteral("合計")) &&
               rows[j] != QStringLiteral("客戶別|券號|售價"))
            ++j;
        std::sort(rows.begin() + i, rows.begin() + j);
        i = j + 1;
    }
    return rows;
}
const QString Caption = QStringLiteral("客戶別|券號|售價");
} // namespace

class TestReportA : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { gCN.Close(); }

    void cases_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");   // name=value
        QTest::addColumn<QStringList>("expected"); // export rows after the title and period lines
        const QStringList all = {"A 禮券500", Caption, "O'Neil|A00001|500", "O'Neil|A00002|500", "O'Neil|A00004|500",
                                 "大同公司|A00101|500", "合計|共4筆|2000", "B 禮券100", Caption, "大同公司|B00002|100",
                                 "合計|共1筆|100"};
        const QStringList emptyType = {" ", Caption, "合計|共0筆|0"};
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            // the ticket without a batch forms an empty type line with a zero total, first on
            // every server; voided A00004 is listed; 10:00 on the end date is outside, the start date inside
            row("whole period") << QStringList{} << emptyType + all;
            // a batch narrows the types only: all of A's tickets, B2's included
            row("batch B1") << QStringList{"txtTKBatch=B1"} << QStringList(all.mid(0, 7));
            // an end number without a start number is ignored
            row("end number alone") << QStringList{"txtTKType=B", "txtTKNoE=B00001"} << QStringList(all.mid(7));
            row("number range") << QStringList{"txtTKType=A", "txtTKNoB=A00002", "txtTKNoE=A00004"}
                                << QStringList{"A 禮券500", Caption, "O'Neil|A00002|500", "O'Neil|A00004|500", "合計|共2筆|1000"};
            row("customer with a quote") << QStringList{"txtTKType=A", "txtTKCust=O'Neil"}
                                         << QStringList{"A 禮券500", Caption, "O'Neil|A00001|500", "O'Neil|A00002|500",
                                                        "O'Neil|A00004|500", "合計|共3筆|1500"};
            row("redeeming store and valid dates") << QStringList{"txtUStoreID=S06", "txtTKValidDate=2025/12/01", "txtTKValidDateE=2025/12/31", "txtTKType=A"}
                                         << QStringList{"A 禮券500", Caption, "O'Neil|A00002|500", "大同公司|A00101|500", "合計|共2筆|1000"};
            // SQL-looking text is only a value
            row("criteria that look like SQL") << QStringList{"txtTKType=A' or '1'='1"} << QStringList{"查無資料"};
        }
    }
    void cases()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        for (const QString &f : fields)
            form.findChild<QLineEdit *>(f.section('=', 0, 0))->setText(f.section('=', 1));
        ReportOutput out = RunReport(form, form.cmdPrint1);
        QVERIFY(out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.exportCols, 10);
        QCOMPARE(out.rows.value(0), Title);
        QCOMPARE(out.rows.value(1), QStringLiteral("期間: 2024/5/1-2024/5/31"));
        QCOMPARE(detailsSorted(out.rows.mid(2)), detailsSorted(expected));
        QCOMPARE(out.status, expected == QStringList{"查無資料"} ? QStringLiteral("查無資料") : QStringLiteral("完成 (%1 頁)").arg(out.pages));
        // every export row was printed too
        const QString printed = out.pageText.join('\n');
        QVERIFY(printed.contains(Title));
        if (!expected.isEmpty())
            QVERIFY(printed.contains(expected.last().section('|', 1, 1)));
    }

    // Data as migrated databases hold it: one type whose batches carry two
    // descriptions, a type code padded with blanks, and a ticket without a
    // batch. Each type is one group holding each of its tickets once, under
    // its smallest description; the empty group comes first on both servers.
    void untidyTypes_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("expected");
        for (const char *backend : {"sqlite", "pg"}) {
            QTest::addRow("%s: A", backend) << backend << "cmdPrint1"
                << QStringList{" ", Caption, "合計|共0筆|0", "G 禮券100元", Caption, "甲|G001|100", "甲|G002|100", "合計|共2筆|200",
                               "P  禮券50", Caption, "甲|P001|50", "合計|共1筆|50"};
            QTest::addRow("%s: H", backend) << backend << "cmdPrintH"
                << QStringList{" ", "店別|日期|券號", "合計|共0筆|0", "G 禮券100元", "店別|日期|券號", "S05|2024/05/02|G001",
                               "S05|2024/05/03|G002", "合計|共2筆|200", "P  禮券50", "店別|日期|券號", "S06|2024/05/04|P001",
                               "合計|共1筆|50"};
        }
    }
    void untidyTypes()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable("TK_H", R"(
            StoreID | TKBatch | TKType | TKDscp         | TKPrice | TKCust
            S01     | B1      | G      | 禮券100元(新版) | 100     | 甲
            S01     | B2      | G      | 禮券100元       | 100     | 甲
            S01     | B3      | P      | 禮券50          | 50      | 甲
        )"));
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKBatch | TKType | TKNo | TKPrice | TKDateU    | UStoreID
            S01     | B1      | G      | G001 | 100     | 2024/05/02 | S05
            S01     | B2      | G      | G002 | 100     | 2024/05/03 | S05
            S01     | B3      | P      | P001 | 50      | 2024/05/04 | S06
            S09     | X9      | Q      | Q001 | 50      | 2024/05/01 | S05
        )"));
        // a code from a fixed-width column keeps its trailing blank
        gCN.Execute("UPDATE TK_H SET TKType = 'P ' WHERE TKType = 'P'");
        gCN.Execute("UPDATE TK_I SET TKType = 'P ' WHERE TKType = 'P'");
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        ReportOutput out = RunReport(form, form.findChild<QPushButton *>(button));
        QVERIFY(out.previewShown);
        QCOMPARE(detailsSorted(out.rows.mid(2)), detailsSorted(expected));
    }

    // A customer name holding the table's column and row separators keeps its
    // cell: printed and exported in their full-width forms, the ticket number
    // and price stay in their columns.
    void separatorsInData_data() { AddBackendRows(); }
    void separatorsInData()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        gCN.Execute("UPDATE TK_H SET TKCust = " + QuotStr("甲|乙;丙") + " WHERE TKBatch = 'B2'");
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        form.txtTKType->setText("A");
        ReportOutput out = RunReport(form, form.cmdPrint1);
        QVERIFY(out.previewShown);
        QCOMPARE(detailsSorted(out.rows.mid(2)),
                 detailsSorted({"A 禮券500", Caption, "O'Neil|A00001|500", "O'Neil|A00002|500", "O'Neil|A00004|500",
                                "甲｜乙；丙|A00101|500", "合計|共4筆|2000"}));

        // on the page: the name is one text, on the line of its ticket, whose
        // number and price stand where the other rows have theirs
        struct Text { int x, y; QString text; };
        QList<Text> texts;
        static const QRegularExpression op(R"re(^T (\d+),(\d+) \S+ .* "(.*)"$)re");
        for (const QString &line : out.pageText.join('\n').split('\n')) {
            QRegularExpressionMatch m = op.match(line);
            if (m.hasMatch())
                texts.append({m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3)});
        }
        auto find = [&](const QString &t) {
            for (const Text &x : texts)
                if (x.text == t)
                    return x;
            return Text{-1, -1, {}};
        };
        const Text name = find("甲｜乙；丙"), number = find("A00101"), other = find("A00001");
        QVERIFY2(name.y >= 0, qPrintable(out.pageText.join('\n')));
        QCOMPARE(number.y, name.y);
        QCOMPARE(number.x, other.x);
        int prices = 0;
        for (const Text &x : texts)
            if (x.y == name.y && x.text == "500")
                ++prices;
        QCOMPARE(prices, 1);
        for (const Text &x : texts)
            QVERIFY2(!x.text.contains("乙;") && !x.text.contains("甲|"), qPrintable(x.text));
    }

    void periodErrors_data()
    {
        AddBackendRows();
    }
    void periodErrors()
    {
        QFETCH(QString, backend);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        fmQS412 form;
        // reversed: a status message, nothing printed, no preview
        form.textDateB->setText("2024/05/31");
        form.textDateE->setText("2024/05/01");
        ReportOutput out = RunReport(form, form.cmdPrint1);
        QVERIFY(!out.previewShown);
        QCOMPARE(out.status, QStringLiteral("日期設定錯誤"));
        QVERIFY(out.windowEnabled);
        QVERIFY(out.messages.isEmpty());
        // empty or not a date: the field named on the status line, the cursor in it, no error record
        for (auto [field, text] : {std::pair{form.textDateE, ""}, {form.textDateE, "2024/02/30"}, {form.textDateB, "001"},
                                   {form.textDateB, "2026/13/45"}}) {
            form.textDateB->setText("2024/05/01");
            form.textDateE->setText("2024/05/31");
            form.cmdPrint1->setFocus();
            field->setText(text);
            out = RunReport(form, form.cmdPrint1);
            QVERIFY(!out.previewShown);
            QVERIFY(out.windowEnabled);
            QVERIFY(out.messages.isEmpty());
            QCOMPARE(out.status, field == form.textDateB ? QStringLiteral("統計日期(起):日期格式錯誤") : QStringLiteral("統計日期(迄):日期格式錯誤"));
            QCOMPARE(form.focusWidget(), field);
        }
        QVERIFY(!inst.readErr().contains("fmQS412_cmdPrint1_Click"));
        // an optional date criterion that is not a date stops the report before any query
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        for (auto [field, text] : {std::pair{"txtTKDateS", "發行日:日期格式錯誤"}, {"txtTKValidDateE", "有效期:日期格式錯誤"}}) {
            auto *edit = form.findChild<QLineEdit *>(field);
            edit->setText("2024/02/30");
            out = RunReport(form, form.cmdPrint1);
            QVERIFY(!out.previewShown);
            QVERIFY(out.windowEnabled);
            QCOMPARE(out.status, QString(text));
            QVERIFY(out.messages.isEmpty());
            edit->clear();
        }
        // a lost table in the middle: reported, window back
        gCN.Execute("DROP TABLE TK_I");
        form.textDateE->setText("2024/05/31");
        form.textDateB->setText("2024/05/01");
        out = RunReport(form, form.cmdPrint1);
        QVERIFY(!out.previewShown);
        QVERIFY(out.windowEnabled);
        QCOMPARE(out.messages.size(), 1);
    }

    // A unit picked from its list narrows the report: the field takes the
    // unit's code, which is what the tickets' StoreID / UStoreID hold.
    void pickedUnits_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("pick");   // the picked row's description
        QTest::addColumn<QStringList>("expected");
        for (const char *backend : {"sqlite", "pg"}) {
            auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s: %s", backend, name) << QString(backend); };
            row("redeeming unit") << "cmdUStoreID" << "S01" << "六號門市"
                                  << QStringList{"A 禮券500", Caption, "O'Neil|A00002|500", "大同公司|A00101|500", "合計|共2筆|1000"};
            row("selling unit") << "cmdStoreID" << "S01" << "二號門市"
                                << QStringList{"A 禮券500", Caption, "大同公司|A00101|500", "合計|共1筆|500"};
            row("selling store at headquarters") << "cmdStoreID" << "ZHQ" << "二號店"
                                                 << QStringList{"A 禮券500", Caption, "大同公司|A00101|500", "合計|共1筆|500"};
        }
    }
    void pickedUnits()
    {
        QFETCH(QString, backend);
        QFETCH(QString, button);
        QFETCH(QString, site);
        QFETCH(QString, pick);
        QFETCH(QStringList, expected);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        if (site == "ZHQ")
            QVERIFY(LoadTable("Store", "StoreID | StoreName | ZoneNo | ListNo\n S01 | 一號店 | A | 1\n S02 | 二號店 | A | 2"));
        else
            QVERIFY(LoadTable("xxCODE", "CodeType | Code | Dscp\n TKSaleDept | S02 | 二號門市\n TKSaleDept | S05 | 五號門市\n"
                                        " TKSaleDept | S06 | 六號門市"));
        const QString oldSite = gAPID;
        gAPID = site;
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        form.txtTKType->setText("A");
        ScriptedModal &m = Scripted();
        WhenShown(m, [&](QWidget &w) {
            auto &p = static_cast<CodePicker &>(w);
            const int r = p.grid().FindRow(pick, 1, 1);
            QVERIFY(r > 0);
            ClickCell(*p.fgCode, r, 1);
        });
        form.findChild<QPushButton *>(button)->click();
        gAPID = oldSite;
        ReportOutput out = RunReport(form, form.cmdPrint1);
        QVERIFY(out.previewShown);
        QCOMPARE(detailsSorted(out.rows.mid(2)), detailsSorted(expected));
    }

    // The preview waits for the user with nothing of the store database held:
    // a point-of-sale program writes to the same file meanwhile.
    void storeWritableWhilePreviewWaits()
    {
        TempInstall inst;
        QS412_OPEN_BACKEND(QStringLiteral("sqlite"), inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        form.textDateB->setText("2024/05/01");
        form.textDateE->setText("2024/05/31");
        ScriptedModal &m = Scripted();
        QString written = QStringLiteral("preview not shown");
        m.answers.enqueue(std::function<void(QWidget &)>([&](QWidget &) { written = WriteFromSecondConnection(); }));
        form.cmdPrint1->click();
        QCOMPARE(written, QString());
    }

    // No ticket in the criteria: one page of the title, the period, the
    // criteria line and "查無資料", the same on the status line; not a type
    // heading with 共0筆 per type. A period of no redemption at all likewise.
    void noRows_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("criteria");   // a text of the printed criteria line, "" none
        for (const char *backend : {"sqlite", "pg"}) {
            QTest::addRow("%s: store without tickets", backend)
                << QString(backend) << QStringList{"textDateB=2024/05/01", "textDateE=2024/05/31", "txtUStoreID=S99"}
                << "期間: 2024/5/1-2024/5/31" << "S99";
            QTest::addRow("%s: empty period", backend) << QString(backend) << QStringList{"textDateB=2023/01/01", "textDateE=2023/01/01"}
                                                      << "期間: 2023/1/1-2023/1/1" << "";
        }
    }
    void noRows()
    {
        QFETCH(QString, backend);
        QFETCH(QStringList, fields);
        QFETCH(QString, period);
        QFETCH(QString, criteria);
        TempInstall inst;
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(loadTickets());
        fmQS412 form;
        for (const QString &f : fields)
            form.findChild<QLineEdit *>(f.section('=', 0, 0))->setText(f.section('=', 1));
        ReportOutput out = RunReport(form, form.cmdPrint1);
        QVERIFY(out.previewShown);
        QCOMPARE(out.rows, QStringList({Title, period, "查無資料"}));
        QCOMPARE(out.pages, 1);
        QCOMPARE(out.status, QStringLiteral("查無資料"));
        const QString page = out.pageText.value(0);
        for (const QString &text : {Title, period, QStringLiteral("查無資料")})
            QVERIFY2(page.contains('"' + text + '"'), qPrintable(page));
        if (!criteria.isEmpty())
            QVERIFY2(page.contains(criteria), qPrintable(page));
        QVERIFY(!page.contains(QStringLiteral("共0筆")));
    }
};

QS412_TEST_MAIN(TestReportA)
#include "tst_report_a.moc"
