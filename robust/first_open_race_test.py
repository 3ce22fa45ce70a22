#!/usr/bin/env python3
"""Runners started at the same moment on a plan that does not exist yet
(two windows of a file manager, a script and the app): every one answers
its write, one plan is left with every row written, and no build file is
left beside it. Each round starts the runners together behind a shared
start signal, so their first opens meet.

Usage: first_open_race_test.py MERIVANE_CMD [RUNNERS] [ROUNDS]
"""
import json
import os
import subprocess
import sys
import tempfile

CMD = sys.argv[1]
RUNNERS = int(sys.argv[2]) if len(sys.argv) > 2 else 6
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 6
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


with tempfile.TemporaryDirectory() as work:
    for round_no in range(ROUNDS):
        folder = os.path.join(work, f"round{round_no}")
        plan = os.path.join(folder, "plan.db")
        env = dict(os.environ, HOME=os.path.join(work, "home"), XDG_DATA_HOME=os.path.join(work, "data"),
                   MERIVANE_DB=plan)
        # Each runner waits for its start signal (a line on its standard
        # input) before it runs, so all begin together.
        runners = []
        for i in range(RUNNERS):
            body = json.dumps({"body": {"name": f"Runner {i}", "type": "checking", "current_balance": i}})
            runners.append(subprocess.Popen(["sh", "-c", 'read go && exec "$@"', "_", CMD, "create_account", body],
                                            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE, text=True))
        for proc in runners:
            proc.stdin.write("go\n")
            proc.stdin.flush()
        for proc in runners:
            proc.stdin.close()
        for i, proc in enumerate(runners):
            out, err = proc.stdout.read(), proc.stderr.read()
            proc.wait(timeout=120)
            check(proc.returncode == 0, f"round {round_no} runner {i} answers: {out.strip()} {err.strip()}")
        r = subprocess.run([CMD, "--no-startup", "list_accounts"], env=env, capture_output=True, text=True,
                           timeout=120)
        check(r.returncode == 0, f"round {round_no}: the plan reads: {r.stdout} {r.stderr}")
        if r.returncode == 0:
            names = sorted(a["name"] for a in json.loads(r.stdout))
            want = sorted(f"Runner {i}" for i in range(RUNNERS))
            check(names == want, f"round {round_no}: the plan holds {names}, not {want}")
        left = sorted(n for n in os.listdir(folder) if n != "plan.db")
        check(left == [], f"round {round_no}: left beside the plan: {left}")

print(f"{ROUNDS * RUNNERS - len(failures)} passed, {len(failures)} failed")
sys.exit(1 if failures else 0)
