"""TAPSEL.COM in DOSBox: prompt, echo and exit codes, Ctrl+C and Ctrl+Break,
the timed wait, the type-ahead flush, redirected output and the splitting of
the raw command tail."""

import unittest

import dosbox
from dosbox import Case, ctrl_break, dos_break, keys, screen, wait

# name, command tail, steps, exit code, row 1 of the screen afterwards
KEY_CASES = [
    ("yes", "", keys("y"), 1, "[Y,N] Y"),
    ("capital", "", keys("Y"), 1, "[Y,N] Y"),
    ("no", "", keys("n"), 2, "[Y,N] N"),
    ("others_ignored", "", keys("Enter", "x", "F1", "GreyLeft", "n"), 2, "[Y,N] N"),
    ("enter_default", " -d N", keys("Enter"), 2, "[Y,N] N"),
    ("ctrl_c", "", keys("CtrlC"), 255, "[Y,N] ^C"),
    ("ctrl_c_quiet", " -q", keys("CtrlC"), 255, "[Y,N] ^C"),
    ("ctrl_break", "", ctrl_break(), 255, "[Y,N] ^C"),
    ("third_key", " -k ABC -p Choose:", keys("c"), 3, "Choose: [A,B,C] C"),
    ("exact_case", " -s -k yn", keys("Y", "y"), 1, "[y,n] y"),
    ("quiet", " -q", keys("n"), 2, "[Y,N]"),
    # A timeout of 1 s while the script has no key for about 5 s.
    ("timeout", " -t N,1", wait(90), 2, "[Y,N] N"),
    ("key_before_timeout", " -t N,3", keys("y"), 1, "[Y,N] Y"),
    # An invalid key ends the timed wait; then there is no limit any more.
    ("invalid_key_ends_timeout", " -t N,1", keys("x") + wait(40) + keys("y"), 1, "[Y,N] Y"),
]

# Keys typed before the prompt is written are thrown away, an extended key
# with both its bytes. No settling wait: the keys are there at the start.
FLUSH_CASES = [
    ("flush_valid_key", keys("y") + wait(2) + keys("n"), 2),
    ("flush_extended_key", keys("F1") + wait(2) + keys("y"), 1),
]

# The raw tail and the prompt its arguments give; each run ends with Ctrl+C
# and standard output in a file, so the bytes are exact.
TAIL_CASES = [
    ("quoted_words", " -p 'a b' c", "a b [Y,N] "),
    ("quote_pairs", " -p 'it''s'", "it [Y,N] "),
    ("single_in_double", " -p \"say 'hi'\"", "say 'hi' [Y,N] "),
    ("double_in_single", " -p 'say \"hi\"'", "say \"hi\" [Y,N] "),
    ("empty_single", " -p '' -k AB", "[A,B] "),
    ("empty_double", " -p \"\" -k AB", "[A,B] "),
    ("unclosed_quote", " -p 'abc  def", "abc  def [Y,N] "),
    ("quote_in_word", " -p ab'cd ef'", "ab'cd [Y,N] "),
    ("quote_ends_word", " -p 'x'-kAB", "x [A,B] "),
    ("tab_separates", " -p\tTab\t-k\tAB", "Tab [A,B] "),
    ("blanks_only", "     ", "[Y,N] "),
    ("slash_option", " /p Slash /K AB", "Slash [A,B] "),
    ("longest_tail", " -p " + "x" * 122, "x" * 122 + " [Y,N] "),
]

CASES = (
    [Case(name, "TAPSEL", tail, steps + screen("end")) for name, tail, steps, _, _ in KEY_CASES]
    + [Case(name, "TAPSEL", "", steps + screen("end"), settle_ticks=0) for name, steps, _ in FLUSH_CASES]
    + [Case(name, "TAPSEL", tail, keys("CtrlC"), redirect=True) for name, tail, _ in TAIL_CASES]
    + [
        Case("redirected", "TAPSEL", " -p Go", keys("y") + screen("end"), redirect=True),
        Case("help", "TAPSEL", " /?", redirect=True),
        Case("bad_default", "TAPSEL", " -d X", redirect=True),
        Case("bad_timeout", "TAPSEL", " -t N", redirect=True),
        Case("dos_break", "TAPSEL", " -p Go", dos_break(), redirect=True),
        Case("no_output", "TAPSEL", "", screen("end"), close_output=True),
        # The clock starts again at 0 at midnight, about 1 s into a 2 s wait.
        Case("timeout_across_midnight", "TAPSEL", " -t N,2", wait(120) + screen("end"), before_midnight=18),
    ]
)

outcomes = {}


def setUpModule():
    outcomes.update(dosbox.run_cases(CASES))


class TapselInDosBox(unittest.TestCase):
    def finished(self, name):
        return dosbox.check_finished(self, outcomes, name)

    def test_keys_exit_codes_and_echo(self):
        for name, _, _, exit_code, row in KEY_CASES:
            with self.subTest(name):
                outcome = self.finished(name)
                self.assertEqual(outcome.exit_code, exit_code)
                self.assertFalse(outcome.past_script, "read more keys than the script has")
                end = outcome.screens["END"]
                self.assertEqual(end.row(1), row)
                # The echo or "^C" ends the line; with -q the cursor stays
                # after the prompt.
                self.assertEqual(end.cursor, (7, 1) if name == "quiet" else (1, 2))

    def test_timeout_takes_its_second(self):
        ticks = self.finished("timeout").ticks
        # 1 s is 18.2 ticks; the script would have waited about 5 s.
        self.assertGreaterEqual(ticks, 17)
        self.assertLess(ticks, 60)

    def test_timed_wait_across_midnight_ends_after_its_time(self):
        outcome = self.finished("timeout_across_midnight")
        self.assertEqual(outcome.exit_code, 2)
        self.assertEqual(outcome.screens["END"].row(1), "[Y,N] N")
        # 2 s is 36.4 ticks; the script would have waited about 6.6 s.
        self.assertGreaterEqual(outcome.ticks, 35)
        self.assertLess(outcome.ticks, 100)

    def test_type_ahead_is_discarded(self):
        for name, _, exit_code in FLUSH_CASES:
            with self.subTest(name):
                outcome = self.finished(name)
                self.assertEqual(outcome.exit_code, exit_code)
                self.assertFalse(outcome.past_script)

    def test_command_tail_splitting(self):
        for name, _, prompt in TAIL_CASES:
            with self.subTest(name):
                outcome = self.finished(name)
                self.assertEqual(outcome.exit_code, 255)
                self.assertEqual(outcome.output, prompt.encode("ascii") + b"^C\r\n")

    def test_redirected_output_goes_to_the_file(self):
        outcome = self.finished("redirected")
        self.assertEqual(outcome.exit_code, 1)
        self.assertEqual(outcome.output, b"Go [Y,N] Y\r\n")
        self.assertEqual(outcome.screens["END"].row(1), "")

    def test_ctrl_c_noticed_by_dos_ends_silently(self):
        outcome = self.finished("dos_break")
        self.assertEqual(outcome.exit_code, 255)
        self.assertEqual(outcome.output, b"Go [Y,N] ")

    def test_closed_standard_output_is_a_runtime_error(self):
        outcome = self.finished("no_output")
        # DOS's "invalid handle"; the report goes to standard error. Exit
        # codes 1 to 255 are key positions: a run-time error has 255.
        self.assertEqual(outcome.exit_code, 255)
        self.assertEqual(outcome.screens["END"].row(1), "Runtime error 006")

    def test_help_and_rejected_command_lines(self):
        help_screen = self.finished("help")
        self.assertEqual(help_screen.exit_code, 0)
        self.assertRegex(help_screen.output, rb"^Tapsel \* Version \d+ \* ")
        self.assertIn(b"\r\n\r\nUsage: tapsel [-k keys]", help_screen.output)
        self.assertTrue(help_screen.output.endswith(b"\r\n"))
        self.assertNotIn(b"\n", help_screen.output.replace(b"\r\n", b""))
        for name, message in (("bad_default", b"Default keystroke not in list of valid keys"),
                              ("bad_timeout", b"Invalid timeout or no timeout keystroke specified")):
            with self.subTest(name):
                outcome = self.finished(name)
                self.assertEqual(outcome.exit_code, 0)
                self.assertEqual(outcome.output, message + b"\r\n(use -h for help)\r\n")


if __name__ == "__main__":
    unittest.main()
