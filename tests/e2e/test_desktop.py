"""The program as a desktop citizen, under Xvfb with the CLI stand-in beside it: it opens where
it was closed, and its graph follows the workspace's files and the focus without a click.

Run by CTest (see CMakeLists.txt here), or by hand:
    TWDESKTOP=build/default/bin/twdesktop FAKE_TW=build/default/bin/fake-tw E2E_OUT=/tmp/e2e \
        /usr/bin/python3 tests/e2e/test_desktop.py
"""

import json
import os
import signal
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import StandInRun, wait_until  # noqa: E402

RUN = StandInRun()
SESSION = None
STATUS = "workspace status --json"


def setUpModule():
    global SESSION
    SESSION = RUN.open()


def tearDownModule():
    RUN.close()


def graph(core_dirty=False, app_ahead=0):
    return {"nodes": [{"id": "app", "name": "App", "root": True, "ref": "v1", "branch": "main",
                       "ahead": app_ahead},
                      {"id": "core", "name": "Core", "ref": "v1", "branch": "main",
                       "dirty": core_dirty}]}


def scenario(status_delay_ms=0, **state):
    return {"rules": [
        {"args": "workspace list --json", "output": json.dumps({"workspaces": []}) + "\n"},
        {"args": STATUS, "delay_ms": status_delay_ms, "output": json.dumps(graph(**state)) + "\n"},
    ], "default": {"output": "unknown command\n", "exit": 2}}


def settings_path(config_home):
    return os.path.join(config_home, "twdesktop", "settings.ini")


def start(config_home=None, **options):
    env = {"XDG_CONFIG_HOME": config_home} if config_home else {}
    return RUN.app(scenario=scenario(), env=env, **options)


def cli_runs_alive(app):
    """The stand-in's runs that are still alive (a process that has ended is a zombie at most,
    until its parent collects it)."""
    alive = []
    for entry in app.log():
        try:
            with open(f"/proc/{entry['pid']}/stat") as stat:
                if stat.read().rsplit(")", 1)[1].split()[0] != "Z":
                    alive.append(entry["pid"])
        except OSError:
            pass
    return alive


class GeometryTest(unittest.TestCase):
    def test_the_window_opens_where_it_was_closed(self):
        config = tempfile.mkdtemp(prefix="config-", dir=SESSION.scratch)
        with start(config) as app:
            app.wait_status("  status updated.")
            first = app.geometry()
            wid = str(app.window_id())
            app._x("windowsize", "--sync", wid, "1000", "640")
            app._x("windowmove", "--sync", wid, "123", "77")
            wait_until(lambda: app.geometry() == (123, 77, 1000, 640), what="moved and resized")
            code, _ = app.close_window()
            self.assertEqual(code, 0)
        with open(settings_path(config)) as saved:
            text = saved.read()
        self.assertIn("width=1000", text)
        self.assertIn("x=123", text)
        with start(config) as app:
            app.wait_status("  status updated.")
            self.assertEqual(app.geometry(), (123, 77, 1000, 640))
            self.assertNotEqual(first[2:], (1000, 640))

    def test_a_session_that_ends_keeps_the_place_too(self):
        # The window is left open until the session ends (SIGTERM, SIGHUP), or the program is
        # stopped from its terminal (SIGINT): each ends it as a close would, place kept, status
        # 0, and no CLI run left behind.
        for number, (sig, place) in enumerate([(signal.SIGTERM, (123, 77, 1000, 640)),
                                               (signal.SIGHUP, (40, 30, 820, 600)),
                                               (signal.SIGINT, (300, 60, 760, 500))]):
            with self.subTest(sig.name):
                config = tempfile.mkdtemp(prefix="config-", dir=SESSION.scratch)
                with start(config) as app:
                    app.wait_status("  status updated.")
                    wid = str(app.window_id())
                    app._x("windowsize", "--sync", wid, str(place[2]), str(place[3]))
                    app._x("windowmove", "--sync", wid, str(place[0]), str(place[1]))
                    wait_until(lambda: app.geometry() == place, what="moved and resized")
                    # A read that would run for a minute is under way.
                    app.write_scenario(scenario(status_delay_ms=60000))
                    runs = len(app.log())
                    app.press("↻ Refresh")
                    app.wait_log(lambda log: len(log) > runs and
                                 log[runs]["pid"] in cli_runs_alive(app), what="the long read")
                    app.process.send_signal(sig)
                    self.assertEqual(app.process.wait(60), 0)
                    wait_until(lambda: not cli_runs_alive(app), timeout=15,
                               what="the read to be stopped")
                with open(settings_path(config)) as saved:
                    text = saved.read()
                self.assertIn(f"width={place[2]}", text)
                self.assertIn(f"x={place[0]}", text)
                if number == 0:
                    with start(config) as app:
                        app.wait_status("  status updated.")
                        self.assertEqual(app.geometry(), place)

    def test_a_damaged_or_off_screen_file_means_a_usable_window(self):
        cases = {
            "damaged": "\x00\xff[window]\nx=1\ny=\nwidth=-5\n",
            "off screen": "[window]\nx=9000\ny=9000\nwidth=1000\nheight=640\n",
            "too small": "[window]\nx=10\ny=10\nwidth=100\nheight=50\n",
        }
        for name, text in cases.items():
            with self.subTest(name):
                config = tempfile.mkdtemp(prefix="config-", dir=SESSION.scratch)
                os.makedirs(os.path.dirname(settings_path(config)))
                with open(settings_path(config), "w") as out:
                    out.write(text)
                with start(config) as app:
                    app.wait_status("  status updated.")
                    x, y, width, height = app.geometry()
                    # On the 1280x800 screen, never below the window's lower limit.
                    self.assertGreaterEqual(width, 680)
                    self.assertGreaterEqual(height, 420)
                    self.assertTrue(0 <= x and x + width <= 1280, (x, width))
                    self.assertTrue(0 <= y and y + height <= 800, (y, height))
                    if name == "damaged":
                        self.assertEqual((width, height), (900, 560))
                        self.assertEqual((x, y), ((1280 - 900) // 2, (800 - 560) // 2))


class AutoRefreshTest(unittest.TestCase):
    def with_repositories(self, app):
        """The workspace's folders exist before the program starts, as in a clone."""
        os.makedirs(os.path.join(app.workspace, "modules", "core", ".git"))
        os.makedirs(os.path.join(app.workspace, "app", ".git"))
        return app, os.path.join(app.workspace, "modules", "core")

    def status_runs(self, app):
        return app.commands().count(STATUS)

    def test_an_edit_deep_in_a_module_shows_on_its_card_without_a_click(self):
        app, module = self.with_repositories(start())
        deep = os.path.join(module, "src", "deep")
        os.makedirs(deep)
        remote_refs = os.path.join(app.workspace, "app", ".git", "refs", "remotes", "origin")
        os.makedirs(remote_refs)
        with app:
            app.wait_status("  status updated.")
            app.find(role="section", text="clean · modules/core")

            # An edit in a folder three levels down, there before the start. From now on the
            # CLI says the module is dirty, but only a read of its status can tell the page.
            app.write_scenario(scenario(core_dirty=True))
            with open(os.path.join(deep, "file.c"), "w") as out:
                out.write("int changed;\n")
            app.find(role="section", text="dirty · modules/core", timeout=20)

            # A folder made after the start (a build's output): its own change sets off a read,
            # which must have ended before the CLI's answer changes again.
            runs = self.status_runs(app)
            later = os.path.join(module, "build", "gen")
            os.makedirs(later)
            app.wait_log(lambda log: self.status_runs(app) > runs, timeout=20,
                         what="the read the new folder set off")
            wait_until(lambda: not cli_runs_alive(app), what="that read to end")
            app.write_scenario(scenario(core_dirty=False))
            with open(os.path.join(later, "out.c"), "w") as out:
                out.write("int restored;\n")
            app.find(role="section", text="clean · modules/core", timeout=20)

            # A push rewrites a remote branch deep in .git/refs and nothing else the user sees.
            wait_until(lambda: not cli_runs_alive(app), what="the last read to end")
            app.write_scenario(scenario(app_ahead=1))
            with open(os.path.join(remote_refs, "main"), "w") as out:
                out.write("0" * 40 + "\n")
            app.find(text="↑1", timeout=20)

    def test_coming_back_to_the_front_reloads_the_graph_but_the_first_showing_does_not(self):
        with start() as app:
            app.wait_status("  status updated.")
            app.find(text="Core")
            wid = str(app.window_id())
            root = app._x("search", "--maxdepth", "0", "--name", "").split()[0]
            # Xvfb has no window manager: the focus moves where xdotool puts it, and it goes
            # back and forth as the window is first given it.
            app._x("windowfocus", "--sync", wid)
            time.sleep(2)
            self.assertEqual(self.status_runs(app), 1, "the first focus only shows the window")
            # The pointer leaves too: with the focus on the root window, X hands the keys to
            # whatever window lies under the pointer.
            app._x("mousemove", "--sync", "2", "2")
            app._x("windowfocus", "--sync", root)
            time.sleep(1.5)
            app._x("windowfocus", "--sync", wid)
            app.wait_log(lambda log: self.status_runs(app) == 2, timeout=15,
                         what="a status run after the focus came back")

    def test_files_that_change_all_the_time_cost_a_run_every_few_seconds(self):
        app, module = self.with_repositories(start())
        objects = os.path.join(module, "build", "obj", "src")
        os.makedirs(objects)
        with app:
            app.wait_status("  status updated.")
            app.find(text="Core")
            before = self.status_runs(app)
            # As a build does, deep in its output folder.
            deadline = time.monotonic() + 12
            while time.monotonic() < deadline:
                with open(os.path.join(objects, "busy.o"), "w") as out:
                    out.write(str(time.monotonic()))
                time.sleep(0.05)
            runs = self.status_runs(app) - before
            # One every four seconds at most, and at least one.
            self.assertGreaterEqual(runs, 1)
            self.assertLessEqual(runs, 4)

    def test_switched_off_in_the_settings_nothing_runs_by_itself(self):
        config = tempfile.mkdtemp(prefix="config-", dir=SESSION.scratch)
        os.makedirs(os.path.dirname(settings_path(config)))
        with open(settings_path(config), "w") as out:
            out.write("[refresh]\nauto=false\n")
        app, module = self.with_repositories(start(config))
        with app:
            app.wait_status("  status updated.")
            app.find(text="Core")
            before = self.status_runs(app)
            for i in range(5):
                with open(os.path.join(module, f"file{i}.txt"), "w") as out:
                    out.write("x\n")
                time.sleep(0.2)
            # Longer than a settled refresh takes to start when it is on.
            time.sleep(3)
            self.assertEqual(self.status_runs(app), before)
            # Closing keeps the switch as it was.
            app.close_window()
        with open(settings_path(config)) as saved:
            self.assertIn("auto=false", saved.read())


if __name__ == "__main__":
    unittest.main()
