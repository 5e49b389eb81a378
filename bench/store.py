#!/usr/bin/python3
"""The long lists on a store's own SQLite database: A, B, C and H over May
2024 with the store fields emptied (the whole chain's redemptions), to the
finished preview, against the replay of each button's statement trace by the
sqlite3 shell (the same statements, rows thrown away).

  bench/store.py [--build build] [--db FILE] [--tickets 1000000] [--runs 3] [--only BUTTON ...]

The database is written once by gen-demo-data (120 stores, the given tickets,
about 100,000 redemptions in May 2024, seed 1; it runs the store's index
script itself) and kept for the next run; --generate writes it anew. The load
average before the run is printed with the table.
"""
import argparse, os, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from hq import run  # noqa: E402

BUTTONS = ["cmdPrint1", "cmdPrint2", "cmdPrint3", "cmdPrintH"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(os.path.dirname(__file__), "..", "build"))
    ap.add_argument("--db", default=os.path.join(tempfile.gettempdir(), "qs412-bench-store1m.db"))
    ap.add_argument("--generate", action="store_true")
    ap.add_argument("--tickets", type=int, default=1000000)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--only", nargs="*")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    tool = os.path.join(build, "tools/qs412-report/qs412-report")
    gen = os.path.join(build, "tools/gen-demo-data/gen-demo-data")
    if a.generate or not os.path.exists(a.db):
        t0 = time.perf_counter()
        subprocess.run(["nice", gen, "--sqlite", a.db, "--replace", "--tickets", str(a.tickets), "--stores", "120",
                        "--end", "2024-06-30", "--redeemed-in", "2024-05=100000", "--seed", "1"], check=True,
                       stdout=subprocess.DEVNULL)
        print("written in %.0f s" % (time.perf_counter() - t0))
    print("database %s: %s tickets; load average %s" % (
        a.db, subprocess.run(["sqlite3", a.db, "select count(*) from TK_I"], capture_output=True, text=True).stdout.strip(),
        " ".join(open("/proc/loadavg").read().split()[:3])))
    work = tempfile.mkdtemp(prefix="qs412-bench-store-")
    cs = "DRIVER={SQLite3 ODBC Driver};Database=%s;" % a.db
    print("| button | preview ready | client CPU | replay | ratio to replay | peak MB |")
    print("|---|---:|---:|---:|---:|---:|")
    for button in BUTTONS:
        if a.only and button not in a.only:
            continue
        trace = os.path.join(work, "trace-%s.sql" % button)
        args = [tool, "--connect", cs, "--button", button, "--field", "txtUStoreID=",
                "--field", "textDateB=2024/05/01", "--field", "textDateE=2024/05/31"]
        times, cpus, peak = [], [], 0.0
        for _ in range(a.runs):
            if os.path.exists(trace):
                os.remove(trace)
            inner, cpu, mb = run(args, env=dict(os.environ, QS412_SQL_TRACE=trace, QS412_REPORT_TIMING="1"))
            times.append(inner)
            cpus.append(cpu)
            peak = max(peak, mb)
        replays = []
        for _ in range(a.runs):
            t0 = time.perf_counter()
            subprocess.run(["sqlite3", a.db, ".read " + trace], stdout=subprocess.DEVNULL, check=True)
            replays.append(time.perf_counter() - t0)
        print("| %s | %.2f s | %.2f s | %.2f s | %.1f× | %.0f |" % (
            button, min(times), min(cpus), min(replays), min(times) / min(replays), peak))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
