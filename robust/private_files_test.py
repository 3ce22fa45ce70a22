#!/usr/bin/env python3
"""Every file and folder the programs make or upgrade is their user's own:
started under umask 022, the runner (a first start, the preferences, the
upgrade of a plan an earlier release left 0644 in a 0755 folder), the
loopback bridge and the window leave folders 0700 and files 0600 behind.
What an earlier release left readable by everyone in the program's folder
(the folder itself, the preferences, the plan's folder and file, the web
view's data) is private after the first run of each program that writes
there, not only after a later one.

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


def leave_lax(root):
    """What an earlier release left under umask 022: folders 0755, files 0644."""
    for folder, dirs, files in os.walk(root):
        os.chmod(folder, 0o755)
        for f in files:
            os.chmod(os.path.join(folder, f), 0o644)


def seed_lax(folder, files):
    """A program folder as an earlier release left it, holding `files`."""
    for name in files:
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write("{}" if name.endswith(".json") else "x")
    leave_lax(folder)


def run_window(data, until):
    """Starts the window on `data` under umask 022 and ends it once `until()`
    holds (or after 90 s)."""
    proc = subprocess.Popen([WINDOW], env=environment(work, data), preexec_fn=lax_umask,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 90
        while time.time() < deadline and proc.poll() is None and not until():
            time.sleep(0.5)
    finally:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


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
    old = os.path.join(work, "upgrade-data", "com.merivane", "data")
    os.makedirs(old)
    os.chmod(old, 0o755)
    plan = os.path.join(old, "merivane.db")
    shutil.copyfile(LEGACY, plan)
    os.chmod(plan, 0o644)
    r = run_cmd(environment(work, os.path.join(work, "upgrade-data"), plan), "list_accounts")
    check(r.returncode == 0, f"list_accounts on the upgraded plan answers: {r.stdout} {r.stderr}")
    check(os.path.exists(plan + ".pre-migration.bak"), "the upgrade kept a copy")
    walk_is_private(old, "the upgrade")

    # A plan the user keeps outside the program's folder (in Documents, or
    # named relative to the home folder it is run from): its file and the
    # files made beside it are private, every folder keeps the user's bits
    # (setgid included).
    docs = os.path.join(work, "home", "Documents")
    os.makedirs(docs)
    os.chmod(docs, 0o2755)
    os.chmod(os.path.join(work, "home"), 0o755)
    shutil.copyfile(LEGACY, os.path.join(docs, "old.db"))
    os.chmod(os.path.join(docs, "old.db"), 0o644)
    write = json.dumps({"body": {"name": "Elsewhere", "type": "checking", "current_balance": 1}})
    for plan, cwd in [(os.path.join(docs, "plan.db"), None), (os.path.join(docs, "old.db"), None),
                      ("plan2.db", os.path.join(work, "home"))]:
        env = environment(work, os.path.join(work, "elsewhere-data"), plan)
        for args in (["create_account", write], ["--no-startup", "create_account", write]):
            r = subprocess.run([CMD, *args], env=env, preexec_fn=lax_umask, capture_output=True, text=True,
                               timeout=120, cwd=cwd)
            check(r.returncode == 0, f"{args[:-1]} on {plan} answers: {r.stdout} {r.stderr}")
        full = os.path.join(cwd or "", plan)
        for made in [full, full + ".pre-migration.bak"]:
            if made == full or plan.endswith("old.db"):
                mode = stat.S_IMODE(os.stat(made).st_mode)
                check(mode == 0o600, f"{made} is {mode:o}, not 600")
        for folder, want in [(docs, 0o2755), (os.path.join(work, "home"), 0o755)]:
            mode = stat.S_IMODE(os.stat(folder).st_mode)
            check(mode == want, f"a plan at {plan} left {folder} {mode:o}, not {want:o}")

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

        def page_kept():
            # The page has been read once the web view keeps something of it.
            stored = [f for _, _, fs in os.walk(os.path.join(folder, "webview")) for f in fs]
            return bool(stored) and os.path.exists(os.path.join(folder, "webview-cache"))

        run_window(data, page_kept)
        check(os.path.exists(os.path.join(folder, "webview")), "the window made its web data folder")
        walk_is_private(folder, "the window")

    # An earlier release's folder, 0755 with its files 0644: one run of each
    # writer leaves it private. The preferences first (their writer runs
    # before the plan is opened), then a command that opens the plan.
    data = os.path.join(work, "earlier-prefs")
    folder = os.path.join(data, "com.merivane")
    seed_lax(folder, ["app-prefs.json"])
    r = run_cmd(environment(work, data), "set_update_check", json.dumps({"enabled": False}))
    check(r.returncode == 0, f"set_update_check on an earlier folder answers: {r.stdout} {r.stderr}")
    walk_is_private(folder, "the preferences in an earlier release's folder")

    data = os.path.join(work, "earlier-plan")
    folder = os.path.join(data, "com.merivane")
    r = run_cmd(environment(work, data), "get_app_prefs")
    check(r.returncode == 0, f"a first start answers: {r.stdout} {r.stderr}")
    seed_lax(folder, ["app-prefs.json"])
    check(os.path.exists(os.path.join(folder, "data", "merivane.db")), "the first start built the plan")
    # A start that opens the plan, and a write without the start-up step.
    spare = json.dumps({"body": {"name": "Spare", "type": "checking", "current_balance": 1}})
    for command, args in [("list_accounts", []), ("create_account", ["--no-startup", "create_account", spare])]:
        leave_lax(folder)
        r = run_cmd(environment(work, data), *(args or [command]))
        check(r.returncode == 0, f"{command} on an earlier folder answers: {r.stdout} {r.stderr}")
        walk_is_private(folder, f"{command} in an earlier release's folder")

    if WINDOW:
        data = os.path.join(work, "earlier-window")
        folder = os.path.join(data, "com.merivane")
        seed_lax(folder, ["app-prefs.json", "webview/localstorage/merivane_app_0.localstorage",
                          "webview-cache/cache/entry"])
        marker = os.path.join(folder, "data", "merivane.db")
        run_window(data, lambda: os.path.exists(marker))
        walk_is_private(folder, "the window in an earlier release's folder")

print(f"{len(failures)} failed")
sys.exit(1 if failures else 0)
