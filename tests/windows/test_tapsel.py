"""tapsel.exe under Wine: the prompt, the keys, the exit codes, redirected
input and output, a failed write, and a batch file that branches on the exit
code with "if errorlevel"."""

import shutil
import time
import unittest

import winharness
from winharness import WineTestCase

HERE = winharness.pathlib.Path(__file__).resolve().parent


class Keys(WineTestCase):
    def test_answers(self):
        # (arguments, the prompt, keys typed, exit code, the echo)
        cases = [
            ((), "[Y,N] ", ["y"], 1, "Y"),
            # Cursor and function keys, Alt forms and other letters do nothing.
            ((), "[Y,N] ", ["Left", "F1", "Home", "M-y", "x", "n"], 2, "N"),
            (("-k", "ABC", "-d", "B", "-p", "Choose:"), "Choose: [A,B,C] ", ["Enter"], 2, "B"),
            (("-s", "-k", "aB"), "[a,B] ", ["A", "b", "B"], 2, "B"),
            (("-n", "-k", "xyz", "-p", "Which?"), "Which?", ["z"], 3, "Z"),
            ((), "[Y,N] ", ["C-c"], 255, "^C"),
        ]
        for arguments, prompt, keys, code, echo in cases:
            with self.subTest(arguments=arguments, keys=keys):
                pane = self.pane("tapsel.exe", *arguments)
                pane.wait_for_prompt(
                    lambda: pane.row(1) == prompt.rstrip() and pane.cursor() == (len(prompt) + 1, 1),
                    f"the prompt {prompt!r}")
                pane.send(*keys)
                self.assertEqual(pane.wait_exit(), code)
                self.assertEqual(pane.row(1), prompt + echo)
                # The echo ends the line, CR LF.
                self.assertEqual(pane.cursor(), (1, 2))
                pane.close()

    def test_timeout_chooses_its_key_without_burning_the_processor(self):
        pane = self.pane("tapsel.exe", "-t", "n,2")
        pane.wait_for_text("[Y,N]")
        used = pane.cpu_seconds()
        started = time.monotonic()
        time.sleep(1)
        used = pane.cpu_seconds() - used
        elapsed = time.monotonic() - started
        # A wait that polls without sleeping would take all of it.
        self.assertLess(used, elapsed / 4)
        self.assertEqual(pane.wait_exit(), 2)
        self.assertEqual(pane.row(1), "[Y,N] N")


class Redirection(WineTestCase):
    def test_keys_come_from_the_console_not_from_redirected_input(self):
        (self.folder / "keys.txt").write_bytes(b"N\r\nN\r\n")
        pane = self.pane("cmd", "/c", "tapsel.exe < keys.txt > out.txt")
        pane.assert_running()
        pane.send("y")
        self.assertEqual(pane.wait_exit(), 1)
        self.assertEqual((self.folder / "out.txt").read_bytes(), b"[Y,N] Y\r\n")

    def test_help_screen_on_standard_output(self):
        pane = self.pane("tapsel.exe", "/?", redirections="> help.txt")
        self.assertEqual(pane.wait_exit(), 0)
        lines = (self.folder / "help.txt").read_bytes().split(b"\r\n")
        self.assertTrue(lines[0].startswith(b"Tapsel * Version"), lines[:3])
        self.assertIn(b"If Ctrl+C pressed, the exit code will be 255.", lines)
        self.assertEqual(lines[-1], b"")  # every line ends in CR LF
        self.assertNotIn(b"\n", b"".join(lines))

    def test_full_disk_is_a_runtime_error(self):
        pane = self.pane("tapsel.exe", redirections="> /dev/full 2> error.txt")
        pane.send("y")
        # Exit codes 1 to 255 are key positions: a run-time error has 255.
        self.assertEqual(pane.wait_exit(), 255)
        self.assertEqual((self.folder / "error.txt").read_bytes(), b"Runtime error 101\r\n")


class BatchFile(WineTestCase):
    def test_branches_on_the_exit_code(self):
        shutil.copy(HERE / "branch.bat", self.folder)
        pane = self.pane("cmd", "/c", "branch.bat")
        for count, key in enumerate(["c", "a", "B", "q"], start=1):
            pane.wait_for_prompt(lambda: pane.text().count("Pick [A,B,C,Q]") == count and
                          pane.text().rstrip().endswith("Pick [A,B,C,Q]"), f"prompt number {count}")
            pane.send(key)
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(pane.text().rstrip().split("\n"), [
            "Pick [A,B,C,Q] C", "picked C",
            "Pick [A,B,C,Q] A", "picked A",
            "Pick [A,B,C,Q] B", "picked B",
            "Pick [A,B,C,Q] Q", "done",
        ])

    def test_type_ahead_is_dropped_and_the_console_mode_restored(self):
        # The "n" typed with the first answer waits in the console when the
        # second tapsel starts, which must drop it. "set /p" then needs the
        # console's line input and echo back as they were.
        self.write_batch("ahead.bat", ["@echo off", "tapsel.exe -k A", "tapsel.exe -p Again", "echo rc=%errorlevel%",
                                       "set /p LINE=Say:", "set LINE", "exit /b 0"])
        pane = self.pane("cmd", "/c", "ahead.bat")
        pane.wait_for_prompt(lambda: pane.row(1) == "[A]", "the first prompt")
        pane.send("an")
        pane.wait_for_prompt(lambda: pane.row(2) == "Again [Y,N]", "the second prompt")
        pane.assert_running()
        pane.send("y")
        pane.wait_for(lambda: pane.row(4) == "Say:", "the prompt of set /p")
        pane.send("hello", "Enter")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(pane.text().rstrip().split("\n"), ["[A] A", "Again [Y,N] Y", "rc=1", "Say:hello", "LINE=hello"])


if __name__ == "__main__":
    unittest.main()
