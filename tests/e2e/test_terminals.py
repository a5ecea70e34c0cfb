"""Both programs on every kind of terminal and without one: a terminal that
never answers a cursor query or answers late, a cursor report that comes
unasked, no controlling terminal at all, and standard output that is not the
terminal. Run on a pty that the test plays the terminal for (tests/tools/pty_run)."""

import pathlib
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tools"))
from programs import sanitizer_options  # noqa: E402
from pty_run import CURSOR_QUERY, PtyRun, run_without_terminal  # noqa: E402

PROMPT = b"[Y,N] "
# Bracketed paste is on while keys are read, off again before the end.
PASTE_ON = b"\x1b[?2004h"
PASTE_OFF = b"\x1b[?2004l"
NO_TERMINAL = b": no terminal to read a key from\n"

# Command lines that never need a key, and so must work the same with and
# without a terminal.
NO_KEY_NEEDED = [
    ["tapsel", "-h"],
    ["tapsel", "/?"],
    ["tapsel", "-d", "X"],
    ["tapsel", "-t", "Y"],
    ["tapsel", "-k", "AB", "-t", "C,5"],
    ["envask", "-h"],
    ["envask", "/?"],
    ["envask", "-f", "x.bat"],
    ["envask", "-v", "X"],
    ["envask", "-v", "X", "-f", "x.bat", "-l", "0"],
    ["envask", "-v", "X", "-f", "no/such/folder/x.bat"],
]


class Case(unittest.TestCase):

    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="utils-terminals-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def pty(self, argv, **options):
        run = PtyRun(argv, cwd=self.dir, **options)
        self.addCleanup(run.close)
        return run

    def assertRestored(self, run):
        self.assertEqual(run.stty_before, run.stty_after())


class NoTerminal(Case):

    def test_messages_and_help_are_the_same_as_with_a_terminal(self):
        for argv in NO_KEY_NEEDED:
            with self.subTest(argv=" ".join(argv)):
                with_terminal = self.pty(argv, stdout="pipe")
                code = with_terminal.wait()
                output = with_terminal.stdout_bytes()
                without = run_without_terminal(argv, cwd=self.dir)
                self.assertEqual(without.stdout, output)
                self.assertEqual(without.returncode, code)
                self.assertEqual(without.stderr, b"")
                self.assertNotIn(b"Runtime error", without.stdout)

    def test_tapsel_says_why_and_chooses_no_key(self):
        completed = run_without_terminal(["tapsel"])
        self.assertEqual(completed.returncode, 255)
        self.assertEqual(completed.stdout, PROMPT)
        self.assertEqual(completed.stderr, b"tapsel" + NO_TERMINAL)

    def test_tapsel_chooses_the_timeout_key_at_once(self):
        started = time.monotonic()
        completed = run_without_terminal(["tapsel", "-t", "N,30"])
        self.assertLess(time.monotonic() - started, 5)
        self.assertEqual(completed.returncode, 2)
        self.assertEqual(completed.stdout, PROMPT + b"N\r\n")
        self.assertEqual(completed.stderr, b"")
        quiet = run_without_terminal(["tapsel", "-q", "-t", "Y,30"])
        self.assertEqual((quiet.returncode, quiet.stdout), (1, PROMPT))

    def test_envask_says_why_and_removes_its_file(self):
        for existing in (False, True):
            with self.subTest(existing=existing):
                answer = self.dir / "answer.bat"
                if existing:
                    answer.write_bytes(b"SET OLD=1\r\n")
                completed = run_without_terminal(["envask", "-v", "X", "-f", str(answer), "-p", "Value: "],
                                                 env={"X": "abc"})
                self.assertEqual(completed.returncode, 6)
                self.assertEqual(completed.stderr, b"envask" + NO_TERMINAL)
                self.assertNotIn(b"Runtime error", completed.stdout)
                self.assertFalse(answer.exists())


class SilentTerminal(Case):
    """A terminal that never answers a cursor query."""

    def test_tapsel_never_asks_and_prompts_at_once(self):
        run = self.pty(["tapsel"], answer_after=None)
        shown = run.wait_for(PROMPT)
        self.assertLess(shown, 0.2)
        run.wait_key_wait()
        run.send(b"y")
        self.assertEqual(run.wait(), 1)
        self.assertEqual(run.queries, [])
        self.assertNotIn(CURSOR_QUERY, run.screen)
        self.assertRestored(run)

    def test_envask_asks_once_and_waits_half_a_second_at_most(self):
        answer = self.dir / "a.bat"
        run = self.pty(["envask", "-v", "X", "-f", str(answer), "-p", "> "], answer_after=None,
                       env={"X": "abc"})
        shown = run.wait_for(b"> abc")
        self.assertGreaterEqual(shown, 0.45)
        self.assertLess(shown, 1.5)
        run.wait_key_wait()
        run.send(b"d\r")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(len(run.queries), 1)
        self.assertEqual(answer.read_bytes(), b"SET X=abcd\r\n")
        self.assertRestored(run)


class LateTerminal(Case):
    """A terminal that answers after the time limit, and reports that come
    unasked: a report is never a key."""

    def test_a_late_report_is_no_key_for_envask(self):
        answer = self.dir / "a.bat"
        run = self.pty(["envask", "-v", "X", "-f", str(answer)], answer_after=0.8, report=(25, 1),
                       env={"X": "ab"})
        run.wait_for(b"ab")
        run.pump(0.6)  # the report arrives meanwhile, while the line is edited
        run.wait_key_wait()
        run.send(b"c\r")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(answer.read_bytes(), b"SET X=abc\r\n")
        self.assertRestored(run)

    def test_a_report_never_ends_tapsels_timed_wait(self):
        run = self.pty(["tapsel", "-t", "N,2"])
        run.wait_for(PROMPT)
        started = time.monotonic()
        for _ in range(3):
            run.pump(0.3)
            run.send(b"\x1b[24;1R")
        self.assertEqual(run.wait(), 2)
        waited = time.monotonic() - started
        self.assertGreater(waited, 1.5)
        self.assertLess(waited, 3.0)
        self.assertTrue(run.screen.endswith(PROMPT + b"N\r\r\n" + PASTE_OFF), run.screen)  # the pty adds a CR to LF
        self.assertRestored(run)


class PasteInTheTimedWait(Case):

    def test_a_paste_never_ends_tapsels_timed_wait(self):
        run = self.pty(["tapsel", "-t", "N,2"])
        run.wait_for(PROMPT)
        started = time.monotonic()
        run.pump(0.3)
        run.send(b"\x1b[200~y\x1b[201~")
        self.assertEqual(run.wait(), 2)
        self.assertGreater(time.monotonic() - started, 1.5)
        self.assertTrue(run.screen.endswith(PROMPT + b"N\r\r\n" + PASTE_OFF), run.screen)
        self.assertRestored(run)


class TypeAhead(Case):
    """Keys typed before anything shows are dropped; a key typed the moment
    the prompt or the line shows always counts."""

    def test_a_key_typed_as_the_prompt_shows_counts(self):
        for attempt in range(20):
            with self.subTest(attempt=attempt):
                run = self.pty(["tapsel"])
                run.wait_for(PROMPT)
                run.send(b"n")
                self.assertEqual(run.wait(), 2)
                run.close()

    def test_a_key_typed_as_envasks_line_shows_counts(self):
        for attempt in range(10):
            with self.subTest(attempt=attempt):
                answer = self.dir / f"a{attempt}.bat"
                run = self.pty(["envask", "-v", "X", "-f", str(answer)], env={"X": "ab"})
                run.wait_for(b"ab")
                run.send(b"c\r")
                self.assertEqual(run.wait(), 0)
                self.assertEqual(answer.read_bytes(), b"SET X=abc\r\n")
                run.close()

    def test_keys_typed_before_the_prompt_are_dropped(self):
        # Typed into the terminal before the program runs, they wait there for
        # it, and it drops them before the prompt shows.
        run = self.pty(["tapsel", "-t", "Y,1"], type_ahead=b"nn\x1b[A")
        self.assertEqual(run.wait(), 1)
        answer = self.dir / "a.bat"
        run = self.pty(["envask", "-v", "X", "-f", str(answer)], env={"X": "ab"}, type_ahead=b"xy\r")
        run.wait_for(b"ab")
        run.wait_key_wait()
        run.send(b"c\r")
        self.assertEqual(run.wait(), 0)
        self.assertEqual(answer.read_bytes(), b"SET X=abc\r\n")


class OutputElsewhere(Case):
    """Standard output that is not the terminal."""

    def test_envask_draws_on_the_terminal_when_output_is_piped(self):
        answer = self.dir / "a.bat"
        run = self.pty(["envask", "-v", "X", "-f", str(answer), "-p", "Name: "], stdout="pipe",
                       env={"X": "abc"})
        run.wait_for(b"Name: abc")
        run.wait_key_wait()
        run.send(b"\x1b[D\x7fZ\r")  # Left, Backspace, Z: abc becomes aZc
        self.assertEqual(run.wait(), 0)
        self.assertEqual(answer.read_bytes(), b"SET X=aZc\r\n")
        self.assertEqual(run.stdout_bytes(), b"")
        self.assertRestored(run)

    def test_an_answer_file_on_the_terminal_comes_after_the_line(self):
        run = self.pty(["envask", "-v", "X", "-f", "/dev/stdout", "-p", "Name: "], env={"X": "abc"})
        run.wait_for(b"Name: abc")
        run.wait_key_wait()
        run.send(b"d\r")
        self.assertEqual(run.wait(), 0)
        shown = bytes(run.screen).replace(PASTE_OFF, b"")
        self.assertTrue(shown.endswith(b"d\r\r\nSET X=abcd\r\r\n"), run.screen)
        self.assertRestored(run)

    def test_envask_messages_still_go_to_standard_output(self):
        run = self.pty(["envask", "-v", "X"], stdout="pipe")
        self.assertEqual(run.wait(), 3)
        self.assertIn(b"Output file name not specified", run.stdout_bytes())
        self.assertNotIn(b"Output file", run.screen)

    def test_tapsel_follows_its_standard_output(self):
        out = self.dir / "out.txt"
        run = self.pty(["tapsel"], stdout=str(out))
        run.pump(0.2)
        run.wait_key_wait()
        run.send(b"n")
        self.assertEqual(run.wait(), 2)
        self.assertEqual(out.read_bytes(), PROMPT + b"N\r\n")
        # Nothing but the switches of bracketed paste, on while keys are read.
        self.assertEqual(bytes(run.screen), PASTE_ON + PASTE_OFF)


def faketime_library():
    for folder in ("/usr/lib/x86_64-linux-gnu/faketime", "/usr/lib/aarch64-linux-gnu/faketime", "/usr/lib/faketime"):
        path = pathlib.Path(folder) / "libfaketime.so.1"
        if path.exists():
            return str(path)
    return None


@unittest.skipIf(faketime_library() is None, "libfaketime is not installed")
class ClockJumps(Case):
    """The time of day changes under a timed wait (libfaketime moves the
    wall clock, not the monotonic one): the wait lasts as long as asked."""

    def timed_wait(self, faketime_env, during=None):
        # A sanitizer runtime wants to be the first library loaded; libfaketime
        # only wraps the clock calls, which it does not touch, so it may come first.
        env = {"LD_PRELOAD": faketime_library(), "FAKETIME_DONT_FAKE_MONOTONIC": "1", **faketime_env,
               **sanitizer_options("tapsel", "verify_asan_link_order=0")}
        run = self.pty(["tapsel", "-t", "N,2"], env=env)
        run.wait_for(PROMPT)
        started = time.monotonic()
        if during is not None:
            run.pump(0.5)
            during()
        code = run.wait()
        waited = time.monotonic() - started
        self.assertEqual(code, 2)
        self.assertTrue(run.screen.endswith(PROMPT + b"N\r\r\n" + PASTE_OFF), run.screen)  # the pty adds a CR to LF
        self.assertRestored(run)
        return waited

    def test_a_racing_wall_clock_does_not_shorten_the_wait(self):
        waited = self.timed_wait({"FAKETIME": "+0 x1000"})
        self.assertGreater(waited, 1.8)
        self.assertLess(waited, 3.0)

    def test_a_clock_stepped_back_or_ahead_changes_nothing(self):
        for step in ("-3h", "+1d"):
            with self.subTest(step=step):
                stamp = self.dir / f"faketime{step}"
                stamp.write_text("+0\n")
                waited = self.timed_wait({"FAKETIME_TIMESTAMP_FILE": str(stamp), "FAKETIME_NO_CACHE": "1"},
                                         during=lambda: stamp.write_text(step + "\n"))
                self.assertGreater(waited, 1.8)
                self.assertLess(waited, 3.0)


if __name__ == "__main__":
    unittest.main()
