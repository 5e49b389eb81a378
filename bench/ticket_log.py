#!/usr/bin/python3
"""The ticket queries of the "票券記錄查詢" page at headquarters scale, against
the replay of their own statement trace, with and without a trigram index on
xxAPLOG.LogMsg.

  bench/ticket_log.py [--build build] [--db bench_log] [--tickets 1000000] [--runs 3] [--keep]

Needs the PostgreSQL of QS412_PG_* (the shared test server or scripts/pg-start).
The database (default bench_log) is made by gen-demo-data (a chain of 120
stores, the tickets), then its activity log is replaced by 1,000,000 entries:
100,000 cancelled redemptions of random tickets, 900,000 other entries of the
point-of-sale programs. Each case runs qs412-report with the statement trace
on; the baseline replays that trace with psql (same statements, same server,
rows thrown away) twice: the statements' own times as psql's \timing reports
them ("replay"), and the whole psql process with its start-up and connection
("psql run"). "handler" is the time from the click to the grid (or the
preview) being ready, inside our process; "process" our whole run with its
start-up. The ratio is handler / replay.
"""
import argparse, os, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from benchpg import Server  # noqa: E402

def replay(cmd, env):
    """The whole replay's wall time and the sum of its statements' times (psql's \\timing)."""
    t0 = time.perf_counter()
    p = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    wall = time.perf_counter() - t0
    if p.returncode != 0:
        sys.exit(f"replay failed: {p.stderr.decode(errors='replace')}")
    ms = [float(l.split()[1]) for l in p.stdout.decode().splitlines() if l.startswith("Time:")]
    return wall, sum(ms) / 1000.0

def run(cmd, env=None):
    t0 = time.perf_counter()
    p = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = time.perf_counter() - t0
    err = p.stderr.decode(errors="replace")
    if p.returncode != 0:
        sys.exit(f"failed ({p.returncode}): {' '.join(cmd)}\n{err}")
    inner = [float(l.split()[-2]) for l in err.splitlines() if l.startswith("timing:")]
    return wall, inner[0] if inner else wall, err

def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--db", default="bench_log")
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--keep", action="store_true", help="reuse the database of an earlier run")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    pg = Server(a.db)
    env, psql, cs = pg.env, pg.psql, pg.cs
    def sql(*statements, out=False):
        cmd = psql + ["-d", a.db, "-At"] + sum((["-c", s] for s in statements), [])
        r = subprocess.run(cmd, env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return r.stdout.decode()

    if not a.keep:
        subprocess.run(psql + ["-d", "postgres", "-c", "DROP DATABASE IF EXISTS " + a.db, "-c", "CREATE DATABASE " + a.db],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        subprocess.run([gen, "--pg", cs, "--tickets", str(a.tickets), "--stores", "120", "--end", "2024-06-30", "--seed", "1"],
                       check=True, stdout=subprocess.DEVNULL)
        sql("SELECT setseed(0.17)",
            "TRUNCATE xxAPLOG",
            # cancellations of random tickets, logged as the point-of-sale programs write them
            "INSERT INTO xxAPLOG (UserID, LoginWS, ProgID, ActionID, LogMsg, Remark, FileDate)"
            " SELECT 'U01', i.StoreID || '-WS0' || (1 + (i.RNo % 3)), 'ZQ101', '票券取消回收',"
            "        '取消回收:' || coalesce(c.Dscp, i.TKType) || '券號:' || i.TKNo, '',"
            "        i.TKDateS + interval '1 day' + (i.RNo % 36000) * interval '1 second'"
            "   FROM (SELECT * FROM TK_I ORDER BY random() LIMIT 100000) i"
            "   LEFT JOIN xxCODE c ON c.CodeType = 'TKType1' AND c.Code = i.TKType",
            "INSERT INTO xxAPLOG (UserID, LoginWS, ProgID, ActionID, LogMsg, Remark, FileDate)"
            " SELECT 'U01', 'S' || lpad((g % 120)::text, 3, '0') || '-WS01', 'ZQ101',"
            "        (ARRAY['登入系統','登出系統','列印報表','開錢櫃'])[1 + g % 4],"
            "        (ARRAY['使用者登入','使用者登出','日結報表','開錢櫃:無交易'])[1 + g % 4], '',"
            "        timestamp '2023-07-01' + g * interval '30 seconds'"
            "   FROM generate_series(1, 900000) g",
            "ANALYZE xxAPLOG")
    # the ticket to follow: one with a cancellation, given two more
    tktype, name, tkno = sql(
        "SELECT i.TKType, c.Dscp, i.TKNo FROM xxAPLOG l JOIN TK_I i ON l.LogMsg = '取消回收:' || (SELECT Dscp FROM xxCODE"
        " WHERE CodeType = 'TKType1' AND Code = i.TKType) || '券號:' || i.TKNo"
        " JOIN xxCODE c ON c.CodeType = 'TKType1' AND c.Code = i.TKType"
        " WHERE l.ActionID = '票券取消回收' ORDER BY l.RNo LIMIT 1").strip().split("|")
    if not a.keep:
        sql("INSERT INTO xxAPLOG (UserID, LoginWS, ProgID, ActionID, LogMsg, Remark, FileDate)"
            " SELECT UserID, LoginWS, ProgID, ActionID, LogMsg, Remark, FileDate + k * interval '1 day' FROM xxAPLOG,"
            " generate_series(1, 2) k WHERE LogMsg = '取消回收:%s券號:%s'"
            % (name.replace("'", "''"), tkno.replace("'", "''")), "ANALYZE xxAPLOG")  # names hold quotes ("Baker's")
    counts = sql("SELECT count(*), count(*) FILTER (WHERE ActionID = '票券取消回收') FROM xxAPLOG").strip()
    print("xxAPLOG entries, cancellations: %s; TK_I: %s tickets; following %s %s %s"
          % (counts, sql("SELECT count(*) FROM TK_I").strip(), tktype, name, tkno))

    fields = ["--field", "txtTKType2=" + tktype, "--field", "txtTKTypeName2=" + name, "--field", "txtTKNo=" + tkno]
    cases = [("cmdQueryB (ticket record query)", ["--button", "cmdQueryB"] + fields),
             ("cmdQuery, type name given", ["--button", "cmdQuery"] + fields),
             ("cmdQuery, no type name", ["--button", "cmdQuery", "--field", "txtTKNo=" + tkno]),
             ("cmdPrintG (query + report G preview)", ["--button", "cmdPrintG"] + fields)]
    work = tempfile.mkdtemp(prefix="qs412-bench-log-")
    trace = os.path.join(work, "trace.sql")
    drop = "DROP INDEX IF EXISTS ix_xxaplog_logmsg_trgm"
    create = ["CREATE EXTENSION IF NOT EXISTS pg_trgm",
              "CREATE INDEX IF NOT EXISTS ix_xxaplog_logmsg_trgm ON xxAPLOG USING gin (LogMsg gin_trgm_ops)"]
    for label, setup in (("no trigram index", [drop]), ("trigram index", create)):
        t0 = time.perf_counter()
        sql(*setup, "ANALYZE xxAPLOG")
        print("\n== %s (set up in %.1f s; index size %s)" % (label, time.perf_counter() - t0,
              sql("SELECT coalesce(pg_size_pretty(pg_relation_size(to_regclass('ix_xxaplog_logmsg_trgm'))), '-')").strip()))
        print("%-40s %9s %9s %9s %9s %7s %7s" % ("case", "process", "handler", "psql run", "replay", "ratio", "rows"))
        for name_, args in cases:
            ours, replays, rows = [], [], 0
            for _ in range(a.runs):
                if os.path.exists(trace):
                    os.remove(trace)
                csv = os.path.join(work, "grid.csv")
                wall, inner, _ = run([tool, "--connect", cs, "--apid", "ZHQ"] + args + ["--csv", csv],
                                     env=dict(env, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1"))
                ours.append((wall, inner))
                if os.path.exists(csv):
                    rows = sum(1 for _ in open(csv, "rb")) - 1
                    os.remove(csv)
                replays.append(replay(psql + ["-d", a.db, "-o", "/dev/null", "-c", "\\timing on", "-f", trace], env))
            wall = min(o[0] for o in ours)
            inner = min(o[1] for o in ours)
            rwall = min(r[0] for r in replays)
            rep = min(r[1] for r in replays)
            print("%-40s %8.3fs %8.3fs %8.3fs %8.3fs %6.2fx %7s" % (name_, wall, inner, rwall, rep, inner / rep, rows))
        # the plan of the log query without a type name (the widest)
        plan = sql("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, SUMMARY ON) Select loginws , logmsg , filedate from xxaplog "
                   " Where logmsg like '%%%s'   and actionid  = '票券取消回收'  order by filedate " % tkno)
        print("plan:\n  " + "\n  ".join(plan.strip().splitlines()))
    sql(drop)

if __name__ == "__main__":
    main()
