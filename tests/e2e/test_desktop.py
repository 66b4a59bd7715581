"""The program as a desktop citizen, under Xvfb with the CLI stand-in beside it: it opens where
it was closed, and its graph follows the workspace's files and the focus without a click.

Run by CTest (see CMakeLists.txt here), or by hand:
    TWDESKTOP=build/default/bin/twdesktop FAKE_TW=build/default/bin/fake-tw E2E_OUT=/tmp/e2e \
        /usr/bin/python3 tests/e2e/test_desktop.py
"""

import json
import os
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


GRAPH = {"nodes": [{"id": "app", "name": "App", "root": True, "ref": "v1", "branch": "main"},
                   {"id": "core", "name": "Core", "ref": "v1", "branch": "main"}]}


def scenario():
    return {"rules": [
        {"args": "workspace list --json", "output": json.dumps({"workspaces": []}) + "\n"},
        {"args": STATUS, "output": json.dumps(GRAPH) + "\n"},
    ], "default": {"output": "unknown command\n", "exit": 2}}


def settings_path(config_home):
    return os.path.join(config_home, "twdesktop", "settings.ini")


def start(config_home=None, **options):
    env = {"XDG_CONFIG_HOME": config_home} if config_home else {}
    return RUN.app(scenario=scenario(), env=env, **options)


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

    def test_a_changed_file_in_a_module_reloads_the_graph_without_a_click(self):
        app, module = self.with_repositories(start())
        with app:
            app.wait_status("  status updated.")
            app.find(text="Core")
            before = self.status_runs(app)
            with open(os.path.join(module, "new-file.txt"), "w") as out:
                out.write("changed\n")
            touched = time.monotonic()
            app.wait_log(lambda log: self.status_runs(app) > before, timeout=15,
                         what="a status run after the change")
            self.assertLess(time.monotonic() - touched, 10)
            app.wait_status("  status updated.")
            # And git's own writes count: a commit's in the root project's .git.
            before = self.status_runs(app)
            with open(os.path.join(app.workspace, "app", ".git", "COMMIT_EDITMSG"), "w") as out:
                out.write("fix\n")
            app.wait_log(lambda log: self.status_runs(app) > before, timeout=15,
                         what="a status run after a write to .git")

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
        with app:
            app.wait_status("  status updated.")
            app.find(text="Core")
            before = self.status_runs(app)
            deadline = time.monotonic() + 12
            while time.monotonic() < deadline:
                with open(os.path.join(module, "busy.txt"), "w") as out:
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
