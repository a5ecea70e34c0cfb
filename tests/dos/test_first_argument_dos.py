"""A first argument alone in DOS: "--help" gives the bytes of "/?",
"--version" one line with the release's version (the CMake project
version), exit code 0."""

import pathlib
import subprocess
import unittest

import dosbox
from dosbox import Case

ROOT = pathlib.Path(__file__).resolve().parents[2]
VERSION = subprocess.run(["sh", str(ROOT / "scripts" / "project-version.sh")], check=True,
                         capture_output=True, text=True).stdout.strip()
PROGRAMS = {"TAPSEL": "tapsel", "ENVASK": "envask"}

CASES = [Case(f"{program}_{name}", program, tail, redirect=True)
         for program in PROGRAMS for name, tail in (("slash", " /?"), ("help", " --help"), ("version", " --version"))]

outcomes = {}


def setUpModule():
    outcomes.update(dosbox.run_cases(CASES))


class FirstArgumentInDosBox(unittest.TestCase):
    def finished(self, name):
        return dosbox.check_finished(self, outcomes, name)

    def test_long_help_is_the_help_screen(self):
        for program in PROGRAMS:
            with self.subTest(program):
                slash, long = self.finished(f"{program}_slash"), self.finished(f"{program}_help")
                self.assertEqual((long.exit_code, long.output), (slash.exit_code, slash.output))
                self.assertEqual(long.exit_code, 0)

    def test_version_is_one_line(self):
        for program, name in PROGRAMS.items():
            with self.subTest(program):
                outcome = self.finished(f"{program}_version")
                self.assertEqual(outcome.exit_code, 0)
                self.assertEqual(outcome.output, f"{name} {VERSION}\r\n".encode())


if __name__ == "__main__":
    unittest.main()
