"""Runs the DOS programs in DOSBox, headless, and brings back what they did.

A test describes each run as a Case: the program, its raw command tail, its
environment and a list of steps (keys, waits, Ctrl+Break, screen dumps). The
cases are spread over a few DOSBox sessions that run side by side; in each
session a batch file runs the cases one after the other, every case in its
own folder on drive C:, through KEYFEED.COM, which starts the program and
types its keys. DOSBox itself always exits 0, so everything comes back
through files: the exit code, the screens and whatever the program wrote.
"""

import concurrent.futures
import dataclasses
import os
import shutil
import subprocess
import tempfile

BUILD = os.environ.get("DOS_BUILD") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "build-dos")
PROGRAMS = ("TAPSEL.COM", "ENVASK.COM", "KEYFEED.COM")
SESSION_TIMEOUT = int(os.environ.get("DOSBOX_TIMEOUT", "90"))
CODE_PAGE = "cp437"
TEXT_MODE = 0x0003                # 80x25 colour text; also clears the screen
FONT_8X8 = 0x1112                 # after TEXT_MODE: 80x50

# Keys as the BIOS gives them: (character code, scan code).
KEYS = {
    "Enter": (13, 0x1C), "Esc": (27, 0x01), "Bksp": (8, 0x0E), "Tab": (9, 0x0F),
    "CtrlC": (3, 0x2E), "CtrlU": (21, 0x16), "Space": (32, 0x39),
    "Left": (0, 0x4B), "Right": (0, 0x4D), "Up": (0, 0x48), "Down": (0, 0x50),
    "Home": (0, 0x47), "End": (0, 0x4F), "Ins": (0, 0x52), "Del": (0, 0x53),
    "CtrlLeft": (0, 0x73), "CtrlRight": (0, 0x74), "CtrlHome": (0, 0x77),
    "CtrlEnd": (0, 0x75), "F1": (0, 0x3B),
    # The grey keys of an enhanced keyboard: E0h in place of the 0.
    "GreyLeft": (0xE0, 0x4B), "GreyRight": (0xE0, 0x4D), "GreyHome": (0xE0, 0x47),
    "GreyEnd": (0xE0, 0x4F), "GreyDel": (0xE0, 0x53),
}

# Scan codes of the typed characters that tests use; others get 0.
_LETTER_ROWS = ("qwertyuiop", "asdfghjkl", "zxcvbnm")
_ROW_STARTS = (0x10, 0x1E, 0x2C)
_DIGITS = "1234567890"


def _scan_code(character):
    lower = character.lower()
    for row, start in zip(_LETTER_ROWS, _ROW_STARTS):
        if lower in row:
            return start + row.index(lower)
    if character in _DIGITS:
        return 0x02 + _DIGITS.index(character)
    if character == " ":
        return 0x39
    return 0


def keys(*items):
    """Steps for keys: plain text is typed character by character; names in
    KEYS stand for one key each."""
    steps = []
    for item in items:
        if item in KEYS:
            character, scan = KEYS[item]
            steps.append(("K", character, scan))
        else:
            for character in item:
                code = character.encode(CODE_PAGE)[0]
                steps.append(("K", code, _scan_code(character)))
    return steps


def wait(ticks):
    """No key for that many timer ticks (55 ms each)."""
    return [("W", ticks)]


def ctrl_break():
    return [("B",)]


def dos_break():
    """Ctrl+C as DOS notices it during one of its services: int 23h."""
    return [("X",)]


def screen(label):
    """Writes the screen and the cursor when the program next asks for a key,
    or when it has ended."""
    if not (label.isalnum() and 1 <= len(label) <= 7):
        raise ValueError("a screen label is 1 to 7 letters or digits")
    return [("S", label)]


@dataclasses.dataclass
class Case:
    name: str
    program: str                  # "TAPSEL" or "ENVASK"
    tail: str = ""                # the raw command tail, as DOS hands it over
    steps: list = dataclasses.field(default_factory=list)
    environment: dict = None      # None: the session's own environment
    before: list = dataclasses.field(default_factory=list)   # batch lines
    after: list = dataclasses.field(default_factory=list)    # batch lines
    redirect: bool = False        # standard output to OUTPUT.TXT
    video: list = dataclasses.field(default_factory=lambda: [TEXT_MODE])  # int 10h AX values first
    cursor: tuple = None          # (column, row), 1-based, before the start
    before_midnight: int = None   # the BIOS clock set this many ticks before midnight first
    close_output: bool = False    # standard output closed before the start
    settle_ticks: int = 2         # a wait first, for the type-ahead flush


@dataclasses.dataclass
class Screen:
    columns: int
    rows: int
    cursor: tuple                 # (column, row), 1-based
    lines: list                   # the rows' text, trailing blanks kept

    def row(self, number):
        """Row `number` (1-based) without its trailing blanks."""
        return self.lines[number - 1].rstrip(" ")


@dataclasses.dataclass
class Outcome:
    exit_code: int = None         # None: the case never finished
    kind: int = None              # DOS termination type (0 normal, 1 Ctrl+C)
    past_script: bool = False     # a key was read after the last step
    steps_left: bool = False
    start_error: int = 0
    ticks: int = None             # how long the program ran, in 55 ms timer ticks
    left_vector: bool = False     # int 1Bh was not put back
    left_break_state: bool = False  # DOS's Ctrl+Break checking was not put back
    screens: dict = dataclasses.field(default_factory=dict)
    files: dict = dataclasses.field(default_factory=dict)   # upper-case name -> bytes
    output: bytes = None          # redirected standard output

    def file(self, name):
        return self.files.get(name.upper())


def _script(case):
    data = bytearray()
    data += b"P" + ("C:\\" + case.program + ".COM").encode("ascii") + b"\0"
    tail = case.tail.encode(CODE_PAGE)
    if len(tail) > 126:
        raise ValueError("a DOS command tail holds at most 126 characters")
    data += b"T" + bytes([len(tail)]) + tail
    for video in case.video:
        data += b"V" + video.to_bytes(2, "little")
    if case.cursor is not None:
        data += b"C" + bytes([case.cursor[0] - 1, case.cursor[1] - 1])
    if case.before_midnight is not None:
        data += b"M" + bytes([case.before_midnight])
    if case.close_output:
        data += b"O"
    if case.environment is not None:
        for name, value in case.environment.items():
            data += b"E" + (name + "=" + value).encode(CODE_PAGE) + b"\0"
    steps = (wait(case.settle_ticks) if case.settle_ticks else []) + list(case.steps)
    for step in steps:
        tag = step[0]
        if tag == "K":
            data += b"K" + bytes([step[1], step[2]])
        elif tag == "W":
            data += b"W" + bytes([step[1]])
        elif tag in ("B", "X"):
            data += tag.encode("ascii")
        elif tag == "S":
            data += b"S" + _screen_file(step[1]).encode("ascii") + b"\0"
        else:
            raise ValueError("unknown step " + repr(step))
    return bytes(data)


def _screen_file(label):
    return "S" + label.upper() + ".SCR"


def _folder(index):
    return "C%03d" % index


def _batch(cases, first_index):
    lines = ["@echo off"]
    for offset, case in enumerate(cases):
        folder = _folder(first_index + offset)
        lines.append("cd \\" + folder)
        lines.extend(case.before)
        redirect = " > OUTPUT.TXT" if case.redirect else ""
        lines.append("C:\\KEYFEED.COM CASE.KEY RESULT.BIN" + redirect)
        lines.extend(case.after)
        lines.append("cd \\")
    return "\r\n".join(lines) + "\r\n"


def _configuration(drive):
    return "\n".join([
        "[sdl]", "output=surface", "usescancodes=false",
        "[dosbox]", "machine=svga_s3", "memsize=16",
        "[render]", "frameskip=10",
        "[cpu]", "core=auto", "cycles=max",
        "[mixer]", "nosound=true",
        "[sblaster]", "sbtype=none",
        "[gus]", "gus=false",
        "[speaker]", "pcspeaker=false", "tandy=off", "disney=false",
        "[midi]", "mpu401=none", "mididevice=none",
        "[joystick]", "joysticktype=none",
        "[serial]", "serial1=disabled", "serial2=disabled", "serial3=disabled", "serial4=disabled",
        "[dos]", "xms=true", "ems=false", "umb=false",
        "[autoexec]",
        "mount c \"%s\"" % drive,
        "c:",
        "call C:\\RUN.BAT",
        "exit",
        "",
    ])


def _read_screen(data):
    columns, rows, column, row = data[0], data[1], data[2], data[3]
    text = data[4:].decode(CODE_PAGE)
    lines = [text[index * columns:(index + 1) * columns] for index in range(rows)]
    return Screen(columns, rows, (column + 1, row + 1), lines)


def _collect(case, folder):
    outcome = Outcome()
    for entry in os.listdir(folder):
        path = os.path.join(folder, entry)
        with open(path, "rb") as handle:
            data = handle.read()
        name = entry.upper()
        if name == "RESULT.BIN":
            if len(data) >= 11:
                outcome.exit_code, outcome.kind = data[0], data[1]
                outcome.past_script, outcome.steps_left = bool(data[2]), bool(data[3])
                outcome.start_error = data[4]
                outcome.ticks = int.from_bytes(data[5:9], "little")
                outcome.left_vector, outcome.left_break_state = bool(data[9]), bool(data[10])
        elif name == "OUTPUT.TXT" and case.redirect:
            outcome.output = data
        elif name.endswith(".SCR") and name.startswith("S"):
            outcome.screens[name[1:-4]] = _read_screen(data)
        elif name != "CASE.KEY":
            outcome.files[name] = data
    return outcome


def _run_session(cases, first_index, work):
    drive = os.path.join(work, "drive%03d" % first_index)
    os.makedirs(drive)
    for program in PROGRAMS:
        shutil.copy(os.path.join(BUILD, program), os.path.join(drive, program))
    for offset, case in enumerate(cases):
        folder = os.path.join(drive, _folder(first_index + offset))
        os.makedirs(folder)
        with open(os.path.join(folder, "CASE.KEY"), "wb") as handle:
            handle.write(_script(case))
    with open(os.path.join(drive, "RUN.BAT"), "wb") as handle:
        handle.write(_batch(cases, first_index).encode(CODE_PAGE))
    configuration = os.path.join(work, "session%03d.conf" % first_index)
    with open(configuration, "w") as handle:
        handle.write(_configuration(drive))
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                       HOME=work)
    limit = "%d" % SESSION_TIMEOUT
    try:
        subprocess.run(["timeout", "-k", "5", limit, "dosbox", "-conf", configuration], env=environment,
                       cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=SESSION_TIMEOUT + 10, check=False)
    except subprocess.TimeoutExpired:
        pass  # the cases that never finished have no result file
    return {case.name: _collect(case, os.path.join(drive, _folder(first_index + offset)))
            for offset, case in enumerate(cases)}


def run_cases(cases, sessions=None):
    """Runs every case and returns {case name: Outcome}."""
    names = [case.name for case in cases]
    if len(set(names)) != len(names):
        raise ValueError("case names must differ")
    if sessions is None:
        sessions = int(os.environ.get("DOSBOX_SESSIONS", "0")) or min(4, os.cpu_count() or 1)
    sessions = max(1, min(sessions, len(cases)))
    groups = [cases[index::sessions] for index in range(sessions)]
    work = tempfile.mkdtemp(prefix="dosbox-tests-")
    outcomes = {}
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=sessions) as pool:
            futures = []
            first_index = 1
            for group in groups:
                futures.append(pool.submit(_run_session, group, first_index, work))
                first_index += len(group)
            for future in futures:
                outcomes.update(future.result())
    finally:
        if os.environ.get("DOSBOX_KEEP"):
            print("DOSBox work folder kept:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return outcomes


def check_finished(test, outcomes, name):
    """The outcome of a case, after the checks every case must pass: it ran,
    started, and left int 1Bh and Ctrl+Break checking as they were."""
    outcome = outcomes[name]
    test.assertIsNotNone(outcome.exit_code, name + ": no result (the program hung or DOSBox timed out)")
    test.assertEqual(outcome.start_error, 0, name + ": the program did not start")
    test.assertFalse(outcome.left_vector, name + ": int 1Bh left pointing into the ended program")
    test.assertFalse(outcome.left_break_state, name + ": Ctrl+Break checking left changed")
    return outcome
