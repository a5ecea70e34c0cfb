"""Drives the built programs in tmux, a real terminal emulator, as a user would.

Each Terminal is a tmux server of its own (a unique socket under a private
directory) with one detached session of a given size and no status line. A
program started in it runs under a small wrapper (this file, run with --wrap)
that acts like a job-control shell: it records `stty -a` of the pane's
terminal, starts the program as the foreground process group, records its
pid, waits for it (noting stops and continues) and records how it ended and
`stty -a` after it, without touching the terminal's settings itself. Then the
wrapper idles, so the screen stays as the program left it.

Programs are found through UTILS_BIN (default: the test preset's build
beside the repository root, else the plain one; see tests/tools/programs.py).
Only the Python standard library is used; nothing depends on the test
runner's own standard input, so it works under CI, as root, and with several
tests in parallel.

Typical use:

    class PromptTest(harness.TerminalTestCase):
        def test_yes(self):
            term = self.terminal(cols=80, rows=25)
            term.start("tapsel")
            term.wait_for_text("[Y,N] ")
            term.send_text("y")
            self.assertEqual(term.wait_exit(), 1)
            self.assertEqual(term.stty_before(), term.stty_after())
"""

import json
import os
import pathlib
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
from process_state import blocked_forever  # noqa: E402
from programs import REPOSITORY, bin_dir, program_path  # noqa: E402,F401

# Generous, since CI machines may be slow and busy; waits end as soon as the
# awaited state shows, so passing tests do not pay for it.
DEFAULT_TIMEOUT = 10.0
POLL_INTERVAL = 0.01

# How long "nothing happens" is watched for, and the stand-in wait where the
# program's state cannot be read.
SETTLE_TIME = 0.3

# Longer than the programs wait after an ESC to tell the Esc key from Alt
# with the next key or the start of a sequence.
ESCAPE_PAUSE = 0.2


def _default_term():
    # tmux-256color describes the emulator best; screen is everywhere.
    for name in ("tmux-256color", "screen"):
        if shutil.which("infocmp") and subprocess.run(
                ["infocmp", name], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return name
    return "screen"


def _write_atomically(path, text):
    temporary = f"{path}.tmp"
    with open(temporary, "w") as file:
        file.write(text)
    os.replace(temporary, path)


class ProgramResult:
    """How the program ended: `exit_code`, or `signal` when a signal ended it."""

    def __init__(self, data):
        self.exit_code = data.get("exit")
        self.signal = data.get("signal")

    @property
    def returncode(self):
        """Like subprocess: the exit code, or minus the signal number."""
        return -self.signal if self.signal is not None else self.exit_code

    def __repr__(self):
        if self.signal is not None:
            return f"<ended by signal {signal.Signals(self.signal).name}>"
        return f"<exit code {self.exit_code}>"


class Terminal:
    """One tmux server with one pane of cols x rows cells."""

    def __init__(self, cols=80, rows=25, term=None):
        self.cols = cols
        self.rows = rows
        self.term = term or _default_term()
        if shutil.which("tmux") is None:
            raise AssertionError("tmux is not installed")
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="utils-e2e-"))
        # The server's socket is the only one in the terminal's own folder,
        # whose path stays short: a socket's path must fit in 107 bytes.
        self.socket = "e2e"
        self.env = {key: value for key, value in os.environ.items() if not key.startswith("TMUX")}
        self.env["TMUX_TMPDIR"] = str(self.dir)
        self.target = "main"
        self._started = False
        self._closed = False

    # ------------------------------------------------------------ tmux

    def tmux(self, *args, check=True):
        """Runs one tmux command on this terminal's server; returns its output."""
        completed = subprocess.run(
            ["tmux", "-L", self.socket, "-f", "/dev/null", *args],
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
            env=self.env, text=True, timeout=DEFAULT_TIMEOUT)
        if check and completed.returncode != 0:
            raise AssertionError(f"tmux {' '.join(args)} failed: {completed.stderr.strip()}")
        return completed.stdout

    def _new_session(self, command, environment=None):
        if self._started:
            raise AssertionError("one program per Terminal")
        self._started = True
        exports = []
        for key, value in (environment or {}).items():
            exports += ["-e", f"{key}={value}"]
        # Options go in before the session exists, so that the pane has its
        # full size from the start and no status line takes a row.
        self.tmux("start-server", ";",
                  "set-option", "-g", "exit-empty", "off", ";",
                  "set-option", "-g", "status", "off", ";",
                  "set-option", "-g", "escape-time", "0", ";",
                  "set-option", "-g", "default-terminal", self.term, ";",
                  "set-option", "-g", "remain-on-exit", "on", ";",
                  "new-session", "-d", "-s", self.target, "-x", str(self.cols), "-y", str(self.rows),
                  *exports, command)

    # ------------------------------------------------------------ starting

    def start(self, program, *args, stdout=None, stdin=None, delay=0.0, env=None, cwd=None):
        """Starts a program under the wrapper.

        `program` is a built program's name (looked up in UTILS_BIN) or a path
        or command. `stdout`/`stdin`: a file path to redirect to or from.
        `delay`: seconds the wrapper waits (after `ready()`) before it starts
        the program, so that keys can be typed ahead. `env`: extra variables.
        """
        if os.sep in program or not (bin_dir() / program).is_file():
            executable = shutil.which(program) if os.sep not in program else program
            if executable is None:
                raise AssertionError(f"program not found: {program}")
        else:
            executable = program_path(program)
        config = {
            "argv": [executable, *[str(argument) for argument in args]],
            "dir": str(self.dir),
            "stdout": str(stdout) if stdout is not None else None,
            "stdin": str(stdin) if stdin is not None else None,
            "delay": delay,
            "env": env or {},
            "cwd": str(cwd) if cwd is not None else None,
        }
        config_path = self.dir / "config.json"
        _write_atomically(config_path, json.dumps(config))
        self._new_session(shlex.join([sys.executable, str(pathlib.Path(__file__).resolve()),
                                      "--wrap", str(config_path)]))
        return self

    def start_shell(self, prompt="$ "):
        """Starts an interactive bash with job control and the given prompt."""
        rcfile = self.dir / "bashrc"
        rcfile.write_text(f"PS1={shlex.quote(prompt)}\nPROMPT_COMMAND=\nHISTFILE=/dev/null\n")
        self._new_session(shlex.join(["bash", "--noprofile", "--rcfile", str(rcfile), "-i"]))
        self.wait_for_text(prompt.rstrip())  # captured rows lose their trailing blanks
        return self

    def job_command(self, program, *args):
        """A command line for the shell of start_shell that runs a built
        program and records its pid, so that pid() and signal() work."""
        pid_file = shlex.quote(str(self.dir / "pid"))
        command = shlex.join([program_path(program), *[str(argument) for argument in args]])
        return f"sh -c {shlex.quote(f'echo $$ > {pid_file}.tmp; mv {pid_file}.tmp {pid_file}; exec {command}')}"

    # ------------------------------------------------------------ files the wrapper writes

    def _wait_file(self, name, timeout):
        path = self.dir / name
        deadline = time.monotonic() + timeout
        while not path.exists():
            self._check_wrapper()
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {name}\n{self.dump()}")
            time.sleep(POLL_INTERVAL)
        return path.read_text()

    def _check_wrapper(self):
        error = self.dir / "error.txt"
        if error.exists():
            raise AssertionError(f"wrapper failed: {error.read_text()}")

    def ready(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the wrapper has recorded stty and begun its delay."""
        self._wait_file("ready", timeout)

    def started(self):
        """True once the wrapper has started the program."""
        return (self.dir / "pid").exists()

    def pid(self, timeout=DEFAULT_TIMEOUT):
        return int(self._wait_file("pid", timeout))

    def stty_before(self):
        return self._wait_file("stty-before", DEFAULT_TIMEOUT)

    def stty_after(self, timeout=DEFAULT_TIMEOUT):
        return self._wait_file("stty-after", timeout)

    def result(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns a ProgramResult."""
        return ProgramResult(json.loads(self._wait_file("result.json", timeout)))

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the program to end; returns its exit code (or minus the signal)."""
        return self.result(timeout).returncode

    def finished(self):
        return (self.dir / "result.json").exists()

    def stops(self):
        """How often the program has been stopped and continued so far."""
        path = self.dir / "events"
        text = path.read_text() if path.exists() else ""
        return text.count("stopped"), text.count("continued")

    def wait_stops(self, stopped, continued=0, timeout=DEFAULT_TIMEOUT):
        def reached():
            stops, continues = self.stops()
            return stops >= stopped and continues >= continued

        self.wait_until(reached, timeout, f"{stopped} stops and {continued} continues")

    # ------------------------------------------------------------ input

    def send_bytes(self, data):
        """Types raw bytes into the pane, exactly as given."""
        if isinstance(data, str):
            data = data.encode()
        if data:
            self.tmux("send-keys", "-t", self.target, "-H", *[f"{byte:02x}" for byte in data])

    def send_text(self, text):
        """Types text literally (sent as bytes, so no character is special)."""
        self.send_bytes(text)

    def send_keys(self, *names):
        """Presses named keys (tmux names: Up, F5, C-c, Enter, Escape ...).

        tmux sends what its emulator would for each key, in the pane's current
        cursor-key mode.
        """
        self.tmux("send-keys", "-t", self.target, *names)

    def paste(self, text, brackets=True):
        """Pastes text into the pane as a terminal pastes the clipboard: with
        the bracketed-paste markers when `brackets` is true and the program
        has asked for them (a terminal without the mode sends none), its bytes
        as given (line feeds stay line feeds)."""
        self.tmux("set-buffer", "-b", "e2e-paste", "--", text)
        self.tmux("paste-buffer", "-d", "-r", "-b", "e2e-paste", "-t", self.target, *(["-p"] if brackets else []))

    def press_escape(self):
        """Presses Esc alone: the next key comes after a pause, as a person's
        would, and is not read as Alt with that key."""
        self.send_keys("Escape")
        time.sleep(ESCAPE_PAUSE)

    def type_keys(self, keys):
        """Types each entry in turn: text literally, a tuple as tmux key
        names; Esc alone goes through press_escape."""
        for key in keys:
            if key == ("Escape",):
                self.press_escape()
            elif isinstance(key, tuple):
                self.send_keys(*key)
            else:
                self.send_text(key)

    def wait_key_wait(self, timeout=DEFAULT_TIMEOUT):
        """Waits until the program waits for a key with no time limit.

        Needed before typing a key that must count: a key that arrives while
        the program still discards keys typed ahead is rightly dropped. Seen
        in /proc as a blocking read or a poll without a time limit; where
        that cannot be read, a short pause stands in for it.
        """
        pid = self.pid(timeout)
        if not blocked_forever(pid):
            if blocked_forever(pid) is None:
                time.sleep(SETTLE_TIME)
                return
            self.wait_until(lambda: blocked_forever(pid), timeout, "the program to wait for a key")

    def signal(self, signum):
        """Sends a signal to the program."""
        os.kill(self.pid(), signum)

    def kill_pane(self):
        """Closes the pane's terminal, as a closed terminal window would."""
        self.tmux("kill-pane", "-t", self.target, check=False)

    # ------------------------------------------------------------ output

    def screen_lines(self, escapes=False, trailing_spaces=False):
        """The visible rows, trailing blanks trimmed unless `trailing_spaces`
        (then spaces the program wrote stay); with ANSI attributes if `escapes`."""
        options = ["-p", "-t", self.target] + (["-e"] if escapes else []) + (["-N"] if trailing_spaces else [])
        text = self.tmux("capture-pane", *options)
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
        return (lines + [""] * self.rows)[:self.rows]

    def screen(self, trailing_spaces=False):
        """The visible screen as one text, rows joined by newlines."""
        return "\n".join(self.screen_lines(trailing_spaces=trailing_spaces))

    def cursor(self):
        """The cursor as (column, row), 1-based like the console's."""
        x, y = self.tmux("display-message", "-p", "-t", self.target, "#{cursor_x} #{cursor_y}").split()
        return int(x) + 1, int(y) + 1

    def record_output(self):
        """From now on, keeps every byte the pane's programs write to the
        terminal (see recorded_output), modes and all."""
        path = self.dir / "output.log"
        path.write_bytes(b"")
        self.tmux("pipe-pane", "-O", "-t", self.target, f"cat >> {shlex.quote(str(path))}")

    def recorded_output(self):
        return (self.dir / "output.log").read_bytes()

    def pane_tty(self):
        return self.tmux("display-message", "-p", "-t", self.target, "#{pane_tty}").strip()

    def stty_now(self):
        """`stty -a` of the pane's terminal as it is at this moment."""
        completed = subprocess.run(["stty", "-a", "-F", self.pane_tty()], stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   timeout=DEFAULT_TIMEOUT)
        if completed.returncode != 0:
            raise AssertionError(f"stty failed: {completed.stderr.strip()}")
        return completed.stdout

    def wait_until(self, predicate, timeout=DEFAULT_TIMEOUT, what="condition"):
        deadline = time.monotonic() + timeout
        while not predicate():
            self._check_wrapper()
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {what}\n{self.dump()}")
            time.sleep(POLL_INTERVAL)

    def wait_for_text(self, text, timeout=DEFAULT_TIMEOUT):
        """Waits until `text` shows on the screen; returns the screen.

        Trailing spaces in `text` count only where the program wrote them.
        """
        found = []

        def shows():
            screen = self.screen(trailing_spaces=text != text.rstrip(" "))
            found[:] = [screen]
            return text in screen

        self.wait_until(shows, timeout, f"{text!r} on the screen")
        return found[0]

    def wait_for_screen(self, predicate, timeout=DEFAULT_TIMEOUT, what="the screen"):
        """Waits until predicate(screen_lines) holds; returns the lines."""
        found = []

        def holds():
            found[:] = [self.screen_lines()]
            return predicate(found[0])

        self.wait_until(holds, timeout, what)
        return found[0]

    def dump(self):
        """The screen and the wrapper's records, for failure messages."""
        try:
            lines = self.screen_lines()
            cursor = self.cursor()
        except Exception as error:  # the server may be gone
            return f"(no screen: {error})"
        framed = "\n".join(f"|{line}" for line in lines)
        return f"screen {self.cols}x{self.rows}, cursor {cursor}:\n{framed}"

    # ------------------------------------------------------------ end

    def close(self):
        if self._closed:
            return
        self._closed = True
        if self._started:
            self.tmux("kill-server", check=False)
        shutil.rmtree(self.dir, ignore_errors=True)


class TerminalTestCase(unittest.TestCase):
    """A TestCase whose terminals are torn down after each test."""

    def terminal(self, cols=80, rows=25, term=None):
        terminal = Terminal(cols, rows, term)
        self.addCleanup(terminal.close)
        return terminal

    def temporary_dir(self):
        """A folder that is removed after the test."""
        directory = pathlib.Path(tempfile.mkdtemp(prefix="utils-e2e-files-"))
        self.addCleanup(shutil.rmtree, directory, True)
        return directory

    def assertSttyUnchanged(self, before, after):
        self.assertEqual(before, after, f"terminal settings changed: {stty_differences(before, after)}")


def stty_differences(before, after):
    """The words of two `stty -a` outputs that differ, for readable messages."""
    words_before = set(before.replace(";", " ").split())
    words_after = set(after.replace(";", " ").split())
    return sorted(words_before - words_after), sorted(words_after - words_before)


# ---------------------------------------------------------------- the wrapper

_JOB_SIGNALS = (signal.SIGINT, signal.SIGQUIT, signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU)


def _wrap(config_path):
    config = json.loads(pathlib.Path(config_path).read_text())
    directory = pathlib.Path(config["dir"])
    try:
        _run_wrapped(config, directory)
    except Exception as error:  # reported to the test, which fails with it
        _write_atomically(directory / "error.txt", f"{type(error).__name__}: {error}")
    # Keep the pane alive and quiet, so that the screen stays for inspection;
    # the test ends the tmux server.
    while True:
        signal.pause()


def _stty(directory, name, terminal):
    with open(directory / f"{name}.tmp", "w") as output:
        subprocess.run(["stty", "-a"], stdin=terminal, stdout=output, stderr=subprocess.STDOUT)
    os.replace(directory / f"{name}.tmp", directory / name)


def _run_wrapped(config, directory):
    # Like a shell: job-control signals do not stop or end the wrapper.
    for signum in _JOB_SIGNALS:
        signal.signal(signum, signal.SIG_IGN)
    terminal = os.open("/dev/tty", os.O_RDWR)
    _stty(directory, "stty-before", terminal)
    (directory / "ready").write_text("")
    if config["delay"]:
        time.sleep(config["delay"])

    stdin = open(config["stdin"], "rb") if config["stdin"] else None
    stdout = open(config["stdout"], "wb") if config["stdout"] else None
    environment = dict(os.environ)
    environment.update(config["env"])

    def become_foreground_job():
        for signum in _JOB_SIGNALS:
            signal.signal(signum, signal.SIG_DFL)
        os.setpgid(0, 0)
        signal.signal(signal.SIGTTOU, signal.SIG_IGN)
        os.tcsetpgrp(terminal, os.getpgrp())
        signal.signal(signal.SIGTTOU, signal.SIG_DFL)

    # restore_signals puts SIGPIPE and SIGXFSZ back to their defaults, which
    # Python itself ignores.
    process = subprocess.Popen(config["argv"], stdin=stdin, stdout=stdout, env=environment,
                               cwd=config["cwd"], preexec_fn=become_foreground_job,
                               restore_signals=True, close_fds=True)
    _write_atomically(directory / "pid", str(process.pid))
    events = open(directory / "events", "a")
    while True:
        _, status = os.waitpid(process.pid, os.WUNTRACED | os.WCONTINUED)
        if os.WIFSTOPPED(status):
            events.write("stopped\n")
            events.flush()
        elif os.WIFCONTINUED(status):
            events.write("continued\n")
            events.flush()
        else:
            break
    process.returncode = 0  # reaped above; keeps Popen from waiting again
    if os.WIFSIGNALED(status):
        result = {"signal": os.WTERMSIG(status)}
    else:
        result = {"exit": os.WEXITSTATUS(status)}
    # Take the terminal back as a shell would, but leave its settings alone:
    # the "after" record must show what the program left behind.
    try:
        os.tcsetpgrp(terminal, os.getpgrp())
    except OSError:
        pass  # the terminal may be gone (hang-up)
    try:
        _stty(directory, "stty-after", terminal)
    except OSError:
        pass
    _write_atomically(directory / "result.json", json.dumps(result))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--wrap":
        _wrap(sys.argv[2])
    else:
        sys.exit("usage: harness.py --wrap CONFIG (run by the tests, not by hand)")
