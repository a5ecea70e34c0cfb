"""Every key counts, in order, in a real terminal (tmux) and on a pty that the
test plays the terminal for with precise timing: Esc and the keys typed
right after it (as tmux sends them, in one write; Alt with a key is the same
bytes), whatever the time between them, and a string introducer typed after
Esc. Enter comes from every key that means it: a line feed (Ctrl+J; tmux
sends one for the keypad's Enter) and ESC O M (the keypad's Enter in
application mode). Screens at 80x24, 40x10 and 20x3."""

import os
import pathlib
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from pty_run import PtyRun  # noqa: E402

SIZES = [(80, 24), (40, 10), (20, 3)]
PROMPT = "V> "
TAPSEL_PROMPT = "[Y,N] "
ESC = "\x1b"

# What is sent to an envask editing "hello", and the line it leaves. Each
# entry goes in one write, as tmux sends a key typed within its escape time
# of an Esc.
ESCAPE_CASES = [
    (ESC + "xy", "xy"),                   # Esc clears, then x and y are typed
    (ESC + "x" + ESC + "y", "y"),
    (ESC + ESC + "[D" + "ab", "ab"),      # Esc, Left, a, b
    (ESC + "[1;3D" + "q", "q"),           # Alt+Left as xterm sends it: Esc, Left
    (ESC + "\x7f" + "z", "z"),            # Esc, Backspace
    (ESC + "\x15", "hello"),              # Esc, Ctrl+U
    (ESC + "]x", "]x"),                   # a string introducer that no string follows was typed
    (ESC + "_ab", "_ab"),
    (ESC + "]0;title\x07", "hello"),      # a terminal's string, whole
]


class EnvaskAfterEsc(harness.TerminalTestCase):

    def setUp(self):
        self.folder = self.temporary_dir()

    def envask(self, cols, rows, value="hello"):
        term = self.terminal(cols, rows)
        term.start("envask", "-v", "V", "-f", "OUT.BAT", "-p", PROMPT, env={"V": value}, cwd=self.folder)
        term.wait_for_text(PROMPT.rstrip())
        term.wait_key_wait()
        return term

    def answer(self):
        path = self.folder / "OUT.BAT"
        return path.read_bytes() if path.exists() else None

    def test_keys_in_the_write_after_esc_act_in_order(self):
        for cols, rows in SIZES:
            for sent, line in ESCAPE_CASES:
                with self.subTest(size=f"{cols}x{rows}", sent=sent):
                    (self.folder / "OUT.BAT").unlink(missing_ok=True)
                    term = self.envask(cols, rows)
                    term.send_bytes(sent)
                    term.wait_for_screen(lambda lines, line=line: lines[0] == PROMPT + line, what=line)
                    self.assertEqual(term.cursor(), (len(PROMPT + line) + 1, 1), term.dump())
                    self.assertEqual(term.screen_lines()[1:], [""] * (rows - 1), term.dump())
                    term.send_keys("Enter")
                    self.assertEqual(term.wait_exit(), 0)
                    self.assertEqual(self.answer(), b"SET V=" + line.encode() + b"\r\n")

    def test_alt_with_a_key_is_esc_then_the_key(self):
        # tmux's own Alt forms: M-x sends ESC x, M-Enter ESC CR.
        for cols, rows in SIZES:
            with self.subTest(size=f"{cols}x{rows}"):
                (self.folder / "OUT.BAT").unlink(missing_ok=True)
                term = self.envask(cols, rows)
                term.send_keys("M-x")
                term.wait_for_screen(lambda lines: lines[0] == PROMPT + "x", what="x alone")
                term.send_keys("M-Enter")
                self.assertEqual(term.wait_exit(), 2, term.dump())
                self.assertIsNone(self.answer())
                self.assertEqual(term.screen_lines()[:2], [PROMPT.rstrip(), ""])

    def test_ctrl_c_after_esc_cancels(self):
        term = self.envask(20, 3)
        term.send_bytes(ESC + "ab\x03")
        self.assertEqual(term.wait_exit(), 1)
        self.assertIsNone(self.answer())
        self.assertEqual(term.screen_lines()[0], PROMPT + "ab^C")


class TapselAfterEsc(harness.TerminalTestCase):

    def tapsel(self, cols, rows, *options, prompt=TAPSEL_PROMPT):
        term = self.terminal(cols, rows)
        term.start("tapsel", *options)
        term.wait_for_text(prompt.rstrip())
        term.wait_key_wait()
        return term

    def test_a_key_right_after_esc_counts(self):
        cases = [
            (ESC + "y", [], TAPSEL_PROMPT, "Y", 1),
            (ESC + "x" + ESC + "n", [], TAPSEL_PROMPT, "N", 2),
            (ESC + ESC + "[A" + "n", [], TAPSEL_PROMPT, "N", 2),
            (ESC + "[1;3A" + "y", [], TAPSEL_PROMPT, "Y", 1),
            (ESC + "]", ["-k", "]X"], "[],X] ", "]", 1),
            (ESC + "P" + "x", ["-k", "PX"], "[P,X] ", "P", 1),
        ]
        for cols, rows in SIZES:
            for sent, options, prompt, echo, code in cases:
                with self.subTest(size=f"{cols}x{rows}", sent=sent):
                    term = self.tapsel(cols, rows, *options, prompt=prompt)
                    term.send_bytes(sent)
                    self.assertEqual(term.wait_exit(), code, term.dump())
                    self.assertEqual(term.screen_lines()[:2], [prompt + echo, ""])
                    self.assertEqual(term.cursor(), (1, 2))

    def test_alt_with_a_listed_key_answers(self):
        term = self.tapsel(40, 10)
        term.send_keys("M-n")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[0], TAPSEL_PROMPT + "N")


# The ways to press Enter besides Enter itself: tmux key names, or bytes.
ENTERS = [("C-j",), ("KPEnter",), ESC + "OM"]


def press(term, key):
    if isinstance(key, tuple):
        term.send_keys(*key)
    else:
        term.send_bytes(key)


def keypad_application_mode(program):
    """A command line that switches the terminal's keypad to application
    mode (where tmux sends ESC O M for its Enter) and then runs `program`."""
    return ["sh", "-c", 'printf "\\033="; exec "$0" "$@"', harness.program_path(program)]


class EnterFromEveryKey(harness.TerminalTestCase):

    def setUp(self):
        self.folder = self.temporary_dir()

    def started(self, cols, rows, argv, prompt, env=None):
        term = self.terminal(cols, rows)
        term.start(*argv, env=env, cwd=self.folder)
        term.wait_for_text(prompt.rstrip())
        term.wait_key_wait()
        return term

    def test_envask_confirms(self):
        answer = self.folder / "OUT.BAT"
        envask = ["-v", "V", "-f", "OUT.BAT", "-p", PROMPT]
        for cols, rows in SIZES:
            for keypad_mode in (False, True):
                for key in ENTERS:
                    with self.subTest(size=f"{cols}x{rows}", key=key, keypad_mode=keypad_mode):
                        answer.unlink(missing_ok=True)
                        argv = keypad_application_mode("envask") + envask if keypad_mode else ["envask", *envask]
                        term = self.started(cols, rows, argv, PROMPT, env={"V": "abc"})
                        press(term, key)
                        self.assertEqual(term.wait_exit(), 0, term.dump())
                        self.assertEqual(answer.read_bytes(), b"SET V=abc\r\n")
                        self.assertEqual(term.screen_lines()[:2], [PROMPT + "abc", ""])
                        self.assertEqual(term.cursor(), (1, 2))

    def test_tapsel_takes_its_default_key(self):
        for cols, rows in SIZES:
            for keypad_mode in (False, True):
                for key in ENTERS:
                    with self.subTest(size=f"{cols}x{rows}", key=key, keypad_mode=keypad_mode):
                        argv = (keypad_application_mode("tapsel") if keypad_mode else ["tapsel"]) + ["-d", "N"]
                        term = self.started(cols, rows, argv, TAPSEL_PROMPT)
                        press(term, key)
                        self.assertEqual(term.wait_exit(), 2, term.dump())
                        self.assertEqual(term.screen_lines()[:2], [TAPSEL_PROMPT + "N", ""])

    def test_without_a_default_key_tapsel_ignores_them(self):
        term = self.started(40, 10, ["tapsel"], TAPSEL_PROMPT)
        for key in ENTERS + [("Enter",)]:
            press(term, key)
        time.sleep(harness.SETTLE_TIME)
        self.assertFalse(term.finished(), term.dump())
        self.assertEqual(term.cursor(), (len(TAPSEL_PROMPT) + 1, 1))
        term.send_text("y")
        self.assertEqual(term.wait_exit(), 1)
        self.assertEqual(term.screen_lines()[:2], [TAPSEL_PROMPT + "Y", ""])


class Timing(unittest.TestCase):
    """Esc and the key after it on a pty, the time between them measured:
    less than, about and more than the wait that tells a lone Esc from the
    start of a sequence (50 ms) give the same keys."""

    GAPS = [0.0, 0.005, 0.02, 0.04, 0.06, 0.12]

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="utils-every-key-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def pty(self, argv, **options):
        run = PtyRun(argv, cwd=self.folder, **options)
        self.addCleanup(run.close)
        return run

    def type_after_esc(self, run, gap, keys):
        run.wait_key_wait()
        run.send(ESC.encode())
        for key in keys:
            time.sleep(gap)
            run.send(key)

    def test_envask_clears_and_takes_every_key(self):
        answer = self.folder / "a.bat"
        for gap in self.GAPS:
            with self.subTest(gap=gap):
                answer.unlink(missing_ok=True)
                run = self.pty(["envask", "-v", "V", "-f", str(answer), "-p", PROMPT], env={"V": "hello"})
                run.wait_for(PROMPT.encode() + b"hello")
                self.type_after_esc(run, gap, [b"x", b"y", b"\r"])
                self.assertEqual(run.wait(), 0)
                self.assertEqual(answer.read_bytes(), b"SET V=xy\r\n")

    def test_tapsel_takes_the_key_after_esc(self):
        for gap in self.GAPS:
            with self.subTest(gap=gap):
                run = self.pty(["tapsel"])
                run.wait_for(TAPSEL_PROMPT.encode())
                self.type_after_esc(run, gap, [b"n"])
                self.assertEqual(run.wait(), 2)
                self.assertIn(TAPSEL_PROMPT.encode() + b"N\r", run.screen)

    def test_a_string_cut_by_a_pause_was_typed(self):
        # ESC ] and no end before the pause: Esc, then "]" and "a" as keys.
        answer = self.folder / "a.bat"
        run = self.pty(["envask", "-v", "V", "-f", str(answer), "-p", PROMPT], env={"V": "hello"})
        run.wait_for(PROMPT.encode() + b"hello")
        run.wait_key_wait()
        run.send(b"\x1b]")
        time.sleep(0.15)
        run.send(b"a\r")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(answer.read_bytes(), b"SET V=]a\r\n")


if __name__ == "__main__":
    unittest.main()
