#!/usr/bin/env python3
"""Bytes written to the terminal and time taken per key by the line editor,
for a script of typing and editing on a line of 1,000 characters, once in
ASCII and once in mixed ASCII, accented and CJK text (UTF-8); and envask's
start to an editable line beside bash's `read -e -i`.

Run by hand after a build with the tests on (edit_driver is a test program):

    python3 bench/editor_bytes.py [--driver build-test/bin/edit_driver] [--repeat 20]

Start to an editable line: from fork until the prompt and the value have
come out on a terminal that answers a cursor query at once, for envask and
for bash's read -e -i with the same prompt and value (median of the runs).
Target: envask within 1.2 times bash's time.

edit_driver runs in a fresh pseudo-terminal of 80x25 cells as its controlling
terminal; this script plays the terminal: it answers the one cursor query,
counts every byte the program writes, and types the keys one at a time. A key
counts as handled when the program is blocked waiting for the next one again
and has written nothing more. Reported per phase: keys, bytes per key (mean)
and time per key (mean and largest), from the key being typed until the
program waits again; that time includes this script's own looks at /proc, so
it is an upper bound. The program's own processor time per key (user and
system, over the whole run) is reported too. The mixed line's figures stand
beside the ASCII ones; target: its time per key within 1.5 times the ASCII
time. The exit status is 1 when an edited line is not the expected one or a
target is missed.
"""

import argparse
import fcntl
import os
import pathlib
import select
import shutil
import statistics
import struct
import sys
import tempfile
import termios
import time

REPOSITORY = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(REPOSITORY / "tests" / "tools"))
import process_state  # noqa: E402
import programs  # noqa: E402
import pty_run  # noqa: E402
COLUMNS, ROWS = 80, 25
PROMPT = "> "
LINE_LENGTH = 1000
# Words of nine letters and a blank: word starts at positions 1, 11, 21 ...
TEXT = ("abcdefghi " * (LINE_LENGTH // 10))[:LINE_LENGTH]
# The same shape in ASCII, accented and CJK words (the CJK ones take two
# cells a character, so rows end inside them and wide characters move on).
MIXED_TEXT = ("abcdefghi éàüöñçßøå 日本語中文字漢字表 " * (LINE_LENGTH // 30 + 1))[:LINE_LENGTH]
MIXED_RATIO_TARGET = 1.5

CURSOR_QUERY = pty_run.CURSOR_QUERY
POLL = 0.0002
KEY_TIMEOUT = 10.0

HOME, END = b"\x1b[H", b"\x1b[F"
LEFT, RIGHT = b"\x1b[D", b"\x1b[C"
CTRL_LEFT, CTRL_RIGHT = b"\x1b[1;5D", b"\x1b[1;5C"
CTRL_END = b"\x1b[1;5F"
INSERT, DELETE = b"\x1b[2~", b"\x1b[3~"
BACKSPACE = b"\x7f"
ENTER = b"\r"


def chars(text):
    """One key press a character: a character's UTF-8 bytes come in one go."""
    return [character.encode() for character in text]


def script(text, inserted, overtyped):
    """The script: (phase, keys). The comments follow the cursor position."""
    return [
    ("type 1000 characters at the end", chars(text)),                       # 1001
    ("Home, then Right x500", [HOME] + [RIGHT] * 500),                       # 501
    ("Left x250, Right x250", [LEFT] * 250 + [RIGHT] * 250),                 # 501
    ("Ctrl+Left x25, Ctrl+Right x25", [CTRL_LEFT] * 25 + [CTRL_RIGHT] * 25),  # 501
    ("insert 50 characters at 501", chars(inserted * 50)),                   # 551, 1050 long
    ("Left x50", [LEFT] * 50),                                               # 501
    ("Delete x50 at 501", [DELETE] * 50),                                    # 501, 1000 long
    ("Backspace x50 at 501", [BACKSPACE] * 50),                              # 451, 950 long
    ("overtype 50 characters at 451", [INSERT] + chars(overtyped * 50) + [INSERT]),  # 501
    ("End and Home x20", [END, HOME] * 20),                                  # 1
    ("Ctrl+Right x10", [CTRL_RIGHT] * 10),                                   # 101
    ("Ctrl+End at 101", [CTRL_END]),                                         # 100 long
    ("Enter", [ENTER]),
    ]


START_VALUE = "some value"
START_RATIO_TARGET = 1.2


def start_to_line(argv, environment, shown, timeout=10.0):
    """Seconds from fork until `shown` has come out on a fresh pty that
    answers a cursor query at once; the program is then ended."""
    master, slave = pty_run.open_pty(COLUMNS, ROWS)
    started = time.perf_counter()
    process = pty_run.start(argv, slave, env=environment)
    os.close(slave)
    output = b""
    came = None
    deadline = started + timeout
    while came is None and time.perf_counter() < deadline:
        ready, _, _ = select.select([master], [], [], 0.5)
        if not ready:
            continue
        try:
            data = os.read(master, 65536)
        except OSError:
            break
        output += data
        if CURSOR_QUERY in data:
            os.write(master, b"\x1b[1;1R")
        if shown in output.replace(CURSOR_QUERY, b""):
            came = time.perf_counter()
    process.kill()
    process.wait()
    os.close(master)
    if came is None:
        raise RuntimeError(f"{argv[0]}: {shown!r} never came; got {output!r}")
    return came - started


def start_comparison(envask, repeat):
    """Median start-to-line times of envask and bash; returns their ratio."""
    with tempfile.TemporaryDirectory() as folder:
        environment = dict(os.environ, TERM="xterm", X=START_VALUE, INPUTRC="/dev/null")
        shown = (PROMPT + START_VALUE).encode()
        argv = [envask, "-v", "X", "-f", str(pathlib.Path(folder) / "answer.bat"), "-p", PROMPT]
        bash = shutil.which("bash")
        bash_argv = [bash, "--norc", "-c", f'read -e -i "$X" -p "{PROMPT}" v']
        mine = [start_to_line(argv, environment, shown) for _ in range(repeat)]
        theirs = [start_to_line(bash_argv, environment, shown) for _ in range(repeat)]
    ratio = statistics.median(mine) / statistics.median(theirs)
    print(f"start to an editable line: envask {1000 * statistics.median(mine):.2f} ms "
          f"(max {1000 * max(mine):.2f}), bash read -e -i {1000 * statistics.median(theirs):.2f} ms "
          f"(max {1000 * max(theirs):.2f}): {ratio:.2f}x")
    return ratio


# ---------------------------------------------------------------- the program in a pty

class Driver:
    def __init__(self, executable, result_path):
        self.master, slave = pty_run.open_pty(COLUMNS, ROWS)
        environment = dict(os.environ, TERM="xterm", EDIT_DRIVER_RESULT=str(result_path), LANG="C.UTF-8")
        for name in ("LC_ALL", "LC_CTYPE"):
            environment.pop(name, None)
        self.process = pty_run.start([executable, "-p", PROMPT], slave, env=environment)
        self.pid = self.process.pid
        # Kept open to see how much input the program has not read yet.
        self.slave = slave
        self.written = 0      # bytes the program has written so far
        self.printable = 0    # printable bytes before the cursor query, to answer it
        self.queried = False
        self.pending = b""

    def _take(self, data):
        self.written += len(data)
        if not self.queried:
            self.pending += data
            if CURSOR_QUERY in self.pending:
                before = self.pending.split(CURSOR_QUERY, 1)[0]
                self.printable += sum(1 for byte in before if byte >= 32)
                self.queried = True
                self.written -= len(CURSOR_QUERY)  # the query is not screen output
                index = self.printable  # cells written from (1, 1), none wrapped past the screen
                os.write(self.master, f"\x1b[{index // COLUMNS + 1};{index % COLUMNS + 1}R".encode())
            else:
                self.printable += sum(1 for byte in self.pending[:-len(CURSOR_QUERY)] if byte >= 32)
                self.pending = self.pending[-len(CURSOR_QUERY):]

    def read_some(self, timeout):
        """Reads what the program wrote; False when nothing came."""
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            return False
        self._take(data)
        return True

    def _switches(self):
        return process_state.voluntary_switches(self.pid)

    def _waiting_forever(self):
        """True while the program sleeps in a key wait without a time limit."""
        sleeping = process_state.sleeping(self.pid)
        if sleeping is None:
            return True  # it has ended
        return sleeping and bool(process_state.blocked_forever(self.pid))

    def _unread_input(self):
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]

    def settle(self, switches_before=None):
        """Reads until the program has taken all input, slept again in its key
        wait and written nothing more."""
        deadline = time.perf_counter() + KEY_TIMEOUT
        while time.perf_counter() < deadline:
            if self.read_some(0):
                continue
            switches = self._switches()
            woke = switches_before is None or switches is None or switches > switches_before
            if woke and self._unread_input() == 0 and self._waiting_forever():
                if not self.read_some(0):
                    return
            time.sleep(POLL)
        raise RuntimeError("the program did not settle")

    def key(self, data):
        before = self.written
        switches = self._switches()
        started = time.perf_counter()
        os.write(self.master, data)
        self.settle(switches)
        return self.written - before, time.perf_counter() - started

    def finish(self):
        """Waits for the program's end; returns its exit code and the
        processor seconds it used (user and system)."""
        code, usage = pty_run.wait_with_usage(self.process)
        while self.read_some(0):
            pass
        os.close(self.master)
        os.close(self.slave)
        return code, usage.ru_utime + usage.ru_stime


# ---------------------------------------------------------------- the run

def edit_line(driver_path, text, inserted, overtyped):
    """Runs the script on `text`; returns (phase, bytes per key, seconds per
    key) for each phase, the program's processor seconds per key, and
    whether the line came out as expected."""
    with tempfile.TemporaryDirectory() as folder:
        result_path = pathlib.Path(folder) / "result.txt"
        driver = Driver(driver_path, result_path)
        driver.settle()
        # Let the editor's look for typed-ahead keys pass.
        time.sleep(0.1)
        driver.settle()
        phases = []
        for phase, presses in script(text, inserted, overtyped):
            counts, times = [], []
            for data in presses:
                written, taken = driver.key(data)
                counts.append(written)
                times.append(taken)
            phases.append((phase, counts, times))
        code, processor = driver.finish()
        result = result_path.read_text() if result_path.exists() else None
    per_key = processor / sum(len(counts) for _, counts, _ in phases)
    expected = text[:100]
    if code != 0 or result != expected:
        print(f"unexpected end: exit code {code}, line {result!r}, expected {expected!r}")
        return phases, per_key, False
    return phases, per_key, True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--driver", default=str(programs.bin_dir() / "edit_driver"))
    parser.add_argument("--repeat", type=int, default=20, help="runs for the start-up times")
    arguments = parser.parse_args()
    if not os.access(arguments.driver, os.X_OK):
        sys.exit(f"not built: {arguments.driver} (configure with -DUTILS_TESTS=ON)")
    envask = str(pathlib.Path(arguments.driver).resolve().parent / "envask")
    ratio = start_comparison(envask, arguments.repeat)
    print()

    ascii_phases, ascii_processor, ascii_ok = edit_line(arguments.driver, TEXT, "X", "Y")
    mixed_phases, mixed_processor, mixed_ok = edit_line(arguments.driver, MIXED_TEXT, "語", "é")
    print(f"line editor on {COLUMNS}x{ROWS}, a line of {LINE_LENGTH} characters: ASCII, and mixed ASCII, "
          "accented and CJK")
    print(f"{'phase':32} {'keys':>5} {'bytes/key':>9} {'mixed':>7} {'ms/key':>7} {'mixed':>7} {'most':>7} "
          f"{'mixed':>7}")
    rows = list(zip(ascii_phases, mixed_phases))
    everything = (("all keys", sum((a[1] for a in ascii_phases), []), sum((a[2] for a in ascii_phases), [])),
                  ("all keys", sum((m[1] for m in mixed_phases), []), sum((m[2] for m in mixed_phases), [])))
    for (phase, counts, times), (_, mixed_counts, mixed_times) in rows + [everything]:
        print(f"{phase:32} {len(counts):5} {statistics.mean(counts):9.1f} {statistics.mean(mixed_counts):7.1f} "
              f"{1000 * statistics.mean(times):7.3f} {1000 * statistics.mean(mixed_times):7.3f} "
              f"{1000 * max(times):7.3f} {1000 * max(mixed_times):7.3f}")
    mixed_ratio = statistics.mean(everything[1][2]) / statistics.mean(everything[0][2])
    print(f"mixed text: {mixed_ratio:.2f} times the ASCII time per key (target {MIXED_RATIO_TARGET})")
    print(f"the editor's own processor time per key: ASCII {1e6 * ascii_processor:.1f} us, mixed "
          f"{1e6 * mixed_processor:.1f} us")
    if not (ascii_ok and mixed_ok):
        return 1
    print("the edited lines are as expected")
    if mixed_ratio > MIXED_RATIO_TARGET:
        print(f"MISSED: the mixed line takes {mixed_ratio:.2f} times the ASCII time per key")
        return 1
    if ratio > START_RATIO_TARGET:
        print(f"MISSED: envask's start to an editable line is {ratio:.2f} times bash's (target {START_RATIO_TARGET})")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
