#!/usr/bin/env python3
"""Every file and folder the programs make or upgrade is their user's own:
started under umask 022, the runner (a first start, the preferences, the
upgrade of a plan an earlier release left 0644 in a 0755 folder), the
loopback bridge and the window leave folders 0700 and files 0600 behind.

Usage: private_files_test.py MERIVANE_CMD MERIVANE_WEB LEGACY_PLAN [MERIVANE]
(the window is started when its program is given; it needs an X server,
the test then runs under xvfb-run).
"""
import http.client
import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import urllib.parse

CMD, WEB, LEGACY = sys.argv[1:4]
WINDOW = sys.argv[4] if len(sys.argv) > 4 else None
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def lax_umask():
    os.umask(0o022)


def environment(work, data, plan=None):
    env = dict(os.environ)
    env["HOME"] = os.path.join(work, "home")
    env["XDG_DATA_HOME"] = data
    env.pop("MERIVANE_DB", None)
    if plan is not None:
        env["MERIVANE_DB"] = plan
    return env


def walk_is_private(root, what):
    """Each folder under `root` (itself included) is 0700 and each file 0600."""
    seen = 0
    for folder, dirs, files in os.walk(root):
        for path in [folder] + [os.path.join(folder, f) for f in files]:
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                continue
            want = 0o700 if stat.S_ISDIR(st.st_mode) else 0o600
            seen += 1
            check(stat.S_IMODE(st.st_mode) == want,
                  f"{what}: {os.path.relpath(path, root)} is {stat.S_IMODE(st.st_mode):o}, not {want:o}")
    check(seen > 1, f"{what}: the program made nothing under {root}")


def run_cmd(env, *args):
    return subprocess.run([CMD, *args], env=env, preexec_fn=lax_umask, capture_output=True, text=True, timeout=120)


with tempfile.TemporaryDirectory() as work:
    os.umask(0o022)
    os.makedirs(os.path.join(work, "home"))

    # The runner's first start builds the plan; a change of the preferences
    # writes their file.
    data = os.path.join(work, "runner-data")
    r = run_cmd(environment(work, data), "set_update_check", json.dumps({"enabled": True}))
    check(r.returncode == 0, f"set_update_check answers: {r.stdout} {r.stderr}")
    walk_is_private(os.path.join(data, "com.merivane"), "the runner")

    # A plan of an earlier release, 0644 in a 0755 folder, upgraded by a start.
    old = os.path.join(work, "old-plan")
    os.makedirs(old)
    os.chmod(old, 0o755)
    plan = os.path.join(old, "merivane.db")
    shutil.copyfile(LEGACY, plan)
    os.chmod(plan, 0o644)
    r = run_cmd(environment(work, os.path.join(work, "upgrade-data"), plan), "list_accounts")
    check(r.returncode == 0, f"list_accounts on the upgraded plan answers: {r.stdout} {r.stderr}")
    check(os.path.exists(plan + ".pre-migration.bak"), "the upgrade kept a copy")
    walk_is_private(old, "the upgrade")

    # The bridge: its first start and a change of the preferences.
    data = os.path.join(work, "web-data")
    proc = subprocess.Popen([WEB], env=environment(work, data), preexec_fn=lax_umask, stdout=subprocess.PIPE,
                            text=True)
    try:
        address = urllib.parse.urlsplit(proc.stdout.readline().strip())
        token = urllib.parse.parse_qs(address.query)["token"][0]
        conn = http.client.HTTPConnection("127.0.0.1", address.port, timeout=60)
        body = json.dumps({"name": "set_update_check", "args": {"enabled": False}})
        conn.request("POST", "/__merivane/invoke", body, {"Host": address.netloc, "Merivane-Secret": token,
                                                          "Content-Type": "application/json"})
        answer = conn.getresponse().read()
        check(json.loads(answer).get("ok") is True, f"the bridge's set_update_check answers: {answer[:200]!r}")
        conn.close()
    finally:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=30)
    walk_is_private(os.path.join(data, "com.merivane"), "the bridge")

    # The window: its first start, with the web view's data and caches.
    if WINDOW:
        data = os.path.join(work, "window-data")
        folder = os.path.join(data, "com.merivane")
        proc = subprocess.Popen([WINDOW], env=environment(work, data), preexec_fn=lax_umask,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            # The page has been read once the web view keeps something of it.
            deadline = time.time() + 90
            while time.time() < deadline and proc.poll() is None:
                stored = [f for _, _, fs in os.walk(os.path.join(folder, "webview")) for f in fs]
                if stored and os.path.exists(os.path.join(folder, "webview-cache")):
                    break
                time.sleep(0.5)
        finally:
            proc.send_signal(signal.SIGTERM)
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        check(os.path.exists(os.path.join(folder, "webview")), "the window made its web data folder")
        walk_is_private(folder, "the window")

print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
