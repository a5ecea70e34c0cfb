#!/usr/bin/env python3
"""Editing over a slow link: the bytes envask sends per key beside the
fewest that standard sequences need and beside bash's `read -e -i` and zsh's
`vared`, and the time from start until the line is on the screen, with the
keys typed meanwhile kept, on a terminal that answers a cursor query late.

Run by hand after a build:

    python3 bench/slow_link.py [--bin build-test/bin] [--repeat 10]

Bytes per key. Each program runs on a fresh pseudo-terminal of 80x25 cells
(TERM=xterm, UTF-8), this script playing the terminal: it answers a cursor
query at once, types the keys of a script one at a time and counts every
byte the program writes until it waits for the next key. The script works
on a line of 300 characters over 4 rows: typing it at the end, word moves,
Home and End, one-step moves across a row end, and insert, Backspace and
Delete in the middle; then the same on a mixed line of ASCII, accented and
CJK words of about the same width. Every editor has the same keys bound to
the same moves (readline through an inputrc of its own, zsh with bindkey).

The limit beside them is worked out here from the screens before and after
each key, as the editor's model lays out the prompt and the line: the
fewest bytes to turn one into the other with BS, CR, CR LF, ESC D and ESC M,
CUU, CUD, CUF, CUB, CHA, CUP, reprinting the cells passed over, rewriting
cells, ICH, DCH, EL and ED, each row by its cheapest option, the rows taken
top down or bottom up.

Targets: over each script envask within 1.3 times the limit and below zsh's
figure; no phase above 2 times its limit (Enter aside).

Start. From fork until the prompt and the value are on the screen, with a
terminal that answers the cursor query after 0, 50 and 200 ms, for envask
and for bash's read -e -i (median of the runs); three keys are typed as soon
as the line shows and must be in the line that comes back. Target: envask
within 1.5 times bash's time whatever the delay, and every key kept.

The exit status is 1 when an edited line is not the expected one or a target
is missed.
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
import cell_widths  # noqa: E402
import process_state  # noqa: E402
import programs  # noqa: E402
import pty_run  # noqa: E402

COLUMNS, ROWS = 80, 25
PROMPT = "> "
CURSOR_QUERY = pty_run.CURSOR_QUERY
QUIET = 0.004           # no output for this long once waiting: the key is done
KEY_TIMEOUT = 10.0
# Calls besides those of process_state that a peer waits for a key in, with
# no time limit (select and pselect6), by machine.
MORE_WAITING_CALLS = {"x86_64": {23: 4, 270: 4}, "aarch64": {72: 4}}

HOME, END = b"\x1b[H", b"\x1b[F"
LEFT, RIGHT = b"\x1b[D", b"\x1b[C"
CTRL_LEFT, CTRL_RIGHT = b"\x1b[1;5D", b"\x1b[1;5C"
DELETE, BACKSPACE, ENTER = b"\x1b[3~", b"\x7f", b"\r"

INPUTRC = """set enable-bracketed-paste off
set horizontal-scroll-mode off
"\\e[H": beginning-of-line
"\\e[F": end-of-line
"\\e[1;5D": backward-word
"\\e[1;5C": forward-word
"\\e[3~": delete-char
"""
ZSH_BINDINGS = ("bindkey -e; bindkey '\\e[H' beginning-of-line; bindkey '\\e[F' end-of-line; "
                "bindkey '\\e[1;5D' backward-word; bindkey '\\e[1;5C' forward-word; bindkey '\\e[3~' delete-char; "
                "unset zle_bracketed_paste; ")

TARGET_SCRIPT = 1.3
TARGET_PHASE = 2.0
TARGET_START = 1.5


# ---------------------------------------------------------------- the line and its screen

width = cell_widths.width


ASCII_TEXT = ("abcdefghi " * 30)[:300]


def mixed_text():
    """ASCII, accented and CJK words, as many characters as fill 300 cells."""
    words = "abcdefghi éàüöñçßøå 日本語中文字漢字表 "
    text, cells = "", 0
    while True:
        character = words[len(text) % len(words)]
        if cells + width(character) > 300:
            return text
        text += character
        cells += width(character)


def layout(line):
    """The screen as the editor's model lays out the prompt and the line from
    column 1 of row 1: a dict (column, row) -> text ("" for the right half of
    a wide character), and each character boundary's cell."""
    cells = {}
    places = []
    column, row = 1, 1
    for character in PROMPT + line:
        cell_width = width(character)
        if cell_width == 2 and column == COLUMNS:
            cells[(column, row)] = " "
            column, row = 1, row + 1
        places.append((column, row))
        cells[(column, row)] = character
        if cell_width == 2:
            cells[(column + 1, row)] = ""
        column += cell_width
        if column > COLUMNS:
            column, row = 1, row + 1
    places.append((column, row))
    return cells, places[len(PROMPT):]


def screen_rows(cells):
    return [[cells.get((column, row), " ") for column in range(1, COLUMNS + 1)] for row in range(1, ROWS + 1)]


# ---------------------------------------------------------------- the fewest bytes

def digits(number):
    return len(str(number))


def csi(count):
    return 3 if count == 1 else 3 + digits(count)


def reprint(row, start, end):
    """Bytes of cells start .. end-1 (1-based) written as they stand."""
    if start >= end:
        return 0
    if row[start - 1] == "" or (end <= COLUMNS and row[end - 1] == ""):
        return None
    return sum(len(cell.encode()) for cell in row[start - 1:end - 1])


def horizontal(row, start, end):
    if start == end:
        return 0
    options = [3 + (digits(end) if end > 1 else 0)]  # CHA
    if end < start:
        options += [start - end, csi(start - end)]
    else:
        options.append(csi(end - start))
        if reprint(row, start, end) is not None:
            options.append(reprint(row, start, end))
    if end > 1:
        again = [csi(end - 1)] + ([reprint(row, 1, end)] if reprint(row, 1, end) is not None else [])
        options.append(1 + min(again))
    else:
        options.append(1)
    return min(options)


def vertical(rows):
    return 0 if rows == 0 else min(2 * abs(rows), csi(abs(rows)))


def move(cursor, target, row):
    (column, line, held), (to_column, to_line) = cursor, target
    if not held and (column, line) == (to_column, to_line):
        return 0
    options = [3 + digits(to_line) + (1 + digits(to_column) if to_column > 1 else 0)]  # CUP
    down = to_line - line
    if held:
        options += [1 + vertical(down) + horizontal(row, 1, to_column), 3 + digits(to_column) + vertical(down)]
    else:
        options.append(vertical(down) + horizontal(row, column, to_column))
    if down > 0:
        options.append(2 * down + horizontal(row, 1, to_column))
    return min(options)


def shifted(row, at, count):
    result = list(row)
    if count > 0:
        result[at - 1:at - 1] = [" "] * count
        return result[:COLUMNS]
    del result[at - 1:at - 1 - count]
    return result + [" "] * (-count)


def play(shown, wanted, line, cursor, shift=None, erase=None):
    """Cost of one way of bringing a row right, and the cursor after it."""
    work = shifted(shown, *shift) if shift else list(shown)
    end = erase if erase else COLUMNS + 1
    marks = [work[index] != wanted[index] and index + 1 < end for index in range(COLUMNS)]
    changed = True
    while changed:
        changed = False
        for index in range(COLUMNS):
            if marks[index]:
                if index > 0 and not marks[index - 1] and (wanted[index] == "" or work[index] == ""):
                    marks[index - 1] = changed = True
                if index + 1 < end - 1 and not marks[index + 1] and (
                        wanted[index + 1] == "" or work[index + 1] == ""):
                    marks[index + 1] = changed = True
    cost, current = 0, list(shown)
    done = shift is None
    column = 1
    while column <= COLUMNS:
        if not done and column == shift[0]:
            cost += move(cursor, (column, line), current) + csi(abs(shift[1]))
            cursor = (column, line, False)
            current = shifted(current, *shift)
            done = True
        if not marks[column - 1]:
            column += 1
            continue
        stop = column + 1
        while stop <= COLUMNS and marks[stop - 1] and (done or stop != shift[0]):
            stop += 1
        if not (column == 1 and cursor[2] and cursor[1] == line - 1):
            cost += move(cursor, (column, line), current)
        cost += sum(len(cell.encode()) for cell in wanted[column - 1:stop - 1])
        current[column - 1:stop - 1] = wanted[column - 1:stop - 1]
        cursor = (COLUMNS, line, True) if stop > COLUMNS else (stop, line, False)
        column = stop
    if erase:
        cost += move(cursor, (erase, line), current) + 3
        cursor = (erase, line, False)
    return cost, cursor


def cheapest_row(shown, wanted, line, cursor):
    """The cheapest way for one row: rewriting what differs, with or without
    an erase of its blank end, after insert or delete character anywhere in
    the first cells that differ."""
    first = next(index for index in range(COLUMNS) if shown[index] != wanted[index]) + 1
    tail = COLUMNS + 1
    while tail > 1 and wanted[tail - 2] == " ":
        tail -= 1
    best = None

    def consider(shift):
        nonlocal best
        work = shifted(shown, *shift) if shift else shown
        for erase in (None, next((c for c in range(tail, COLUMNS + 1) if work[c - 1] != wanted[c - 1]), None)):
            if erase and work[erase - 1] == "":
                continue
            result = play(shown, wanted, line, cursor, shift, erase)
            if best is None or result[0] < best[0]:
                best = result

    consider(None)
    for at in range(max(1, first - 1), min(COLUMNS, first + 3) + 1):
        if shown[at - 1] == "" or wanted[at - 1] == "":
            continue
        for count in range(1, COLUMNS - at + 1):
            if shown[COLUMNS - count] != "" and shown[at - 1] == wanted[at - 1 + count]:
                consider((at, count))
            if at + count <= COLUMNS and shown[at - 1 + count] != "" and shown[at - 1 + count] == wanted[at - 1]:
                consider((at, -count))
    return best


def limit(before, after, cursor_before, cursor_after):
    """Fewest bytes from one screen to the other, the rows top down or
    bottom up; the rows below that are to be blank cleared at once."""
    shown, wanted = screen_rows(before), screen_rows(after)
    changed = [row for row in range(ROWS) if shown[row] != wanted[row]]
    best = None
    for order in (changed, changed[::-1]):
        cursor, cost = (cursor_before[0], cursor_before[1], False), 0
        cleared = set()
        for row in order:
            if row in cleared:
                continue
            blank_below = all(all(cell == " " for cell in wanted[below]) for below in range(row + 1, ROWS))
            row_cost, row_cursor = cheapest_row(shown[row], wanted[row], row + 1, cursor)
            if blank_below and order is changed:
                tail = COLUMNS + 1
                while tail > 1 and wanted[row][tail - 2] == " ":
                    tail -= 1
                if tail <= COLUMNS:
                    ahead = [r for r in order if r > row]
                    whole = play(shown[row], wanted[row], row + 1, cursor, None, tail)
                    rest = sum(cheapest_row(shown[r], wanted[r], r + 1, (1, r + 1, False))[0] + 2 for r in ahead)
                    if ahead and whole[0] < row_cost + rest:
                        row_cost, row_cursor = whole
                        cleared.update(ahead)
            cost += row_cost
            cursor = row_cursor
        cost += move(cursor, cursor_after, wanted[cursor_after[1] - 1])
        best = cost if best is None else min(best, cost)
    return best


# ---------------------------------------------------------------- the editing script

def script(text):
    """(phase, keys) for a line of `text`, and the model's line and cursor
    (a character index) after each key."""
    middle = len(text) // 2
    mixed = any(width(character) != 1 for character in text)
    inserted = [b"X"] * 5 + ["語".encode()] * 5 if mixed else [b"X"] * 10
    phases = [
        ("type the line at the end", [character.encode() for character in text]),
        ("Ctrl+Left x20, Ctrl+Right x20", [CTRL_LEFT] * 20 + [CTRL_RIGHT] * 20),
        ("Home, End x10", [HOME, END] * 10),
        ("Left x70, Right x70 (a row end)", [LEFT] * 70 + [RIGHT] * 70),
        ("Home, Right to the middle", [HOME] + [RIGHT] * middle),
        ("insert 10 in the middle", inserted),
        ("Backspace x10 in the middle", [BACKSPACE] * 10),
        ("Delete x10 in the middle", [DELETE] * 10),
        ("Enter", [ENTER]),
    ]
    return phases


def word_starts(line):
    return [index for index in range(1, len(line)) if line[index - 1] in " \t;" and line[index] not in " \t;"]


def model(line, cursor, key):
    if key == HOME:
        return line, 0
    if key == END:
        return line, len(line)
    if key == LEFT:
        return line, max(0, cursor - 1)
    if key == RIGHT:
        return line, min(len(line), cursor + 1)
    if key == CTRL_LEFT:
        return line, max([0] + [start for start in word_starts(line) if start < cursor])
    if key == CTRL_RIGHT:
        return line, min([len(line)] + [start for start in word_starts(line) if start > cursor])
    if key == BACKSPACE:
        return (line[:cursor - 1] + line[cursor:], cursor - 1) if cursor > 0 else (line, cursor)
    if key == DELETE:
        return line[:cursor] + line[cursor + 1:], cursor
    if key == ENTER:
        return line, len(line)
    return line[:cursor] + key.decode() + line[cursor:], cursor + 1


# ---------------------------------------------------------------- a program on a pty

class Pty:
    def __init__(self, argv, environment, answer_after=0.0):
        self.master, slave = pty_run.open_pty(COLUMNS, ROWS)
        self.started = time.perf_counter()
        self.process = pty_run.start(argv, slave, env=environment)
        self.pid = self.process.pid
        self.slave = slave  # kept open to see the input not read yet
        self.answer_after = answer_after
        self.output = bytearray()
        self.due = []  # when each answer to a query is to go out
        self.seen_queries = 0

    def pump(self, timeout):
        """Reads what came, answers queries when due; False when nothing came."""
        now = time.perf_counter()
        while self.due and self.due[0] <= now:
            os.write(self.master, b"\x1b[1;1R")
            self.due.pop(0)
        if self.due:
            timeout = min(timeout, max(0.0, self.due[0] - now))
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return False
        try:
            data = os.read(self.master, 65536)
        except OSError:
            data = b""
        if not data:
            return False
        self.output += data
        queries = bytes(self.output).count(CURSOR_QUERY)
        for _ in range(queries - self.seen_queries):
            self.due.append(time.perf_counter() + self.answer_after)
        self.seen_queries = queries
        return True

    def shown(self):
        """Output with the queries taken out."""
        return bytes(self.output).replace(CURSOR_QUERY, b"")

    def _waiting(self):
        """Whether the program waits for a key with no time limit (or has ended)."""
        if self.process.poll() is not None or process_state.blocked_forever(self.pid):
            return True
        try:
            fields = pathlib.Path(f"/proc/{self.pid}/syscall").read_text().split()
        except OSError:
            return True
        calls = MORE_WAITING_CALLS.get(os.uname().machine, {})
        return bool(process_state.sleeping(self.pid)) and bool(fields) and fields[0].isdigit() and \
            int(fields[0]) in calls and int(fields[1 + calls[int(fields[0])]], 16) == 0

    def _unread(self):
        return struct.unpack("i", fcntl.ioctl(self.slave, termios.FIONREAD, b"\0\0\0\0"))[0]

    def settle(self):
        deadline = time.perf_counter() + KEY_TIMEOUT
        while time.perf_counter() < deadline:
            if self.pump(0):
                continue
            if not self.due and self._unread() == 0 and self._waiting():
                if not self.pump(QUIET) and self._waiting():
                    return
            else:
                time.sleep(0.0002)
        raise RuntimeError("the program did not settle")

    def key(self, data):
        before = len(self.output)
        os.write(self.master, data)
        self.settle()
        return len(self.output) - before

    def finish(self):
        deadline = time.perf_counter() + KEY_TIMEOUT
        while time.perf_counter() < deadline:
            self.pump(0.01)
            if self.process.poll() is not None:
                break
        else:
            self.process.kill()
            self.process.wait()
        while self.pump(0):
            pass
        os.close(self.master)
        os.close(self.slave)


def environment(folder, value):
    return dict({name: value for name, value in os.environ.items() if not name.startswith("LC_")},
                TERM="xterm", LANG="C.UTF-8", X=value, INPUTRC=str(folder / "inputrc"), HOME=str(folder))


def editors(bin_folder, folder):
    """name -> (argv, how the result is read back)."""
    answer = folder / "answer"
    found = {"envask": ([str(bin_folder / "envask"), "-v", "X", "-f", str(answer), "-p", PROMPT],
                        lambda: answer.read_text(encoding="utf-8").split("=", 1)[1].rstrip("\r\n")
                        if answer.exists() else None)}
    if shutil.which("bash"):
        found["bash read -e -i"] = ([shutil.which("bash"), "--norc", "--noprofile", "-c",
                                     f'IFS= read -r -e -i "$X" -p "{PROMPT}" v; printf %s "$v" > "{answer}"'],
                                    lambda: answer.read_text(encoding="utf-8") if answer.exists() else None)
    if shutil.which("zsh"):
        found["zsh vared"] = ([shutil.which("zsh"), "-f", "-c",
                               ZSH_BINDINGS + f'vared -p "{PROMPT}" X; print -rn -- "$X" > "{answer}"'],
                              lambda: answer.read_text(encoding="utf-8") if answer.exists() else None)
    return found


def run_script(argv, read_back, folder, text):
    """Bytes per key for each phase of the script, and the line that came back."""
    (folder / "answer").unlink(missing_ok=True)
    pty = Pty(argv, environment(folder, ""))
    pty.settle()
    phases = []
    for phase, presses in script(text):
        phases.append((phase, [pty.key(data) for data in presses]))
    pty.finish()
    return phases, read_back()


def limits(text):
    """The limit for each key of the script, by phase, and the line at the end."""
    line, cursor = "", 0
    before, places = layout(line)
    result = []
    for phase, presses in script(text):
        counts = []
        for key in presses:
            old = places[cursor]
            line, cursor = model(line, cursor, key)
            after, new_places = layout(line)
            if key == ENTER:
                end = new_places[len(line)]
                counts.append(move((old[0], old[1], False), end, screen_rows(after)[end[1] - 1]) + 2)
            else:
                counts.append(limit(before, after, old, new_places[cursor]))
            before, places = after, new_places
        result.append((phase, counts))
    return result, line


def bytes_per_key(bin_folder):
    failed = False
    with tempfile.TemporaryDirectory() as name:
        folder = pathlib.Path(name)
        (folder / "inputrc").write_text(INPUTRC)
        programs = editors(bin_folder, folder)
        for title, text in (("a line of 300 ASCII characters", ASCII_TEXT),
                            (f"a mixed line of {len(mixed_text())} characters", mixed_text())):
            wanted, expected = limits(text)
            runs = {}
            for name_, (argv, read_back) in programs.items():
                phases, line = run_script(argv, read_back, folder, text)
                if line != expected:
                    print(f"{name_}: the line came back as {line!r}, expected {expected!r}")
                    failed = failed or name_ == "envask"
                runs[name_] = phases
            print(f"\nbytes per key on {COLUMNS}x{ROWS}, {title} over 4 rows")
            names = list(runs)
            print(f"{'phase':34} {'keys':>5} {'limit':>7} " + " ".join(f"{n:>16}" for n in names) + "  envask/limit")
            totals = {n: 0 for n in names}
            total_limit = total_keys = 0
            for index, (phase, counts) in enumerate(wanted):
                mine = runs["envask"][index][1]
                line = f"{phase:34} {len(counts):5} {statistics.mean(counts):7.1f} "
                line += " ".join(f"{statistics.mean(runs[n][index][1]):16.1f}" for n in names)
                ratio = sum(mine) / max(1, sum(counts))
                line += f"  {ratio:5.2f}"
                if phase != "Enter" and ratio > TARGET_PHASE:
                    line += "  MISSED"
                    failed = True
                print(line)
                total_limit += sum(counts)
                total_keys += len(counts)
                for n in names:
                    totals[n] += sum(runs[n][index][1])
            ratio = totals["envask"] / total_limit
            print(f"{'whole script':34} {total_keys:5} {total_limit / total_keys:7.1f} " +
                  " ".join(f"{totals[n] / total_keys:16.1f}" for n in names) + f"  {ratio:5.2f}")
            if ratio > TARGET_SCRIPT:
                print(f"MISSED: envask {ratio:.2f} times the limit (target {TARGET_SCRIPT})")
                failed = True
            if "zsh vared" in totals and totals["envask"] >= totals["zsh vared"]:
                print("MISSED: envask sends no fewer bytes than zsh")
                failed = True
    return failed


# ---------------------------------------------------------------- start over a slow link

START_VALUE = "some value"
TYPED = b"abc"


def start_once(argv, read_back, folder, answer_after):
    """Seconds until the prompt and the value are out, and the line that
    came back after typing three keys at once and Enter."""
    (folder / "answer").unlink(missing_ok=True)
    pty = Pty(argv, environment(folder, START_VALUE), answer_after)
    shown = (PROMPT + START_VALUE).encode()
    deadline = pty.started + KEY_TIMEOUT
    while shown not in pty.shown() and time.perf_counter() < deadline:
        pty.pump(0.05)
    came = time.perf_counter() - pty.started
    os.write(pty.master, TYPED)
    settle_until = time.perf_counter() + answer_after + 0.6
    while time.perf_counter() < settle_until:
        pty.pump(0.01)
    pty.settle()
    pty.key(ENTER)
    pty.finish()
    return came, read_back()


def start_times(bin_folder, repeat):
    failed = False
    with tempfile.TemporaryDirectory() as name:
        folder = pathlib.Path(name)
        (folder / "inputrc").write_text(INPUTRC)
        programs = editors(bin_folder, folder)
        programs.pop("zsh vared", None)
        print(f"\nstart to the line on the screen, {repeat} runs (median), and keys typed at once kept")
        for answer_after in (0.0, 0.05, 0.2):
            figures = {}
            for name_, (argv, read_back) in programs.items():
                times, kept = [], 0
                for _ in range(repeat):
                    came, line = start_once(argv, read_back, folder, answer_after)
                    times.append(came)
                    typed = (line or "")[len(START_VALUE):] if (line or "").startswith(START_VALUE) else ""
                    kept += len(os.path.commonprefix([typed, TYPED.decode()]))
                figures[name_] = (statistics.median(times), kept, repeat * len(TYPED))
            envask_time = figures["envask"][0]
            text = f"answer after {int(answer_after * 1000):3} ms:"
            for name_, (median, kept, typed) in figures.items():
                text += f"  {name_} {1000 * median:7.2f} ms, kept {kept}/{typed}"
            if "bash read -e -i" in figures:
                ratio = envask_time / figures["bash read -e -i"][0]
                text += f"  ({ratio:.2f}x bash)"
                if ratio > TARGET_START:
                    text += " MISSED"
                    failed = True
            if figures["envask"][1] != figures["envask"][2]:
                text += " MISSED: keys lost"
                failed = True
            print(text)
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--bin", default=str(programs.bin_dir()))
    parser.add_argument("--repeat", type=int, default=10, help="runs for each start time")
    arguments = parser.parse_args()
    bin_folder = pathlib.Path(arguments.bin)
    if not os.access(bin_folder / "envask", os.X_OK):
        sys.exit(f"not built: {bin_folder / 'envask'}")
    failed = start_times(bin_folder, arguments.repeat)
    failed = bytes_per_key(bin_folder) or failed
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
