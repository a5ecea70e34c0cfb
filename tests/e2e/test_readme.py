"""The README's own examples, run as a reader would: the Quick start demo,
and the POSIX shell example of "Using them from a script" under dash, with
the programs installed by "cmake --install" into a folder that is not on
PATH. The README's build, install and bench commands are run by
scripts/test-readme.sh."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

README = harness.REPOSITORY / "README.md"
BUILD_TIMEOUT = 300
# Keys typed before a prompt is out are thrown away as typed ahead; a prompt
# on the screen comes a moment before the program reads keys.
SETTLE = 0.3


def shell_example():
    """The sh block of "Using them from a script"."""
    section = README.read_text().split("## Using them from a script", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```sh\n(.*?)```", section, re.S)
    return next(block for block in blocks if "envask_read" in block)


class ReadmeTest(harness.TerminalTestCase):
    def install(self):
        prefix = self.temporary_dir() / "usr" / "local"
        build = harness.bin_dir().parent
        subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                       stdout=subprocess.DEVNULL)
        return prefix

    @unittest.skipUnless(shutil.which("dash"), "dash is not installed")
    def test_shell_example_under_dash(self):
        prefix = self.install()
        script = shell_example().replace("/usr/local", str(prefix))
        self.assertIn(str(prefix / "share" / "tapsel-envask" / "envask.sh"), script)
        for keys, shown in ((["Enter"], "You typed: Amsterdam"), (["BSpace"] * 9 + ["Enter"], "Nothing entered"),
                            (["C-c"], "Cancelled")):
            with self.subTest(keys=keys):
                term = self.terminal()
                path = term.dir / "example.sh"
                path.write_text(script)
                term.start("dash", path, env={"PATH": "/usr/bin:/bin"})
                self.prompt(term, "Your city: Amsterdam")
                term.send_keys(*keys)
                self.assertEqual(term.wait_exit(), 0)
                self.assertIn(shown, term.screen())
                self.assertNotIn("not found", term.screen())

    def prompt(self, term, text, timeout=harness.DEFAULT_TIMEOUT):
        term.wait_for_text(text, timeout=timeout)
        time.sleep(SETTLE)

    def test_quick_start_demo(self):
        term = self.terminal(cols=100, rows=40)
        term.start("sh", harness.REPOSITORY / "demo" / "demo.sh", cwd=term.dir)
        self.prompt(term, "Shall we go on? [Y,N]", timeout=BUILD_TIMEOUT)
        term.send_text("y")
        self.prompt(term, "Red, green or blue? [R,G,B]")
        term.send_keys("Enter")
        self.prompt(term, "Your city: Amsterdam")
        term.send_text(" Noord")
        term.send_keys("Enter")
        self.prompt(term, "Password:")
        term.send_text("abc")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0)
        screen = term.screen()
        for text in ("You chose yes", "Green it is.", "The script received: [Amsterdam Noord]",
                     "a password of 3 characters"):
            self.assertIn(text, screen)


if __name__ == "__main__":
    unittest.main()
