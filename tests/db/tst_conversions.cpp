/*
 * Tests the helpers that read and write dates, numbers, SQL literals and fixed-width byte fields,
 * mostly as QtTest data-driven pairs: a _data slot builds named rows, and the slot of the same
 * name fetches one row per run and compares the result. Several helpers depend on the process-wide
 * settings gCalendar, gDateSep and gDateQuote, which the tests assign just before the call. init
 * saves those settings and cleanup restores them, so a setting made in one test does not carry
 * into the next. literalsOnSQLite then sends the quoted literals through a real SQLite file to
 * check that they survive and compare correctly there.
 */
#include "testsupport.h"
#include "db/conversions.h"
#include "db/dbglobals.h"
#include "base/codepage.h"
#include "base/globals.h"
#include "base/qserror.h"
#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Shared expected values. May1At has whole seconds, so the rows that print a time show 13:45:10
// with no fraction.
const QDate May1(2024, 5, 1);
const QDateTime May1At(May1, QTime(13, 45, 10));
}

// The three string fields hold the global settings as they were before each test, so cleanup can
// put them back.
class TestConversions : public QObject {
    Q_OBJECT
    QString calendar, dateSep, dateQuote;

private slots:
    // QtTest calls init before every test function and cleanup after it, even when a comparison
    // fails, so the globals are restored on both paths.
    void init()
    {
        calendar = gCalendar;
        dateSep = gDateSep;
        dateQuote = gDateQuote;
    }
    void cleanup()
    {
        gCalendar = calendar;
        gDateSep = dateSep;
        gDateQuote = dateQuote;
    }

    void parser_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");   // invalid: not a date
        // A default QDateTime is invalid, and it is used as the expected value for every row that
        // must be rejected.
        const QDateTime no;
        QTest::newRow("slashes, two digits") << "2024/05/01" << QDateTime(May1, QTime(0, 0));
        QTest::newRow("dashes, one digit") << "2024-5-1" << QDateTime(May1, QTime(0, 0));
        QTest::newRow("short date form") << "2024/5/1" << QDateTime(May1, QTime(0, 0));
        QTest::newRow("hours and minutes") << "2024/05/01 13:45" << QDateTime(May1, QTime(13, 45));
        QTest::newRow("general date form") << "2024/5/1 13:45:10" << May1At;
        QTest::newRow("ISO with blank") << "2024-05-01 13:45:10" << May1At;
        QTest::newRow("ISO with T") << "2024-05-01T13:45:10" << May1At;
        QTest::newRow("fraction of a second") << "2024-05-01 13:45:10.25" << QDateTime(May1, QTime(13, 45, 10, 250));
        QTest::newRow("one-digit hour") << "2024/05/01 9:05" << QDateTime(May1, QTime(9, 5));
        QTest::newRow("blanks around") << "  2024/05/01 \t" << QDateTime(May1, QTime(0, 0));
        // 2024 is a leap year, so 29 February parses; the next rows show that 30 February and 29
        // February 2023 are rejected rather than rolled over to March.
        QTest::newRow("leap day") << "2024/02/29" << QDateTime(QDate(2024, 2, 29), QTime(0, 0));

        QTest::newRow("30 February") << "2024/02/30" << no;
        QTest::newRow("29 February, common year") << "2023/02/29" << no;
        QTest::newRow("month 13") << "2024/13/01" << no;
        QTest::newRow("day 0") << "2024/05/00" << no;
        QTest::newRow("hour 24") << "2024/05/01 24:00" << no;
        QTest::newRow("minute 60") << "2024/05/01 13:60" << no;
        // A time needs at least hours and minutes, so a bare hour makes the whole text invalid and
        // not just its time part.
        QTest::newRow("hour alone") << "2024/05/01 13" << no;
        QTest::newRow("mixed separators") << "2024/05-01" << no;
        QTest::newRow("two-digit year") << "24/05/01" << no;
        // A three-digit year is not read in the calendar's form here; ParseDate takes only
        // four-digit years, whatever gCalendar says.
        QTest::newRow("ROC year") << "113/05/01" << no;
        QTest::newRow("digits only") << "20240501" << no;
        QTest::newRow("three-digit day") << "2024/05/011" << no;
        QTest::newRow("trailing text") << "2024/05/01x" << no;
        QTest::newRow("year and month") << "2024/05" << no;
        QTest::newRow("empty") << "" << no;
        // Text carrying a quote and a second statement after a valid date is rejected as a whole,
        // because trailing characters make any text invalid.
        QTest::newRow("SQL") << "2024/05/01'; drop table TK_I; --" << no;
    }
    void parser()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // IsDate must agree with ParseDate for both a QString and a QVariant holding the same
        // text, so the two overloads are held to one rule.
        QCOMPARE(IsDate(text), expected.isValid());
        QCOMPARE(IsDate(QVariant(text)), expected.isValid());
        QCOMPARE(ParseDate(text), expected);
    }

    void dateValues()
    {
        QVERIFY(IsDate(QVariant(May1)));
        QVERIFY(IsDate(QVariant(May1At)));
        QVERIFY(!IsDate(QVariant(QDate())));
        QVERIFY(!IsDate(QVariant()));
        // An integer that looks like YYYYMMDD is not taken as a date, just as the text "20240501"
        // is rejected in parser_data.
        QVERIFY(!IsDate(QVariant(20240501)));   // a number is not a date
        // A QDate value comes back as that day at midnight, so callers receive a QDateTime
        // whatever the variant held.
        QCOMPARE(ParseDate(QVariant(May1)), QDateTime(May1, QTime(0, 0)));
        QCOMPARE(ParseDate(QVariant(May1At)), May1At);

        QCOMPARE(CDate("2024/5/1 13:45:10"), May1At);
        // Unlike ParseDate, which returns an invalid value, CDate throws a QsError with
        // kTypeMismatch on an impossible date, so callers of CDate must catch it.
        try {
            CDate(QVariant("2024/02/30"));
            QFAIL("no error for 2024/02/30");
        } catch (const QsError &e) {
            QCOMPARE(e.number, kTypeMismatch);
        }
    }

    void platformForms()
    {
        // The short form does not zero-pad the month or day (5/1), while the next row shows that
        // two-digit parts are kept as they are.
        QCOMPARE(ShortDate(May1), QStringLiteral("2024/5/1"));
        QCOMPARE(ShortDate(QDate(2024, 12, 31)), QStringLiteral("2024/12/31"));
        QCOMPARE(GeneralDate(May1At), QStringLiteral("2024/5/1 13:45:10"));
        // The time part is always two digits per field (09:05:03), even though the date part is
        // not padded.
        QCOMPARE(GeneralDate(QDateTime(May1, QTime(9, 5, 3))), QStringLiteral("2024/5/1 09:05:03"));
        // At exactly midnight the time is left out, so a date-only value prints like ShortDate.
        QCOMPARE(GeneralDate(QDateTime(May1, QTime(0, 0))), QStringLiteral("2024/5/1"));
        QCOMPARE(ShortDate(QDate()), QString());
        // what the program writes, it reads back
        QCOMPARE(ParseDate(GeneralDate(May1At)), May1At);
    }

    void pictures_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("expected");
        const QVariant d(May1), dt(May1At);
        QTest::newRow("YYYY/MM/DD") << d << "YYYY/MM/DD" << "2024/05/01";
        QTest::newRow("YYYYMMDD") << d << "YYYYMMDD" << "20240501";
        QTest::newRow("YYYYMM") << d << "YYYYMM" << "202405";
        QTest::newRow("YYYY/MM") << d << "YYYY/MM" << "2024/05";
        QTest::newRow("YYMMDD") << d << "YYMMDD" << "240501";
        // Characters outside the picture codes, here the Chinese year and month markers, are
        // copied through unchanged.
        QTest::newRow("literal text") << d << "YYYY年MM月" << "2024年05月";
        QTest::newRow("lower case, mm is the month") << d << "yyyy/mm/dd" << "2024/05/01";
        QTest::newRow("yyyy-MM-dd") << d << "yyyy-MM-dd" << "2024-05-01";
        QTest::newRow("time of a date is midnight") << d << "YYYY-MM-DD hh:mm:ss" << "2024-05-01 00:00:00";
        QTest::newRow("date and time") << dt << "YYYY-MM-DD hh:mm:ss" << "2024-05-01 13:45:10";
        // An upper-case MM that follows an hour and a colon is read as minutes; the row below
        // shows that MM before the hour stays the month.
        QTest::newRow("MM after hour and colon") << dt << "YYYY-MM-DD HH:MM:SS" << "2024-05-01 13:45:10";
        QTest::newRow("14 digits") << dt << "YYYYMMDDHHmmSS" << "20240501134510";
        QTest::newRow("hh:mm") << dt << "hh:mm" << "13:45";
        QTest::newRow("MM before the hour is the month") << dt << "MM/DD hh" << "05/01 13";
        QTest::newRow("text date") << QVariant("2024/5/1 9:05") << "YYYY/MM/DD hh:mm" << "2024/05/01 09:05";
        // Text that is not a valid date is returned as it stands, not blanked, so a bad entry
        // stays visible.
        QTest::newRow("text not a date") << QVariant("2024/02/30") << "YYYY/MM/DD" << "2024/02/30";
        QTest::newRow("empty text") << QVariant("") << "YYYY/MM/DD" << "";
        QTest::newRow("null") << QVariant() << "YYYYMMDDHHmmSS" << "";
        // With an empty picture, a date falls back to the GeneralDate form, which drops a midnight
        // time and keeps any other time.
        QTest::newRow("no picture, date") << d << "" << "2024/5/1";
        QTest::newRow("no picture, date and time") << dt << "" << "2024/5/1 13:45:10";

        QTest::newRow("#,##0") << QVariant(1234567) << "#,##0" << "1,234,567";
        QTest::newRow("#,##0 small") << QVariant(999) << "#,##0" << "999";
        QTest::newRow("#,##0 zero") << QVariant(0) << "#,##0" << "0";
        QTest::newRow("#,##0 rounds") << QVariant(1234.5) << "#,##0" << "1,235";
        // Rounding happens before grouping: 999999.5 rounds up to 1000000, and the carry adds a
        // digit that gets its own comma group.
        QTest::newRow("#,##0 carries") << QVariant(999999.5) << "#,##0" << "1,000,000";
        // Halves round away from zero for negatives too: -1234567.5 gives -1,234,568.
        QTest::newRow("#,##0 negative") << QVariant(-1234567.5) << "#,##0" << "-1,234,568";
        // -0.4 rounds to zero, and the result shows no minus sign.
        QTest::newRow("rounds to zero, no sign") << QVariant(-0.4) << "#,##0" << "0";
        QTest::newRow("#,#0") << QVariant(1234567) << "#,#0" << "1,234,567";
        // A 19-digit qlonglong is grouped exactly, which a trip through double could not do,
        // because double holds only about 15 to 17 significant digits.
        QTest::newRow("#,##0 large integer") << QVariant(qlonglong(1234567890123456789LL)) << "#,##0"
                                             << "1,234,567,890,123,456,789";
        QTest::newRow("0000") << QVariant(7) << "0000" << "0007";
        QTest::newRow("00000") << QVariant(12345) << "00000" << "12345";
        QTest::newRow("00") << QVariant(7) << "00" << "07";
        QTest::newRow("00 wider value") << QVariant(123) << "00" << "123";
        QTest::newRow("number text") << QVariant("1234") << "#,##0" << "1,234";
        // Number text may already contain commas; 1,234.6 is read as 1234.6 and rounded to 1,235.
        QTest::newRow("number text with commas") << QVariant("1,234.6") << "#,##0" << "1,235";
        // Zero-padded text is formatted as the number 12, and the 0000 picture pads it back to the
        // same string.
        QTest::newRow("zero-padded text") << QVariant("0012") << "0000" << "0012";
        QTest::newRow("text not a number") << QVariant("abc") << "#,##0" << "abc";
        QTest::newRow("empty number text") << QVariant("") << "#,##0" << "";
        QTest::newRow("null number") << QVariant() << "#,##0" << "";
        QTest::newRow("#,##0.00") << QVariant(1234.5) << "#,##0.00" << "1,234.50";
        QTest::newRow("half up, not to even") << QVariant(2.5) << "0" << "3";
        // 2.675 is held in binary as slightly less than 2.675, so plain double rounding gives
        // 2.67; the test expects 2.68, so the rounding must follow the decimal digits.
        QTest::newRow("decimal half up") << QVariant(2.675) << "0.00" << "2.68";
        // A 0 after the point always prints a digit, while # prints one only when it is needed: 5
        // gives 5.0 and 5.25 gives 5.25.
        QTest::newRow("0.0#") << QVariant(5) << "0.0#" << "5.0";
        QTest::newRow("0.0# two") << QVariant(5.25) << "0.0#" << "5.25";
        QTest::newRow("prefix and suffix") << QVariant(1500) << "NT$#,##0元" << "NT$1,500元";
        // The percent sign scales by 100 before rounding: 0.256 gives 25.6%.
        QTest::newRow("percent") << QVariant(0.256) << "0.0%" << "25.6%";
        QTest::newRow("negative section") << QVariant(-1234) << "#,##0;(#,##0)" << "(1,234)";
        // Sections are split by semicolons as positive;negative;zero. The negative section
        // supplies its own brackets without a minus sign, and a zero value uses the third section
        // as literal text.
        QTest::newRow("zero section") << QVariant(0) << "#,##0;(#,##0);-" << "-";
    }
    void pictures()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, picture);
        QFETCH(QString, expected);
        QCOMPARE(Format(value, picture), expected);
    }

    void dbDateDisp_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        const QVariant d(May1);
        // The CC codes count years from 1911: 2024 - 1911 = 113, so 1 May 2024 shows as 1130501.
        QTest::newRow("CCMMDD") << "CCMMDD" << "/" << "" << d << "1130501";
        QTest::newRow("CC/MM/DD") << "CC/MM/DD" << "/" << "" << d << "113/05/01";
        QTest::newRow("YYYY/MM/DD") << "YYYY/MM/DD" << "/" << "" << d << "2024/05/01";
        QTest::newRow("YY/MM/DD") << "YY/MM/DD" << "/" << "" << d << "24/05/01";
        QTest::newRow("YYYY/MM") << "YYYY/MM" << "/" << "" << d << "2024/05";
        QTest::newRow("YYMMDD") << "YYMMDD" << "/" << "" << d << "240501";
        QTest::newRow("separator -") << "YYYY/MM/DD" << "-" << "" << d << "2024-05-01";
        QTest::newRow("YY/MM/DD with -") << "YY/MM/DD" << "-" << "" << d << "24-05-01";
        // The separator replaces the slashes only in the day-bearing codes; YYYY/MM keeps its
        // slash even when gDateSep is a dash.
        QTest::newRow("YYYY/MM ignores the separator") << "YYYY/MM" << "-" << "" << d << "2024/05";
        QTest::newRow("ROC 99") << "CC/MM/DD" << "-" << "" << QVariant("2010/12/31") << "99-12-31";
        QTest::newRow("ROC 100") << "CC/MM/DD" << "-" << "" << QVariant("2011/01/01") << "100-01-01";
        // A CC year below 100 is padded to two digits: 1915 - 1911 = 4, so it shows as 04.
        QTest::newRow("ROC year padded") << "CCMMDD" << "/" << "" << QVariant(QDate(1915, 3, 4)) << "040304";
        // A calendar that is not one of the upper-case codes gives the same output that Format
        // gives for that picture, and gDateSep is not used; the next row shows the same for a
        // picture with Chinese markers.
        QTest::newRow("code is case-sensitive") << "yyyy/mm/dd" << "-" << "" << d << "2024/05/01";
        QTest::newRow("other picture") << "YYYY年MM月DD日" << "/" << "" << d << "2024年05月01日";
        QTest::newRow("explicit code") << "YYYY/MM/DD" << "/" << "CC/MM/DD" << d << "113/05/01";
        // A code argument that is not one of the known codes is ignored, and gCalendar decides the
        // form.
        QTest::newRow("unlisted code uses Calendar") << "YYYY/MM/DD" << "-" << "YYYYMMDD" << d << "2024/05/01";
        QTest::newRow("time dropped") << "YYYY/MM/DD" << "/" << "" << QVariant("2024/05/01 13:45:10") << "2024/05/01";
        QTest::newRow("date and time value") << "CCMMDD" << "/" << "" << QVariant(May1At) << "1130501";
        QTest::newRow("not a date") << "YYYY/MM/DD" << "/" << "" << QVariant("2024/02/30") << "";
        QTest::newRow("empty") << "CC/MM/DD" << "/" << "" << QVariant("") << "";
    }
    void dbDateDisp()
    {
        QFETCH(QString, calendar);
        QFETCH(QString, sep);
        QFETCH(QString, code);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        gCalendar = calendar;
        gDateSep = sep;
        QCOMPARE(DBDateDisp(value, code), expected);
    }

    void dbDateSave_data()
    {
        QTest::addColumn<QString>("calendar");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ROC 99") << "CC/MM/DD" << "99/12/31" << "2010/12/31";
        QTest::newRow("ROC 1") << "CC/MM/DD" << "01/02/03" << "1912/02/03";
        // Stored input in the CC form must be exactly eight characters, so a three-digit year such
        // as 100 is rejected even though DBDateDisp can print it.
        QTest::newRow("ROC 100 is 9 characters") << "CC/MM/DD" << "100/01/01" << "";
        // The CC form is not trimmed, so a leading blank makes the length wrong; the YY form below
        // is trimmed.
        QTest::newRow("ROC with leading blank") << "CC/MM/DD" << " 99/12/31" << "";
        QTest::newRow("ROC impossible day") << "CC/MM/DD" << "99/02/30" << "";
        // Any separator is accepted in the CC form as long as the positions match, and the output
        // always uses slashes.
        QTest::newRow("ROC other separator") << "CC/MM/DD" << "99-12-31" << "2010/12/31";
        QTest::newRow("YYYY/MM/DD") << "YYYY/MM/DD" << "2024/05/01" << "2024/05/01";
        // YYYY/MM/DD input must be fully padded; 2024/5/1 is rejected even though ParseDate
        // accepts it.
        QTest::newRow("YYYY/MM/DD short form") << "YYYY/MM/DD" << "2024/5/1" << "";
        QTest::newRow("YYYY/MM/DD impossible day") << "YYYY/MM/DD" << "2024/02/30" << "";
        // ISO text is kept with its dashes rather than rewritten to slashes.
        QTest::newRow("YYYY/MM/DD as ISO") << "YYYY/MM/DD" << "2024-05-01" << "2024-05-01";
        QTest::newRow("yyyy-MM-dd") << "yyyy-MM-dd" << "2024-05-01" << "2024-05-01";
        QTest::newRow("YYYY-MM-DD") << "YYYY-MM-DD" << "2024-05-01" << "2024-05-01";
        // A two-digit year is taken as 20YY, so 24 becomes 2024.
        QTest::newRow("YY/MM/DD") << "YY/MM/DD" << "24/05/01" << "2024/05/01";
        QTest::newRow("YY/MM/DD trimmed") << "YY/MM/DD" << " 24/05/01 " << "2024/05/01";
        QTest::newRow("YY/MM/DD month 13") << "YY/MM/DD" << "24/13/01" << "";
        QTest::newRow("empty") << "YY/MM/DD" << "" << "";
    }
    void dbDateSave()
    {
        QFETCH(QString, calendar);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        gCalendar = calendar;
        QCOMPARE(DBDateSave(text), expected);
    }

    void quotDate_data()
    {
        QTest::addColumn<QString>("quote");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        const QString toDate = QStringLiteral("TO_DATE('2024/05/01 00:00:00','YYYY/MM/DD HH24:MI:SS')");
        // With a single quote in gDateQuote, the literal is ISO text in quotes, and a midnight
        // date drops its time.
        QTest::newRow("quoted text") << "'" << "" << QVariant("2024/05/01") << "'2024-05-01'";
        QTest::newRow("quoted with time") << "'" << "" << QVariant("2024/05/01 13:45:10") << "'2024-05-01 13:45:10'";
        QTest::newRow("quoted date value") << "'" << "" << QVariant(May1) << "'2024-05-01'";
        QTest::newRow("quoted date-time value") << "'" << "" << QVariant(May1At) << "'2024-05-01 13:45:10'";
        // With #, the literal always carries a time, padded with 00:00:00 when there is none, and
        // uses slashes.
        QTest::newRow("Access") << "#" << "" << QVariant("2024/05/01") << "#2024/05/01 00:00:00#";
        QTest::newRow("Access with time") << "#" << "" << QVariant("2024-5-1 13:45:10") << "#2024/05/01 13:45:10#";
        QTest::newRow("Oracle") << "TO_DATE" << "" << QVariant("2024/05/01") << toDate;
        // The provider MSDAORA forces the TO_DATE form whatever gDateQuote holds; any other
        // provider name leaves gDateQuote in charge.
        QTest::newRow("MSDAORA overrides") << "'" << "MSDAORA" << QVariant("2024/05/01") << toDate;
        QTest::newRow("MSDAORA overrides #") << "#" << "MSDAORA" << QVariant(May1) << toDate;
        QTest::newRow("other provider") << "#" << "MSDASQL.1" << QVariant(May1) << "#2024/05/01 00:00:00#";
        // Empty, null and invalid input all give the bare keyword NULL, so text that fails to
        // parse is never copied into the statement.
        QTest::newRow("empty") << "'" << "" << QVariant("") << "NULL";
        QTest::newRow("empty, Oracle") << "TO_DATE" << "MSDAORA" << QVariant("") << "NULL";
        QTest::newRow("null") << "#" << "" << QVariant() << "NULL";
        QTest::newRow("not a date") << "'" << "" << QVariant("2024/02/30") << "NULL";
        QTest::newRow("injection") << "'" << "" << QVariant("2024/05/01' or '1'='1") << "NULL";
    }
    void quotDate()
    {
        QFETCH(QString, quote);
        QFETCH(QString, provider);
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        gDateQuote = quote;
        QCOMPARE(QuotDate(value, provider), expected);
    }

    void quotStr_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("expected");
        // QuotStr trims the blanks, doubles each single quote and wraps the result in single
        // quotes.
        QTest::newRow("O'Neil") << " O'Neil " << "'O''Neil'";
        QTest::newRow("plain") << "ABC" << "'ABC'";
        QTest::newRow("quotes only") << "''" << "''''''";
        QTest::newRow("trimmed") << "  票券 " << "'票券'";
        // Blank, empty and null input all become an empty quoted string, not NULL, unlike
        // QuotDate.
        QTest::newRow("blanks only") << "   " << "''";
        QTest::newRow("empty") << "" << "''";
        QTest::newRow("null") << QString() << "''";
        QTest::newRow("injection") << "x'; delete from TK_I; --" << "'x''; delete from TK_I; --'";
    }
    void quotStr()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        QCOMPARE(QuotStr(value), expected);
    }

    // The literals reach a real database intact and compare as dates there.
    void literalsOnSQLite()
    {
        // The directory is declared outside the inner block so that it outlives the connection;
        // QTemporaryDir deletes the directory when it is destroyed.
        QTemporaryDir dir;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("conv"));
            db.setDatabaseName(dir.filePath(QStringLiteral("t.db")));
            QVERIFY(db.open());
            QSqlQuery q(db);
            gDateQuote = QStringLiteral("'");
            // D is a varchar, so the later range test compares text: zero-padded ISO literals sort
            // in time order as plain strings.
            QVERIFY(q.exec(QStringLiteral("create table T (Name varchar(20), D varchar(19))")));
            const QStringList names{" O'Neil ", "a''b", "票'券"};
            const QStringList dates{"2024/04/30 23:59:59", "2024/05/01", "2024/05/31 13:45:10"};
            for (int i = 0; i < names.size(); ++i)
                QVERIFY(q.exec("insert into T values (" + QuotStr(names[i]) + ", " + QuotDate(dates[i]) + ")"));
            // QuotDate turns 2024/5/1 into '2024-05-01', which sorts before '2024-05-01 …' and
            // after the April row, so only the May rows fall in the range.
            QVERIFY(q.exec("select Name from T where D >= " + QuotDate("2024/5/1") + " and D <= "
                           + QuotDate("2024/05/31 23:59:59") + " order by D"));
            QStringList got;
            while (q.next())
                got << q.value(0).toString();
            // The names come back exactly as inserted, with the doubled quote in a''b kept, which
            // shows the escaping added by QuotStr is undone by the database.
            QCOMPARE(got, (QStringList{"a''b", "票'券"}));
            // The stored name was trimmed by QuotStr on insert, so a search for O'Neil without
            // blanks finds exactly one row.
            QVERIFY(q.exec("select count(*) from T where Name = " + QuotStr("O'Neil")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
        }
        // The inner block destroys db and q first, because Qt warns and keeps the connection if
        // removeDatabase runs while they still exist.
        QSqlDatabase::removeDatabase(QStringLiteral("conv"));
    }

    void cval_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        // Letters are skipped, a leading sign is kept and a comma ends the number: T-1,500 gives
        // -1.
        QTest::newRow("comma stops") << "T-1,500" << -1.0;
        QTest::newRow("letters before the point") << "NO.123" << 0.123;
        QTest::newRow("letters between digits") << "12ab34" << 1234.0;
        // The e is dropped like any other letter, so 1e3 reads as 13 and not as 1000.
        QTest::newRow("exponent letter removed") << "1e3" << 13.0;
        QTest::newRow("blanks, tabs, line feeds skipped") << " 1 2\t3\n4 " << 1234.0;
        QTest::newRow("second point stops") << "1.2.3" << 1.2;
        QTest::newRow("plus sign") << "+5" << 5.0;
        QTest::newRow("sign after digits stops") << "5-3" << 5.0;
        // A second sign ends the scan before any digit has been read, giving 0.
        QTest::newRow("two signs") << "--5" << 0.0;
        QTest::newRow("sign alone") << "-" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters only") << "ABC" << 0.0;
        // A character that is neither a letter, a digit, a sign nor a blank ends the scan at once,
        // so nothing after it counts.
        QTest::newRow("other character first") << "券5" << 0.0;
        // The dotless i is skipped like the Latin letters, leaving 7.
        QTest::newRow("dotless i upper-cases to I") << QString::fromUtf8("ı7") << 7.0;
        QTest::newRow("ticket number") << "A0001234" << 1234.0;
    }
    void cval()
    {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(CVal(text), expected);
    }

    void padRightB_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("AB in 5") << "AB" << 5 << "AB   ";
        QTest::newRow("cut") << "ABCDEF" << 3 << "ABC";
        QTest::newRow("exact") << "ABC" << 3 << "ABC";
        QTest::newRow("empty") << "" << 3 << "   ";
        QTest::newRow("zero width") << "AB" << 0 << "";
        QTest::newRow("Chinese fits") << "中文" << 5 << "中文 ";
        QTest::newRow("Chinese exact") << "中文" << 4 << "中文";
        // the half character is written as a blank, so the field stays 3 bytes
        QTest::newRow("Chinese cut in half") << "中文" << 3 << "中 ";
        QTest::newRow("half at the first byte") << "中" << 1 << " ";
        QTest::newRow("mixed") << "A中B" << 3 << "A中";
        QTest::newRow("mixed cut") << "AB中" << 3 << "AB ";
    }
    void padRightB()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QString got = PadRightB(text, width);
        QCOMPARE(got, expected);
        // The second check counts bytes after conversion to the local code page, so every row must
        // come out at exactly width bytes.
        QCOMPARE(ToAnsi(got).size(), qsizetype(width));
    }

    void padZeroB_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("expected");
        QTest::newRow("three characters in 14") << "123" << 14 << "00000000000123";
        QTest::newRow("face value 500 in 6") << "500" << 6 << "000500";
        QTest::newRow("exact") << "A00001" << 6 << "A00001";
        QTest::newRow("empty") << "" << 6 << "000000";
        QTest::newRow("zero width") << "12" << 0 << "";
        // longer than the field: its first bytes are kept
        QTest::newRow("cut") << "1234567" << 6 << "123456";
        // a two-byte character counts twice
        QTest::newRow("Chinese counts twice") << "券12" << 6 << "00券12";
        // A two-byte character that does not fit is dropped and zero padding fills the gap: A is
        // one byte, and one zero makes two.
        QTest::newRow("Chinese cut in half") << "A券" << 2 << "0A";
        // The unrepresentable character counts as one byte, so A한 takes two bytes and two zeros
        // fill it to four.
        QTest::newRow("not in the code page") << "A한" << 4 << "00A한";   // written as A?
    }
    void padZeroB()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, expected);
        QString got = PadZeroB(text, width);
        QCOMPARE(got, expected);
        QCOMPARE(ToAnsi(got).size(), qsizetype(width));
    }

    // The check a fixed-width field makes before a value is written into it.
    void fitAnsiField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("fit");
        QTest::newRow("fits") << "A00001" << 14 << int(AnsiFit::Fits);
        QTest::newRow("exact") << "12345678" << 8 << int(AnsiFit::Fits);
        QTest::newRow("one too many") << "123456789" << 8 << int(AnsiFit::TooLong);
        QTest::newRow("Chinese bytes") << "券券券券" << 8 << int(AnsiFit::Fits);
        // Four Chinese characters fill the eight bytes exactly, and the extra 1 makes nine, which
        // is too long.
        QTest::newRow("Chinese too many bytes") << "券券券券1" << 8 << int(AnsiFit::TooLong);
        // A character outside the code page is reported separately, even when the byte count would
        // fit.
        QTest::newRow("not in the code page") << "A한" << 8 << int(AnsiFit::NotInCodePage);
        // A real question mark is accepted, so the code-page check must tell a typed ? apart from
        // one produced by a failed conversion.
        QTest::newRow("a question mark is a character") << "A?" << 8 << int(AnsiFit::Fits);
    }
    void fitAnsiField()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, fit);
        QCOMPARE(int(FitAnsiField(text, width)), fit);
    }
};

QS412_TEST_MAIN(TestConversions)
#include "tst_conversions.moc"
