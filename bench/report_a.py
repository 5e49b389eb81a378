#!/usr/bin/python3
"""Report A through qs412-report against the replay of its own statement trace.

  bench/report_a.py [--build build] [--pg-tickets 1000000] [--sqlite-tickets 200000]

Needs the private PostgreSQL of scripts/pg-start (QS412_PG_* in the environment)
for the headquarters case. Each case: generate the database once, run report A
over May 2024 through qs412-report to the finished preview (no output file) and
to PDF, with the statement trace on; replay the trace with psql / sqlite3 (the
same statements, the same server, result rows thrown away); print both times,
their ratio and the peak memory of our process.
"""
import argparse, os, resource, subprocess, sys, tempfile, time

def run(cmd, env=None, stdout=subprocess.DEVNULL):
    """Wall time, peak RSS (MB) and the in-process time to the preview (when reported) of one child."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=stdout, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    err = p.stderr.read().decode(errors="replace")
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(cmd)}\n{err}")
    inner = [float(l.split()[-2]) for l in err.splitlines() if l.startswith("timing: preview ready after")]
    return wall, usage.ru_maxrss / 1024.0, inner[0] if inner else wall

def best(n, f):
    """The best of n runs: the machine is shared, the minimum is the work itself."""
    runs = [f() for _ in range(n)]
    return min(r[0] for r in runs), max(r[1] for r in runs), min(r[2] for r in runs)

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--pg-tickets", type=int, default=1000000)
    ap.add_argument("--sqlite-tickets", type=int, default=200000)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    work = tempfile.mkdtemp(prefix="qs412-bench-")
    cases = []

    db = os.path.join(work, "store.db")
    subprocess.run([gen, "--sqlite", db, "--tickets", str(a.sqlite_tickets), "--stores", "120",
                    "--end", "2024-06-30", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
    # a store that looks at the whole chain's redemptions (the store fields emptied)
    cases.append(("SQLite store, %d tickets" % a.sqlite_tickets,
                  "DRIVER={SQLite3 ODBC Driver};Database=%s;" % db, ["--field", "txtUStoreID="],
                  lambda trace: ["sqlite3", db, ".read " + trace]))

    if os.environ.get("QS412_PG_HOST"):
        host, port = os.environ["QS412_PG_HOST"], os.environ.get("QS412_PG_PORT", "5432")
        user, pw = os.environ.get("QS412_PG_USER", "postgres"), os.environ.get("QS412_PG_PASSWORD", "")
        penv = dict(os.environ, PGPASSWORD=pw)
        psql = ["psql", "-h", host, "-p", port, "-U", user, "-q", "-v", "ON_ERROR_STOP=1"]
        subprocess.run(psql + ["-d", "postgres", "-c", "DROP DATABASE IF EXISTS zhq_bench", "-c", "CREATE DATABASE zhq_bench"],
                       check=True, env=penv, stdout=subprocess.DEVNULL)
        cs = "DRIVER={PostgreSQL Unicode};DATABASE=zhq_bench;SERVER=%s;PORT=%s;UID=%s;PWD=%s;" % (host, port, user, pw)
        subprocess.run([gen, "--pg", cs, "--tickets", str(a.pg_tickets), "--stores", "120", "--end", "2024-06-30",
                        "--redeemed-in", "2024-05=100000", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
        # at headquarters the store fields start empty: the whole chain's redemptions
        cases.append(("PostgreSQL headquarters, %d tickets" % a.pg_tickets, cs, ["--apid", "ZHQ"],
                      lambda trace: psql + ["-d", "zhq_bench", "-o", "/dev/null", "-f", trace]))
    else:
        print("(QS412_PG_HOST not set: the PostgreSQL case is left out)")

    args = ["--button", "cmdPrint1", "--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"]
    print("%-40s %-8s %9s %9s %9s %7s %7s %9s" % ("case", "output", "process", "handler", "replay", "ratio", "(proc)", "peak"))
    for name, cs, site, replay in cases:
        for label, extra in (("preview", []), ("PDF", ["--pdf", os.path.join(work, "a.pdf")])):
            trace = os.path.join(work, "trace.sql")
            def ours():
                if os.path.exists(trace):
                    os.remove(trace)
                env = dict(os.environ, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1",
                           PGPASSWORD=os.environ.get("QS412_PG_PASSWORD", ""))
                return run([tool, "--connect", cs] + site + args + extra, env=env)
            t, peak, inner = best(a.runs, ours)
            env = dict(os.environ, PGPASSWORD=os.environ.get("QS412_PG_PASSWORD", ""))
            r, _, _ = best(a.runs, lambda: run(replay(trace), env=env))
            lines = sum(1 for l in open(trace, encoding="utf-8") if l.strip() == ";")
            print("%-40s %-8s %8.2fs %8.2fs %8.2fs %6.2fx %6.2fx %6.0f MB  (%d statements)"
                  % (name, label, t, inner, r, inner / r, t / r, peak, lines))

if __name__ == "__main__":
    main()
