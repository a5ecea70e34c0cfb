"""Runs a program on a pseudo-terminal of its own that the caller plays the
terminal for: it sees every byte the program writes to the terminal and
decides whether, and how late, a cursor query (ESC [ 6 n) is answered. tmux
always answers at once; this one can also never answer, or answer late.

The program is the leader of a new session whose controlling terminal is the
pty, as under a shell, and finds every signal at its default action and none
blocked, whatever the process that started the tests had ignored (nohup
leaves SIGHUP ignored): what a test wants ignored, it asks for itself. Used
by the end-to-end tests and by the benchmarks; only the Python standard
library is used.

    run = PtyRun(["tapsel"], answer_after=None)   # a terminal that never answers
    run.wait_for(b"[Y,N] ")
    run.send(b"y")
    assert run.wait() == 1

start() alone gives the bare program on a pty, for callers that read the
terminal themselves.
"""

import fcntl
import os
import pathlib
import select
import signal
import struct
import subprocess
import termios
import time
import tty

import process_state
import programs

CURSOR_QUERY = b"\x1b[6n"
# Generous, since machines running the tests may be slow and busy; waits end
# as soon as the awaited state shows.
TIMEOUT = 10.0


def open_pty(cols=80, rows=25):
    """A fresh pseudo-terminal of cols x rows cells: (master, slave)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
    return master, slave


# Every signal a process can set an action for.
_SIGNALS = [number for number in signal.valid_signals() if number not in (signal.SIGKILL, signal.SIGSTOP)]


def changed_signals():
    """The signals not at their default action here, which a child would
    keep ignored across exec (the rest it finds at the default anyway)."""
    return [number for number in _SIGNALS if signal.getsignal(number) is not signal.SIG_DFL]


def default_signals(changed):
    """In a child before exec: the `changed` signals back to their default
    action and none blocked (both outlive exec, handlers do not). Only those,
    as each costs a call in the child, which the benchmarks count."""
    for number in changed:
        try:
            signal.signal(number, signal.SIG_DFL)
        except (OSError, ValueError):
            pass
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def executable(name):
    """A path as given; a bare name is a built program."""
    return name if os.sep in name else programs.program_path(name)


def start(argv, slave, stdout=None, stderr=None, env=None, cwd=None, preexec=None):
    """Starts `argv` (looked up in PATH as subprocess does) with the pty
    `slave` as standard input and controlling terminal, and as standard
    output and error unless `stdout`/`stderr` say otherwise (as subprocess
    takes them). `env`: the whole environment (default this one's).
    `preexec`: more set-up in the child, after the signals are reset, such as
    ignoring one. Returns the Popen."""

    changed = changed_signals()

    def child():
        default_signals(changed)
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)
        if preexec is not None:
            preexec()

    return subprocess.Popen(argv, stdin=slave, stdout=slave if stdout is None else stdout,
                            stderr=slave if stderr is None else stderr, env=env, cwd=cwd, preexec_fn=child,
                            close_fds=True)


def wait_with_usage(process):
    """Waits for the end of a started program; returns its return code
    (minus the signal number for a signal) and its resource usage."""
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return process.returncode, usage


def stty_g(fd):
    """The terminal's settings as `stty -g` would show them."""
    return subprocess.run(["stty", "-g"], stdin=fd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=True).stdout.strip()


def left_in_input(run):
    """What waits in the terminal's input for the next reader (the shell),
    once the program has ended. Changes the terminal's settings."""
    tty.setraw(run.slave, termios.TCSANOW)  # TCSAFLUSH would throw the input away
    left = b""
    while select.select([run.slave], [], [], 0.2)[0]:
        left += os.read(run.slave, 1024)
    return left


class PtyRun:
    """One program on a fresh pty of cols x rows cells.

    `answer_after`: seconds after a cursor query until the report is sent, or
    None for a terminal that never answers. `report`: the row and column
    reported. `stdout`: a file path, "pipe", or an open descriptor (the test
    keeps its own copy) for standard output; None leaves it on the terminal.
    `type_ahead`: keys typed before the program starts, waiting in the
    terminal for it. `preexec`: extra set-up in the child (before exec), such
    as ignoring a signal. `env`: extra environment.
    """

    def __init__(self, argv, cols=80, rows=25, answer_after=0.0, report=(1, 1), stdout=None, env=None,
                 preexec=None, cwd=None, type_ahead=b""):
        self.answer_after = answer_after
        self.report = report
        self.master, slave = open_pty(cols, rows)
        self.stty_before = stty_g(slave)
        if type_ahead:
            os.write(self.master, type_ahead)
        environment = dict(os.environ)
        environment.update(env or {})
        environment.setdefault("TERM", "xterm")
        self.stdout_path = None
        out = None
        if stdout == "pipe":
            out = subprocess.PIPE
        elif isinstance(stdout, int):
            out = stdout
        elif stdout is not None:
            self.stdout_path = pathlib.Path(stdout)
            out = open(stdout, "wb")
        self.started = time.monotonic()
        self.process = start([executable(argv[0]), *argv[1:]], slave, stdout=out, stderr=subprocess.PIPE,
                             env=environment, cwd=cwd, preexec=preexec)
        if hasattr(out, "close"):
            out.close()
        self.slave = slave  # kept open, so that the terminal outlives the program for stty
        self.screen = bytearray()  # every byte written to the terminal
        self.queries = []          # when each cursor query came
        self.output_times = []     # (time, bytes) of each chunk from the terminal
        self._answers = []         # when each answer is due
        self._scanned = 0

    # ------------------------------------------------------------ the terminal's side

    def pump(self, duration=0.0):
        """Reads what the program wrote for `duration` seconds (at least one
        look), answering cursor queries as configured."""
        deadline = time.monotonic() + duration
        while True:
            now = time.monotonic()
            due = [when for when in self._answers if when <= now]
            for when in due:
                self._answers.remove(when)
                self.send(b"\x1b[%d;%dR" % self.report)
            timeout = max(0.0, deadline - now)
            if self._answers:
                timeout = min(timeout, max(0.0, min(self._answers) - now))
            ready, _, _ = select.select([self.master], [], [], timeout)
            if ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if data:
                    self.output_times.append((time.monotonic(), data))
                    self.screen += data
                    self._look_for_queries()
            if time.monotonic() >= deadline and not ready:
                return

    def _look_for_queries(self):
        while True:
            found = self.screen.find(CURSOR_QUERY, self._scanned)
            if found < 0:
                self._scanned = max(self._scanned, len(self.screen) - len(CURSOR_QUERY) + 1)
                return
            self._scanned = found + len(CURSOR_QUERY)
            now = time.monotonic()
            self.queries.append(now)
            if self.answer_after is not None:
                self._answers.append(now + self.answer_after)

    def send(self, data):
        os.write(self.master, data)

    def wait_for(self, text, timeout=TIMEOUT):
        """Pumps until `text` has been written to the terminal; returns the
        time it first showed, relative to the start."""
        deadline = time.monotonic() + timeout
        while text not in self.screen:
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} never showed; the terminal got {bytes(self.screen)!r}")
            self.pump(0.005)
        end = self.screen.find(text) + len(text)
        total = 0
        for when, data in self.output_times:
            total += len(data)
            if total >= end:
                return when - self.started
        return time.monotonic() - self.started

    def waiting_without_limit(self):
        return process_state.blocked_forever(self.process.pid)

    def wait_key_wait(self, timeout=TIMEOUT):
        """Pumps until the program blocks for a key with no time limit."""
        deadline = time.monotonic() + timeout
        while not self.waiting_without_limit():
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("the program never waited for a key")
            self.pump(0.005)

    # ------------------------------------------------------------ the end

    def wait(self, timeout=TIMEOUT):
        """Pumps until the program ends; returns its return code (minus the
        signal number for a signal)."""
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            if time.monotonic() > deadline:
                self.process.kill()
                self.process.wait()
                raise AssertionError(f"the program did not end; the terminal got {bytes(self.screen)!r}")
            self.pump(0.005)
        self.ended = time.monotonic()
        self.pump(0.0)
        self.stderr = self.process.stderr.read()
        return self.process.returncode

    def stdout_bytes(self):
        if self.stdout_path is not None:
            return self.stdout_path.read_bytes()
        return self.process.stdout.read() if self.process.stdout is not None else bytes(self.screen)

    def stty_after(self):
        return stty_g(self.slave)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdout, self.process.stderr):
            if stream is not None:
                stream.close()
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def run_without_terminal(argv, env=None, cwd=None, stdin=subprocess.DEVNULL):
    """Runs a program in a new session with no controlling terminal."""
    environment = dict(os.environ)
    environment.update(env or {})
    return subprocess.run([executable(argv[0]), *argv[1:]], stdin=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, start_new_session=True, env=environment, cwd=cwd,
                          timeout=TIMEOUT)


def ignore(signum):
    """A preexec step that leaves `signum` ignored, as nohup does."""
    return lambda: signal.signal(signum, signal.SIG_IGN)


__all__ = ["PtyRun", "start", "open_pty", "wait_with_usage", "run_without_terminal", "ignore", "stty_g",
           "CURSOR_QUERY", "TIMEOUT"]
