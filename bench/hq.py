#!/usr/bin/python3
"""Every button of every page at headquarters, against the replay of its own
statement trace and against one set-based statement with the same figures (its floor).

  bench/hq.py [--build build] [--db bench_hq] [--generate] [--tickets 1000000] [--runs 2] [--only BUTTON ...]
              [--floors-only] [--no-indexes]

Needs the private PostgreSQL of scripts/pg-start (QS412_PG_* in the
environment). The headquarters database (default bench_hq) is loaded once by
gen-demo-data: 120 stores, the given tickets, May 2024 with about 100,000
redemptions, no sales tables; --generate loads it anew. The index script
scripts/data/indexes-pg.sql runs first, as a site runs it after an upgrade.

Each button runs through qs412-report --hq with the criteria a user would use
(one month, all stores, for the period lists and the analyses; twelve months
for the monthly reports) to its finished preview or grid, with the statement
trace on. Columns: the statements it ran, the time from the click to the
preview or the filled grid (best of --runs), the process's CPU time (user and
system, start-up included: what the client itself costs, whatever the load), the replay of its trace by psql (best of --runs; same statements,
same server, rows thrown away), the floor (bench/floors/BUTTON.sql run by psql,
the server's time as \\timing gives it), the ratios preview/floor and
preview/replay, and the process's peak memory. A button without a floor file
shows "-". The load average before the run is printed with the table.
"""
import argparse, os, re, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchpg import Server  # noqa: E402


def run(cmd, env):
    """The in-process time to the preview or grid, the process's CPU time (user + system) and its peak RSS (MB)."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    err = p.stderr.read().decode(errors="replace")
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit("failed (%d): %s\n%s" % (code, " ".join(cmd), err))
    inner = [float(l.split()[-2]) for l in err.splitlines()
             if l.startswith("timing: preview ready after") or l.startswith("timing: grid ready after")]
    return (inner[-1] if inner else wall), usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0

MAY = ["--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"]
MAY_CU = ["--field", "txtCUDateB=2024/05/01", "--field", "txtCUDateE=2024/05/31"]
RANGES = []
for i, b in enumerate([30, 60, 90, 180, 365]):
    RANGES += ["--field", "txtDayRange(%d)=%d" % (i, b)]
YEAR = ["--field", "txtMonthB=202307", "--field", "txtMonthE=202406", "--field", "txtEndDate=2024/06/30"] + RANGES

# button -> (its page's criteria, buttons pressed before it). Left out: the
# store's own lists (本店銷售明細表, the bill lists 票券發行/回收明細表), which a
# headquarters database cannot give (it has no sales tables), the ticket
# queries (one ticket, not a period) and the bank file (it writes a file and
# asks for the tax number).
CASES = {
    # 統計報表: one month, all stores
    "cmdPrint1": (MAY, []),
    "cmdPrint2": (MAY, []),
    "cmdPrint3": (MAY, []),
    "cmdPrintD": (["--field", "txtTKDateS=2024/05/01", "--field", "txtTKDateSE=2024/05/31"], []),
    "cmdPrintE": (MAY, []),
    "cmdPrintH": (MAY, []),
    "cmdPrintVoid": (MAY, []),
    # 分店回收統計: one month, every redeeming store
    "cmdStoreChk01": (MAY_CU, []),
    "cmdStoreChk02": (MAY_CU, []),
    "cmdStoreChk03": (MAY_CU, []),
    "cmdPrintFG": (MAY_CU, ["cmdStoreChk02"]),
    # 特殊報表: twelve months
    "cmdPrintI": (YEAR, []),
    "cmdPrintJ": (YEAR, []),
    "cmdPrintK": (YEAR, []),
    "cmdPrintL": (["--field", "txtUStoreID3=001", "--field", "txtMonthB=202405", "--field", "txtEndDate=2024/06/30"] + RANGES,
                  []),
    "cmdPrintM": (YEAR, []),
    "cmdPrintN": (YEAR, []),
    "cmdPrintP": (YEAR, []),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--db", default="bench_hq")
    ap.add_argument("--generate", action="store_true")
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--no-indexes", action="store_true", help="leave the index script out (to compare plans)")
    a = ap.parse_args()
    if not os.environ.get("QS412_PG_HOST"):
        sys.exit("QS412_PG_HOST is not set: start a server with scripts/pg-start")
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.join(here, "..")
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    pg = Server(a.db)
    env, psql, cs, sql = pg.env, pg.psql, pg.cs, pg.sql

    exists = sql("select 1 from pg_database where datname = '%s'" % a.db, "postgres").strip() == "1"
    if a.generate or not exists or not sql("select count(*) from tk_i").strip():
        sql("DROP DATABASE IF EXISTS %s" % a.db, "postgres")
        sql("CREATE DATABASE %s" % a.db, "postgres")
        t0 = time.perf_counter()
        subprocess.run(["nice", gen, "--pg", cs, "--no-sales", "--tickets", str(a.tickets), "--stores", "120",
                        "--end", "2024-06-30", "--redeemed-in", "2024-05=100000", "--seed", "1"], check=True,
                       stdout=subprocess.DEVNULL)
        print("loaded in %.0f s" % (time.perf_counter() - t0))
    if not a.no_indexes:
        subprocess.run(psql + ["-d", a.db, "-f", os.path.join(top, "scripts/data/indexes-pg.sql")],
                       env=dict(env, PGOPTIONS="-c client_min_messages=warning"), check=True)
    sql("VACUUM ANALYZE")   # a site's tables are vacuumed as they age; a fresh load is not
    print("database %s: %s tickets, %s redeemed in May 2024; load average %s" % (
        a.db, sql("select count(*) from tk_i").strip(),
        sql("select count(*) from tk_i where tkdateu >= '2024-05-01' and tkdateu < '2024-06-01'").strip(),
        " ".join(open("/proc/loadavg").read().split()[:3])))

    work = tempfile.mkdtemp(prefix="qs412-bench-hq-")

    def timed_psql(path):
        """psql's own \\timing of the file's statements, summed, in seconds (rows thrown away)."""
        r = subprocess.run(psql + ["-d", a.db, "-o", "/dev/null", "-c", "\\timing on", "-f", path], env=env,
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("psql failed on %s:\n%s" % (path, r.stderr[-2000:]))
        return sum(float(m) for m in re.findall(r"^Time: ([0-9.]+) ms", r.stdout + r.stderr, re.M)) / 1000.0

    print("| button | statements | preview ready | client CPU | replay | floor | ratio to floor | ratio to replay | peak MB |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for button, (fields, before) in CASES.items():
        if a.only and button not in a.only:
            continue
        trace = os.path.join(work, "trace-%s.sql" % button)
        args = [tool, "--hq", "--apid", "ZHQ", "--timeout", "3600"]
        for b in before + [button]:
            args += ["--button", b]
        args += fields
        times, cpus, peak = [], [], 0.0
        for _ in range(a.runs):
            if os.path.exists(trace):
                os.remove(trace)
            inner, cpu, mb = run(args, env=dict(env, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1", QS412_CONNECT=cs))
            times.append(inner)
            cpus.append(cpu)
            peak = max(peak, mb)
        statements = [s for s in open(trace, encoding="utf-8").read().split("\n;\n") if s.strip()] \
            if os.path.exists(trace) else []
        # the server's times swing from run to run as much as ours: the best of as many runs as the button had
        replay = min(timed_psql(trace) for _ in range(a.runs)) if statements else 0.0
        floor_file = os.path.join(here, "floors", button + ".sql")
        floor = min(timed_psql(floor_file) for _ in range(a.runs)) if os.path.exists(floor_file) else None
        ours = min(times)
        print("| %s | %d | %.2f s | %.2f s | %.2f s | %s | %s | %s | %.0f |" % (
            button, len(statements), ours, min(cpus), replay, "%.2f s" % floor if floor else "-",
            "%.1f×" % (ours / floor) if floor else "-", "%.1f×" % (ours / replay) if replay else "-", peak))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
