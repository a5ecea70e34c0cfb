#!/usr/bin/env python3
"""What a large paste costs envask, in a pseudo-terminal.

Run by hand after a build:

    python3 bench/paste_bench.py [--envask build-test/bin/envask] [--repeat 3]

envask runs in a fresh pseudo-terminal of 80x25 cells as its controlling
terminal; this script plays the terminal: it answers the one cursor query
and writes the keys as fast as the terminal takes them, as a terminal (or
tmux) does with a paste it holds. Reported:
  - a paste of 1 MiB (bracketed, of lines of 64 characters), then Enter: the
    time from the first byte of the paste until envask has ended, and
    envask's own processor time (user and system). The line takes its first
    2040 characters; the rest is dropped because the line is full.
    Target: under 1 s.
  - a paste of 512 KiB and a Ctrl+C right behind it: the time from the pty
    taking the Ctrl+C until envask has ended (it still had the bytes before
    the Ctrl+C to read), and the time from the first byte of the paste, which
    is what a Ctrl+C waits for on a terminal that holds the whole paste and
    the key behind it (tmux does). Target: both under 100 ms.
  - a paste of 8 KiB of wide characters, which envask is still typing into
    the line when the Ctrl+C right behind it comes: the time from the first
    byte of the paste until envask has ended. Target: under 100 ms.
The median of the runs counts. The exit status is 1 when a target is missed
or an answer is not the expected one.
"""

import argparse
import os
import pathlib
import select
import signal
import statistics
import sys
import tempfile
import time

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "tests" / "tools"))
import pty_run  # noqa: E402
COLUMNS, ROWS = 80, 25
PROMPT = b"> "
CURSOR_QUERY = b"\x1b[6n"
PASTE_BEGIN, PASTE_END = b"\x1b[200~", b"\x1b[201~"
ENTER, CTRL_C = b"\r", b"\x03"
LINE_LIMIT = 2040
MIB = 1024 * 1024
PASTE_TARGET = 1.0
CTRL_C_TARGET = 0.1
TIMEOUT = 60.0


def pasted_text(size):
    line = b"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ.\n"
    return (line * (size // len(line) + 1))[:size]


WIDE_TEXT = ("\u65e5\u672c\u8a9e\u4e2d\u6587\u5b57\u6f22\u5b57\u8868 " * 300).encode()


class Run:
    """envask editing X into an answer file, on a pty of its own."""

    def __init__(self, envask, folder):
        self.answer = pathlib.Path(folder) / "answer.txt"
        self.master, slave = pty_run.open_pty(COLUMNS, ROWS)
        environment = dict(os.environ, TERM="xterm", LANG="C.UTF-8")
        for name in ("LC_ALL", "LC_CTYPE", "X"):
            environment.pop(name, None)
        argv = [envask, "-v", "X", "-f", str(self.answer), "-p", PROMPT.decode()]
        self.pid = pty_run.start(argv, slave, env=environment).pid
        os.close(slave)
        os.set_blocking(self.master, False)
        self.output = b""
        self.answered = False
        self.status = None
        self.usage = None

    def _read(self):
        try:
            data = os.read(self.master, 65536)
        except (BlockingIOError, OSError):
            return
        # The query may come split over two reads: look across the seam.
        seam = self.output[-(len(CURSOR_QUERY) - 1):]
        if CURSOR_QUERY in seam + data:
            os.set_blocking(self.master, True)
            os.write(self.master, b"\x1b[1;1R")
            os.set_blocking(self.master, False)
            self.answered = True
        self.output = (self.output + data)[-4096:]

    def _reap(self):
        if self.status is None:
            pid, status, usage = os.wait4(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status, self.usage, self.ended = status, usage, time.perf_counter()
        return self.status is not None

    def wait_for_prompt(self):
        deadline = time.perf_counter() + TIMEOUT
        while PROMPT not in self.output or not self.answered:
            if time.perf_counter() > deadline or self._reap():
                raise RuntimeError(f"no prompt; the terminal got {self.output!r}")
            select.select([self.master], [], [], 0.05)
            self._read()
        time.sleep(0.3)  # until it waits for keys, past the discarding of keys typed ahead
        self._read()

    def type(self, data):
        """Writes `data` as fast as the pty takes it, reading the program's
        output meanwhile; returns when the last byte has been taken."""
        deadline = time.perf_counter() + TIMEOUT
        view = memoryview(data)
        while view:
            if time.perf_counter() > deadline or self._reap():
                raise RuntimeError("the program stopped taking input")
            readable, writable, _ = select.select([self.master], [self.master], [], 0.05)
            if readable:
                self._read()
            if writable:
                try:
                    view = view[os.write(self.master, view):]
                except BlockingIOError:
                    pass

    def wait_exit(self):
        deadline = time.perf_counter() + TIMEOUT
        while not self._reap():
            if time.perf_counter() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
                raise RuntimeError("the program did not end")
            select.select([self.master], [], [], 0.001)
            self._read()
        os.close(self.master)
        return os.waitstatus_to_exitcode(self.status)


def paste_then_enter(envask):
    with tempfile.TemporaryDirectory() as folder:
        run = Run(envask, folder)
        run.wait_for_prompt()
        text = pasted_text(MIB)
        started = time.perf_counter()
        run.type(PASTE_BEGIN + text + PASTE_END + ENTER)
        code = run.wait_exit()
        expected = b"SET X=" + text[:LINE_LIMIT].replace(b"\n", b" ") + b"\r\n"
        right = code == 0 and run.answer.read_bytes().replace(b"\n", b"").replace(b"\r", b"") == \
            expected.replace(b"\r\n", b"")
        return run.ended - started, run.usage.ru_utime + run.usage.ru_stime, right


def paste_then_ctrl_c(envask, text):
    with tempfile.TemporaryDirectory() as folder:
        run = Run(envask, folder)
        run.wait_for_prompt()
        started = time.perf_counter()
        run.type(PASTE_BEGIN + text + PASTE_END + CTRL_C)
        taken = time.perf_counter()
        code = run.wait_exit()
        return run.ended - taken, run.ended - started, code == 1 and not run.answer.exists()


def default_envask():
    if os.environ.get("UTILS_BIN"):
        return str(pathlib.Path(os.environ["UTILS_BIN"]) / "envask")
    for folder in ("build-test", "build"):
        candidate = REPOSITORY / folder / "bin" / "envask"
        if candidate.exists():
            return str(candidate)
    return str(REPOSITORY / "build-test" / "bin" / "envask")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--envask", default=default_envask())
    parser.add_argument("--repeat", type=int, default=3)
    arguments = parser.parse_args()
    failed = False

    pastes = [paste_then_enter(arguments.envask) for _ in range(arguments.repeat)]
    wall = statistics.median(result[0] for result in pastes)
    cpu = statistics.median(result[1] for result in pastes)
    print(f"1 MiB paste, then Enter: {1000 * wall:.1f} ms until the end (largest "
          f"{1000 * max(result[0] for result in pastes):.1f} ms), {1000 * cpu:.1f} ms of processor time, "
          f"{1e9 * cpu / MIB:.0f} ns a byte; target under {PASTE_TARGET:.0f} s")
    missed = []
    if wall >= PASTE_TARGET:
        missed.append(f"1 MiB paste {1000 * wall:.1f} ms")
    if not all(result[2] for result in pastes):
        failed = True
        print("  the answer file is not the paste's first 2040 characters")

    measured = [("512 KiB paste", pasted_text(MIB // 2), ((0, "the pty taking it"), (1, "the paste's first byte"))),
                ("8 KiB paste of wide characters", WIDE_TEXT, ((1, "the paste's first byte"),))]
    for what, text, figures in measured:
        breaks = [paste_then_ctrl_c(arguments.envask, text) for _ in range(arguments.repeat)]
        for index, since in figures:
            delay = statistics.median(result[index] for result in breaks)
            print(f"Ctrl+C right behind a {what}: {1000 * delay:.1f} ms from {since} until the end (largest "
                  f"{1000 * max(result[index] for result in breaks):.1f} ms); target under "
                  f"{1000 * CTRL_C_TARGET:.0f} ms")
            if delay >= CTRL_C_TARGET:
                missed.append(f"Ctrl+C behind a {what} {1000 * delay:.1f} ms from {since}")
        if not all(result[2] for result in breaks):
            failed = True
            print("  Ctrl+C did not cancel the line")
    # A wrong result fails; a missed target (a busy machine) is reported.
    if missed:
        print("MISSED: " + "; ".join(missed))
    return 1 if failed or missed else 0


if __name__ == "__main__":
    sys.exit(main())
