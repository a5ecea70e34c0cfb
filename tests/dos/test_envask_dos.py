"""ENVASK.COM in DOSBox: the editor's screen and cursor after each key, the
SET file's bytes as the program wrote them, the ways out and their exit
codes, the environment as DOS hands it over, screen sizes other than 80x25,
and the SET file run by the command interpreter."""

import unittest

import dosbox
from dosbox import FONT_8X8, TEXT_MODE, Case, ctrl_break, dos_break, keys, screen

OUT = " -v FOO -f OUT.BAT"
LONG = "".join(chr(ord("a") + index % 26) for index in range(85))

# name, case, {screen label: (cursor, {row: text})}, exit code, SET file bytes
# (None: no file left)
EDIT_CASES = [
    ("edit", Case("", "ENVASK", OUT + " -p 'Name: '",
                  screen("start") + keys("Left", "Left") + screen("left") + keys("X") + screen("insert")
                  + keys("Home", "Del") + screen("delete") + keys("End", "Bksp") + screen("back")
                  + keys("Enter") + screen("end"),
                  environment={"FOO": "hello"}),
     {"START": ((12, 1), {1: "Name: hello"}),
      "LEFT": ((10, 1), {1: "Name: hello"}),
      "INSERT": ((11, 1), {1: "Name: helXlo"}),
      "DELETE": ((7, 1), {1: "Name: elXlo"}),
      "BACK": ((11, 1), {1: "Name: elXl"}),
      "END": ((1, 2), {1: "Name: elXl", 2: ""})},
     0, b"SET FOO=elXl\r\n"),
    # "^C" is written over the third and fourth cells; the cursor goes on
    # past the line, and a line break follows.
    ("abort", Case("", "ENVASK", OUT, keys("Home", "Right", "Right", "CtrlC") + screen("end"),
                   environment={"FOO": "hello"}),
     {"END": ((1, 2), {1: "he^Co"})}, 1, None),
    ("ctrl_break", Case("", "ENVASK", OUT, ctrl_break() + screen("end"), environment={"FOO": "hello"}),
     {"END": ((1, 2), {1: "hello^C"})}, 1, None),
    ("empty", Case("", "ENVASK", OUT, keys("Esc") + screen("esc") + keys("Enter"),
                   environment={"FOO": "hello"}),
     {"ESC": ((1, 1), {1: ""})}, 2, None),
    ("percent", Case("", "ENVASK", OUT, screen("start") + keys("Enter"), environment={"FOO": "a%%b%c"}),
     {"START": ((6, 1), {1: "a%b%c"})}, 0, b"SET FOO=a%%b%%c\r\n"),
    ("forbidden", Case("", "ENVASK", OUT, screen("start") + keys("Enter"), environment={"FOO": "a<b>c|d"}),
     {"START": ((5, 1), {1: "abcd"})}, 0, b"SET FOO=abcd\r\n"),
    ("mask", Case("", "ENVASK", " -v pw -f OUT.BAT -m", screen("start") + keys("ab") + screen("typed")
                  + keys("Enter"), environment={"PW": "secret"}),
     {"START": ((1, 1), {1: ""}), "TYPED": ((3, 1), {1: "**"})}, 0, b"SET PW=ab\r\n"),
    ("digits", Case("", "ENVASK", OUT + " -n", keys("1a2", "Enter"), environment={}), {}, 0,
     b"SET FOO=12\r\n"),
    ("capitals", Case("", "ENVASK", OUT + " -u", keys("ab", "Enter"), environment={"FOO": "x"}), {}, 0,
     b"SET FOO=XAB\r\n"),
    ("length_limit", Case("", "ENVASK", OUT + " -l 3", keys("abcd", "Enter"), environment={}), {}, 0,
     b"SET FOO=abc\r\n"),
    ("overtype_at_start", Case("", "ENVASK", OUT + " -o -b", screen("start") + keys("X") + screen("typed")
                               + keys("Enter"), environment={"FOO": "abc"}),
     {"START": ((1, 1), {1: "abc"}), "TYPED": ((2, 1), {1: "Xbc"})}, 0, b"SET FOO=Xbc\r\n"),
    ("word_moves", Case("", "ENVASK", OUT, keys("CtrlLeft") + screen("w1") + keys("CtrlLeft") + screen("w2")
                        + keys("CtrlLeft") + screen("w3") + keys("CtrlRight") + screen("w4") + keys("CtrlEnd")
                        + screen("cut") + keys("Enter"), environment={"FOO": "foo bar;baz"}),
     {"W1": ((9, 1), {}), "W2": ((5, 1), {}), "W3": ((1, 1), {}), "W4": ((5, 1), {}),
      "CUT": ((5, 1), {1: "foo"})}, 0, b"SET FOO=foo \r\n"),
    # The grey keys of an enhanced keyboard come with E0h instead of 0.
    ("grey_keys", Case("", "ENVASK", OUT, keys("GreyLeft") + screen("left") + keys("GreyHome", "GreyDel")
                       + screen("del") + keys("GreyEnd") + screen("end") + keys("Enter"),
                       environment={"FOO": "abc"}),
     {"LEFT": ((3, 1), {}), "DEL": ((1, 1), {1: "bc"}), "END": ((3, 1), {})}, 0, b"SET FOO=bc\r\n"),
    # A line that starts at column 75 of row 3 goes on at row 4.
    ("wrap", Case("", "ENVASK", OUT, screen("start") + keys("Home") + screen("home") + keys("Left")
                  + screen("left") + keys("Right") + screen("right") + keys("Enter"),
                  environment={"FOO": "abcdefghij"}, cursor=(75, 3)),
     {"START": ((5, 4), {3: " " * 74 + "abcdef", 4: "ghij"}), "HOME": ((75, 3), {}),
      "LEFT": ((75, 3), {}), "RIGHT": ((76, 3), {})}, 0, b"SET FOO=abcdefghij\r\n"),
    # On the bottom row the line scrolls the screen; the editor follows.
    ("scroll", Case("", "ENVASK", OUT, screen("start") + keys("Home") + screen("home") + keys("Enter"),
                    environment={"FOO": LONG}, cursor=(1, 25)),
     {"START": ((6, 25), {24: LONG[:80], 25: LONG[80:]}), "HOME": ((1, 24), {})}, 0,
     b"SET FOO=" + LONG.encode("ascii") + b"\r\n"),
    # Other screen sizes come from the BIOS data area.
    ("forty_columns", Case("", "ENVASK", OUT, screen("start") + keys("Home") + screen("home") + keys("Enter"),
                           environment={"FOO": LONG[:45]}, video=[0x0001]),
     {"START": ((6, 2), {1: LONG[:40], 2: LONG[40:45]}), "HOME": ((1, 1), {})}, 0,
     b"SET FOO=" + LONG[:45].encode("ascii") + b"\r\n"),
    ("fifty_rows", Case("", "ENVASK", OUT, screen("start") + keys("Home") + screen("home") + keys("Enter"),
                        environment={"FOO": LONG}, video=[TEXT_MODE, FONT_8X8], cursor=(1, 50)),
     {"START": ((6, 50), {49: LONG[:80], 50: LONG[80:]}), "HOME": ((1, 49), {})}, 0,
     b"SET FOO=" + LONG.encode("ascii") + b"\r\n"),
    # A graphics mode is replaced by 80x25 text at the start.
    ("graphics_mode", Case("", "ENVASK", OUT + " -p Name:", screen("start") + keys("Enter"),
                           environment={"FOO": "hello"}, video=[0x0013]),
     {"START": ((11, 1), {1: "Name:hello"})}, 0, b"SET FOO=hello\r\n"),
    # Names are matched with the case of a..z ignored.
    ("name_case", Case("", "ENVASK", OUT, screen("start") + keys("Enter"),
                       environment={"FOOD": "no", "foo": "lower", "FOO": "later"}),
     {"START": ((6, 1), {1: "lower"})}, 0, b"SET FOO=lower\r\n"),
    # The value cut to the 2040 characters that the editor takes.
    ("long_value", Case("", "ENVASK", OUT, keys("Enter"), environment={"FOO": "a" * 2039 + "bc" + "d" * 959}),
     {}, 0, b"SET FOO=" + b"a" * 2039 + b"b\r\n"),
    # The session's own environment, as the command interpreter set it.
    ("inherited", Case("", "ENVASK", OUT, screen("start") + keys("Enter"), before=["set FOO=from shell"],
                       after=["set FOO="]),
     {"START": ((11, 1), {1: "from shell"})}, 0, b"SET FOO=from shell\r\n"),
    # Ctrl+C noticed by DOS itself: no "^C", no file, exit code 255.
    ("dos_break", Case("", "ENVASK", OUT, keys("ab") + dos_break() + screen("end"), environment={"FOO": "x"}),
     {"END": ((4, 1), {1: "xab"})}, 255, None),
    # A file of that name is emptied at the start and gone after Ctrl+C.
    ("old_file_removed", Case("", "ENVASK", OUT, keys("CtrlC"), environment={}, before=["echo old> OUT.BAT"]),
     {}, 1, None),
]

# The SET file run by the interpreter sets the variable as typed.
ROUND_TRIP = Case("round_trip", "ENVASK", OUT, keys("Esc", "hello world", "Enter"), environment={"FOO": "x"},
                  after=["call OUT.BAT", "echo %FOO%>SEEN.TXT", "set FOO="])

# name, tail, exit code, standard output
COMMAND_LINE_CASES = [
    ("no_arguments", "", 3, b"Environment variable name not specified\r\nUse -h for help\r\n"),
    ("no_file", " -v FOO", 3, b"Output file name not specified\r\nUse -h for help\r\n"),
    ("bad_length", OUT + " -l 2041", 3, b"Invalid maximum length specified\r\nUse -h for help\r\n"),
    ("no_folder", " -v FOO -f NOWHERE\\OUT.BAT", 3, b"Cannot open file for output\r\nUse -h for help\r\n"),
]

outcomes = {}


def _named(case, name):
    case.name = name
    return case


def _all_cases():
    cases = [_named(case, name) for name, case, _, _, _ in EDIT_CASES]
    cases.append(ROUND_TRIP)
    cases += [Case(name, "ENVASK", tail, redirect=True) for name, tail, _, _ in COMMAND_LINE_CASES]
    cases.append(Case("help", "ENVASK", " /?", redirect=True))
    cases.append(Case("no_output", "ENVASK", OUT, screen("end"), close_output=True))
    return cases


def setUpModule():
    outcomes.update(dosbox.run_cases(_all_cases()))


class EnvaskInDosBox(unittest.TestCase):
    def finished(self, name):
        return dosbox.check_finished(self, outcomes, name)

    def test_editing_screen_cursor_and_set_file(self):
        for name, _, screens, exit_code, set_file in EDIT_CASES:
            with self.subTest(name):
                outcome = self.finished(name)
                self.assertEqual(outcome.exit_code, exit_code)
                self.assertFalse(outcome.past_script, "read more keys than the script has")
                self.assertFalse(outcome.steps_left, "ended before the script did")
                self.assertEqual(outcome.file("OUT.BAT"), set_file)
                for label, (cursor, rows) in screens.items():
                    shown = outcome.screens[label]
                    self.assertEqual(shown.cursor, cursor, "cursor at " + label)
                    for row, text in rows.items():
                        self.assertEqual(shown.row(row), text, "row %d at %s" % (row, label))

    def test_screen_sizes_from_the_bios(self):
        for name, size in (("edit", (80, 25)), ("forty_columns", (40, 25)), ("fifty_rows", (80, 50)),
                           ("graphics_mode", (80, 25))):
            with self.subTest(name):
                shown = next(iter(self.finished(name).screens.values()))
                self.assertEqual((shown.columns, shown.rows), size)

    def test_set_file_through_the_interpreter(self):
        outcome = self.finished("round_trip")
        self.assertEqual(outcome.exit_code, 0)
        self.assertEqual(outcome.file("OUT.BAT"), b"SET FOO=hello world\r\n")
        self.assertEqual(outcome.file("SEEN.TXT"), b"hello world\r\n")

    def test_command_line_errors(self):
        for name, _, exit_code, output in COMMAND_LINE_CASES:
            with self.subTest(name):
                outcome = self.finished(name)
                self.assertEqual(outcome.exit_code, exit_code)
                self.assertEqual(outcome.output, output)
                self.assertEqual(outcome.files, {})

    def test_closed_standard_output_is_a_runtime_error(self):
        outcome = self.finished("no_output")
        self.assertEqual(outcome.exit_code, 6)
        self.assertEqual(outcome.screens["END"].row(1), "Runtime error 006")
        self.assertEqual(outcome.files, {})

    def test_help(self):
        outcome = self.finished("help")
        self.assertEqual(outcome.exit_code, 0)
        self.assertRegex(outcome.output, rb"^Envask \* Version \d+ \* ")
        self.assertIn(b"\r\n  -l length    limits the length of the input string (range=1 to 2040)\r\n",
                      outcome.output)
        self.assertTrue(outcome.output.endswith(b"  3  Error on the command line\r\n"))


if __name__ == "__main__":
    unittest.main()
