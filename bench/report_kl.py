#!/usr/bin/python3
"""Reports K and L at headquarters scale, against the replay of their statement
traces and against one set-based query that yields the same figures (the floor).

  bench/report_kl.py [--build build] [--db bench_kl] [--generate] [--tickets 1000000] [--stores 100] [--runs 2]

Needs a PostgreSQL server (QS412_PG_* in the environment). The database is
generated once by gen-demo-data (a headquarters chain: no sales tables, 24
months to 2024-12-31) and kept; --generate loads it anew. The index script
scripts/data/indexes-pg.sql is run on it first, as a site runs it after an
upgrade. Cases:

  K  已回收票券統計分析表 over 2024/01-2024/12, cut-off 2024/12/31, five day
     ranges 30, 60, 90, 180, 365: 3 + 5 statements per type, month and store.
  L  已回收票券來源分析表 for store 001, 2024/06, the same cut-off and ranges.

Each runs through qs412-report --hq to the finished preview (and its CSV) with
the statement trace on; psql replays the trace (the same statements, the same
server, rows thrown away); psql runs the floor query. The report's CSV is
checked against the floor's figures row by row. bench_writelog then writes the
statements the report logs, as it logs them, to time the activity log's share.
Last, the plan of the first statement of each kind.
"""
import argparse, csv, datetime, io, os, re, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from report_a import run, best  # noqa: E402
from benchpg import Server  # noqa: E402

CUTOFF = "2024-12-31"
RANGES = [30, 60, 90, 180, 365]


def range_filters(first):
    """The FILTER conditions of the n + 1 ranges for a sale month starting at `first` (an SQL expression)."""
    out, a = [], 0
    for b in RANGES:
        out.append("tkdateu >= %s + %d and tkdateu <= %s + %d and tkdateu <= date '%s'" % (first, a, first, b, CUTOFF))
        a = b + 1
    out.append("tkdateu >= %s + %d and tkdateu <= date '%s'" % (first, a, CUTOFF))
    return out


def floor_k():
    f = "date_trunc('month', tkdateS)::date"
    redeemed = "ustoreid <> '' and tkdateu >= %s and tkdateu <= date '%s'" % (f, CUTOFF)
    cols = ["tktype", "to_char(tkdateS, 'YYYY/MM')", "storeid", "count(*)", "coalesce(sum(tkprice), 0)"]
    cols += ["count(*) filter (where ustoreid <> '' and %s)" % c for c in range_filters(f)]
    cols += ["count(*) filter (where %s)" % redeemed, "coalesce(sum(tkprice) filter (where %s), 0)" % redeemed]
    return ("select " + ", ".join(cols) + " from tk_i where tkdateS >= date '2024-01-01' and tkdateS <= date '2024-12-31'"
            " group by 1, 2, 3 order by 1, 2, 3")


def floor_l(store, first, last):
    f = "date '%s'" % first
    redeemed = "tkdateu >= %s and tkdateu <= date '%s'" % (f, CUTOFF)
    cols = ["tktype", "ustoreid"]
    cols += ["count(*) filter (where %s)" % c for c in range_filters(f)]
    cols += ["count(*) filter (where %s)" % redeemed, "coalesce(sum(tkprice) filter (where %s), 0)" % redeemed]
    return ("select " + ", ".join(cols) + " from tk_i where tkdateS >= %s and tkdateS <= date '%s' and storeid = '%s'"
            " and ustoreid <> '' and tkdateu <= date '%s' group by 1, 2 order by 1, 2" % (f, last, store, CUTOFF))


def report_rows(path, width):
    """The rows of the report's type tables, from its CSV, each led by its type's name."""
    rows, name = {}, None
    for r in csv.reader(io.StringIO(open(path, encoding="cp950").read())):
        if r and r[0].startswith("票券類型:"):
            name = r[0][len("票券類型:"):]
        elif name and len(r) >= width and r[0] not in ("合計", "出售日期", "回收店別") and r[width - 1] != "":
            rows[(name,) + tuple(r[:width])] = True
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--db", default="bench_kl")
    ap.add_argument("--generate", action="store_true")
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--stores", type=int, default=100)
    ap.add_argument("--runs", type=int, default=2)
    ap.add_argument("--only", choices=["K", "L"])
    a = ap.parse_args()
    if not os.environ.get("QS412_PG_HOST"):
        sys.exit("QS412_PG_HOST is not set: start a server with scripts/pg-start")
    top = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    writelog = os.path.join(build, "bench/bench_writelog")
    pg = Server(a.db)
    env, psql, cs, sql = pg.env, pg.psql, pg.cs, pg.sql

    exists = sql("select 1 from pg_database where datname = '%s'" % a.db, "postgres").strip() == "1"
    if a.generate or not exists or not sql("select count(*) from tk_i").strip():
        sql("DROP DATABASE IF EXISTS %s" % a.db, "postgres")
        sql("CREATE DATABASE %s" % a.db, "postgres")
        subprocess.run(["nice", gen, "--pg", cs, "--no-sales", "--tickets", str(a.tickets), "--stores", str(a.stores),
                        "--end", "2024-12-31", "--months", "24", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
    t0 = time.perf_counter()
    subprocess.run(psql + ["-d", a.db, "-f", os.path.join(top, "scripts/data/indexes-pg.sql")],
                   env=dict(env, PGOPTIONS="-c client_min_messages=warning"), check=True)
    sql("ANALYZE tk_i")
    print("database %s: %s tickets; index script and ANALYZE %.1f s; load average %s" % (
        a.db, sql("select count(*) from tk_i").strip(), time.perf_counter() - t0, open("/proc/loadavg").read().split()[:3]))

    days = []
    for i, b in enumerate(RANGES):
        days += ["--field", "txtDayRange(%d)=%d" % (i, b)]
    cases = {
        "K": (["--button", "cmdPrintK", "--field", "txtMonthB=202401", "--field", "txtMonthE=202412",
               "--field", "txtEndDate=2024/12/31"] + days, floor_k()),
        "L": (["--button", "cmdPrintL", "--field", "txtUStoreID3=001", "--field", "txtMonthB=202406",
               "--field", "txtEndDate=2024/12/31"] + days, floor_l("001", "2024-06-01", "2024-06-30")),
    }
    work = tempfile.mkdtemp(prefix="qs412-bench-kl-")
    print("%-4s %9s %9s %9s %9s %8s %8s %8s %8s %8s" % ("case", "process", "handler", "replay", "floor", "h/replay",
                                                         "h/floor", "peak MB", "stmts", "log s"))
    for key, (args, floor) in cases.items():
        if a.only and key != a.only:
            continue
        trace = os.path.join(work, "trace-%s.sql" % key)
        out = os.path.join(work, "%s.csv" % key)

        def ours():
            if os.path.exists(trace):
                os.remove(trace)
            e = dict(env, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1", QS412_CONNECT=cs)
            return run([tool, "--hq", "--timeout", "3600", "--csv", out] + args, env=e)

        def timed_psql(cmd):
            """The psql process's wall time, and the statements' own time as \\timing reports it."""
            t = time.perf_counter()
            p = subprocess.run(cmd[:-2] + ["-c", "\\timing on"] + cmd[-2:], env=env, check=True, capture_output=True, text=True)
            wall = time.perf_counter() - t
            return wall, 0, sum(float(l.split()[1]) for l in p.stdout.splitlines() if l.startswith("Time:")) / 1000.0

        load = open("/proc/loadavg").read().split()[:3]
        t, peak, inner = best(a.runs, ours)
        r, _, _ = best(a.runs, lambda: timed_psql(psql + ["-d", a.db, "-o", "/dev/null", "-f", trace]))
        fl, _, fl_server = best(a.runs, lambda: timed_psql(psql + ["-d", a.db, "-o", "/dev/null", "-c", floor]))
        statements = [s for s in open(trace, encoding="utf-8").read().split("\n;\n") if s.strip()]
        lg = subprocess.run([writelog, trace], capture_output=True, text=True, check=True).stdout.strip()
        log_s = float(re.search(r"seconds ([\d.]+)", lg).group(1))
        print("%-4s %8.2fs %8.2fs %8.2fs %8.2fs %7.2fx %7.2fx %8.0f %8d %7.2fs  (load %s)"
              % (key, t, inner, r, fl, inner / r, inner / fl, peak, len(statements), log_s, " ".join(load)))
        print("     floor on the server alone (\\timing) %.2f s; handler / that %.2fx" % (fl_server, inner / fl_server))
        print("     activity log: %s; share of the handler %.1f %%" % (lg, 100.0 * log_s / inner))

        # the floor yields the report's figures
        names = dict(l.split("\t") for l in sql("select code, dscp from xxcode where codetype = 'TKType1'").splitlines())
        mine = report_rows(out, len(RANGES) + 7 if key == "K" else len(RANGES) + 3)
        theirs = {}
        for line in sql(floor).splitlines():
            c = line.split("\t")
            if key == "K":
                typ, month, store, sold, _, *rest = c
                ranges, redeemed = rest[:len(RANGES) + 1], rest[len(RANGES) + 1]
                days_counted = (datetime.date.fromisoformat(CUTOFF) - datetime.date(int(month[:4]), int(month[5:]), 1)).days + 1
                row = [month, store, str(days_counted), sold] + ranges + [redeemed, str(int(sold) - int(redeemed))]
            else:
                typ, store, *rest = c
                ranges, redeemed = rest[:len(RANGES) + 1], rest[len(RANGES) + 1]
                row = [store] + ranges + [redeemed]
            theirs[(names.get(typ, typ),) + tuple(row)] = True
        same = set(mine) == set(theirs)
        print("     floor and report agree on %d rows: %s" % (len(theirs), "yes" if same else "NO"))
        if not same:
            print("     only in the report: %s" % sorted(set(mine) - set(theirs))[:5])
            print("     only in the floor:  %s" % sorted(set(theirs) - set(mine))[:5])

        # the plan of the first statement of each kind
        kinds = {}
        for s in statements:
            low = " ".join(s.lower().split())
            kind = ("types" if "distinct tktype" in low else "stores" if "distinct storeid" in low or "distinct ustoreid" in low
                    else "range" if "tkdateu >=" in low and low.count("tkdateu <=") == 2 else
                    "redeemed" if "tkdateu" in low else "sold" if "count(*)" in low else "other")
            kinds.setdefault(kind, s)
        kinds.pop("other", None)
        for kind, s in kinds.items():
            plan = sql("explain (costs off) " + s.strip().rstrip(";"))
            print("     plan of a %s statement:\n       %s" % (kind, "\n       ".join(plan.strip().splitlines())))


if __name__ == "__main__":
    main()
