#!/usr/bin/python3
"""Report C over one month at headquarters scale, against the replay of its own statement trace.

  bench/report_c.py [--build build] [--db bench_c] [--generate] [--tickets 1000000] [--runs 3]

Needs the private PostgreSQL of scripts/pg-start (QS412_PG_* in the environment).
With --generate (or when the database has no tickets) the database is loaded
once by gen-demo-data (a headquarters database: no sales tables); otherwise
the one already there is used. Report C ("客戶銷售回收報表(A4)") over May 2024,
all stores, runs through qs412-report to the finished preview with the
statement trace on; psql replays the trace on the same server (result rows
thrown away). Report C runs one ticket-number query and one name query per
group row, so the trace is long: the replay is the cost of those statements
alone. The plans of the group and number queries are printed, to show that no
statement scans the ticket table.
"""
import argparse, os, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchpg import Server  # noqa: E402
from report_a import run, best   # one way to time a child and keep the best run


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--db", default="bench_c")
    ap.add_argument("--generate", action="store_true")
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    if not os.environ.get("QS412_PG_HOST"):
        sys.exit("QS412_PG_HOST is not set (eval \"$(scripts/pg-start)\")")
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    pg = Server(a.db)
    env, psql, cs = pg.env, pg.psql, pg.cs

    def scalar(sql, db=a.db):
        r = subprocess.run(psql + ["-d", db, "-At", "-c", sql], env=env, capture_output=True, text=True)
        return r.stdout.strip() if r.returncode == 0 else ""

    exists = scalar("select 1 from pg_database where datname = '%s'" % a.db, "postgres") == "1"
    if a.generate or not exists or not scalar("select count(*) from tk_i"):
        subprocess.run(psql + ["-d", "postgres", "-c", "DROP DATABASE IF EXISTS %s" % a.db, "-c", "CREATE DATABASE %s" % a.db],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        subprocess.run([gen, "--pg", cs, "--tickets", str(a.tickets), "--stores", "120", "--end", "2024-06-30",
                        "--redeemed-in", "2024-05=100000", "--seed", "1", "--no-sales"], check=True, stdout=subprocess.DEVNULL)
    print("database %s: %s tickets, %s redeemed in May 2024" % (
        a.db, scalar("select count(*) from tk_i"),
        scalar("select count(*) from tk_i where tkdateu >= '2024-05-01' and tkdateu <= '2024-05-31'")))

    work = tempfile.mkdtemp(prefix="qs412-bench-c-")
    trace = os.path.join(work, "trace.sql")
    args = ["--connect", cs, "--apid", "ZHQ", "--button", "cmdPrint3",
            "--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"]

    def ours():
        if os.path.exists(trace):
            os.remove(trace)
        return run([tool] + args, env=dict(env, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1"))

    t, peak, inner = best(a.runs, ours)
    r, _, _ = best(a.runs, lambda: run(psql + ["-d", a.db, "-o", "/dev/null", "-f", trace], env=env))
    statements = [s for s in open(trace, encoding="utf-8").read().split("\n;\n") if s.strip()]
    print("%-34s %9s %9s %9s %7s %7s %9s" % ("case", "process", "handler", "replay", "ratio", "(proc)", "peak"))
    print("%-34s %8.2fs %8.2fs %8.2fs %6.2fx %6.2fx %6.0f MB  (%d statements)"
          % ("report C, May 2024, all stores", t, inner, r, inner / r, t / r, peak, len(statements)))

    # the plans of the first statements of each kind: none may scan tk_i
    def kind(s):
        low = s.lower()
        for key, mark in (("name", "from xxcode"), ("number", "order by tkno"), ("abnormal", "h.storeid is null"),
                          ("group", "group by")):
            if mark in low:
                return key
        return "other"
    kinds = {}
    for s in statements:
        kinds.setdefault(kind(s), s)
    kinds.pop("other", None)
    for key, s in kinds.items():
        plan = scalar("explain " + s.strip().rstrip(";"))
        scans = [l.strip() for l in plan.splitlines() if "Seq Scan on tk_i" in l]
        print("%-18s %s" % (key, "SEQ SCAN: " + "; ".join(scans) if scans else "index access"))


if __name__ == "__main__":
    main()
