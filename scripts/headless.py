#!/usr/bin/python3
"""A private virtual display for everything that shows a window without a screen: the demo,
the display test, the end-to-end harness and the benchmarks.

As a module:

    from headless import VirtualDisplay, quiet_environment
    with VirtualDisplay() as display:                 # a fresh Xvfb on a free display number
        env = quiet_environment(display.name, home)   # what a GTK/WebKit program needs there
        subprocess.run([...], env=env)

As a command (exit status is the command's, or 125 when the display could not start):

    scripts/headless.py [--home DIR] [--screen 1280x800x24] -- COMMAND [ARG...]

The display picks its own number (-displayfd), so runs side by side never collide. Xvfb dies
with the process that started it, also when that one is killed outright, and the command
runs in a process group of its own that is ended with the display.
"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)

DEFAULT_SCREEN = "1280x800x24"


def die_with_parent():
    """For preexec_fn: the child gets SIGKILL when its parent ends, however that ends."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0)


class VirtualDisplay:
    """One Xvfb; `name` is its DISPLAY value (":12") once started."""

    def __init__(self, screen=DEFAULT_SCREEN):
        self.screen = screen
        self.name = None
        self._xvfb = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        read_fd, write_fd = os.pipe()
        try:
            # -noreset: a server that resets when its last client leaves would drop the display
            # between two programs of one test.
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
        finally:
            os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number
        return self.name

    def stop(self):
        if self._xvfb is not None:
            self._xvfb.kill()
            self._xvfb.wait()
            self._xvfb = None


def quiet_environment(display, home=None, base=None):
    """The environment for a GTK and WebKitGTK program on `display`: no session bus (nothing
    outlives the program, and stderr stays quiet), settings in memory, and, with `home`, every
    folder the toolkit writes below it. Keeps the rest of `base` (os.environ by default)."""
    env = dict(os.environ if base is None else base)
    env.update({"DISPLAY": display, "GSETTINGS_BACKEND": "memory"})
    env.setdefault("DBUS_SESSION_BUS_ADDRESS", "disabled:")
    if home is not None:
        os.makedirs(home, exist_ok=True)
        env.update({
            "HOME": home,
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
        })
    return env


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--home", help="a scratch HOME for the command (made if missing)")
    parser.add_argument("--screen", default=DEFAULT_SCREEN)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args(argv)
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")
    # Ended from outside (a CI step, a test's clean-up): the command and the display go too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    try:
        display = VirtualDisplay(args.screen)
        display.start()
    except (OSError, RuntimeError) as error:
        print(f"headless: {error}", file=sys.stderr)
        return 125
    try:
        env = quiet_environment(display.name, os.path.abspath(args.home) if args.home else None)
        process = subprocess.Popen(command, env=env, start_new_session=True)
        try:
            code = process.wait()
            # A command ended by a signal reports as a shell does: 128 + the signal.
            return 128 - code if code < 0 else code
        except KeyboardInterrupt:
            return 130
        finally:
            # Whatever the command left in its group goes with the display.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
            process.wait()
    finally:
        display.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
