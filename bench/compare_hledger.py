#!/usr/bin/env python3
"""Times `merivane-cmd project` on the heavy plan against hledger's forecast of
the same plan's journal, alternating the two in one run, and prints the
medians and their ratio.

usage: compare_hledger.py BUILD_DIR [ROUNDS]
  BUILD_DIR holds tools/merivane-cmd and bench/generate-heavy-plan (an
  optimised build, e.g. build-rel).
"""
import datetime
import os
import statistics
import subprocess
import sys
import tempfile
import time


def timed(cmd, env):
    start = time.perf_counter()
    done = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{cmd[0]} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    return elapsed


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 15
    cmd = os.path.join(build, "tools", "merivane-cmd")
    gen = os.path.join(build, "bench", "generate-heavy-plan")
    hledger = "/usr/bin/hledger"

    with tempfile.TemporaryDirectory(prefix="merivane-compare-") as tmp:
        db = os.path.join(tmp, "heavy.db")
        journal = os.path.join(tmp, "heavy.journal")
        subprocess.run([gen, db, journal], check=True)
        env = dict(os.environ, MERIVANE_DB=db, XDG_DATA_HOME=tmp)

        today = datetime.date.today()
        start = today.replace(day=1).isoformat()
        end = "2069-01-01"
        ours = [cmd, "--no-startup", "project", '{"req":{}}']
        theirs = [hledger, "-f", journal, "bal", f"--forecast={start}..{end}", "-M", "-H"]

        # One untimed run of each warms the file cache.
        timed(ours, env)
        timed(theirs, env)
        a, b = [], []
        for _ in range(rounds):
            a.append(timed(ours, env))
            b.append(timed(theirs, env))

    ma, mb = statistics.median(a), statistics.median(b)
    print(f"cores: {os.cpu_count()}  rounds: {rounds}  months: {start}..{end}")
    print(f"merivane-cmd project : median {ma * 1000:8.1f} ms  (min {min(a) * 1000:.1f})")
    print(f"hledger bal forecast : median {mb * 1000:8.1f} ms  (min {min(b) * 1000:.1f})")
    print(f"ratio of medians     : {mb / ma:.1f}x")


if __name__ == "__main__":
    main()
