#!/usr/bin/env python3
"""Times `merivane-cmd project` on the heavy plan against hledger's forecast of
the same plan's journal, alternating the two in one run, and prints the
medians, their ratio and the peak memory of each.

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
    """Wall time in seconds and peak resident memory in KiB of one run."""
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    # wait4 gives this child's own peak, not the largest of all children.
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"{cmd[0]} failed ({code}): {err.decode(errors='replace')}")
    return elapsed, usage.ru_maxrss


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
        a, b, ram_a, ram_b = [], [], [], []
        for _ in range(rounds):
            t, ram = timed(ours, env)
            a.append(t)
            ram_a.append(ram)
            t, ram = timed(theirs, env)
            b.append(t)
            ram_b.append(ram)

    ma, mb = statistics.median(a), statistics.median(b)
    print(f"cores: {os.cpu_count()}  rounds: {rounds}  months: {start}..{end}  load: {os.getloadavg()[0]:.1f}")
    print(f"merivane-cmd project : median {ma * 1000:8.1f} ms  (min {min(a) * 1000:.1f})  peak {max(ram_a) / 1024:.1f} MiB")
    print(f"hledger bal forecast : median {mb * 1000:8.1f} ms  (min {min(b) * 1000:.1f})  peak {max(ram_b) / 1024:.1f} MiB")
    print(f"ratio of medians     : {mb / ma:.1f}x")


if __name__ == "__main__":
    main()
