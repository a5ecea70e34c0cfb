"""The documented ways of calling tapsel and envask_read under "set -e" (the
README's and the man pages' examples, taken from the files themselves), run
as a reader would in bash, dash and zsh with the programs installed into a
folder of their own: every answer, Ctrl+C and an empty line come back as
codes and the script goes on. The same call without the guard ends the
script, so "set -e" is in force where the examples run."""

import os
import re
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import installed  # noqa: E402

SHELLS = {
    "bash": ["bash"],
    "dash": ["dash"],
    "zsh": ["zsh"],
    "zsh --emulate sh": ["zsh", "--emulate", "sh"],
}


def roff_literal(text):
    """A literal display of a man page as the reader types it."""
    return text.replace("\\&", "").replace("\\e", "\\")


def readme_example():
    section = (harness.REPOSITORY / "README.md").read_text().split("### Scripts under set -e", 1)[1]
    return re.search(r"```sh\n(.*?)```", section, re.S).group(1)


def page_example(program, lead):
    page = (harness.REPOSITORY / "man" / f"{program}.1").read_text()
    after = page.split(lead, 1)[1]
    return roff_literal(re.search(r"^\.Bd -literal -offset indent\n(.*?)^\.Ed$", after, re.S | re.M).group(1))


# Each example: where it stands, its text, the prompt it shows first, and
# (keys, what shows, exit code); ("wait", text) waits for the next prompt.
EXAMPLES = [
    ("README", readme_example(), "Install now? [Y,N,C]", [
        (["y", ("wait", "Target folder: /opt/app"), ("Enter",)], ["Installing into /opt/app"], 0),
        (["y", ("wait", "Target folder: /opt/app"), ("C-c",)], ["No folder given"], 0),
        (["y", ("wait", "Target folder: /opt/app"), ("Escape",), ("Enter",)], ["No folder given"], 0),
        (["n"], ["Later"], 0),
        (["c"], ["Cancelled"], 0),
        ([("C-c",)], ["Cancelled"], 0),
    ]),
    ("tapsel(1)", page_example("tapsel", "the shell would end the script at the call"), "Red, green or blue?", [
        (["r"], ["Painting it red"], 0),
        (["b"], ["Painting it blue"], 0),
        ([("C-c",)], ["Cancelled"], 1),
    ]),
    ("envask(1)", page_example("envask", "the shell would end the script at the call"), "Your city: Amsterdam", [
        ([("Enter",)], ["You typed: Amsterdam"], 0),
        ([("C-c",)], ["Cancelled"], 0),
        ([("Escape",), ("Enter",)], ["Nothing entered"], 0),
    ]),
]

# Where the examples take the programs from, and what stands for it here.
INSTALLED_PATHS = ("/usr/local/share/tapsel-envask/", "/usr/share/tapsel-envask/")

END_MARK = "END-OF-SCRIPT"


class SetETest(harness.TerminalTestCase):
    shells = {name: command for name, command in SHELLS.items() if shutil.which(command[0])}

    def setUp(self):
        self.prefix = installed.prefix(self)
        self.folder = self.temporary_dir()

    def localised(self, example):
        for path in INSTALLED_PATHS:
            example = example.replace(path, f"{self.prefix}/share/tapsel-envask/")
        return example

    def run_example(self, shell, text, ready, keys):
        script = self.folder / "example.sh"
        # The mark shows whether the script came to its end.
        script.write_text(text + f"echo {END_MARK}\n")
        term = self.terminal()
        # The programs on PATH, as for a reader who installed them.
        env = {"PATH": f"{self.prefix}/bin:/usr/bin:/bin", "HOME": str(self.folder)}
        term.start(*self.shells[shell], str(script), env=env, cwd=self.folder)
        # A key typed before a prompt is out is thrown away as typed ahead.
        term.wait_for_text(ready)
        time.sleep(harness.SETTLE_TIME)
        for key in keys:
            if isinstance(key, tuple) and key[0] == "wait":
                term.wait_for_text(key[1])
                time.sleep(harness.SETTLE_TIME)
            else:
                term.type_keys([key])
        code = term.wait_exit()
        return code, term.screen()

    def test_the_documented_examples_go_on_after_every_answer(self):
        for where, example, ready, cases in EXAMPLES:
            self.assertTrue(example.startswith("set -e\n"), f"{where}'s example begins with set -e")
            text = self.localised(example)
            for shell in self.shells:
                for keys, shown, code in cases:
                    with self.subTest(where=where, shell=shell, keys=keys):
                        exit_code, screen = self.run_example(shell, text, ready, keys)
                        self.assertEqual(exit_code, code, screen)
                        for line in shown:
                            self.assertIn(line, screen)
                        self.assertNotIn("not found", screen)
                        if code == 0:
                            self.assertIn(END_MARK, screen)

    def test_without_the_guard_set_e_ends_the_script(self):
        # The same calls with the code taken on the next line instead.
        for where, example, ready, cases in EXAMPLES:
            unguarded = re.sub(r" && (\w+)=0 \|\| \1=\$\?", r"; \1=$?", self.localised(example))
            self.assertNotEqual(unguarded, self.localised(example), where)
            keys, _, _ = cases[-1]
            for shell in self.shells:
                with self.subTest(where=where, shell=shell):
                    exit_code, screen = self.run_example(shell, unguarded, ready, keys)
                    self.assertNotEqual(exit_code, 0, screen)
                    self.assertNotIn(END_MARK, screen)


if __name__ == "__main__":
    unittest.main()
