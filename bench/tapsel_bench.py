#!/usr/bin/env python3
"""How fast and how frugal tapsel is, next to a bare C prompt and bash's
read, in a pseudo-terminal.

Run by hand after a build:

    python3 bench/tapsel_bench.py [--tapsel build-test/bin/tapsel] [--repeat 20] [--quick]

Each program runs in a fresh pseudo-terminal (80x25) as its controlling
terminal. The bare C prompt (compiled here with cc) puts the terminal in raw
mode, writes the prompt and reads one key, nothing more. Reported side by
side:
  - start to prompt: from fork until the prompt has come out on the terminal,
    on a terminal that answers a cursor query at once and on one that never
    answers;
  - key to exit: from the key being typed (once the program waits for it)
    until the process has ended;
  - a timed wait of 5 s: wake-ups per second (context switches), the CPU
    time (user + system) as a share of the wall time, and a key pressed 1 s
    into the wait, answered how fast;
  - how late a timeout ends: the median and the largest delay past the time
    asked for, over timeouts of 1 s (and of 1, 2 and 3 s unless --quick);
  - peak memory: the child's peak resident size (VmHWM) while it waits.
Targets: start to prompt within 1.2 times the bare C prompt's; no more
wake-ups and CPU in a timed wait than bash's read -t; timeouts within 5 ms;
a key answered within 20 ms. The exit status is 1 when a target is missed.
"""

import argparse
import os
import pathlib
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "tests" / "tools"))
import process_state  # noqa: E402
import programs  # noqa: E402
import pty_run  # noqa: E402
PROMPT = b"[Y,N] "
KEY_TARGET = 0.020
TIMEOUT_TARGET = 0.005        # how late a timeout may end, in seconds
PROMPT_RATIO_TARGET = 1.2     # start to prompt against the bare C prompt
LATE_RUNS = 5
COLUMNS, ROWS = 80, 25
BASH_PROMPT = ["bash", "-c", 'read -rsn1 -p "[Y,N] "']


def bash_timed(seconds):
    # The same prompt as tapsel's, so that both timeouts count from it.
    return ["bash", "-c", f'read -t {seconds} -rsn1 -p "[Y,N] "']
SETTLE = 0.3

# The least a prompt can do: raw mode, the prompt, one key, the mode back.
BARE_PROMPT_SOURCE = r"""
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
int main(void) {
    int fd = open("/dev/tty", O_RDWR);
    struct termios saved, raw;
    tcgetattr(fd, &saved);
    raw = saved;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG);
    tcsetattr(fd, TCSANOW, &raw);
    write(1, "[Y,N] ", 6);
    char key;
    read(fd, &key, 1);
    tcsetattr(fd, TCSANOW, &saved);
    return 1;
}
"""


def build_bare_prompt(folder):
    source = pathlib.Path(folder) / "bare_prompt.c"
    program = pathlib.Path(folder) / "bare_prompt"
    source.write_text(BARE_PROMPT_SOURCE)
    compiler = shutil.which("cc") or shutil.which("gcc")
    if compiler is None:
        raise SystemExit("needs a C compiler (cc) for the bare C prompt")
    subprocess.run([compiler, "-O2", "-o", str(program), str(source)], check=True)
    return str(program)


# ---------------------------------------------------------------- a child in a pty

class Child:
    """A program with a fresh pseudo-terminal as its controlling terminal."""

    def __init__(self, argv, answers=True):
        self.answers = answers  # a terminal that answers a cursor query
        self.master, slave = pty_run.open_pty(COLUMNS, ROWS)
        environment = dict(os.environ, TERM="xterm")
        self.started = time.perf_counter()
        self.process = pty_run.start(argv, slave, env=environment)
        self.pid = self.process.pid
        os.close(slave)
        self.output = b""
        self.peak = 0
        self.rusage = None
        self.ended = None

    def read_until(self, text, timeout=10.0):
        """Reads the terminal until `text` has come; returns the time it came."""
        deadline = time.perf_counter() + timeout
        while text not in self.output:
            remaining = deadline - time.perf_counter()
            if remaining <= 0:
                raise RuntimeError(f"no {text!r} within {timeout} s; got {self.output!r}")
            ready, _, _ = select.select([self.master], [], [], remaining)
            if not ready:
                continue
            try:
                data = os.read(self.master, 4096)
            except OSError:
                data = b""
            if not data:
                raise RuntimeError(f"terminal closed before {text!r}; got {self.output!r}")
            self.output += data
            if pty_run.CURSOR_QUERY in data and self.answers:
                os.write(self.master, b"\x1b[1;1R")  # answer a cursor query as a terminal would
        return time.perf_counter()

    def type(self, data):
        os.write(self.master, data)
        return time.perf_counter()

    def wait(self):
        """Waits for the end; returns the time it ended."""
        _, self.rusage = pty_run.wait_with_usage(self.process)
        self.ended = time.perf_counter()
        self._drain()
        os.close(self.master)
        return self.ended

    def _drain(self):
        while select.select([self.master], [], [], 0)[0]:
            try:
                data = os.read(self.master, 4096)
            except OSError:
                return
            if not data:
                return
            self.output += data

    def cpu_seconds(self):
        return self.rusage.ru_utime + self.rusage.ru_stime

    def sample_peak(self):
        """Notes the peak resident size so far, while the child runs."""
        self.peak = max(self.peak, process_state.peak_kib(self.pid))

    def peak_kib(self):
        return self.peak

    def context_switches(self):
        return process_state.context_switches(self.pid)

    def wait_for_key_wait(self, timeout=5.0):
        """Until the child blocks for a key with no time limit (read, or a
        poll without limit), seen in /proc; else a short pause."""
        deadline = time.perf_counter() + timeout
        while time.perf_counter() < deadline:
            state = process_state.blocked_forever(self.pid)
            if state is None:
                time.sleep(SETTLE)
                return
            if state:
                return
            time.sleep(0.002)


# ---------------------------------------------------------------- measurements

def prompt_and_key(argv, repeat, answers=True):
    """Start-to-prompt and key-to-exit times, and the peak memory."""
    to_prompt, to_exit, peaks = [], [], []
    for _ in range(repeat):
        child = Child(argv, answers)
        shown = child.read_until(PROMPT)
        child.wait_for_key_wait()
        child.sample_peak()
        typed = child.type(b"y")
        ended = child.wait()
        to_prompt.append(shown - child.started)
        to_exit.append(ended - typed)
        peaks.append(child.peak_kib())
    return to_prompt, to_exit, max(peaks)


def timed_wait(argv, seconds, key_after=None):
    """Runs a timed wait; returns (wall from the prompt to the end, CPU share
    over the whole run, key-to-exit or None, peak KiB, wake-ups a second in
    the wait)."""
    child = Child(argv)
    shown = child.read_until(PROMPT)
    key_time = None
    wakeups = None
    if key_after is not None:
        time.sleep(key_after)
        child.sample_peak()
        key_time = child.type(b"n")
    else:
        # Counted over the middle of the wait, away from start and end.
        time.sleep(min(0.5, seconds / 4))
        first, since = child.context_switches(), time.perf_counter()
        time.sleep(seconds / 2)
        wakeups = (child.context_switches() - first) / (time.perf_counter() - since)
    ended = child.wait()
    wall = ended - child.started
    return (ended - shown, child.cpu_seconds() / wall if wall > 0 else 0.0,
            (ended - key_time) if key_time is not None else None, child.peak_kib(), wakeups)


def late_by(argv_for, seconds_list):
    """How late after the time asked for each timeout ended, in seconds."""
    delays = []
    for seconds in seconds_list:
        delays.append(timed_wait(argv_for(seconds), seconds)[0] - seconds)
    return delays


def milliseconds(values):
    return f"{statistics.median(values) * 1000:7.2f} ms (max {max(values) * 1000:6.2f})"


# ---------------------------------------------------------------- report

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tapsel", default=str(programs.bin_dir() / "tapsel"))
    parser.add_argument("--repeat", type=int, default=20, help="runs for the prompt and key times")
    parser.add_argument("--quick", action="store_true", help="skip the timeouts of 1-3 s")
    options = parser.parse_args()
    tapsel = str(pathlib.Path(options.tapsel).resolve())
    if not os.access(tapsel, os.X_OK):
        raise SystemExit(f"not built: {tapsel}")

    missed = []
    width = 34
    folder = tempfile.mkdtemp(prefix="tapsel-bench-")
    try:
        bare = build_bare_prompt(folder)
        print(f"tapsel: {tapsel}")
        print(f"{'':{width}} {'tapsel':>28}   {'bare C prompt':>28}   {'bash read':>28}")

        tapsel_prompt, tapsel_key, tapsel_peak = prompt_and_key([tapsel], options.repeat)
        bare_prompt, _, _ = prompt_and_key([bare], options.repeat)
        bash_prompt, bash_key, bash_peak = prompt_and_key(BASH_PROMPT, options.repeat)
        print(f"{'start to prompt (median)':{width}} {milliseconds(tapsel_prompt):>28}   "
              f"{milliseconds(bare_prompt):>28}   {milliseconds(bash_prompt):>28}")
        silent_tapsel, _, _ = prompt_and_key([tapsel], options.repeat, answers=False)
        silent_bare, _, _ = prompt_and_key([bare], options.repeat, answers=False)
        silent_bash, _, _ = prompt_and_key(BASH_PROMPT, options.repeat, answers=False)
        print(f"{'  ... terminal that never answers':{width}} {milliseconds(silent_tapsel):>28}   "
              f"{milliseconds(silent_bare):>28}   {milliseconds(silent_bash):>28}")
        for label, mine, theirs in (("", tapsel_prompt, bare_prompt), (" (silent terminal)", silent_tapsel, silent_bare)):
            ratio = statistics.median(mine) / statistics.median(theirs)
            print(f"{'  tapsel / bare C' + label:{width}} {ratio:27.2f}x")
            if ratio > PROMPT_RATIO_TARGET:
                missed.append(f"start to prompt{label} {ratio:.2f} times the bare C prompt's")
        print(f"{'key to exit (median)':{width}} {milliseconds(tapsel_key):>28}   {'':>28}   "
              f"{milliseconds(bash_key):>28}")
        if max(tapsel_key) > KEY_TARGET:
            missed.append(f"key to exit up to {max(tapsel_key) * 1000:.1f} ms")

        wait_seconds = 5
        tapsel_wait = timed_wait([tapsel, "-t", f"Y,{wait_seconds}"], wait_seconds)
        bash_wait = timed_wait(bash_timed(wait_seconds), wait_seconds)
        print(f"{'wake-ups a second, timed wait':{width}} {tapsel_wait[4]:28.2f}   {'':>28}   {bash_wait[4]:28.2f}")
        print(f"{'CPU share, 5 s timed wait':{width}} {tapsel_wait[1] * 100:27.3f}%   {'':>28}   "
              f"{bash_wait[1] * 100:27.3f}%")
        # Both sleep: allow for a wake-up or a clock tick of measuring noise.
        if tapsel_wait[4] > bash_wait[4] + 0.5:
            missed.append(f"{tapsel_wait[4]:.2f} wake-ups a second against bash's {bash_wait[4]:.2f}")
        if tapsel_wait[1] > bash_wait[1] + 0.001:
            missed.append(f"CPU share {tapsel_wait[1] * 100:.3f} % against bash's {bash_wait[1] * 100:.3f} %")

        tapsel_pressed = timed_wait([tapsel, "-t", f"Y,{wait_seconds}"], wait_seconds, key_after=1.0)
        bash_pressed = timed_wait(bash_timed(wait_seconds), wait_seconds, key_after=1.0)
        print(f"{'key 1 s into the timed wait':{width}} {tapsel_pressed[2] * 1000:25.2f} ms   {'':>28}   "
              f"{bash_pressed[2] * 1000:25.2f} ms")
        if tapsel_pressed[2] > KEY_TARGET:
            missed.append(f"key during the timed wait {tapsel_pressed[2] * 1000:.1f} ms")

        peak = max(tapsel_peak, tapsel_pressed[3])
        print(f"{'peak memory (VmHWM)':{width}} {peak:24d} KiB   {'':>28}   "
              f"{max(bash_peak, bash_pressed[3]):24d} KiB")

        seconds_list = [1] * LATE_RUNS + ([] if options.quick else [2, 3])
        tapsel_late = late_by(lambda seconds: [tapsel, "-t", f"Y,{seconds}"], seconds_list)
        bash_late = late_by(bash_timed, seconds_list)
        print(f"{'timeout ends late by (median)':{width}} {milliseconds(tapsel_late):>28}   {'':>28}   "
              f"{milliseconds(bash_late):>28}")
        if max(tapsel_late) > TIMEOUT_TARGET or min(tapsel_late) < 0:
            missed.append(f"a timeout ended {max(tapsel_late) * 1000:.1f} ms late")
    finally:
        shutil.rmtree(folder, ignore_errors=True)

    print()
    print(f"targets: start to prompt within {PROMPT_RATIO_TARGET}x the bare C prompt's, no more wake-ups "
          f"or CPU in a timed wait than bash's read -t, timeouts within {TIMEOUT_TARGET * 1000:.0f} ms, "
          f"a key answered within {KEY_TARGET * 1000:.0f} ms")
    if missed:
        print("MISSED: " + "; ".join(missed))
        return 1
    print("all targets met")
    return 0


if __name__ == "__main__":
    sys.exit(main())
