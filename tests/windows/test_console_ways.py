"""The Windows builds under Wine without a console, with standard output
that is not the console, with keys typed the moment the prompt shows, and in
a timed wait measured by the tick count."""

import os
import subprocess
import time
import unittest

import winharness
from winharness import WineTestCase

NO_CONSOLE = b": no console to read a key from\r\n"


class NoConsole(WineTestCase):
    """Run with no terminal at all, so Wine gives the program no console."""

    def run_detached(self, *arguments, environment=None):
        return subprocess.run([winharness.wine(), *arguments], cwd=self.folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
                              env={**os.environ, "WINEDEBUG": "-all", **(environment or {})},
                              timeout=winharness.DEFAULT_TIMEOUT)

    def test_help_and_messages_need_no_console(self):
        for arguments, code, first_line in [(("tapsel.exe", "/?"), 0, b"Tapsel * Version"),
                                            (("tapsel.exe", "-d", "X"), 0, b"Default keystroke not in list"),
                                            (("envask.exe", "-v", "X"), 3, b"Output file name not specified")]:
            with self.subTest(arguments=arguments):
                completed = self.run_detached(*arguments)
                self.assertEqual(completed.returncode, code)
                self.assertTrue(completed.stdout.startswith(first_line), completed.stdout[:80])
                self.assertEqual(completed.stderr, b"")

    def test_a_key_is_needed(self):
        completed = self.run_detached("tapsel.exe")
        self.assertEqual((completed.returncode, completed.stdout), (255, b"[Y,N] "))
        self.assertEqual(completed.stderr, b"tapsel" + NO_CONSOLE)
        started = time.monotonic()
        completed = self.run_detached("tapsel.exe", "-t", "N,30")
        self.assertLess(time.monotonic() - started, 10)
        self.assertEqual((completed.returncode, completed.stdout), (2, b"[Y,N] N\r\n"))
        completed = self.run_detached("envask.exe", "-v", "X", "-f", "answer.bat", environment={"X": "abc"})
        self.assertEqual(completed.returncode, 6)
        self.assertEqual(completed.stderr, b"envask" + NO_CONSOLE)
        self.assertFalse((self.folder / "answer.bat").exists())


class OutputElsewhere(WineTestCase):
    def test_envask_edits_on_the_console_with_output_redirected(self):
        pane = self.pane("envask.exe", "-v", "X", "-f", "answer.bat", "-p", "Name: ", environment={"X": "abc"},
                         redirections="> out.txt")
        pane.wait_for_prompt(lambda: pane.row(1) == "Name: abc", "the line on the console")
        pane.send("Left", "BSpace", "Z")
        pane.wait_for(lambda: pane.row(1) == "Name: aZc", "the edited line")
        self.assertEqual(pane.cursor(), (9, 1))
        pane.send("Enter")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual((self.folder / "answer.bat").read_bytes(), b"SET X=aZc\r\n")
        self.assertEqual((self.folder / "out.txt").read_bytes(), b"")

    def test_tapsel_follows_its_standard_output(self):
        pane = self.pane("tapsel.exe", redirections="> out.txt")
        pane.assert_running()
        pane.send("n")
        self.assertEqual(pane.wait_exit(), 2)
        self.assertEqual((self.folder / "out.txt").read_bytes(), b"[Y,N] N\r\n")
        self.assertEqual(pane.row(1), "")


class Waits(WineTestCase):
    def test_a_key_typed_once_the_prompt_shows_counts(self):
        # The keys typed ahead are dropped before the prompt is out, so a key
        # sent the moment it shows is never taken for one of them.
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                pane = self.pane("tapsel.exe")
                pane.wait_for(lambda: pane.row(1) == "[Y,N]", "the prompt")
                pane.send("n")
                self.assertEqual(pane.wait_exit(), 2)
                pane.close()

    def test_timeout_ends_on_time(self):
        pane = self.pane("tapsel.exe", "-t", "n,2")
        pane.wait_for(lambda: pane.row(1) == "[Y,N]", "the prompt")
        started = time.monotonic()
        self.assertEqual(pane.wait_exit(), 2)
        waited = time.monotonic() - started
        self.assertGreater(waited, 1.9)
        self.assertLess(waited, 2.6)
        self.assertEqual(pane.row(1), "[Y,N] N")


if __name__ == "__main__":
    unittest.main()
