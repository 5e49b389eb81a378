// The runner's calendar and job files on their own: periods at the edges of
// months and years, the fields each page takes them in, dated file names, and
// the job file's form.
#include "jobfile.h"
#include "period.h"
#include "testsupport.h"
#include <QtTest>

using period::Range;

// Calls the period and job modules directly, without starting the runner.
class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    void periods_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Turns the C-string name into a QString; the dates are built from brace lists {year,
        // month, day}.
        auto row = [](const char *tag, const char *name, QDate today, QDate from, QDate to) {
            QTest::newRow(tag) << QString::fromLatin1(name) << today << from << to;
        };
        // January: the month and the day before lie in the year before
        row("Jan last-month", "last-month", {2025, 1, 15}, {2024, 12, 1}, {2024, 12, 31});
        row("Jan 1 yesterday", "yesterday", {2025, 1, 1}, {2024, 12, 31}, {2024, 12, 31});
        // last-12-months is the twelve whole months before today's month: from 2025-01-15 it gives
        // 2024-01-01 to 2024-12-31.
        row("Jan last-12-months", "last-12-months", {2025, 1, 15}, {2024, 1, 1}, {2024, 12, 31});
        row("Jan this-year", "this-year", {2025, 1, 1}, {2025, 1, 1}, {2025, 12, 31});
        row("Jan last-year", "last-year", {2025, 1, 31}, {2024, 1, 1}, {2024, 12, 31});
        // March: February's end in leap years and others (2100 is none, 2000 is one)
        row("Mar leap last-month", "last-month", {2024, 3, 1}, {2024, 2, 1}, {2024, 2, 29});
        row("Mar 1 leap yesterday", "yesterday", {2024, 3, 1}, {2024, 2, 29}, {2024, 2, 29});
        row("Mar common last-month", "last-month", {2023, 3, 20}, {2023, 2, 1}, {2023, 2, 28});
        // 2100 is divisible by 100 but not by 400, so February has 28 days. 2000 is divisible by
        // 400 and gets 29.
        row("Mar 2100 last-month", "last-month", {2100, 3, 10}, {2100, 2, 1}, {2100, 2, 28});
        row("Mar 2000 last-month", "last-month", {2000, 3, 5}, {2000, 2, 1}, {2000, 2, 29});
        row("Feb leap this-month", "this-month", {2024, 2, 10}, {2024, 2, 1}, {2024, 2, 29});
        // the 31st: a month back from it is not the 31st of a shorter month
        row("May 31 last-month", "last-month", {2024, 5, 31}, {2024, 4, 1}, {2024, 4, 30});
        row("Mar 31 last-month", "last-month", {2024, 3, 31}, {2024, 2, 1}, {2024, 2, 29});
        row("Jul 31 this-month", "this-month", {2024, 7, 31}, {2024, 7, 1}, {2024, 7, 31});
        // The start is the first day of the month eleven months before the end month: 2023-03-01
        // to 2024-02-29.
        row("Mar 31 last-12-months", "last-12-months", {2024, 3, 31}, {2023, 3, 1}, {2024, 2, 29});
        row("Oct 31 yesterday", "yesterday", {2024, 10, 31}, {2024, 10, 30}, {2024, 10, 30});
        // December
        row("Dec 31 this-year", "this-year", {2024, 12, 31}, {2024, 1, 1}, {2024, 12, 31});
        row("Dec this-month", "this-month", {2024, 12, 1}, {2024, 12, 1}, {2024, 12, 31});
        row("Dec last-month", "last-month", {2024, 12, 31}, {2024, 11, 1}, {2024, 11, 30});
        row("Dec last-12-months", "last-12-months", {2024, 12, 5}, {2023, 12, 1}, {2024, 11, 30});
    }
    // period::Of returns an optional range. Each name used in the table must also appear in
    // period::Names().
    void periods()
    {
        QFETCH(QString, name);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        const auto r = period::Of(name, today);
        QVERIFY(r);
        QCOMPARE(r->from, from);
        QCOMPARE(r->to, to);
        QVERIFY(period::Names().contains(name));
    }

    void unknownNamesAndDays()
    {
        // Names match exactly: a different case, an underscore, a shortened name or 13 months are
        // all refused.
        for (const char *name : {"", "Last-Month", "last_month", "month", "last-13-months"})
            QVERIFY2(!period::Of(QString::fromLatin1(name), {2024, 5, 1}), name);
        QCOMPARE(period::ParseDay("2024-02-29"), std::optional<QDate>(QDate(2024, 2, 29)));
        // ParseDay takes only YYYY-MM-DD with two-digit month and day, a real date and no blanks.
        // 2023-02-29 fails because 2023 is not a leap year.
        for (const char *text : {"2023-02-29", "2024-2-29", "20240229", "2024/02/29", " 2024-02-29", "2024-13-01", ""})
            QVERIFY2(!period::ParseDay(QString::fromLatin1(text)), text);
    }

    // Each page takes the period in its own fields and form.
    void fieldsOfPages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("fields");   // NAME=VALUE; empty: the page has none
        // fieldsOfPages counts from 2024-03-15, so last-month is February 2024.
        QTest::newRow("A") << "統計報表" << "cmdPrint1" << "last-month" << QStringList{"textDateB=2024/02/01", "textDateE=2024/02/29"};
        QTest::newRow("bank") << "統計報表" << "cmd2TaiShinFile" << "yesterday" << QStringList{"textDateB=2024/03/14", "textDateE=2024/03/14"};
        QTest::newRow("analysis") << "分店回收統計" << "cmdStoreChk01" << "this-month"
                                  << QStringList{"txtCUDateB=2024/03/01", "txtCUDateE=2024/03/31"};
        // Month fields take YYYYMM: last-12-months gives 202303 to 202402.
        QTest::newRow("I") << "特殊報表" << "cmdPrintI" << "last-12-months" << QStringList{"txtMonthB=202303", "txtMonthE=202402"};
        // K gets the month range and also an end date, the period's last day.
        QTest::newRow("K") << "特殊報表" << "cmdPrintK" << "last-month"
                           << QStringList{"txtMonthB=202402", "txtMonthE=202402", "txtEndDate=2024/02/29"};
        // yesterday from 2024-03-15 is 2024-03-14, which falls in month 202403.
        QTest::newRow("L yesterday") << "特殊報表" << "cmdPrintL" << "yesterday"
                                     << QStringList{"txtMonthB=202403", "txtMonthE=202403", "txtEndDate=2024/03/14"};
        // Pages without period fields give no value at all; the empty list stands for that.
        QTest::newRow("ticket query") << "票券記錄查詢" << "cmdQuery" << "last-month" << QStringList{};
        QTest::newRow("settings") << "設定" << "cmdGenDetail" << "last-month" << QStringList{};
    }
    void fieldsOfPages()
    {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QStringList, fields);
        // The unchecked dereference relies on every row's name being one that Of accepts.
        const auto got = period::FieldsOf(page, button, *period::Of(name, {2024, 3, 15}));
        QCOMPARE(got.has_value(), !fields.isEmpty());
        QStringList texts;
        // value_or gives an empty Fields when the page has none, so texts stays empty. Each field
        // is a name and value pair.
        for (const auto &f : got.value_or(period::Fields{}))
            texts << f.first + "=" + f.second;
        QCOMPARE(texts, fields);
    }

    void placeholders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withPeriod");
        QTest::addColumn<QString>("filled");   // empty: refused
        // The period is last-month from 2024-03-15: {month} is 202402, {from} is 20240201 and {to}
        // is 20240229.
        QTest::newRow("month") << "A-{month}.pdf" << true << "A-202402.pdf";
        QTest::newRow("from and to") << "/srv/r/{from}_{to}.csv" << true << "/srv/r/20240201_20240229.csv";
        // Every occurrence is filled, including one in the folder part.
        QTest::newRow("twice, in a folder") << "{month}/K-{month}.xls" << true << "202402/K-202402.xls";
        QTest::newRow("none") << "plain.csv" << false << "plain.csv";
        // A placeholder with no period is refused. A name without braces needs no period.
        QTest::newRow("no period") << "A-{month}.pdf" << false << "";
        QTest::newRow("misspelt") << "A-{mnth}.pdf" << true << "";
        QTest::newRow("other case") << "A-{MONTH}.pdf" << true << "";
        // every brace is a placeholder's: a typing error never becomes a file name
        QTest::newRow("blanks inside") << "A-{ month }.pdf" << true << "";
        QTest::newRow("arithmetic") << "A-{month-1}.pdf" << true << "";
        QTest::newRow("unclosed") << "A-{month.pdf" << true << "";
        QTest::newRow("unclosed after one") << "{month}-{to.pdf" << true << "";
        QTest::newRow("a number") << "a{1}.csv" << false << "";
        QTest::newRow("empty braces") << "a{}.csv" << false << "";
        QTest::newRow("closing alone") << "a}.csv" << false << "";
    }
    // An error must name the file name it refuses, so the message points at the bad name.
    void placeholders()
    {
        QFETCH(QString, name);
        QFETCH(bool, withPeriod);
        QFETCH(QString, filled);
        QString error;
        const auto r = withPeriod ? period::Of("last-month", {2024, 3, 15}) : std::nullopt;
        const QString got = period::FillPlaceholders(name, r, &error);
        if (filled.isEmpty()) {
            QVERIFY(!error.isEmpty());
            QVERIFY2(error.contains(name), qPrintable(error));
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(got, filled);
        }
    }

    // Sections come in the order written, keys in theirs; comments, blanks,
    // a BOM and CRLF line ends are the editor's business.
    void jobFileInOrder()
    {
        const QByteArray text = "\xEF\xBB\xBF# month-end\r\n"
                                "[Z last]\r\n"
                                "button = cmdPrintK\r\n"
                                "field = txtDayRange(0)=30\r\n"
                                "  ; indented comment\r\n"
                                "field=txtDayRange(1)=60\r\n"
                                "\r\n"
                                "[A 報表]\n"
                                "pdf = A-{month}.pdf \n"
                                "input =\n";
        QString error;
        // field appears twice in one section and both entries are kept, with field in the key list
        // passed to Parse; compare the refused repeat of pdf below.
        const auto sections = job::Parse(text, {"button", "field", "input"}, &error);
        QVERIFY2(sections, qPrintable(error));
        QCOMPARE(sections->size(), 2);
        // Sections keep the order in which they are written: "Z last" stays ahead of "A 報表", so no
        // sorting takes place.
        QCOMPARE(sections->at(0).name, QStringLiteral("Z last"));
        QCOMPARE(sections->at(1).name, QStringLiteral("A 報表"));
        QStringList z;
        for (const job::Entry &e : sections->at(0).entries)
            z << QStringLiteral("%1:%2=%3").arg(e.line).arg(e.key, e.value);
        // The value is everything after the first '=': "field = txtDayRange(0)=30" gives the value
        // "txtDayRange(0)=30".
        QCOMPARE(z, QStringList({"3:button=cmdPrintK", "4:field=txtDayRange(0)=30", "6:field=txtDayRange(1)=60"}));
        const auto &a = sections->at(1).entries;
        QCOMPARE(a.size(), 2);
        // Blanks around a value are trimmed, including the one after A-{month}.pdf.
        QCOMPARE(a[0].value, QStringLiteral("A-{month}.pdf"));
        // An empty value after '=' is kept as an empty entry, not dropped.
        QCOMPARE(a[1].value, QString());
    }

    void jobFileRefused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("error");
        // Errors are compared whole. Lines count from 1, and a repeat names the line of the first
        // occurrence.
        QTest::newRow("key first") << QByteArray("button = cmdPrint1\n[A]\n") << "line 1: button comes before the first [section]";
        QTest::newRow("same section") << QByteArray("[A]\nbutton=x\n\n[A]\n") << "line 4: section [A] is already there (line 1)";
        QTest::newRow("key twice") << QByteArray("[A]\npdf = a.pdf\npdf = b.pdf\n") << "line 3: pdf is given twice in [A] (line 2)";
        QTest::newRow("no form") << QByteArray("[A]\nbutton cmdPrint1\n") << "line 2: neither [section] nor key = value: button cmdPrint1";
        QTest::newRow("no key") << QByteArray("[A]\n= x\n") << "line 2: neither [section] nor key = value: = x";
        QTest::newRow("open section") << QByteArray("[A\n") << "line 1: a section line ends with ]: [A";
        QTest::newRow("no name") << QByteArray("[ ]\n") << "line 1: a section needs a name between [ and ]: [ ]";
        QTest::newRow("empty") << QByteArray("# nothing\n") << "no [section] in the file";
        // Bytes that are not valid UTF-8 refuse the whole file before any line is read.
        QTest::newRow("Big5") << QByteArray("[\xB3\xF8\xAA\xED]\n") << "the file is not UTF-8 text";
    }
    void jobFileRefused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, error);
        QString got;
        // A refused text gives no sections and puts the reason into got.
        QVERIFY(!job::Parse(text, {"button"}, &got));
        QCOMPARE(got, error);
    }
};

QS412_TEST_MAIN(TestSchedule)
#include "tst_schedule.moc"
