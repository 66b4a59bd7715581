"""The real twdesktop under Xvfb, with the scripted CLI stand-in next to it as `tw`.

Run by CTest (see CMakeLists.txt here), or by hand:
    TWDESKTOP=build/gtk/bin/twdesktop FAKE_TW=build/gtk/bin/fake-tw E2E_OUT=/tmp/e2e \
        /usr/bin/python3 tests/e2e/test_app.py
"""

import json
import os
import stat
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import StandInRun, wait_until  # noqa: E402

RUN = StandInRun()
SESSION = None


def setUpModule():
    global SESSION
    SESSION = RUN.open()


def tearDownModule():
    RUN.close()


def node(id_, name, **members):
    return {"id": id_, "name": name, "ref": "v1.0", "branch": "v1.0", **members}


def document(value):
    return json.dumps(value) + "\n"


CORE_GRAPH = {"nodes": [node("core", "Core", root=True, ref="v2.1.0", branch="main"),
                        node("ui", "Ui", dirty=True, ahead=2),
                        node("net", "Net"),
                        node("store", "Store", missing=True)]}
WORKSPACES = {"workspaces": [{"id": "alpha", "name": "Alpha"}, {"id": "beta", "name": "Beta"},
                             {"id": "gamma", "name": "Gamma"}]}


def scenario(*rules, status=CORE_GRAPH, sweep_delay_ms=0, workspaces=WORKSPACES):
    """The stand-in's answers: the given rules first, then a workspace that knows three
    workspaces, whose own status is `status`, and whose per-workspace statuses differ."""
    return {"rules": [
        *rules,
        {"args": "workspace list --json", "output": "workspaces:\n" + document(workspaces)},
        {"args": "workspace status --json", "output": document(status)},
        {"args": "workspace status alpha --json", "delay_ms": sweep_delay_ms,
         "output": document({"nodes": [node("a", "AlphaRoot", root=True, dirty=True)]})},
        {"args": "workspace status beta --json", "delay_ms": sweep_delay_ms,
         "output": document({"nodes": [node("b", "BetaRoot", root=True)]})},
        {"args": "workspace status gamma --json", "delay_ms": sweep_delay_ms,
         "output": document({"nodes": [node("g", "GammaRoot", root=True, missing=True)]})},
    ], "default": {"output": "unknown command\n", "exit": 2}}


def running(pid):
    """True while the process exists and has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def start(**options):
    return RUN.app(**options)


class StartUpTest(unittest.TestCase):
    def test_the_cli_is_asked_for_list_and_status_then_each_workspace_in_turn(self):
        with start(scenario=scenario(sweep_delay_ms=700)) as app:
            # Each sweep run takes 700 ms. When a sweep command line shows up, the run before it
            # must be over: runs that overlapped would find it still sleeping.
            overlapping = []

            def sweep_of(log):
                return [e for e in log if e["args"][:2] == ["workspace", "status"] and
                        e["args"][2] != "--json"]

            def five_commands():
                log = app.log()
                sweep = sweep_of(log)
                for earlier, later in zip(sweep, sweep[1:]):
                    if later["pid"] not in [pid for pid, _ in overlapping] and running(
                            earlier["pid"]):
                        overlapping.append((later["pid"], " ".join(earlier["args"])))
                return len(log) >= 5
            wait_until(five_commands, interval=0.02, what="five command lines")
            log = app.log()
            commands = [" ".join(entry["args"]) for entry in log]
            # The list and the status run side by side, so the sweep that the list starts may
            # overtake the status; the sweep itself goes through the list in order.
            sweep = [" ".join(entry["args"]) for entry in sweep_of(log)]
            self.assertEqual(sweep, ["workspace status alpha --json",
                                     "workspace status beta --json",
                                     "workspace status gamma --json"])
            self.assertCountEqual([c for c in commands if c not in sweep],
                                  ["workspace list --json", "workspace status --json"])
            self.assertLess(commands.index("workspace list --json"), commands.index(sweep[0]))
            self.assertEqual({entry["cwd"] for entry in log}, {app.workspace})
            self.assertEqual(overlapping, [], "a sweep run started while another still ran")

            app.wait_status("  status updated.")
            app.find(text="★ Core")
            text = app.page_text()
            for piece in ("Alpha", "Beta", "Gamma", "modules/ui", "dirty", "missing"):
                self.assertIn(piece, text)

            # The web view keeps its data in a folder for this user and this executable alone.
            data = os.path.join(app.home, ".cache", "Tarnwick-twdesktop")
            self.assertTrue(os.path.isdir(data))
            self.assertEqual(stat.S_IMODE(os.stat(data).st_mode), 0o700)

            # Keep a picture of the whole window for a person to look at, once it shows the
            # sweep's outcome: the active row's brand-blue edge, alpha's dot amber (dirty) and
            # beta's green (clean); gamma's (missing) is grey like a dot without a state.
            sidebar = (0, 36, 188, 120)

            def shows_the_sweep(path):
                return all(app.colour_pixels(path, sidebar, colour) >= 8
                           for colour in ("#3b82f6", "#f59e0b", "#10b981"))
            path = app.wait_painted("graph.png", shows_the_sweep)
            print(f"\nscreenshot of the loaded graph: {path}", file=sys.stderr)

            # The window: its caption, a 900 by 560 client area centred on the 1280 by 800
            # screen, and a lower limit of 680 by 420 for a window manager to keep (without
            # one, on Xvfb, the outer size is the client area).
            self.assertIn("Tarnwick Desktop - standalone workspace app", app.window_titles())
            self.assertEqual(app.geometry(), (190, 120, 900, 560))
            self.assertEqual(app.minimum_size(), (680, 420))

    def test_the_strip_and_the_page_tell_why_there_is_no_graph(self):
        cases = [
            # (case, App options, status strip, texts the page must show)
            ("no CLI next to the program", {"cli": False}, "  CLI not found.",
             ["tw not found", "Place tw in the same folder as the app."]),
            ("CLI asks for a sign-in",
             {"scenario": {"rules": [], "default": {
                 "output": "Not signed in. Run: tw login --token <TOKEN>\n", "exit": 1}}},
             "  status: no data.", ["You are not logged in", "manifest:read"]),
            ("folder without a workspace",
             {"scenario": {"rules": [], "default": {"output": "no workspace here\n"}}},
             "  status: no data.", ["No workspace cloned here", "+ Clone workspace"]),
        ]
        for case, options, expected_status, page_texts in cases:
            with self.subTest(case), start(**options) as app:
                app.wait_status(expected_status)
                for piece in page_texts:
                    app.find(text=piece)
                signed_out = case == "CLI asks for a sign-in"
                self.assertEqual(bool(app.find_all(role="password text")), signed_out)


class ActionsTest(unittest.TestCase):
    def test_buttons_and_rows_reach_the_cli(self):
        push = {"args": "workspace push --repo extra", "output": "\n  pushed 1 repo  \nmore\n"}
        with start(scenario=scenario(push)) as app:
            app.wait_status("  status updated.")
            app.wait_log(lambda log: len(log) >= 5, what="the start-up sweep")

            # Refresh: the CLI is asked again, and what it says now becomes the graph.
            changed = {"nodes": [node("core", "Core", root=True), node("extra", "Extra")]}
            app.write_scenario(scenario(push, status=changed))
            app.press("↻ Refresh")
            app.find(text="modules/extra")
            self.assertEqual(app.commands().count("workspace status --json"), 2)
            app.wait_status("  status updated.")

            # A card's "git push": the second card is the module "extra".
            app.press("git push", index=1)
            app.wait_status("  push(extra)  ->    pushed 1 repo  ")
            # The card's own repository alone.
            self.assertEqual(app.commands()[-1], "workspace push --repo extra")
            # The Result message reached the page: the card's badge now reads "pushed".
            app.find(role="section", text="pushed · modules/extra")

            # A real click on a sidebar row switches the graph to that workspace.
            app.click(app.find(role="section", text="Beta"))
            app.wait_log(lambda log: [e["args"] for e in log].count(
                ["workspace", "status", "beta", "--json"]) == 2, what="the switch to beta")
            app.find(text="BetaRoot")
            app.wait_status("  status updated.")

    def test_the_keyboard_refreshes_and_closes_the_diff(self):
        diff = {"args": "workspace diff --json", "output": document(
            {"repos": [{"id": "ui", "name": "Ui", "folder": "modules/ui",
                        "diff": "--- a/x\n+++ b/x\n+a keyboard line\n"}]})}
        with start(scenario=scenario(diff)) as app:
            app.wait_status("  status updated.")
            # The keys go to the page, which has the focus once clicked.
            app.click(app.find(text="modules/ui"))
            for keys in (["F5"], ["ctrl+r"]):
                before = app.commands().count("workspace status --json")
                app.key(*keys)
                app.wait_log(lambda log, n=before: [e["args"] for e in log].count(
                    ["workspace", "status", "--json"]) == n + 1, what=f"a refresh from {keys}")
                app.wait_status("  status updated.")
            app.press("± Diff")
            app.find(text="+a keyboard line")
            app.key("Escape")
            wait_until(lambda: not app.find_all(text="+a keyboard line"),
                       what="Escape to close the diff")

    def test_signing_in_from_the_card_loads_the_workspace(self):
        signed_out = {"rules": [], "default": {"output": "Not signed in: run tw login\n"}}
        # The sign-in takes a moment, time enough to switch the stand-in to signed-in answers
        # before the list and status that follow it.
        login = {"prefix": "login --token ", "delay_ms": 3000, "output": "Login successful.\n"}
        signed_out["rules"].append(login)
        with start(scenario=signed_out) as app:
            app.wait_status("  status: no data.")
            app.type_into(app.find(role="password text"), ' twk_abc 123"')
            app.key("Return")
            app.wait_log(lambda log: any(e["args"][0] == "login" for e in log), what="login")
            app.write_scenario(scenario(login))
            self.assertIn("login --token twk_abc123", app.commands())
            app.find(text="★ Core")
            app.wait_status("  status updated.")
            self.assertEqual(app.find_all(text="You are not logged in"), [])

    def test_closing_while_only_a_status_read_runs_ends_the_program_at_once(self):
        slow_status = {"args": "workspace status --json", "delay_ms": 120000,
                       "output": document(CORE_GRAPH)}
        with start(scenario=scenario(slow_status)) as app:
            read = app.wait_log(lambda log: [e for e in log
                                             if e["args"] == ["workspace", "status", "--json"]],
                                what="the status read")[0]
            app.wait_status("  workspace status --json ...")
            code, seconds = app.close_window()
            print(f"\nclosed with a status read running: exit {code} after {seconds:.2f} s",
                  file=sys.stderr)
            self.assertEqual(code, 0)
            # The CLI sleeps for two minutes: a program that waited for it would still be here.
            self.assertLess(seconds, 5.0)
            # WebKit's helpers end by themselves once the program is gone; the read is left.
            wait_until(lambda: (read["pid"], "tw") in SESSION.leftovers(), timeout=30,
                       what=f"the status read to be left running, not {SESSION.leftovers()}")

    def test_closing_during_a_pull_asks_and_stop_ends_the_cli_and_the_program(self):
        # The pull starts a child that holds the output open, as git does under a real CLI.
        slow_pull = {"args": "workspace update", "delay_ms": 120000, "child_sleep_ms": 120000,
                     "output": "Summary: ok\n"}
        with start(scenario=scenario(slow_pull)) as app:
            app.wait_status("  status updated.")
            app.press("↓ Pull")
            pull = app.wait_log(lambda log: [e for e in log if e["args"] == ["workspace", "update"]],
                                what="the pull")[0]

            # First the user keeps the window: the pull goes on.
            app.ask_close()
            app.find(role="label", text="Still running: workspace update")
            app.press("Keep the window open")
            time.sleep(1)
            self.assertIsNone(app.process.poll())
            self.assertTrue(running(pull["pid"]))

            # Then they stop it: the CLI and what it started end, and so does the program.
            app.ask_close()
            app.find(role="label", text="Still running: workspace update")
            asked = time.monotonic()
            app.press("Stop and quit")
            code = app.process.wait(30)
            seconds = time.monotonic() - asked
            print(f"\nstopped a pull and quit: exit {code} after {seconds:.2f} s", file=sys.stderr)
            self.assertEqual(code, 0)
            wait_until(lambda: not running(pull["pid"]), timeout=10, what="the pull to end")
            wait_until(lambda: not [name for _, name in SESSION.leftovers()
                                    if name in ("tw", "fake-tw")], timeout=10,
                       what=f"nothing of the pull to be left, not {SESSION.leftovers()}")


def with_paths(**paths):
    """The workspace list with a folder for each named workspace, as a CLI that remembers its
    clones gives it."""
    return {"workspaces": [dict(w, **({"path": paths[w["id"]]} if w["id"] in paths else {}))
                           for w in WORKSPACES["workspaces"]]}


class TruthfulOutcomesTest(unittest.TestCase):
    def test_a_failed_pull_stays_on_the_strip_after_the_graph_reloads(self):
        failed_pull = {"args": "workspace update", "exit": 1, "output":
                       "  modules/net: pull failed: Not possible to fast-forward, aborting.\n"
                       "Summary: 0 updated, 2 up to date, 0 skipped, 1 failed; failed: "
                       "modules/net (Not possible to fast-forward, aborting.)\n"}
        with start(scenario=scenario(failed_pull)) as app:
            app.wait_status("  status updated.")
            app.press("↓ Pull")
            # The refresh that follows the pull reloads the graph ...
            app.wait_log(lambda log: [e["args"] for e in log].count(
                ["workspace", "status", "--json"]) == 2, what="the refresh after the pull")
            expected = ("  pull failed: Summary: 0 updated, 2 up to date, 0 skipped, 1 failed; "
                        "failed: modules/net (Not possible to fast-forward, aborting.)")
            app.wait_status(expected)
            # ... and the user still reads why the pull failed, once it has landed.
            time.sleep(2)
            self.assertEqual(app.status(), expected)
            # The picture once the page shows it too: the reloaded graph's cards, and the red
            # offer to see what happened beside the page's log line.
            path = app.wait_painted("failed-pull.png", lambda path: app.colour_pixels(
                path, (188, 48, 712, 450), "#10b981") >= 8 and app.colour_pixels(
                path, (188, 505, 712, 27), "#ef4444") >= 8)
            print(f"\nscreenshot of the failed pull: {path}", file=sys.stderr)

    def test_a_failed_commit_or_clone_and_a_refused_sign_in_say_so(self):
        """Each ends on a text that says it failed and why, which the refresh after it leaves
        in place; the commit message reached the CLI whole, quotes included."""
        message = 'add "dark" theme'
        failed_commit = {"args": "workspace commit -m " + message, "exit": 1, "output":
                         "  modules/ui: nothing added: the hook refused it\n"
                         "Summary: 0 committed, 1 failed; failed: modules/ui\n"}
        failed_clone = {"args": "workspace clone beta", "exit": 128,
                        "output": "[1/2] cloning beta-root ...\nfatal: portal unreachable\n"}

        def commit(app):
            app.press("✓ Commit")
            app.type_into(app.find(role="entry", name="Commit message…"), message)
            app.press("Commit")

        def clone(app):
            app.press("+ Clone workspace")
            items = wait_until(app.clone_menu, what="the clone menu")
            app.click(dict((text, node) for node, text in items)["Beta"])

        cases = [
            ("commit", scenario(failed_commit), commit, "workspace status --json",
             "  commit failed: Summary: 0 committed, 1 failed; failed: modules/ui"),
            ("clone", scenario(failed_clone), clone, "workspace status beta --json",
             "  clone failed: fatal: portal unreachable"),
        ]
        for name, answers, act, refresh, expected in cases:
            with self.subTest(name), start(scenario=answers) as app:
                app.wait_status("  status updated.")
                before = app.commands().count(refresh)
                act(app)
                app.wait_log(lambda log, n=before, r=refresh: [" ".join(e["args"]) for e in log]
                             .count(r) > n, what=f"the refresh after the {name}")
                app.wait_status(expected)
                time.sleep(1)
                self.assertEqual(app.status(), expected)
                if name == "commit":
                    self.assertIn(["workspace", "commit", "-m", message],
                                  [e["args"] for e in app.log()])

        # A sign-in the CLI turns down keeps the card, says why, and loads nothing.
        refused = {"rules": [{"prefix": "login --token ", "output":
                              "Login not successful: token revoked\n"}],
                   "default": {"output": "Not signed in: run tw login\n"}}
        with start(scenario=refused) as app:
            app.wait_status("  status: no data.")
            app.type_into(app.find(role="password text"), "twk_revoked")
            app.key("Return")
            app.wait_status("  login failed \u2014 invalid token? (twk_...)")
            app.find(text="Login not successful: token revoked")
            app.find(text="You are not logged in")
            self.assertEqual(app.commands().count("workspace list --json"), 1)

    def test_a_rejected_push_leaves_the_badge_alone(self):
        rejected = {"args": "workspace push --repo net", "exit": 1, "output":
                    "Pushed 0 of 1 repository; failed: modules/net (rejected: fetch first).\n"}
        with start(scenario=scenario(rejected)) as app:
            app.wait_status("  status updated.")
            app.press("git push", index=2)
            app.wait_status("  push(net)  ->  Pushed 0 of 1 repository; failed: modules/net "
                            "(rejected: fetch first).")
            self.assertEqual(app.find_all(role="section", text="pushed · modules/net"), [])

    def test_a_double_click_on_pull_runs_one_pull(self):
        slow_pull = {"args": "workspace update", "delay_ms": 3000, "output": "Summary: ok\n"}
        with start(scenario=scenario(slow_pull)) as app:
            app.wait_status("  status updated.")
            # The page disables Pull once the host says a pull runs, and the host refuses a
            # second pull that comes before that: either way one pull runs.
            app.click(app.find(role="push button", name="↓ Pull"), times=2)
            app.wait_log(lambda log: [e["args"] for e in log].count(
                ["workspace", "status", "--json"]) == 2, what="the refresh after the pull")
            self.assertEqual(app.commands().count("workspace update"), 1)

    def test_changes_follow_the_workspace_shown(self):
        beta_dir = tempfile.mkdtemp(prefix="beta clone ", dir=SESSION.scratch)
        pull = {"args": "workspace update", "output": "Summary: 1 updated\n"}
        with start(scenario=scenario(pull, workspaces=with_paths(beta=beta_dir))) as app:
            app.wait_status("  status updated.")
            app.wait_log(lambda log: len(log) >= 5, what="the start-up sweep")

            # Beta is cloned elsewhere: its pull runs in its own folder.
            app.click(app.find(role="section", text="Beta"))
            app.find(text="BetaRoot")
            app.wait_status("  status updated.")
            app.press("↓ Pull")
            entry = app.wait_log(lambda log: [e for e in log
                                              if e["args"] == ["workspace", "update"]],
                                 what="beta's pull")[0]
            self.assertEqual(entry["cwd"], beta_dir)
            # The refresh after the pull, then Refresh: both read the workspace shown, never
            # the start folder's.
            app.wait_log(lambda log: [e["args"] for e in log].count(
                ["workspace", "status", "beta", "--json"]) == 3, what="beta's refresh")
            app.wait_status("  status updated.")
            before = app.commands().count("workspace status beta --json")
            app.press("↻ Refresh")
            app.wait_log(lambda log: [" ".join(e["args"]) for e in log].count(
                "workspace status beta --json") == before + 1, what="beta's refresh")

            # Gamma is cloned nowhere here: nothing runs, and the strip says why.
            app.click(app.find(role="section", text="Gamma"))
            app.find(text="GammaRoot")
            app.wait_status("  status updated.")
            count = len(app.log())
            app.press("↓ Pull")
            app.wait_status("  gamma is not cloned on this computer: clone it first, or open "
                            "the app in its folder.")
            time.sleep(1)
            self.assertEqual(len(app.log()), count)


class CancelTest(unittest.TestCase):
    def test_a_slow_clone_is_cancelled_from_the_page_and_the_details_say_so(self):
        # The clone's CLI starts a child that holds the output open, as git does.
        slow_clone = {"args": "workspace clone beta", "output": "[1/3] cloning beta-root ...\n",
                      "child_sleep_ms": 120000,
                      "chunks": [{"delay_ms": 120000, "text": "[2/3] never\n"}]}
        with start(scenario=scenario(slow_clone)) as app:
            app.wait_status("  status updated.")
            app.press("+ Clone workspace")
            items = wait_until(app.clone_menu, what="the clone menu")
            app.click(dict((text, node) for node, text in items)["Beta"])
            clone = app.wait_log(lambda log: [e for e in log if e["args"][:2] == ["workspace",
                                                                                "clone"]],
                                 what="the clone")[0]
            app.wait_status("  cloning: [1/3] cloning beta-root ...")
            # The page shows what runs, for which workspace, with its Cancel.
            app.find(text="workspace clone beta")
            app.find(role="push button", name="Cancel")
            # (The web view paints a moment after its scripts ran: the brand colour of the
            # header shows it has.)
            app.wait_painted("running-clone.png", lambda path: app.colour_pixels(
                path, (0, 0, 4000, 4000), "#3b82f6") > 0)
            refreshes = app.commands().count("workspace status beta --json")

            app.press("Cancel")
            app.wait_status("  clone cancelled.")
            wait_until(lambda: not running(clone["pid"]), timeout=10, what="the clone to end")
            wait_until(lambda: not [name for _, name in SESSION.leftovers()
                                    if name in ("tw", "fake-tw")], timeout=10,
                       what=f"nothing of the clone to be left, not {SESSION.leftovers()}")
            # The graph is read again, so the user sees what the clone left behind; the strip
            # keeps saying that it was cancelled.
            app.wait_log(lambda log: [" ".join(e["args"]) for e in log].count(
                "workspace status beta --json") > refreshes, what="the refresh after the cancel")
            app.find(text="BetaRoot")
            time.sleep(1)
            self.assertEqual(app.status(), "  clone cancelled.")

            # The details: the command line, how it ended, its output as text.
            # (Read by its output: WebKit leaves the overlay's heading, hidden since the page
            # loaded, out of the accessibility tree.)
            app.press("details")
            output = "[1/3] cloning beta-root ..."
            app.find(text=output)
            app.wait_painted("details-cancelled-clone.png", lambda path: app.colour_pixels(
                path, (0, 0, 4000, 4000), "#3b82f6") > 0)
            app.key("Escape")
            wait_until(lambda: not app.find_all(text=output), what="the details to close")


class FailureTest(unittest.TestCase):
    def test_a_web_view_that_cannot_be_made_says_why_and_never_claims_ready(self):
        with tempfile.NamedTemporaryFile(dir=SESSION.scratch) as in_the_way:
            # The data folder would have to be created inside a file.
            with start(scenario=scenario(), env={"XDG_CACHE_HOME": in_the_way.name}) as app:
                app.window_id()
                # A modal box captioned with the program's name names the cause.
                app.find(role="alert")
                app.find(role="label", text="cannot be made private to you")
                wait_until(lambda: "twdesktop" in app.window_titles(), what="the error box's caption")
                app.press("OK")
                expected = "  the page cannot be shown: its data folder " + in_the_way.name
                wait_until(lambda: (app.status() or "").startswith(expected),
                           what=f"the strip to say why, not {app.status()!r}")
                self.assertEqual(app.log(), [])
                roles = {role for _, role, _, _ in app.nodes()}
                self.assertNotIn("document web", roles)
                self.assertIsNone(app.process.poll())

    def test_an_error_while_the_window_is_made_is_shown_and_the_program_goes_on(self):
        gone = tempfile.mkdtemp(dir=SESSION.scratch)

        def start_in_a_removed_folder():
            os.chdir(gone)
            os.rmdir(gone)
        with start(scenario=scenario(), preexec=start_in_a_removed_folder) as app:
            # The error box: the error's own message, captioned with the program's name.
            app.find(role="alert")
            app.find(role="label", text="cannot get current path")
            wait_until(lambda: "twdesktop" in app.window_titles(), what="the error box's caption")
            app.press("OK")
            self.assertEqual(app.wait_status("  ready"), "  ready")
            app.window_id()
            self.assertEqual(app.log(), [])
            self.assertIsNone(app.process.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
