/*
 * Checks the status line of the ticket record query against a ticket header table and a ticket
 * detail table, on both the sqlite and pg backends. The header table has one type A batch covering
 * A00001 to A00005. The detail table has rows only for A00001 (type A) and B00001 (type B). Each
 * case runs the query for type A with one number. A number inside the batch range gets a zero
 * count when it has no records, and only numbers outside every batch get 查無此票券.
 */
#include "fixtures.h"
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "mainwindow/fmQS412.h"
#include "mainwindow/vsElastic.h"
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// The ticket record query tells a number that is no ticket at all apart from
// a ticket that has no records.
class TestTicketKnown : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("status");
        for (const char *b : {"sqlite", "pg"}) {
            // The tag joins the backend and the case, so each case runs once per backend with a
            // distinct name. newRow returns a reference, and the lambda hands back its address so
            // that rows can be chained after dereferencing it.
            auto row = [&](const char *tag) { return &QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(b, tag))); };
            *row("a ticket with its record") << b << "A00001" << "查詢完成，共1筆";
            *row("a ticket of another type") << b << "B00001" << "查詢完成，共0筆";
            *row("in a sold batch, details not generated") << b << "A00004" << "查詢完成，共0筆";
            *row("no ticket at all") << b << "Z99999" << "查無此票券";
            *row("longer than any batch's numbers") << b << "A000010" << "查無此票券";
        }
    }
    void answers()
    {
        QFETCH(QString, backend);
        QFETCH(QString, number);
        QFETCH(QString, status);
        TempInstall inst;
        Scripted();
        QS412_OPEN_BACKEND(backend, inst.dat);
        QVERIFY(CreateFixtureSchema());
        QVERIFY(LoadTable("TK_H", R"(
            StoreID | TKBatch | TKType | TKDscp  | TKNoB  | TKNoE  | TKDateS    | TKCount | TKPrice | TKAmt
            S01     | B1      | A      | 禮券500 | A00001 | A00005 | 2024/04/01 | 5       | 500     | 2500
        )"));
        // A00004 falls inside the batch range but has no detail row, so it shows the header range
        // and the detail rows being told apart. A000010 starts like the batch numbers but is one
        // digit longer.
        QVERIFY(LoadTable("TK_I", R"(
            StoreID | TKBatch | TKType | TKNo   | TKPrice | TKDateS
            S01     | B1      | A      | A00001 | 500     | 2024/04/01
            S01     | B2      | B      | B00001 | 100     | 2024/04/01
        )"));
        fmQS412 form;
        form.txtTKType2->setText("A");
        form.txtTKTypeName2->setText("禮券500");
        form.txtTKNo->setText(number);
        form.cmdQueryB->click();
        QCOMPARE(form.elaMsg->Caption(), status);
    }
};

QS412_TEST_MAIN(TestTicketKnown)
#include "tst_ticketknown.moc"
