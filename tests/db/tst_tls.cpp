// Encrypted connections to headquarters: psqlODBC's sslmode and certificate
// keys reach libpq. A PostgreSQL 15 server of this suite's own answers with a
// certificate from a test CA made at run time, on the suite's loopback
// address (the name its certificate gives) and on a second one (a name it
// does not give); the shared test server, which has no TLS, is the server
// that cannot encrypt.
#include "testdb.h"
#include "testsupport.h"
#include "db/basADODB.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>
#include <unistd.h>

namespace {
const QString PgBin = QStringLiteral("/usr/lib/postgresql/15/bin");
const QString Runner = QStringLiteral(QS412_BINARY_DIR "/tools/qs412-report/qs412-report");
const QString Password = QStringLiteral("tls-secret-42");

// Runs a command (as the postgres account when this is root: the server
// refuses to run as root); "" on success, else what it said.
QString exec(const QString &program, const QStringList &args, bool asPostgres = false)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (asPostgres && geteuid() == 0)
        p.start(QStringLiteral("/usr/sbin/runuser"), QStringList{"-u", "postgres", "--", program} + args);
    else
        p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAll()) + p.errorString();
    return {};
}

// A port free on both addresses at the moment.
quint16 freePort(const QString &a, const QString &b)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        QTcpServer first;
        if (!first.listen(QHostAddress(a)))
            return 0;
        QTcpServer second;
        if (second.listen(QHostAddress(b), first.serverPort()))
            return first.serverPort();
    }
    return 0;
}
} // namespace

class TestTls : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (!PgConfigured()) {
            if (qEnvironmentVariableIntValue("QS412_REQUIRE_PG"))
                QFAIL("PostgreSQL is required (QS412_REQUIRE_PG=1) but not configured");
            QSKIP("PostgreSQL not configured (run scripts/pg-start)");
        }
        if (!QFileInfo(PgBin + "/initdb").isExecutable() || QStandardPaths::findExecutable("openssl").isEmpty())
            QSKIP("PostgreSQL 15's server programs or openssl are not installed (scripts/install-deps --test)");
        QVERIFY(m_dir.isValid());
        const QString d = m_dir.path();
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                     | QFile::ReadOther | QFile::ExeOther);
        // the suite's address gets its certificate; the second address (127.0.1.x
        // beside 127.0.0.x) reaches the same server under a name it does not give
        m_host = qEnvironmentVariable("QS412_PG_HOST");
        QStringList octets = m_host.split('.');
        QVERIFY2(octets.size() == 4 && octets[0] == "127", "QS412_PG_HOST is not a loopback address");
        octets[2] = QString::number((octets[2].toInt() + 1) % 256);
        m_alias = octets.join('.');
        m_port = freePort(m_host, m_alias);
        QVERIFY(m_port);

        // the test CAs, the server's certificate for its address, a client's
        const QString ec = "ec:" + d + "/ec.pem";
        QCOMPARE(exec("openssl", {"ecparam", "-name", "prime256v1", "-out", d + "/ec.pem"}), QString());
        for (const char *ca : {"ca", "other-ca"})
            QCOMPARE(exec("openssl", {"req", "-x509", "-newkey", ec, "-nodes", "-days", "2", "-subj", QString("/CN=QS412 test %1").arg(ca),
                                      "-keyout", d + "/" + ca + ".key", "-out", d + "/" + ca + ".crt"}),
                     QString());
        auto issue = [&](const QString &name, const QString &subject, const QString &ext) {
            QFile e(d + "/" + name + ".ext");
            QVERIFY(e.open(QIODevice::WriteOnly));
            e.write(ext.toUtf8());
            e.close();
            QCOMPARE(exec("openssl", {"req", "-newkey", ec, "-nodes", "-subj", subject, "-keyout", d + "/" + name + ".key", "-out",
                                      d + "/" + name + ".csr"}),
                     QString());
            QCOMPARE(exec("openssl", {"x509", "-req", "-in", d + "/" + name + ".csr", "-CA", d + "/ca.crt", "-CAkey", d + "/ca.key",
                                      "-CAcreateserial", "-days", "2", "-extfile", e.fileName(), "-out", d + "/" + name + ".crt"}),
                     QString());
            QFile::setPermissions(d + "/" + name + ".key", QFile::ReadOwner | QFile::WriteOwner);
        };
        issue("server", "/CN=" + m_host, "subjectAltName=IP:" + m_host + "\n");
        issue("client", "/CN=tlscert", "extendedKeyUsage=clientAuth\n");
        // a folder name that needs libpq's quoting
        QVERIFY(QDir(d).mkdir("it's ca"));
        QVERIFY(QFile::copy(d + "/ca.crt", d + "/it's ca/ca.crt"));

        // the server: scram passwords, and certificates only for the user tlscert
        QFile pw(d + "/pw");
        QVERIFY(pw.open(QIODevice::WriteOnly));
        pw.write(Password.toUtf8());
        pw.close();
        QFile::setPermissions(pw.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (geteuid() == 0)
            QCOMPARE(exec("chown", {"postgres:postgres", d, d + "/server.key"}), QString());
        QCOMPARE(exec(PgBin + "/initdb", {"-D", d + "/data", "-U", "postgres", "--pwfile=" + pw.fileName(), "-A", "scram-sha-256", "-E", "UTF8",
                                          "--locale=C.UTF-8"},
                      true),
                 QString());
        const QString hba = "local all all scram-sha-256\n"
                            "hostssl all tlscert 127.0.0.0/8 cert\n"
                            "host all all 127.0.0.0/8 scram-sha-256\n";
        QCOMPARE(exec("sh", {"-c", "printf '%s' \"$1\" > \"$2\"", "sh", hba, d + "/data/pg_hba.conf"}, true), QString());
        const QString options = QString("-c listen_addresses=%1,%2 -c port=%3 -c unix_socket_directories=%4 -c fsync=off -c ssl=on "
                                        "-c ssl_cert_file=%4/server.crt -c ssl_key_file=%4/server.key -c ssl_ca_file=%4/ca.crt")
                                    .arg(m_host, m_alias)
                                    .arg(m_port)
                                    .arg(d);
        QCOMPARE(exec(PgBin + "/pg_ctl", {"-D", d + "/data", "-l", d + "/server.log", "-w", "-t", "60", "-o", options, "start"}, true),
                 QString());
        m_started = true;
        AdoConnection cn;
        cn.Open(cs("postgres", "sslmode=verify-full;sslrootcert=" + d + "/ca.crt;"));
        cn.Execute("CREATE ROLE tlscert LOGIN");
    }
    void cleanupTestCase()
    {
        if (m_started)
            exec(PgBin + "/pg_ctl", {"-D", m_dir.path() + "/data", "-m", "immediate", "-w", "stop"}, true);
    }

    // Each mode against the server with TLS (on its certified name, or on the
    // other) and the one without: connected, encrypted or not, or refused
    // with libpq's reason and never the password.
    void modes_data()
    {
        QTest::addColumn<QString>("server");   // "tls", "alias" (a name the certificate does not give), "plain"
        QTest::addColumn<QString>("tls");       // the string's TLS keys; %D the suite's folder
        QTest::addColumn<QString>("outcome");   // "encrypted", "clear", or a piece of the refusal
        QTest::newRow("verify-full") << "tls" << "sslmode=verify-full;sslrootcert=%D/ca.crt;" << "encrypted";
        QTest::newRow("verify-full, a file name quoted for libpq") << "tls" << "SSLMode=Verify-Full;sslrootcert={%D/it's ca/ca.crt};" << "encrypted";
        QTest::newRow("verify-full, another CA") << "tls" << "sslmode=verify-full;sslrootcert=%D/other-ca.crt;" << "certificate verify failed";
        QTest::newRow("verify-full, another host name") << "alias" << "sslmode=verify-full;sslrootcert=%D/ca.crt;" << "does not match host name";
        QTest::newRow("verify-ca, another host name") << "alias" << "sslmode=verify-ca;sslrootcert=%D/ca.crt;" << "encrypted";
        QTest::newRow("verify-ca, another CA") << "tls" << "sslmode=verify-ca;sslrootcert=%D/other-ca.crt;" << "certificate verify failed";
        QTest::newRow("require, no CA") << "tls" << "sslmode=require;" << "encrypted";
        QTest::newRow("prefer") << "tls" << "sslmode=prefer;" << "encrypted";
        QTest::newRow("allow") << "tls" << "sslmode=allow;" << "clear";
        QTest::newRow("disable") << "tls" << "sslmode=disable;" << "clear";
        QTest::newRow("no sslmode") << "tls" << "" << "encrypted";
        QTest::newRow("require, server without TLS") << "plain" << "sslmode=require;" << "server does not support SSL";
        QTest::newRow("verify-full, server without TLS") << "plain" << "sslmode=verify-full;sslrootcert=%D/ca.crt;" << "server does not support SSL";
        QTest::newRow("prefer, server without TLS") << "plain" << "sslmode=prefer;" << "clear";
        QTest::newRow("an unknown mode") << "tls" << "sslmode=verify;" << "sslmode takes disable, allow, prefer, require, verify-ca, verify-full: verify";
        QTest::newRow("an empty mode") << "tls" << "sslmode=;" << "sslmode takes";
        QTest::newRow("a file name with a \";\"") << "tls" << "sslmode=verify-full;sslrootcert={%D/a;b.crt};" << "sslrootcert wants a file name without";
    }
    void modes()
    {
        QFETCH(QString, server);
        QFETCH(QString, tls);
        QFETCH(QString, outcome);
        tls.replace("%D", m_dir.path());
        const QString connect = server == "plain" ? PgConnectionString("postgres") + tls : cs("postgres", tls, server == "alias");
        AdoConnection cn;
        QString refused;
        try {
            cn.Open(connect);
        } catch (const std::exception &e) {
            refused = QString::fromUtf8(e.what());
        }
        if (outcome == "encrypted" || outcome == "clear") {
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
            Recordset rs = cn.OpenRecordset("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
            QCOMPARE(rs.Value(0).toBool(), outcome == "encrypted");
        } else {
            QVERIFY2(refused.contains(outcome), qPrintable(refused));
            QVERIFY(!refused.contains(Password));
            QVERIFY(!cn.IsOpen());
        }
    }

    // A client certificate instead of a password: sslcert and sslkey.
    void clientCertificate()
    {
        const QString d = m_dir.path();
        const QString base = QString("DRIVER={PostgreSQL Unicode};DATABASE=postgres;SERVER=%1;PORT=%2;UID=tlscert;sslmode=verify-full;sslrootcert=%3/ca.crt;")
                                 .arg(m_host)
                                 .arg(m_port)
                                 .arg(d);
        AdoConnection cn;
        cn.Open(base + "sslcert=" + d + "/client.crt;sslkey=" + d + "/client.key;");
        QCOMPARE(cn.OpenRecordset("SELECT current_user").Text(0), QStringLiteral("tlscert"));
        cn.Close();
        QVERIFY_THROWS_EXCEPTION(std::exception, cn.Open(base));
    }

    // The runner refuses a certificate it cannot trust like any database it
    // cannot open: exit 2, libpq's reason, and the password masked.
    void runnerRefuses()
    {
        QTemporaryDir work;
        QFile f(work.filePath("connect"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(cs("postgres", "sslmode=verify-full;sslrootcert=" + m_dir.path() + "/other-ca.crt;").toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        QProcess p;
        p.setWorkingDirectory(work.path());
        p.start(Runner, {"--connect-file", f.fileName(), "--hq", "--apid", "ZHQ", "--button", "cmdPrint1", "--period", "last-month", "--pdf",
                         "A.pdf"});
        QVERIFY(p.waitForFinished(120000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(err.contains("certificate verify failed"), qPrintable(err));
        QVERIFY2(err.contains("error: cannot open the database: ") && err.contains("PWD=****"), qPrintable(err));
        QVERIFY2(!err.contains(Password), qPrintable(err));
        QVERIFY(!QFile::exists(work.filePath("A.pdf")));
    }

private:
    // A string for this suite's server as the superuser; alias: by the name
    // its certificate does not give.
    QString cs(const QString &database, const QString &tls, bool alias = false) const
    {
        return QString("DRIVER={PostgreSQL Unicode};DATABASE=%1;SERVER=%2;PORT=%3;UID=postgres;PWD=%4;")
                   .arg(database, alias ? m_alias : m_host)
                   .arg(m_port)
                   .arg(Password)
            + tls;
    }

    QTemporaryDir m_dir;
    QString m_host, m_alias;
    quint16 m_port = 0;
    bool m_started = false;
};

QS412_TEST_MAIN(TestTls)
#include "tst_tls.moc"
