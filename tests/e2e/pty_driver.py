"""Runs a built program on a pseudo-terminal of its own that this driver plays
the terminal for: it sees every byte the program writes to the terminal and
decides whether, and how late, a cursor query (ESC [ 6 n) is answered. tmux
always answers at once; this driver can also never answer, or answer late.

The program is the leader of a new session whose controlling terminal is the
pty, as under a shell. Only the Python standard library is used.

    run = PtyRun(["tapsel"], answer_after=None)   # a terminal that never answers
    run.wait_for(b"[Y,N] ")
    run.send(b"y")
    assert run.wait() == 1
"""

import fcntl
import os
import pathlib
import select
import signal
import struct
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

CURSOR_QUERY = b"\x1b[6n"
TIMEOUT = harness.DEFAULT_TIMEOUT


def stty_g(fd):
    """The terminal's settings as `stty -g` would show them."""
    return subprocess.run(["stty", "-g"], stdin=fd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=True).stdout.strip()


class PtyRun:
    """One program on a fresh pty of cols x rows cells.

    `answer_after`: seconds after a cursor query until the report is sent, or
    None for a terminal that never answers. `report`: the row and column
    reported. `stdout`: a file path, "pipe", or an open descriptor (the test
    keeps its own copy) for standard output; None leaves it on the terminal. `type_ahead`: keys typed before the program
    starts, waiting in the terminal for it. `preexec`: extra set-up in the child (before
    exec), such as ignoring a signal. `env`: extra environment.
    """

    def __init__(self, argv, cols=80, rows=25, answer_after=0.0, report=(1, 1), stdout=None, env=None,
                 preexec=None, cwd=None, type_ahead=b""):
        self.answer_after = answer_after
        self.report = report
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))
        self.stty_before = stty_g(slave)
        if type_ahead:
            os.write(self.master, type_ahead)
        slave_name = os.ttyname(slave)
        environment = dict(os.environ)
        environment.update(env or {})
        environment.setdefault("TERM", "xterm")
        self.stdout_path = None
        out = slave
        if stdout == "pipe":
            out = subprocess.PIPE
        elif isinstance(stdout, int):
            out = stdout
        elif stdout is not None:
            self.stdout_path = pathlib.Path(stdout)
            out = open(stdout, "wb")

        def child():
            # The test decides what the program finds ignored, not the shell
            # that started the test run (nohup leaves SIGHUP ignored).
            for number in signal.valid_signals():
                if number not in (signal.SIGKILL, signal.SIGSTOP):
                    try:
                        signal.signal(number, signal.SIG_DFL)
                    except (OSError, ValueError):
                        pass
            os.setsid()
            fd = os.open(slave_name, os.O_RDWR)  # becomes the controlling terminal
            os.close(fd)
            if preexec is not None:
                preexec()

        executable = argv[0] if os.sep in argv[0] else harness.program_path(argv[0])
        self.started = time.monotonic()
        self.process = subprocess.Popen([executable, *argv[1:]], stdin=slave, stdout=out, stderr=subprocess.PIPE,
                                        env=environment, cwd=cwd, preexec_fn=child, close_fds=True,
                                        restore_signals=True)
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
        return harness._blocked_forever(self.process.pid)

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
    executable = argv[0] if os.sep in argv[0] else harness.program_path(argv[0])
    return subprocess.run([executable, *argv[1:]], stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          start_new_session=True, env=environment, cwd=cwd, timeout=TIMEOUT)


def sanitized(name):
    """Whether the built program runs under AddressSanitizer, which has
    fault handlers of its own from before main and must be loaded first."""
    completed = subprocess.run(["ldd", harness.program_path(name)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    return "libasan" in completed.stdout


def sanitizer_options(name, *options):
    """The environment that sets `options` for the sanitizer runtime of a
    sanitized build (kept with any the caller already set); empty for a
    plain build, where they would mean nothing."""
    if not sanitized(name):
        return {}
    given = os.environ.get("ASAN_OPTIONS", "")
    return {"ASAN_OPTIONS": ":".join([part for part in given.split(":") if part] + list(options))}


def ignore(signum):
    """A preexec step that leaves `signum` ignored, as nohup does."""
    return lambda: signal.signal(signum, signal.SIG_IGN)


__all__ = ["PtyRun", "run_without_terminal", "ignore", "sanitized", "sanitizer_options", "stty_g", "CURSOR_QUERY"]
