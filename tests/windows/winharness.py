"""Runs the Windows builds of the programs under Wine inside tmux.

Each Pane is a tmux server of its own (a unique socket name) with one
detached session of a given size, whose only process is a small sh script:
it turns off the terminal's suspend and quit characters, starts the program
under Wine as the first thing on a blank screen, writes the exit code to a
file and idles, so that the program's last screen can still be read.

Set by scripts/test-windows.sh:
  UTILS_WIN_BIN   the folder that holds tapsel.exe and envask.exe
  WINE            the Wine loader (wine64 or wine)
  WINEPREFIX      a prefix made once for the run, its server kept up

Waits poll the screen or the exit-code file and end as soon as the awaited
state shows; the time limits are generous for slow machines.
"""

import itertools
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

DEFAULT_TIMEOUT = 20.0
POLL_INTERVAL = 0.02
# How long "nothing more happens" is watched for.
SETTLE_TIME = 0.5
# How long a program may take, after its prompt shows, to begin waiting for
# keys (it first reads and drops keys typed ahead, 1/100 s for each look).
TYPE_AHEAD_TIME = 0.3
# The pane idles this long after the program so that its screen stays as the
# program left it (a pane that ends loses it); close() ends it sooner.
IDLE_SECONDS = 600

_counter = itertools.count()

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def bin_dir():
    return pathlib.Path(os.environ.get("UTILS_WIN_BIN") or REPOSITORY / "build-windows" / "bin")


def wine():
    return os.environ.get("WINE") or shutil.which("wine64") or shutil.which("wine") or "/usr/lib/wine/wine64"


def copy_programs(folder):
    for name in ("tapsel.exe", "envask.exe"):
        source = bin_dir() / name
        if not source.is_file():
            raise AssertionError(f"program not built: {source} (set UTILS_WIN_BIN)")
        shutil.copy(source, folder / name)


# Key names for send(): tmux's own, and some sent in the form Wine decodes.
TMUX_KEYS = {"Enter", "Escape", "BSpace", "Tab", "Left", "Right", "Up", "Down", "IC", "DC", "PPage", "NPage",
             *(f"F{number}" for number in range(1, 13))}
KEYS = {
    "Home": "\x1b[H",  # Wine does not know tmux's ESC [ 1 ~
    "End": "\x1b[F",
}


class Pane:
    def __init__(self, folder, columns=80, rows=25):
        self.folder = pathlib.Path(folder)
        self.columns = columns
        self.rows = rows
        self.socket = f"win-{os.getpid()}-{next(_counter)}"
        self.rc_file = self.folder / f".rc-{self.socket}"
        self.started = False

    def _tmux(self, *arguments, check=True):
        # The server's socket goes into the test's folder, which is removed
        # after the test: tmux leaves its socket behind when the server ends.
        return subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *arguments],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, check=check, env={**os.environ, "TMUX_TMPDIR": str(self.folder)})

    def start(self, *command, environment=None, redirections=""):
        """Runs `command` (the Wine loader is put in front) in the pane, with
        `redirections` (shell syntax) behind it."""
        exports = "".join(f"export {name}={shlex.quote(value)}; "
                          for name, value in (environment or {}).items())
        # A handler, not "ignore", so that Wine gets the default disposition
        # and makes Ctrl+C its console event, while sh lives to write the code.
        script = (f"trap : INT; stty susp undef quit undef; cd {shlex.quote(str(self.folder))}; {exports}"
                  f"{shlex.join([wine(), *command])} {redirections}; "
                  f"echo $? > {shlex.quote(str(self.rc_file))}; exec sleep {IDLE_SECONDS}")
        self._tmux("start-server", ";", "set-option", "-g", "exit-empty", "off", ";",
                   "set-option", "-g", "status", "off", ";",
                   "set-option", "-g", "escape-time", "0", ";",
                   "new-session", "-d", "-x", str(self.columns), "-y", str(self.rows),
                   "-e", "LANG=C.UTF-8", "-e", "WINEDEBUG=-all", "sh", "-c", script)
        self.started = True
        return self

    def close(self):
        if self.started:
            self._tmux("kill-server", check=False)
            self.started = False

    def screen(self):
        return self._tmux("capture-pane", "-p").stdout.split("\n")[:self.rows]

    def row(self, number):
        """Row `number` (1-based), trailing blanks dropped."""
        lines = self.screen()
        return lines[number - 1].rstrip() if number <= len(lines) else ""

    def text(self):
        return "\n".join(line.rstrip() for line in self.screen())

    def cursor(self):
        """(column, row), 1-based."""
        x, y = self._tmux("display-message", "-p", "#{cursor_x} #{cursor_y}").stdout.split()
        return int(x) + 1, int(y) + 1

    def wait_for(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        deadline = time.monotonic() + timeout
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}; screen:\n{self.text()}")
            time.sleep(POLL_INTERVAL)

    def wait_for_prompt(self, predicate, what, timeout=DEFAULT_TIMEOUT):
        """Waits until `predicate` holds, then a little longer: a program
        writes its prompt before it lets go of keys typed ahead, and a key
        sent in between would be taken for one of them. A Wine process does
        not show from outside whether it waits for a key, so the wait is
        timed."""
        self.wait_for(predicate, what, timeout)
        time.sleep(TYPE_AHEAD_TIME)

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT):
        self.wait_for(lambda: text in self.text(), repr(text), timeout)

    def wait_for_cursor(self, column, row, timeout=DEFAULT_TIMEOUT):
        self.wait_for(lambda: self.cursor() == (column, row), f"cursor at {(column, row)} (is {self.cursor()})",
                      timeout)

    def send(self, *keys):
        """Each argument is a key name (of KEYS, of TMUX_KEYS, or C-x, M-x, S-x)
        or else literal text."""
        for key in keys:
            if key in KEYS:
                self._tmux("send-keys", "-l", KEYS[key])
            elif key in TMUX_KEYS or re.fullmatch(r"[CMS]-(\S|[A-Z][A-Za-z0-9]+)", key):
                self._tmux("send-keys", key)
            else:
                self._tmux("send-keys", "-l", key)

    def cpu_seconds(self):
        """User and system time used so far by the program, which Wine runs
        as a child of the pane's shell."""
        shell = self._tmux("display-message", "-p", "#{pane_pid}").stdout.strip()
        children = pathlib.Path(f"/proc/{shell}/task/{shell}/children").read_text().split()
        if len(children) != 1:
            raise AssertionError(f"the program is not running (children of the shell: {children})")
        fields = pathlib.Path(f"/proc/{children[0]}/stat").read_text().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def exit_code(self):
        try:
            text = self.rc_file.read_text().strip()
        except FileNotFoundError:
            return None
        return int(text) if text else None

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        self.wait_for(lambda: self.exit_code() is not None, "the program to end", timeout)
        return self.exit_code()

    def assert_running(self):
        """Fails if the program ends within the settle time."""
        deadline = time.monotonic() + SETTLE_TIME
        while time.monotonic() < deadline:
            if self.exit_code() is not None:
                raise AssertionError(f"the program ended with {self.exit_code()}; screen:\n{self.text()}")
            time.sleep(POLL_INTERVAL)


class WineTestCase(unittest.TestCase):
    """Gives each test a scratch folder with the programs in it."""

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="utils-wine-"))
        self.addCleanup(shutil.rmtree, self.folder, ignore_errors=True)
        copy_programs(self.folder)

    def pane(self, *command, columns=80, rows=25, environment=None, redirections=""):
        pane = Pane(self.folder, columns, rows)
        self.addCleanup(pane.close)
        return pane.start(*command, environment=environment, redirections=redirections)

    def write_batch(self, name, lines):
        (self.folder / name).write_bytes("".join(line + "\r\n" for line in lines).encode("latin-1"))
