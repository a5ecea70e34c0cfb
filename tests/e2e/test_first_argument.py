"""What a first argument alone asks for, in a real terminal (tmux): "--help"
gives the same bytes as "-h", "--version" one line with the release's
version ending in a line feed, and elsewhere on the command line both are read as they always
were. The version comes from the build (UTILS_VERSION, the CMake project
version) and must agree with the help screens' major number."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

VERSION = os.environ.get("UTILS_VERSION", "")
PROGRAMS = ("tapsel", "envask")


class FirstArgumentTest(harness.TerminalTestCase):
    def output_of(self, program, *args):
        """Runs a program with standard output in a file; returns (exit code, bytes)."""
        term = self.terminal()
        path = term.dir / "out.txt"
        term.start(program, *args, stdout=path)
        code = term.wait_exit()
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())
        return code, path.read_bytes()

    def test_long_help_is_the_help_screen(self):
        for program in PROGRAMS:
            with self.subTest(program=program):
                self.assertEqual(self.output_of(program, "--help"), self.output_of(program, "-h"))

    def test_version_is_one_line(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$", "the build passes the project version")
        for program in PROGRAMS:
            with self.subTest(program=program):
                code, data = self.output_of(program, "--version", "-k", "AB")
                self.assertEqual(code, 0)
                # A line feed alone, as POSIX tools end a line (Windows and
                # DOS keep CR LF; their own tests check that).
                self.assertEqual(data, f"{program} {VERSION}\n".encode())

    def test_a_script_compares_the_version_as_text(self):
        # What a script writes, with no terminal at all.
        for program in PROGRAMS:
            with self.subTest(program=program):
                script = f'[ "$("{harness.program_path(program)}" --version)" = "{program} {VERSION}" ]'
                self.assertEqual(subprocess.run(["sh", "-c", script], stdin=subprocess.DEVNULL).returncode, 0)

    def test_help_screen_shows_the_major_version(self):
        major = VERSION.split(".")[0]
        for program in PROGRAMS:
            with self.subTest(program=program):
                _, data = self.output_of(program, "-h")
                first = data.split(b"\r\n")[0].decode()
                self.assertEqual(re.search(r"Version (\d+)", first).group(1), major, first)

    def test_tapsel_reads_later_version_as_options(self):
        # -v -e -r -s -i -o -n: the list is gone and keys are case-sensitive.
        term = self.terminal()
        term.start("tapsel", "-p", "Go:", "--version")
        term.wait_for_text("Go:")
        time.sleep(0.2)
        term.send_text("y")
        term.send_text("N")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[0], "Go:N")

    def test_envask_reads_later_version_as_options(self):
        # "-" is dropped, then -v takes "ersion" as the variable's name.
        term = self.terminal()
        answer = term.dir / "answer.bat"
        term.start("envask", "-f", answer, "--version", env={"ERSION": "kept"})
        term.wait_for_text("kept")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(answer.read_bytes(), b"SET ERSION=kept\r\n")


if __name__ == "__main__":
    unittest.main()
