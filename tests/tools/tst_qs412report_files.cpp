// The batch runner's promise to a scheduler: the exit status tells the truth
// about the files, and no file is destroyed by a save that fails.
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include "base/codepage.h"
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>
#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {
const QString Tool = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");

struct Run {
    int code;
    QStringList err;
    QByteArray out;
};

// rlimitBytes: a file-size limit for the runner (ulimit -f)
Run run(const QStringList &args, const QString &dir, qint64 rlimitBytes = 0, const QProcessEnvironment &env = {})
{
    QProcess p;
    p.setWorkingDirectory(dir);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    if (rlimitBytes > 0)
        p.setChildProcessModifier([rlimitBytes] {
            struct rlimit r {rlim_t(rlimitBytes), rlim_t(rlimitBytes)};
            setrlimit(RLIMIT_FSIZE, &r);
        });
    p.start(Tool, args);
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts), p.readAllStandardOutput()};
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

bool chattr(const QString &flag, const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("chattr"), {flag, path});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

bool isStatus(const QString &line)
{
    return line.startsWith("status: ") || line.startsWith("message: ") || line.startsWith("error: ");
}
} // namespace

class TestRunnerFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString cs;
    QByteArray goodCsv;
    const QStringList reportA = {"--button", "cmdPrint1", "--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"};

    QStringList withConnection(const QStringList &more) const { return QStringList{"--connect", cs} + reportA + more; }

private slots:
    void initTestCase()
    {
        QProcess gen;
        gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
                  {"--sqlite", dir.path() + "/store.db", "--stores", "12", "--tickets", "3000", "--end", "2024-06-30", "--seed", "7"});
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        cs = "DRIVER={SQLite3 ODBC Driver};Database=store.db;";
        Run r = run(withConnection({"--csv", "good.csv"}), dir.path());
        QCOMPARE(r.code, 0);
        goodCsv = ReadFileBytes(dir.path() + "/good.csv");
        QVERIFY(FromAnsi(goodCsv).startsWith(QStringLiteral("回收期間統計表(A),")));
        QVERIFY(goodCsv.size() > 400);   // larger than the size limit below
    }

    // Each kind of target, for each writer: the exit status, the error line,
    // and what the target holds afterwards.
    void targets_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("reason");   // in the error line
        for (const char *opt : {"--csv", "--xls", "--pdf"}) {
            const QString o = QLatin1String(opt);
            QTest::addRow("%s read-only file", opt) << o << "read-only file" << 2 << QStringLiteral("檔案唯讀");
            QTest::addRow("%s immutable file", opt) << o << "immutable file" << 2 << QStringLiteral("immutable");
            QTest::addRow("%s read-only folder", opt) << o << "read-only folder" << 2 << QStringLiteral("資料夾唯讀");
            QTest::addRow("%s folder", opt) << o << "folder" << 2 << QStringLiteral("這是資料夾");
            QTest::addRow("%s /dev/full", opt) << o << "/dev/full" << 2 << QStringLiteral("No space left on device");
            // the PDF printer does not report its write errors: the cut file is found by its missing end
            QTest::addRow("%s size limit", opt) << o << "size limit" << 2
                                                << (o == "--pdf" ? QStringLiteral("PDF 檔不完整") : QStringLiteral("File too large"));
            QTest::addRow("%s database", opt) << o << "database" << 2 << QStringLiteral("資料庫檔案");
            QTest::addRow("%s symlink", opt) << o << "symlink" << 0 << QString();
            QTest::addRow("%s fifo", opt) << o << "fifo" << 0 << QString();
            QTest::addRow("%s /dev/null", opt) << o << "/dev/null" << 0 << QString();
        }
    }
    void targets()
    {
        QFETCH(QString, option);
        QFETCH(QString, target);
        QFETCH(int, code);
        QFETCH(QString, reason);
        QTemporaryDir work(dir.path() + "/work-XXXXXX");
        const QByteArray old = "what was there before\n";
        const QString ext = option.mid(2);
        QString path = work.path() + "/out." + ext;   // what the command line names
        QString holder = path;                         // the file whose content is checked
        qint64 limit = 0;
        QProcess reader;
        bool immutable = false;
        if (target == "read-only file" || target == "immutable file" || target == "size limit" || target == "symlink") {
            writeFile(path, old);
            if (target == "read-only file")
                QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            if (target == "immutable file") {
                if (!chattr("+i", path))
                    QSKIP("chattr +i does not work on this file system or without CAP_LINUX_IMMUTABLE");
                immutable = true;
            }
            if (target == "size limit")
                limit = 300;
            if (target == "symlink") {
                QVERIFY(chmod(QFile::encodeName(holder).constData(), 0640) == 0);
                path = work.path() + "/link." + ext;
                QVERIFY(QFile::link(holder, path));
            }
        } else if (target == "read-only folder") {
            QDir(work.path()).mkdir("ro");
            path = holder = work.path() + "/ro/out." + ext;
            QVERIFY(QFile::setPermissions(work.path() + "/ro", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        } else if (target == "folder") {
            QDir(work.path()).mkdir("dir." + ext);
            path = holder = work.path() + "/dir." + ext;
        } else if (target == "database") {
            path = holder = dir.path() + "/store.db";
        } else if (target == "fifo") {
            QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            reader.start("cat", {path});
            QVERIFY(reader.waitForStarted());
        } else {
            path = holder = target;   // the devices
        }
        const QByteArray before = target.startsWith("/dev") || target == "fifo" || target == "folder" ? QByteArray() : ReadFileBytes(holder);

        // the database named absolutely: the runner starts in the target's folder
        QStringList args = withConnection({option, path});
        args[1] = "DRIVER={SQLite3 ODBC Driver};Database=" + dir.path() + "/store.db;";
        Run r = run(args, work.path(), limit);
        if (immutable)
            chattr("-i", holder);
        if (target == "read-only folder")
            QFile::setPermissions(work.path() + "/ro", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(r.code, code);
        for (const QString &line : r.err)
            QVERIFY2(isStatus(line), qPrintable(line));

        if (code == 2) {
            const QString line = "error: cannot write " + path + ": ";
            bool named = false;
            for (const QString &l : r.err)
                named = named || (l.startsWith(line) && l.contains(reason));
            QVERIFY2(named, qPrintable(r.err.join('\n')));
            // the target as it was, and nothing left beside it
            if (target == "folder")
                QVERIFY(QFileInfo(holder).isDir());
            else if (target == "read-only folder")
                QCOMPARE(entries(work.path() + "/ro"), QStringList());
            else if (!target.startsWith("/dev"))
                QCOMPARE(ReadFileBytes(holder), before);
            QStringList expected;
            if (target == "read-only folder")
                expected = {"ro"};
            else if (!target.startsWith("/dev") && target != "database")
                expected = {QFileInfo(holder).fileName()};
            if (target != "database")
                QCOMPARE(entries(work.path()), expected);
            return;
        }

        // written whole, where the target really is
        QByteArray written;
        if (target == "fifo") {
            QVERIFY(reader.waitForFinished(30000));
            written = reader.readAllStandardOutput();
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());   // still the FIFO
        } else if (target == "symlink") {
            QVERIFY(QFileInfo(path).isSymLink());
            struct stat st {};
            QVERIFY(stat(QFile::encodeName(holder).constData(), &st) == 0);
            QCOMPARE(st.st_mode & 07777, 0640u);   // the replaced file keeps its permissions
            written = ReadFileBytes(holder);
        } else {
            struct stat st {};
            QVERIFY(stat("/dev/null", &st) == 0 && S_ISCHR(st.st_mode));
            return;
        }
        if (option == "--csv")
            QCOMPARE(written, goodCsv);
        else if (option == "--pdf")
            QVERIFY(written.startsWith("%PDF-") && written.trimmed().endsWith("%%EOF"));
        else
            QVERIFY(written.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1")));   // a compound file
    }

    // A shell's redirection is kept: ">>" appends, and nothing replaces the file.
    void standardOutput()
    {
        const QString out = dir.path() + "/appended.txt";
        writeFile(out, "kept\r\n");
        QStringList args = withConnection({"--csv", "/dev/stdout"});
        QString command = "'" + Tool + "'";
        for (const QString &a : args)
            command += " '" + QString(a).replace("'", "'\\''") + "'";
        QProcess sh;
        sh.setWorkingDirectory(dir.path());
        sh.start("sh", {"-c", command + " >> '" + out + "'"});
        QVERIFY(sh.waitForFinished(120000));
        QCOMPARE(sh.exitCode(), 0);
        QCOMPARE(ReadFileBytes(out), "kept\r\n" + goodCsv);
        QVERIFY(QFileInfo(out).isFile());
    }

    // Each --field value is checked as its field checks it on leaving, and no
    // field takes more than it holds; the refusal runs nothing.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("month out of range") << "txtMonthB" << "202413" << QStringLiteral("txtMonthB: 月份必須在1-12之間");
        QTest::newRow("month not six digits") << "txtMonthE" << "2024AB" << QStringLiteral("txtMonthE: 必須為六碼數字(YYYYMM)");
        QTest::newRow("month longer than the field") << "txtMonthB" << "2024011" << QStringLiteral("txtMonthB: the value has 7 characters, the field holds at most 6");
        QTest::newRow("cut-off date") << "txtEndDate" << "2024/2/30" << QStringLiteral("txtEndDate: 統計截止日期必需為日期格式");
        QTest::newRow("day range blanks") << "txtDayRange(2)" << "  " << QStringLiteral("txtDayRange(2): 天數必需為數字");
        QTest::newRow("value longer than any field") << "txtTKBatch" << QString(120000, 'A')
                                                     << QStringLiteral("txtTKBatch: the value has 120000 characters, the field holds at most 32767");
    }
    void fieldChecks()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Run r = run(withConnection({"--field", field + "=" + value, "--csv", "f.csv"}), dir.path());
        QCOMPARE(r.code, 3);
        QVERIFY2(r.err.contains("error: " + message), qPrintable(r.err.join('\n')));
        QVERIFY(!r.err.contains(QStringLiteral("status: 產生報表…")));
        QVERIFY(!QFile::exists(dir.path() + "/f.csv"));
    }
    void fieldsAccepted()
    {
        // a read-only field that a picker fills takes its value as given; a
        // date is rewritten as its field rewrites it
        Run r = run(withConnection({"--field", "txtTKTypeName2=禮券", "--field", "txtEndDate=2024/2/5", "--field",
                                    "txtMonthB=  ", "--csv", "g.csv"}),
                    dir.path());
        QCOMPARE(r.code, 0);
        QCOMPARE(ReadFileBytes(dir.path() + "/g.csv"), goodCsv);
    }

    // A failure a procedure records silently (a store parameter that cannot be
    // read) fails the run, with the record on stderr.
    void silentErrorRecord()
    {
        QVERIFY(QFile::copy(dir.path() + "/store.db", dir.path() + "/noparam.db"));
        {
            AdoConnection cn;
            QVERIFY(ConnectADO("DRIVER={SQLite3 ODBC Driver};Database=" + dir.path() + "/noparam.db;", cn));
            cn.Execute("DROP TABLE xxPARAM");
        }
        Run r = run({"--connect", "DRIVER={SQLite3 ODBC Driver};Database=noparam.db;", "--button", "cmdPrint1", "--field",
                     "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"},
                    dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.join('\n').contains("error: 處理程序: (getParamValue)"), qPrintable(r.err.join('\n')));
    }

    void usability()
    {
        // --help: usage, the buttons it presses, the fields it fills
        Run r = run({"--help"}, dir.path());
        QCOMPARE(r.code, 0);
        const QString help = QString::fromUtf8(r.out);
        for (const char *want : {"usage: qs412-report", "cmdPrint1", "txtMonthB", "txtTKTypeName2", "Exit status", "--timeout"})
            QVERIFY2(help.contains(QLatin1String(want)), want);
        QVERIFY(!help.contains("cmdGenDetail") && !help.contains("cmdTKType "));

        // a settings file that is not there or cannot be read
        for (const QString &ini : {QStringLiteral("missing.ini"), dir.path()}) {
            r = run(withConnection({"--ini", ini, "--csv", "h.csv"}), dir.path());
            QCOMPARE(r.code, 3);
            QVERIFY(r.err.value(0).startsWith("error: --ini"));
        }
        // buttons that only open a picker, step a field or write
        for (const char *button : {"cmdTKType", "cmdCust", "cmdStoreID", "cmdUStoreID", "cmdStore", "cmdLeft", "cmdRight",
                                   "cmdTKType2", "cmdSelectStore", "cmdGenDetail", "cmdExit"}) {
            r = run({"--connect", cs, "--button", QLatin1String(button), "--csv", "h.csv"}, dir.path());
            QVERIFY2(r.code == 3, button);
        }
        // one file named twice: by another path, a symbolic link (also to a
        // file not yet there), a hard link
        QTemporaryDir twice(dir.path() + "/twice-XXXXXX");
        const QString t = twice.path();
        QVERIFY(QFile::link(t + "/h.csv", t + "/soft.csv"));
        writeFile(t + "/old.csv", "old");
        QVERIFY(::link(QFile::encodeName(t + "/old.csv").constData(), QFile::encodeName(t + "/hard.csv").constData()) == 0);
        for (const auto &[a, b] : {std::pair{"h.csv", "./h.csv"}, std::pair{"h.csv", "soft.csv"}, std::pair{"old.csv", "hard.csv"}}) {
            r = run(withConnection({"--csv", QLatin1String(a), "--pdf", QLatin1String(b)}), t);
            QCOMPARE(r.code, 3);
            QVERIFY2(r.err.value(0).startsWith("error: --csv and --pdf name the same file"), qPrintable(r.err.join('\n')));
        }
        QVERIFY(!QFile::exists(t + "/h.csv"));
        QCOMPARE(ReadFileBytes(t + "/old.csv"), QByteArray("old"));

        // a database that cannot be opened says why
        r = run({"--connect", "DRIVER={SQLite3 ODBC Driver};Database=missing.db;PWD=S3cr3t;", "--button", "cmdPrint1"}, dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.join('\n').contains(QStringLiteral("資料庫檔案不存在")), qPrintable(r.err.join('\n')));
        QVERIFY(!r.err.join('\n').contains("S3cr3t"));
        if (PgConfigured()) {
            r = run({"--connect", PgConnectionString("postgres", "Wr0ngPassw0rd"), "--button", "cmdPrint1"}, dir.path());
            QCOMPARE(r.code, 2);
            const QString err = r.err.join('\n');
            QVERIFY2(err.contains("password authentication failed"), qPrintable(err));
            QVERIFY(!err.contains("Wr0ngPassw0rd"));
        }
    }

    // A server that stops answering ends at the time limit, with no file.
    void timeLimit()
    {
        QTcpServer silent;   // accepts connections (the kernel does) and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QElapsedTimer t;
        t.start();
        Run r = run({"--connect", QStringLiteral("DRIVER={PostgreSQL Unicode};DATABASE=x;SERVER=127.0.0.1;PORT=%1;UID=u;PWD=p;").arg(silent.serverPort()),
                     "--button", "cmdPrint1", "--csv", "late.csv", "--timeout", "2"},
                    dir.path());
        QCOMPARE(r.code, 2);
        QVERIFY(t.elapsed() < 8000);   // before the driver's own connect timeout
        QVERIFY2(r.err.contains("error: the run took longer than 2 s and was ended"), qPrintable(r.err.join('\n')));
        QVERIFY(!QFile::exists(dir.path() + "/late.csv"));

        // a pipe nobody reads: the content waiting in the temporary folder goes too
        QTemporaryDir tmp;
        const QString fifo = tmp.path() + "/nobody";
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QTemporaryDir staging;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", staging.path());
        r = run(withConnection({"--csv", fifo, "--timeout", "6"}), dir.path(), 0, env);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(QStringLiteral("status: 產生報表…")));
        QCOMPARE(QDir(staging.path()).entryList({".qs412-*"}, QDir::AllEntries | QDir::Hidden), QStringList());
        QVERIFY(!QFileInfo(fifo).isFile());
    }

    // A staging file left by a killed run goes: at SIGTERM or SIGINT from the
    // run itself, otherwise with the next run that writes beside it, when it
    // is older than that run and nobody holds it.
    void stagingFilesLeftBehind_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stagingFilesLeftBehind()
    {
        QFETCH(int, sig);
        // the content waits in the temporary folder until the pipe has a reader
        QTemporaryDir tmp, staging;
        const QString fifo = tmp.path() + "/nobody";
        QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QProcess p;
        p.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TMPDIR", staging.path());
        p.setProcessEnvironment(env);
        p.start(Tool, withConnection({"--csv", fifo}));
        QVERIFY(p.waitForStarted());
        const QStringList pattern{".qs412-*.tmp"};
        QElapsedTimer t;
        t.start();
        while (QDir(staging.path()).entryList(pattern, QDir::Files | QDir::Hidden).isEmpty() && t.elapsed() < 60000)
            QThread::msleep(50);
        QCOMPARE(QDir(staging.path()).entryList(pattern, QDir::Files | QDir::Hidden).size(), 1);
        kill(pid_t(p.processId()), sig);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);   // ended by the signal, as before
        QCOMPARE(QDir(staging.path()).entryList(pattern, QDir::Files | QDir::Hidden), QStringList());

        // left by runs killed with SIGKILL: an old one nobody holds goes; one
        // held by a live writer, one newer than the run, and other names stay
        QTemporaryDir work(dir.path() + "/stale-XXXXXX");
        auto make = [&](const QString &name, int ageSeconds) {
            const QString path = work.path() + "/" + name;
            writeFile(path, "partial");
            struct timeval times[2];
            gettimeofday(&times[0], nullptr);
            times[0].tv_sec -= ageSeconds;
            times[1] = times[0];
            utimes(QFile::encodeName(path).constData(), times);
            return path;
        };
        make(".qs412-OLD111.tmp", 3600);
        const QString held = make(".qs412-HELD22.tmp", 3600);
        make(".qs412-NEW333.tmp", -3600);
        make("other.tmp", 3600);
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY);
        QVERIFY(flock(fd, LOCK_EX) == 0);
        QCOMPARE(run(withConnection({"--csv", work.path() + "/out.csv"}), dir.path()).code, 0);
        ::close(fd);
        QCOMPARE(entries(work.path()), (QStringList{".qs412-HELD22.tmp", ".qs412-NEW333.tmp", "other.tmp", "out.csv"}));
    }

    // The statement trace: a relative path from where the run started; a file
    // it cannot open, the open database or an output file is refused.
    void statementTrace()
    {
        QTemporaryDir work(dir.path() + "/trace-XXXXXX");
        QVERIFY(QFile::copy(dir.path() + "/store.db", work.path() + "/store.db"));
        const QByteArray db = ReadFileBytes(work.path() + "/store.db");
        QVERIFY(QFile::link(work.path() + "/t.csv", work.path() + "/link.csv"));
        auto traced = [&](const QString &trace, const QStringList &more) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QS412_SQL_TRACE", trace);
            return run(QStringList{"--connect", cs} + reportA + more, work.path(), 0, env);
        };
        Run r = traced("trace.sql", {"--csv", "a.csv"});
        QCOMPARE(r.code, 0);
        const QString sql = QString::fromUtf8(ReadFileBytes(work.path() + "/trace.sql"));
        QVERIFY2(sql.contains("TK_I", Qt::CaseInsensitive) && sql.contains("\n;\n"), qPrintable(sql.left(200)));

        const struct { QString trace; QStringList more; QString error; } refused[] = {
            {"missing/trace.sql", {"--csv", "b.csv"}, "error: QS412_SQL_TRACE: cannot write " + work.path() + "/missing/trace.sql"},
            {".", {"--csv", "b.csv"}, "error: QS412_SQL_TRACE: cannot write " + work.path() + ": a folder"},
            {"t.csv", {"--csv", "t.csv"}, "error: QS412_SQL_TRACE names the file of --csv"},
            {"t.csv", {"--pdf", "link.csv"}, "error: QS412_SQL_TRACE names the file of --pdf"},
            {"store.db", {"--csv", "b.csv"}, "error: QS412_SQL_TRACE names the open database"},
            // the files the program never writes: SQL must not land in the log or the journal
            {QStringLiteral(QS412_BINARY_DIR "/tools/LOG/QS412.LOG"), {"--csv", "b.csv"},
             "error: QS412_SQL_TRACE names a file the program never writes (作業記錄檔)"},
            {"store.db-journal", {"--csv", "b.csv"}, "error: QS412_SQL_TRACE names a file the program never writes (資料庫檔案)"},
        };
        for (const auto &c : refused) {
            r = traced(c.trace, c.more);
            QCOMPARE(r.code, 3);
            QVERIFY2(r.err.join('\n').contains(c.error), qPrintable(r.err.join('\n')));
            QVERIFY(!QFile::exists(work.path() + "/b.csv"));
        }
        QCOMPARE(ReadFileBytes(work.path() + "/store.db"), db);
        QVERIFY(ReadFileBytes(work.path() + "/t.csv").isEmpty());
    }

    // A library's own complaint (libxlsxwriter's "[ERROR]" when the disk is
    // full) goes to the log: stderr holds the run's prefixed lines only.
    void libraryLinesLogged()
    {
        QTemporaryDir work(dir.path() + "/lib-XXXXXX");
        Run r = run(withConnection({"--xlsx", "big.xlsx"}), work.path(), 300);
        QCOMPARE(r.code, 2);
        for (const QString &line : r.err)
            QVERIFY2(isStatus(line), qPrintable(line));
        QVERIFY(!QFile::exists(work.path() + "/big.xlsx"));
    }

    // The server's notices (WARNING, HINT) are messages of the run, never
    // bare lines on stderr.
    void serverNotices()
    {
        if (!PgConfigured()) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_PG"))
                QFAIL("PostgreSQL is required (QS412_REQUIRE_PG=1) but not configured");
            QSKIP("PostgreSQL not configured");
        }
        const QString pg = FreshDatabase("pg", dir.path());
        QVERIFY(!pg.isEmpty());
        QProcess gen;
        gen.start(QStringLiteral(QS412_BINARY_DIR "/tools/gen-demo-data/gen-demo-data"),
                  {"--pg", pg, "--stores", "3", "--tickets", "300", "--end", "2024-06-30", "--seed", "7"});
        QVERIFY(gen.waitForFinished(120000));
        QCOMPARE(gen.exitCode(), 0);
        {
            AdoConnection cn;
            QVERIFY(ConnectADO(pg, cn));
            // a view that warns once per query, as an odd server setting or extension might
            cn.Execute("CREATE FUNCTION qs412_warns() RETURNS boolean IMMUTABLE LANGUAGE plpgsql AS "
                       "$$BEGIN RAISE WARNING 'qs412 test warning' USING HINT = 'qs412 test hint'; RETURN true; END$$");
            cn.Execute("ALTER TABLE tk_h RENAME TO tk_h_data");
            cn.Execute("CREATE VIEW tk_h AS SELECT * FROM tk_h_data WHERE qs412_warns()");
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QS412_CONNECT", pg);
        Run r = run(QStringList{"--hq"} + reportA + QStringList{"--csv", "pg.csv"}, dir.path(), 0, env);
        QCOMPARE(r.code, 0);
        for (const QString &line : r.err)
            QVERIFY2(isStatus(line), qPrintable(line));
        QVERIFY2(r.err.join('\n').contains("message: WARNING:  qs412 test warning"), qPrintable(r.err.join('\n')));

        // a database set up otherwise warns and chatters while the driver
        // opens the connection, before the program's own notice handler is in place
        {
            AdoConnection cn;
            QVERIFY(ConnectADO(pg, cn));
            cn.Execute("DO $$BEGIN EXECUTE format('ALTER DATABASE %I SET standard_conforming_strings = off', current_database()); "
                       "EXECUTE format('ALTER DATABASE %I SET client_min_messages = debug5', current_database()); END$$");
        }
        r = run(QStringList{"--hq"} + reportA + QStringList{"--csv", "pg.csv"}, dir.path(), 0, env);
        QCOMPARE(r.code, 0);
        for (const QString &line : r.err)
            QVERIFY2(isStatus(line), qPrintable(line));
    }
};

QS412_TEST_MAIN(TestRunnerFiles)
#include "tst_qs412report_files.moc"
