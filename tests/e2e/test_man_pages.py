"""The man pages: mandoc finds nothing to warn about, and every option of a
program's help screen (as the built program shows it in tmux), "--help" and
"--version" among them, is described in its page, with the sections a
reader looks for."""

import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

MAN = harness.REPOSITORY / "man"
SECTIONS = ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES")


def page(program):
    return (MAN / f"{program}.1").read_text()


def help_options(text):
    """The option letters a help screen names, in its usage line and its list."""
    return sorted(set(re.findall(r"(?:^|[\s\[])-([A-Za-z])\b", text)))


class ManPageTest(harness.TerminalTestCase):
    def help_screen(self, program):
        term = self.terminal()
        path = term.dir / "help.txt"
        term.start(program, "-h", stdout=path)
        self.assertEqual(term.wait_exit(), 0)
        return path.read_bytes().decode()

    @unittest.skipUnless(shutil.which("mandoc"), "mandoc is not installed")
    def test_lint_is_clean(self):
        for program in ("tapsel", "envask"):
            with self.subTest(program=program):
                result = subprocess.run(["mandoc", "-Tlint", "-Wwarning", str(MAN / f"{program}.1")],
                                        capture_output=True, text=True)
                self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_every_help_option_is_described(self):
        for program in ("tapsel", "envask"):
            text = page(program)
            options = help_options(self.help_screen(program))
            self.assertGreater(len(options), 5, "the help screen lists the options")
            for letter in sorted({*options, "h", "-help", "-version"}):
                with self.subTest(program=program, option=letter):
                    entry = re.search(rf"(?m)^\.It (.* )?Fl {re.escape(letter)}( |$)", text)
                    self.assertTrue(entry, f"no entry for -{letter} in {program}.1")

    def test_sections(self):
        for program in ("tapsel", "envask"):
            headings = re.findall(r"(?m)^\.Sh (.+)$", page(program))
            for section in SECTIONS:
                with self.subTest(program=program, section=section):
                    self.assertIn(section, headings)

    def test_envask_page_documents_the_shell_function_and_keys(self):
        text = page("envask")
        self.assertIn(".Nm envask_read", text)
        self.assertIn("ENVASK_PROGRAM", text)
        keys = re.search(r"(?ms)^\.Ss Editing keys$(.*?)^\.El$", text).group(1)
        for key in ("Left", "Right", "Home", "End", "Ctrl+Left", "Ctrl+Right", "Backspace", "Delete",
                    "Ctrl+Home", "Ctrl+End", "Esc", "Ctrl+U", "Insert", "Enter", "Ctrl+C"):
            with self.subTest(key=key):
                self.assertTrue(re.search(rf"(?m)^\.It (.*[ ,])?{re.escape(key)}( |,)", keys), key)


if __name__ == "__main__":
    unittest.main()
