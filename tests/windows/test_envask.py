"""envask.exe under Wine: the editing keys, the SET file's bytes, the ways
out, a line across screen rows, and the round trip through cmd.exe: a batch
file runs envask, CALLs the SET file and shows the variable with "set"."""

import shutil
import unittest

import winharness
from winharness import WineTestCase

HERE = winharness.pathlib.Path(__file__).resolve().parent

# The SET line for cmd.exe: "%" doubled, a caret before "^", "&" and '"'.
def set_line(name, value):
    escaped = "".join("%%" if c == "%" else "^" + c if c in "^&\"|<>" else c for c in value)
    return f"SET {name}={escaped}\r\n".encode("latin-1")


class Editing(WineTestCase):
    def edit(self, value, keys, *options, columns=80, rows=25):
        """Runs envask on EV (stored under the name Ev) with the prompt "P:",
        types the keys and returns the pane, still open."""
        pane = self.pane("envask.exe", "-v", "ev", "-f", "answer.bat", "-p", "P:", *options,
                         columns=columns, rows=rows, environment={"Ev": value})
        shown = "P:" + ("" if "-m" in options else value)
        pane.wait_for_prompt(lambda: pane.text().replace("\n", "").startswith(shown.rstrip()), f"the line {shown!r}")
        pane.send(*keys)
        return pane

    def test_keys(self):
        # (value, keys, options, the value confirmed)
        cases = [
            ("Tom & Jerry", ["Home", "X", "End", "Y", "Left", "BSpace"], (), "XTom & JerrY"),
            ("hello world", ["S-Left"] * 5 + ["C-Home"], (), "world"),  # Shift leaves arrows alone
            ("hello world", ["Left"] * 5 + ["C-End"], (), "hello "),
            ("foo bar;baz", ["C-Left", "C-Left", "_", "C-Right", "!"], (), "foo _bar;!baz"),
            ("abcdef", ["Home", "IC", "XY", "DC"], (), "XYdef"),   # Insert: overtype
            ("abcdef", ["Home", "XY"], ("-o",), "XYcdef"),
            ("orig", ["Escape", "new", "C-u", "!"], (), "orig!"),  # Esc clears, Ctrl+U restores
            # Keys the editor has no use for change nothing.
            ("ab", ["F1", "Up", "Down", "PPage", "NPage", "F12", "M-x", "x"], (), "abx"),
            ("", ["a1b2 3"], ("-n",), "123"),
            ("", ["mixed Case"], ("-u",), "MIXED CASE"),
            ("hidden", ['p&s"s^'], ("-m",), 'p&s"s^'),
            ("", ['say "hi" & 100% ^ (x)'], (), 'say "hi" & 100% ^ (x)'),
        ]
        for value, keys, options, confirmed in cases:
            with self.subTest(value=value, keys=keys, options=options):
                pane = self.edit(value, keys, *options)
                shown = "*" * len(confirmed) if "-m" in options else confirmed
                pane.wait_for(lambda: pane.row(1) == "P:" + shown.rstrip(), f"the line {shown!r}")
                pane.send("Enter")
                self.assertEqual(pane.wait_exit(), 0)
                self.assertEqual(pane.cursor(), (1, 2))
                self.assertEqual((self.folder / "answer.bat").read_bytes(), set_line("EV", confirmed))
                pane.close()

    def test_ways_out_without_a_file(self):
        for keys, code, row in [(["C-c"], 1, "P:abc^C"), (["Escape", "Enter"], 2, "P:")]:
            with self.subTest(keys=keys):
                pane = self.edit("abc", keys)
                self.assertEqual(pane.wait_exit(), code)
                self.assertEqual(pane.row(1), row)
                self.assertFalse((self.folder / "answer.bat").exists())
                pane.close()

    def test_a_run_time_error_numbered_like_an_answer_exits_255(self):
        # The file removed behind envask's back: its removal on Ctrl+C fails
        # with "file not found", run-time error 2, which must not read as
        # "empty line".
        pane = self.edit("abc", [])
        self.assertTrue((self.folder / "answer.bat").exists())
        (self.folder / "answer.bat").unlink()
        pane.send("C-c")
        self.assertEqual(pane.wait_exit(), 255)
        self.assertEqual(pane.row(2), "Runtime error 002")
        pane.close()

    def test_line_across_rows(self):
        value = "abcdefghijklmnopqrstuvwxyz0123456789"  # "P:" and 36 characters: 38 cells
        pane = self.edit(value, [], columns=20, rows=5)
        pane.wait_for_cursor(19, 2)
        # (keys, where the cursor goes): the editor steps over the row end.
        for keys, position in [(["Home"], (3, 1)), (["End"], (19, 2)), (["Left"] * 18, (1, 2)),
                               (["Left"], (20, 1)), (["Right"], (1, 2)), (["Left", "!"], (1, 2)),
                               (["End", "?"], (1, 3))]:
            pane.send(*keys)
            pane.wait_for_cursor(*position)
        self.assertEqual([pane.row(1), pane.row(2)], ["P:abcdefghijklmnopq!", "rstuvwxyz0123456789?"])
        pane.send("Enter")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual((self.folder / "answer.bat").read_bytes(), set_line("EV", "abcdefghijklmnopq!rstuvwxyz0123456789?"))

    def test_file_that_cannot_be_created(self):
        pane = self.pane("envask.exe", "-v", "EV", "-f", "no such folder\\answer.bat")
        self.assertEqual(pane.wait_exit(), 3)
        self.assertEqual([pane.row(1), pane.row(2)], ["Cannot open file for output", "Use -h for help"])


class RoundTrip(WineTestCase):
    def test_set_file_gives_the_variable_the_confirmed_text(self):
        shutil.copy(HERE / "roundtrip.bat", self.folder)
        pane = self.pane("cmd", "/c", "roundtrip.bat", environment={"RoundAccent": "café"})
        loaded = "start & 5% ^ end"
        appended = ' "Tom & Jerry" ^^ 100%% (x) a"b&c!'
        typed = "  it's 50% & more ^ \"quoted & not\" ^"
        secret = 'p^ss & "w%rd"'
        pane.wait_for_prompt(lambda: pane.row(1) == "Edit:" + loaded, "the first prompt")
        pane.send(appended, "Enter")
        pane.wait_for_prompt(lambda: pane.row(3) == "Type it:", "the second prompt")
        pane.send(typed, "Enter")
        pane.wait_for_prompt(lambda: pane.row(5) == "Secret:", "the third prompt")
        pane.send(secret, "Enter")
        pane.wait_for_prompt(lambda: pane.row(7) == "Accent:café", "the fourth prompt")
        pane.send(" ü & ñ", "Enter")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(pane.text().rstrip().split("\n"), [
            "Edit:" + loaded + appended, "ROUNDTRIP=" + loaded + appended,
            "Type it:" + typed, "ROUNDTYPED=" + typed,
            "Secret:" + "*" * len(secret), "ROUNDSECRET=" + secret,
            "Accent:café ü & ñ", "ROUNDACCENT=café ü & ñ",
            "round trip finished",
        ])
        self.assertEqual((self.folder / "answer2.bat").read_bytes(), set_line("ROUNDTYPED", typed))
        # Wine's console starts in code page 437, as a US Windows does.
        self.assertEqual((self.folder / "answer4.bat").read_bytes(), b"SET ROUNDACCENT=caf\x82 \x81 ^& \xa4\r\n")


if __name__ == "__main__":
    unittest.main()
