#!/usr/bin/python3
"""Report I over twelve months at headquarters scale, against the replay of its statement trace.

  bench/report_i.py [--build build] [--tickets 1000000] [--stores 100] [--db bench_i] [--reuse]

Needs a PostgreSQL server (QS412_PG_* in the environment). Generates the
headquarters ticket database (once: --reuse keeps a database that is already
there), runs report I over 2024/01 to 2024/12 through qs412-report --hq to the
finished preview (no output file) and to PDF, with the statement trace on;
replays the trace with psql (the same statements, the same server, result rows
thrown away); prints both times, their ratio and the peak memory of our process.
"""
import argparse, os, subprocess, sys, tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_a import run, best  # noqa: E402

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--stores", type=int, default=100)
    ap.add_argument("--db", default="bench_i")
    ap.add_argument("--reuse", action="store_true")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    if not os.environ.get("QS412_PG_HOST"):
        sys.exit("QS412_PG_HOST is not set: start a server with scripts/pg-start")
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    work = tempfile.mkdtemp(prefix="qs412-bench-i-")
    host, port = os.environ["QS412_PG_HOST"], os.environ.get("QS412_PG_PORT", "5432")
    user, pw = os.environ.get("QS412_PG_USER", "postgres"), os.environ.get("QS412_PG_PASSWORD", "")
    env = dict(os.environ, PGPASSWORD=pw)
    psql = ["psql", "-h", host, "-p", port, "-U", user, "-q", "-v", "ON_ERROR_STOP=1"]
    exists = subprocess.run(psql + ["-d", "postgres", "-tA", "-c",
                                    "SELECT 1 FROM pg_database WHERE datname = '%s'" % a.db],
                            env=env, capture_output=True, text=True, check=True).stdout.strip() == "1"
    cs = "DRIVER={PostgreSQL Unicode};DATABASE=%s;SERVER=%s;PORT=%s;UID=%s;PWD=%s;" % (a.db, host, port, user, pw)
    if not (a.reuse and exists):
        subprocess.run(psql + ["-d", "postgres", "-c", "DROP DATABASE IF EXISTS %s" % a.db, "-c", "CREATE DATABASE %s" % a.db],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        subprocess.run([gen, "--pg", cs, "--no-sales", "--tickets", str(a.tickets), "--stores", str(a.stores),
                        "--end", "2024-12-31", "--months", "24", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)

    args = ["--hq", "--button", "cmdPrintI", "--field", "txtMonthB=202401", "--field", "txtMonthE=202412"]
    name = "PostgreSQL headquarters, %d stores, %d tickets" % (a.stores, a.tickets)
    print("%-48s %-8s %9s %9s %9s %7s %7s %9s" % ("case", "output", "process", "handler", "replay", "ratio", "(proc)", "peak"))
    for label, extra in (("preview", []), ("PDF", ["--pdf", os.path.join(work, "i.pdf")])):
        trace = os.path.join(work, "trace.sql")
        def ours():
            if os.path.exists(trace):
                os.remove(trace)
            e = dict(env, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1", QS412_CONNECT=cs)
            return run([tool] + args + extra, env=e)
        t, peak, inner = best(a.runs, ours)
        r, _, _ = best(a.runs, lambda: run(psql + ["-d", a.db, "-o", "/dev/null", "-f", trace], env=env))
        lines = sum(1 for l in open(trace, encoding="utf-8") if l.strip() == ";")
        print("%-48s %-8s %8.2fs %8.2fs %8.2fs %6.2fx %6.2fx %6.0f MB  (%d statements)"
              % (name, label, t, inner, r, inner / r, t / r, peak, lines))

if __name__ == "__main__":
    main()
