"""The real twdesktop under Xvfb against what can go wrong outside it: a web process that dies,
a CLI line of a million characters, an id the page can hold but not write as UTF-8.

Run by CTest with the other end-to-end groups, or by hand:
    TWDESKTOP=build/default/bin/twdesktop FAKE_TW=build/default/bin/fake-tw E2E_OUT=/tmp/e2e \
        /usr/bin/python3 tests/e2e/test_robustness.py [ClassName[.test_name]]
"""

import os
import signal
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import StandInRun, _text_of, descendants, process_name, wait_until  # noqa: E402
from test_app import document, node, scenario  # noqa: E402

RUN = StandInRun()
SESSION = None

RELOADED = "  the page stopped (its web process ended) and was reloaded."
LOST = "  the page stopped again right after a reload: restart the app."
REPLACEMENT = "\ufffd"


def setUpModule():
    global SESSION
    SESSION = RUN.open()


def tearDownModule():
    RUN.close()


def start(**options):
    return RUN.app(**options)


def web_processes(app):
    return [pid for pid in descendants(app.process.pid)
            if process_name(pid).startswith("WebKitWebProces")]


def kill_the_web_process(app, before=()):
    """Kills the app's web process (one that is not in before) and returns its pid."""
    found = []

    def fresh():
        found[:] = [pid for pid in web_processes(app) if pid not in before]
        return found
    wait_until(fresh, what="a web process of the app")
    os.kill(found[0], signal.SIGKILL)
    return found[0]


def strip_text(app):
    """The status strip's text like app.status(), but stepping over accessibles that cannot
    answer any more: those of a page whose process is gone."""
    def walk(node, depth):
        try:
            role = node.get_role_name() if node is not None and depth <= 20 else None
            if role is None or role == "document web":
                return None
            if role == "label":
                return _text_of(node)
            children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
        except Exception:  # GLib.Error from the dead page's side of the bus
            return None
        for child in children:
            found = walk(child, depth + 1)
            if found is not None:
                return found
        return None

    accessible = app.accessible_app()
    for i in range(accessible.get_child_count()):
        window = accessible.get_child_at_index(i)
        if window is not None and (window.get_name() or "").startswith("Tarnwick Desktop"):
            return walk(window, 0)
    return None


def shows_the_sweep(app):
    """Whether a screenshot shows the page painted: the active row's blue edge and the dots of
    a dirty (amber) and a clean (green) workspace in the sidebar."""
    sidebar = (0, 36, 188, 120)
    return lambda path: all(app.colour_pixels(path, sidebar, colour) >= 8
                            for colour in ("#3b82f6", "#f59e0b", "#10b981"))


def count(app, command):
    return app.commands().count(command)


class PageCrashTest(unittest.TestCase):
    def test_a_killed_web_process_brings_the_page_back_and_the_next_action_works(self):
        with start(scenario=scenario()) as app:
            app.wait_status("  status updated.")
            app.wait_log(lambda log: len(log) >= 5, what="the start-up sweep")
            kill_the_web_process(app)

            app.wait_status(RELOADED)
            # The reloaded page said "ready": the start-up load ran again and drew the graph.
            wait_until(lambda: count(app, "workspace list --json") == 2, what="a second list")
            app.find(text="modules/ui")
            self.assertEqual(app.status(), RELOADED, "the notice stays until the user acts")
            # A picture of the page back on screen, once the sweep has coloured the dots again.
            app.wait_painted("after-reload.png", shows_the_sweep(app))

            app.press("↻ Refresh")
            wait_until(lambda: count(app, "workspace status --json") == 3, what="the refresh")
            app.wait_status("  status updated.")
            self.assertIsNone(app.process.poll())

    def test_a_page_that_dies_again_at_once_is_not_reloaded_in_a_loop(self):
        with start(scenario=scenario()) as app:
            app.wait_status("  status updated.")
            first = kill_the_web_process(app)
            app.wait_status(RELOADED)
            kill_the_web_process(app, before=[first])

            # The page's accessibles went with its process, so the box is found by its caption
            # and closed from the keyboard.
            wait_until(lambda: "twdesktop" in app.window_titles(), what="the error box's caption")
            wait_until(lambda: strip_text(app) == LOST,
                       what=f"the strip to read {LOST!r}, not {strip_text(app)!r}")
            app.key("Return")
            wait_until(lambda: "twdesktop" not in app.window_titles(), what="the box to close")
            lists = count(app, "workspace list --json")
            self.assertEqual(web_processes(app), [], "no third page is started")
            self.assertEqual(count(app, "workspace list --json"), lists)
            self.assertIsNone(app.process.poll())


class LongLineTest(unittest.TestCase):
    def test_a_million_character_line_keeps_the_window_and_shows_the_line_start(self):
        line = "LONG" + "é" * 999_996
        push = {"prefix": "workspace push", "output": line + "\nsecond line\n"}
        with start(scenario=scenario(push)) as app:
            app.wait_status("  status updated.")
            before = app.geometry()
            app.press("git push", index=1)
            shown = app.wait_status(lambda text: text.startswith("  push(ui)"))
            self.assertTrue(shown.startswith("  push(ui)  ->  LONGéé"), shown[:80])
            self.assertLessEqual(len(shown), 300)
            self.assertTrue(shown.endswith("…"), shown[-10:])
            self.assertEqual(app.geometry(), before, "the window keeps its size")
            app.wait_painted("long-line.png", shows_the_sweep(app))


class LoneSurrogateTest(unittest.TestCase):
    def test_a_workspace_id_with_a_lone_surrogate_is_swept_and_its_row_works(self):
        # json.dumps writes the lone half as "\ud800", as a script engine's JSON.stringify does.
        listed = {"workspaces": [{"id": "alpha", "name": "Alpha"},
                                 {"id": "x\ud800", "name": "Lone"},
                                 {"id": "beta", "name": "Beta"}]}
        read_id = "x" + REPLACEMENT
        lone_status = {"args": f"workspace status {read_id} --json",
                       "output": document({"nodes": [node("l", "LoneRoot", root=True)]})}
        rules = scenario(lone_status)
        rules["rules"].insert(0, {"args": "workspace list --json", "output": document(listed)})
        with start(scenario=rules) as app:
            # The sweep runs past the odd id to the end of the list.
            wait_until(lambda: "workspace status beta --json" in app.commands(),
                       what="the sweep to reach beta")
            self.assertIn(f"workspace status {read_id} --json", app.commands())
            self.assertIn("workspace status alpha --json", app.commands())

            app.click(app.find(role="section", text="Lone"))
            wait_until(lambda: count(app, f"workspace status {read_id} --json") == 2,
                       what="the row's status read")
            app.find(text="LoneRoot")
            app.wait_status("  status updated.")


if __name__ == "__main__":
    unittest.main()
