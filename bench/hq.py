#!/usr/bin/python3
"""Every button of every page at headquarters, against the replay of its own
statement trace and against one set-based statement with the same figures (its floor).

  bench/hq.py [--build build] [--db DB] [--generate] [--tickets 1000000] [--runs 2] [--only BUTTON ...]
              [--no-indexes] [--partitioned] [--standby HOST] [--bank-month YYYY-MM]
              [--save FILE.json] [--against DB | FILE.json]

Needs the private PostgreSQL of scripts/pg-start (QS412_PG_* in the
environment). The headquarters database (bench_hq at 1,000,000 tickets,
bench_hq10 at 10,000,000, bench_hqN at N million) is loaded once by
gen-demo-data: 120 stores, the given tickets, May 2024 with about 100,000
redemptions, no sales tables; a database that exists is used as it is
(--generate loads it anew: 10 M take 6 to 8 minutes). The index script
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
shows "-". The load average is printed beside every row.

The bank file (轉台新註銷檔, cmd2TaiShinFile) of --bank-month (or months) runs last: the
time from the click to the file written, against bench_bankfile_floor (libpq
alone, the same statement and records; its file must equal ours byte for byte).

--partitioned runs on a copy of the database (DB_part, made once by CREATE
DATABASE ... TEMPLATE) whose TK_I scripts/data/partition-pg.sql has
partitioned by month. --standby HOST runs the buttons with the reports'
connection (--connect-reports) on a hot standby of this server at HOST
(scripts/pg-standby-start), and replays their statements and floors there.
--against names the 1 M run to compare with: a database (run first, the same
way) or the --save file of an earlier run; the growth table then shows each
button's ratio to it beside its floor's ratio.
"""
import argparse, json, os, re, subprocess, sys, tempfile, time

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
             if l.startswith(("timing: preview ready after", "timing: grid ready after", "timing: bank file written after"))]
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
# queries (one ticket, not a period). The bank file writes a file and asks
# for the tax number, so it runs apart from this table, after it.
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


BANK = "cmd2TaiShinFile"
TAX_NO = "12345678"


def load():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def month_bounds(months):
    """YYYY-MM, or YYYY-MM:YYYY-MM for several months -> the first day and the last as the window's date fields take them."""
    first, _, last = months.partition(":")
    y, m = (int(x) for x in (last or first).split("-"))
    days = [31, 29 if y % 4 == 0 and (y % 100 or y % 400 == 0) else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]
    return first.replace("-", "/") + "/01", "%04d/%02d/%02d" % (y, m, days)


def prepare(pg, a, top, db):
    """Loads db when it is missing or empty (or --generate), runs the index script and VACUUM ANALYZE on it."""
    sql = pg.sql
    exists = sql("select 1 from pg_database where datname = '%s'" % db, "postgres").strip() == "1"
    have = int(sql("select count(*) from tk_i", db).strip() or 0) if exists and \
        sql("select to_regclass('tk_i') is not null", db).strip() == "t" else 0
    if a.generate or not have:
        sql("DROP DATABASE IF EXISTS %s" % db, "postgres")
        sql("CREATE DATABASE %s" % db, "postgres")
        cs = pg.cs.replace("DATABASE=%s;" % pg.db, "DATABASE=%s;" % db)
        t0 = time.perf_counter()
        subprocess.run(["nice", a.gen, "--pg", cs, "--no-sales", "--tickets", str(a.tickets), "--stores", "120",
                        "--end", "2024-06-30", "--redeemed-in", "2024-05=100000", "--seed", "1"], check=True,
                       stdout=subprocess.DEVNULL)
        print("loaded %s in %.0f s" % (db, time.perf_counter() - t0))
    elif abs(have - a.tickets) > a.tickets // 100 and db == a.db:
        # a database of another size is never dropped unasked
        sys.exit("%s holds %d tickets, not about %d: name another --db, or --generate to load it anew" % (db, have, a.tickets))
    if not a.no_indexes:
        subprocess.run(pg.psql + ["-d", db, "-f", os.path.join(top, "scripts/data/indexes-pg.sql")],
                       env=dict(pg.env, PGOPTIONS="-c client_min_messages=warning"), check=True)
    # the bank file's tax number, stored once (a standby could not store it)
    sql("insert into xxparam (paramid, paramvalue, filedate) select 'TaxNo', '%s', now() "
        "where not exists (select 1 from xxparam where paramid = 'TaxNo')" % TAX_NO, db)
    sql("VACUUM ANALYZE", db)   # a site's tables are vacuumed as they age; a fresh load is not


def partitioned_copy(pg, top, db):
    """DB_part: a copy of db whose TK_I is partitioned by month (made once)."""
    part = db + "_part"
    if pg.sql("select 1 from pg_database where datname = '%s'" % part, "postgres").strip() != "1":
        t0 = time.perf_counter()
        # a template may have no other session: the copy is taken while nothing reads db
        pg.sql("CREATE DATABASE %s TEMPLATE %s" % (part, db), "postgres")
        subprocess.run(pg.psql + ["-d", part, "-f", os.path.join(top, "scripts/data/partition-pg.sql")],
                       env=dict(pg.env, PGOPTIONS="-c client_min_messages=warning"), check=True)
        pg.sql("VACUUM ANALYZE", part)
        print("partitioned copy %s made in %.0f s" % (part, time.perf_counter() - t0))
    return part


def wait_for_standby(pg, host):
    """Until the standby at host has replayed everything the primary wrote so far."""
    if pg.sql("select pg_is_in_recovery()", "postgres", host=host).strip() != "t":
        sys.exit("%s is not a hot standby" % host)
    # the private cluster commits asynchronously: the insert position, not the flush, is what was written
    target = pg.sql("select pg_current_wal_insert_lsn()", "postgres").strip()
    for _ in range(3600):
        if pg.sql("select pg_last_wal_replay_lsn() >= '%s'::pg_lsn" % target, "postgres", host=host).strip() == "t":
            return
        time.sleep(1)
    sys.exit("the standby at %s did not catch up within an hour" % host)


def measure(a, pg, db, here, host=None):
    """Every selected button on db (its reports through the standby at host when given): button -> figures."""
    env, psql = pg.env, pg.psql
    cs = pg.cs.replace("DATABASE=%s;" % pg.db, "DATABASE=%s;" % db)
    reports_cs = cs.replace("SERVER=%s;" % os.environ["QS412_PG_HOST"], "SERVER=%s;" % host) if host else None
    at = pg.at(host)
    work = tempfile.mkdtemp(prefix="qs412-bench-hq-")

    def timed_psql(path):
        """psql's own \\timing of the file's statements, summed, in seconds (rows thrown away)."""
        r = subprocess.run(at + ["-d", db, "-o", "/dev/null", "-c", "\\timing on", "-f", path], env=env,
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit("psql failed on %s:\n%s" % (path, r.stderr[-2000:]))
        return sum(float(m) for m in re.findall(r"^Time: ([0-9.]+) ms", r.stdout + r.stderr, re.M)) / 1000.0

    print("database %s%s: %s tickets, %s redeemed in May 2024; load average %s" % (
        db, " (reports on the standby at %s)" % host if host else "", pg.sql("select count(*) from tk_i", db).strip(),
        pg.sql("select count(*) from tk_i where tkdateu >= '2024-05-01' and tkdateu < '2024-06-01'", db).strip(), load()))
    print("| button | statements | preview ready | client CPU | replay | floor | ratio to floor | ratio to replay | peak MB | load |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|")
    results = {}
    cases = dict(CASES)
    bank_b, bank_e = month_bounds(a.bank_month)
    cases[BANK] = (["--field", "textDateB=" + bank_b, "--field", "textDateE=" + bank_e,
                    "--save", os.path.join(work, "bank.txt")], [])
    for button, (fields, before) in cases.items():
        if a.only and button not in a.only:
            continue
        trace = os.path.join(work, "trace-%s.sql" % button)
        args = [tool_path(a), "--hq", "--apid", "ZHQ", "--timeout", "3600"]
        if reports_cs:
            args += ["--connect-reports", reports_cs]
        for b in before + [button]:
            args += ["--button", b]
        args += fields
        times, cpus, peak = [], [], 0.0
        for _ in range(a.runs):
            for old in (trace, os.path.join(work, "bank.txt")):
                if os.path.exists(old):
                    os.remove(old)
            inner, cpu, mb = run(args, env=dict(env, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1", QS412_CONNECT=cs))
            times.append(inner)
            cpus.append(cpu)
            peak = max(peak, mb)
        statements = [s for s in open(trace, encoding="utf-8").read().split("\n;\n") if s.strip()] \
            if os.path.exists(trace) else []
        if button == BANK:
            # the floor: the same statement and records through libpq alone, on the same server
            conninfo = "host=%s port=%s user=%s password=%s dbname=%s" % (
                host or os.environ["QS412_PG_HOST"], os.environ.get("QS412_PG_PORT", "5432"),
                os.environ.get("QS412_PG_USER", "postgres"), os.environ.get("QS412_PG_PASSWORD", ""), db)
            floors = []
            for _ in range(a.runs):
                out = os.path.join(work, "bank-floor.txt")
                r = subprocess.run([os.path.join(a.build, "bench/bench_bankfile_floor"), conninfo,
                                    bank_b.replace("/", "-"), bank_e.replace("/", "-"), out, TAX_NO],
                                   capture_output=True, text=True)
                f = r.stdout.split()
                if r.returncode != 0 or f[:1] != ["FLOOR"]:
                    sys.exit("bench_bankfile_floor failed: %s" % r.stderr)
                if open(out, "rb").read() != open(os.path.join(work, "bank.txt"), "rb").read():
                    sys.exit("the floor's bank file differs from ours")
                floors.append(float(f[1]))
                records = int(f[3])
            floor, replay = min(floors), 0.0
            button = "%s (%d records)" % (BANK, records)
        else:
            # the server's times swing from run to run as much as ours: the best of as many runs as the button had
            replay = min(timed_psql(trace) for _ in range(a.runs)) if statements else 0.0
            floor_file = os.path.join(here, "floors", button + ".sql")
            floor = min(timed_psql(floor_file) for _ in range(a.runs)) if os.path.exists(floor_file) else None
        ours = min(times)
        results[button.split()[0]] = dict(statements=len(statements), preview=ours, cpu=min(cpus), replay=replay,
                                          floor=floor, peak=peak, load=load())
        print("| %s | %d | %.2f s | %.2f s | %s | %s | %s | %s | %.0f | %s |" % (
            button, len(statements), ours, min(cpus), "%.2f s" % replay if replay else "-",
            "%.2f s" % floor if floor else "-", "%.1f×" % (ours / floor) if floor else "-",
            "%.1f×" % (ours / replay) if replay else "-", peak, load()))
        sys.stdout.flush()
    return results


def tool_path(a):
    return os.path.join(a.build, "tools/qs412-report/qs412-report")


def growth(small, large, name):
    """Each button's time against the smaller run's, beside its floor's growth."""
    print()
    print("Growth against %s:" % name)
    print("| button | preview small | preview large | ratio | floor small | floor large | floor ratio | replay ratio |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for button, r in large.items():
        s = small.get(button)
        if not s:
            continue
        fl = "%.1f×" % (r["floor"] / s["floor"]) if r["floor"] and s["floor"] else "-"
        rp = "%.1f×" % (r["replay"] / s["replay"]) if r["replay"] and s["replay"] else "-"
        print("| %s | %.2f s | %.2f s | %.1f× | %s | %s | %s | %s |" % (
            button, s["preview"], r["preview"], r["preview"] / s["preview"] if s["preview"] else 0,
            "%.2f s" % s["floor"] if s["floor"] else "-", "%.2f s" % r["floor"] if r["floor"] else "-", fl, rp))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--db")
    ap.add_argument("--generate", action="store_true")
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--only", nargs="*")
    ap.add_argument("--no-indexes", action="store_true", help="leave the index script out (to compare plans)")
    ap.add_argument("--partitioned", action="store_true", help="run on a copy with TK_I partitioned by month")
    ap.add_argument("--standby", metavar="HOST", help="read the reports through a hot standby of this server at HOST")
    ap.add_argument("--bank-month", default="2024-05", help="the bank file's month (YYYY-MM, or YYYY-MM:YYYY-MM)")
    ap.add_argument("--save", metavar="FILE", help="write the figures as JSON (for a later --against)")
    ap.add_argument("--against", metavar="DB|FILE", help="the smaller run to compare with: a database or a --save file")
    a = ap.parse_args()
    if not os.environ.get("QS412_PG_HOST"):
        sys.exit("QS412_PG_HOST is not set: start a server with scripts/pg-start")
    if not a.db:
        a.db = "bench_hq" if a.tickets == 1000000 else "bench_hq%d" % (a.tickets // 1000000)
    here = os.path.dirname(os.path.abspath(__file__))
    top = os.path.join(here, "..")
    a.build = os.path.abspath(a.build)
    a.gen = os.path.join(a.build, "tools/gen-demo-data/gen-demo-data")
    pg = Server(a.db)

    small = None
    if a.against and a.against.endswith(".json"):
        small = json.load(open(a.against, encoding="utf-8"))
    elif a.against:
        # the smaller database the same way: indexes, vacuum, the same buttons
        smaller = argparse.Namespace(**vars(a))
        smaller.db, smaller.tickets, smaller.generate = a.against, 1000000, False
        prepare(pg, smaller, top, a.against)
        db = partitioned_copy(pg, top, a.against) if a.partitioned else a.against
        if a.standby:
            wait_for_standby(pg, a.standby)
        small = measure(a, pg, db, here, a.standby)
        print()

    prepare(pg, a, top, a.db)
    db = partitioned_copy(pg, top, a.db) if a.partitioned else a.db
    if a.standby:
        wait_for_standby(pg, a.standby)
    results = measure(a, pg, db, here, a.standby)
    if a.save:
        json.dump(results, open(a.save, "w", encoding="utf-8"), indent=1)
    if small:
        growth(small, results, a.against)


if __name__ == "__main__":
    main()
