"""The PostgreSQL server a benchmark script works on, as scripts/pg-start names
it (QS412_PG_HOST, QS412_PG_PORT, QS412_PG_USER, QS412_PG_PASSWORD)."""
import os
import subprocess
import sys


class Server:
    def __init__(self, db):
        self.db = db
        host, port = os.environ["QS412_PG_HOST"], os.environ.get("QS412_PG_PORT", "5432")
        user, pw = os.environ.get("QS412_PG_USER", "postgres"), os.environ.get("QS412_PG_PASSWORD", "")
        self.env = dict(os.environ, PGPASSWORD=pw)
        self.psql = ["psql", "-X", "-h", host, "-p", port, "-U", user, "-q", "-v", "ON_ERROR_STOP=1"]
        # the program's own connection string for the database
        self.cs = "DRIVER={PostgreSQL Unicode};DATABASE=%s;SERVER=%s;PORT=%s;UID=%s;PWD=%s;" % (db, host, port, user, pw)

    def at(self, host=None):
        """psql's command for the server at host (a standby of this one, say), or this one's."""
        if not host:
            return self.psql
        i = self.psql.index("-h") + 1
        return self.psql[:i] + [host] + self.psql[i + 1:]

    def sql(self, statement, db=None, host=None):
        """Rows as tab-separated lines; a failing statement ends the script."""
        r = subprocess.run(self.at(host) + ["-d", db or self.db, "-At", "-F", "\t", "-c", statement],
                           env=self.env, capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("psql failed: %s\n%s" % (statement[:200], r.stderr))
        return r.stdout
