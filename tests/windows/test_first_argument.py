"""A first argument alone on Windows: "--help" gives the bytes of "-h",
"--version" one line with the release's version (UTILS_VERSION, the CMake
project version), exit code 0."""

import os
import unittest

import winharness

VERSION = os.environ.get("UTILS_VERSION", "")


class FirstArgumentTest(winharness.WineTestCase):
    def output_of(self, program, argument):
        pane = self.pane(program, argument, redirections="> out.txt")
        code = pane.wait_exit()
        return code, (self.folder / "out.txt").read_bytes()

    def test_long_help_and_version(self):
        self.assertRegex(VERSION, r"^\d+\.\d+\.\d+$", "test-windows.sh passes the project version")
        for program in ("tapsel", "envask"):
            with self.subTest(program=program):
                self.assertEqual(self.output_of(f"{program}.exe", "--help"), self.output_of(f"{program}.exe", "-h"))
                self.assertEqual(self.output_of(f"{program}.exe", "--version"),
                                 (0, f"{program} {VERSION}\r\n".encode()))


if __name__ == "__main__":
    unittest.main()
