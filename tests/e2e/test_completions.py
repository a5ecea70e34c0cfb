"""The shell completions of both programs, as installed (a "cmake --install"
of the build, or the tarball's tree) and found by each shell where it looks:
bash's completion function called with bash-completion loaded, fish's
"complete -C", and all three shells typed at in tmux, Tab and all. Free
text (tapsel's -k, -d, -t, -p; envask's -l, -p) is offered nothing, not even
the file names in the current folder."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import installed  # noqa: E402

TAPSEL_OPTIONS = {"-k", "-d", "-t", "-p", "-n", "-q", "-s", "-h"}
ENVASK_OPTIONS = {"-v", "-f", "-l", "-p", "-b", "-m", "-n", "-o", "-u", "-h"}
FIRST_ONLY = {"--help", "--version"}

# Exported to the shells; LOCAL is a shell variable that is not exported.
VARIABLES = {"UTILS_COMPLETION_ONE": "1", "UTILS_COMPLETION_TWO": "2"}

# The words on the command line, the last one being completed, and what the
# shell must offer: exactly these (a folder without its closing slash).
CASES = [
    (["tapsel", "-"], TAPSEL_OPTIONS | FIRST_ONLY),
    (["tapsel", "-q", "-"], TAPSEL_OPTIONS),
    (["tapsel", "-k", ""], set()),
    (["tapsel", "-d", ""], set()),
    (["tapsel", "-t", ""], set()),
    (["tapsel", "-p", ""], set()),
    (["tapsel", "-k", "YN", "-p", "Go?", "-"], TAPSEL_OPTIONS),
    (["envask", "-"], ENVASK_OPTIONS | FIRST_ONLY),
    (["envask", "-v", "NAME", "-"], ENVASK_OPTIONS),
    (["envask", "-v", "UTILS_COMPLETION_"], set(VARIABLES)),
    (["envask", "-v", "UTILS_COMPLETION_T"], {"UTILS_COMPLETION_TWO"}),
    (["envask", "-f", "ans"], {"answer.bat", "answers"}),
    (["envask", "-v", "X", "-f", "answers/"], {"answers/inner.bat"}),
    (["envask", "-l", ""], set()),
    (["envask", "-p", ""], set()),
]

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# Loads the completion as bash-completion does on a first Tab (from the
# folders it searches), then calls its function for the words given.
BASH_DRIVER = r"""
. BASH_COMPLETION || exit 90
UTILS_COMPLETION_LOCAL=3
__load_completion "$1" || exit 91
registered=$(complete -p "$1") || exit 92
function=${registered#*-F }
function=${function%% *}
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
COMPREPLY=()
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
""".replace("BASH_COMPLETION", BASH_COMPLETION)


def candidates(text):
    """The offered words of a shell's list, one a line, without fish's
    descriptions and a folder's closing slash."""
    return {line.split("\t")[0].rstrip("/") for line in text.splitlines() if line}


class CompletionTest(harness.TerminalTestCase):
    def setUp(self):
        self.prefix = installed.prefix(self)
        self.folder = self.temporary_dir()
        # What -f may offer, and what free text must not.
        (self.folder / "answer.bat").write_text("")
        (self.folder / "answers").mkdir()
        (self.folder / "answers" / "inner.bat").write_text("")
        (self.folder / "keys.txt").write_text("")
        self.env = {**installed.quiet_home(self), **VARIABLES,
                    "PATH": str(self.prefix / "bin") + os.pathsep + "/usr/bin:/bin",
                    "XDG_DATA_DIRS": str(self.prefix / "share")}

    def run_shell(self, *command):
        environment = {key: value for key, value in os.environ.items() if not key.startswith("UTILS_COMPLETION")}
        environment.update(self.env)
        result = subprocess.run(command, cwd=self.folder, env=environment, capture_output=True, text=True,
                                stdin=subprocess.DEVNULL, timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout


@unittest.skipUnless(os.path.isfile(BASH_COMPLETION), "bash-completion is not installed")
class Bash(CompletionTest):
    def test_the_completion_function_offers_what_each_option_takes(self):
        for words, offered in CASES:
            with self.subTest(words=words):
                output = self.run_shell("bash", "-c", BASH_DRIVER, "bash", *words)
                self.assertEqual(candidates(output), offered)

    def test_bash_completion_finds_the_files_installed(self):
        for program in ("tapsel", "envask"):
            with self.subTest(program=program):
                self.assertTrue((self.prefix / "share" / "bash-completion" / "completions" / program).is_file())


@unittest.skipUnless(shutil.which("fish"), "fish is not installed")
class Fish(CompletionTest):
    def test_complete_offers_what_each_option_takes(self):
        # The completions come from vendor_completions.d under the prefix,
        # found through XDG_DATA_DIRS; nothing is sourced by hand.
        for words, offered in CASES:
            with self.subTest(words=words):
                line = " ".join(words)
                # Not --no-config: that leaves the vendor folders out of the
                # search path. The user's configuration is the scratch HOME's.
                output = self.run_shell("fish", "-c", 'set -g UTILS_COMPLETION_LOCAL 3; complete -C "$argv[1]"',
                                        line)
                self.assertEqual(candidates(output), offered)


@unittest.skipUnless(shutil.which("zsh"), "zsh is not installed")
class ZshParse(CompletionTest):
    def test_the_completion_files_parse(self):
        for program in ("tapsel", "envask"):
            with self.subTest(program=program):
                path = self.prefix / "share" / "zsh" / "site-functions" / f"_{program}"
                self.assertTrue(path.read_text().startswith(f"#compdef {program}\n"))
                self.run_shell("zsh", "-n", str(path))


class Typed(CompletionTest):
    """A person at each shell's prompt presses Tab."""

    PROMPT = "ready> "

    def shell(self, name):
        term = self.terminal(cols=100, rows=30)
        home = self.env["HOME"]
        if name == "bash":
            rcfile = self.folder / ".bashrc-test"
            rcfile.write_text(f". {BASH_COMPLETION}\nPS1='{self.PROMPT}'\nHISTFILE=/dev/null\n")
            term.start("bash", "--noprofile", "--rcfile", rcfile, "-i", env=self.env, cwd=self.folder)
        elif name == "zsh":
            zshrc = os.path.join(home, ".zshrc")
            with open(zshrc, "w") as file:
                file.write(f"fpath=({self.prefix}/share/zsh/site-functions $fpath)\n"
                           f"autoload -Uz compinit && compinit -u -d {home}/.zcompdump\n"
                           f"PS1='{self.PROMPT}'\nunset HISTFILE\n")
            term.start("zsh", "-i", env={**self.env, "ZDOTDIR": home}, cwd=self.folder)
        else:
            config = os.path.join(self.env["XDG_CONFIG_HOME"], "fish")
            os.makedirs(config, exist_ok=True)
            with open(os.path.join(config, "config.fish"), "w") as file:
                file.write("set -g fish_greeting\nset -g fish_autosuggestion_enabled 0\n"
                           f"function fish_prompt; printf '%s' '{self.PROMPT}'; end\n")
            term.start("fish", "-i", env=self.env, cwd=self.folder)
        term.wait_for_text(self.PROMPT.rstrip())
        return term

    def last_line(self, term):
        return [line for line in term.screen_lines() if line.strip()][-1]

    def typed(self, term, text):
        """Types text and Tab; returns the screen once it has settled."""
        term.send_text(text)
        term.wait_for_text(text.split()[-1])
        term.send_keys("Tab")
        time.sleep(harness.SETTLE_TIME * 2)
        return term.screen()

    def available(self):
        names = [name for name in ("bash", "zsh", "fish") if shutil.which(name)]
        if not os.path.isfile(BASH_COMPLETION):
            names.remove("bash")
        return names

    def test_tab_completes_a_variable_a_file_and_lists_the_options(self):
        for name in self.available():
            with self.subTest(shell=name):
                term = self.shell(name)
                self.typed(term, "envask -v UTILS_COMPLETION_O")
                term.wait_for_text("envask -v UTILS_COMPLETION_ONE")
                term.send_keys("C-u")
                term.wait_until(lambda: self.last_line(term).rstrip() == self.PROMPT.rstrip(), what="an empty line")
                self.typed(term, "envask -v X -f answer.")
                term.wait_for_text("-f answer.bat")
                term.send_keys("C-u")
                term.wait_until(lambda: self.last_line(term).rstrip() == self.PROMPT.rstrip(), what="an empty line")
                screen = self.typed(term, "tapsel -k ")
                self.assertNotIn("keys.txt", screen, "free text is offered file names")
                self.assertNotIn("answer.bat", screen, "free text is offered file names")
                self.assertTrue(self.last_line(term).startswith(self.PROMPT + "tapsel -k"), screen)
                term.send_keys("C-u")
                term.wait_until(lambda: self.last_line(term).rstrip() == self.PROMPT.rstrip(), what="an empty line")
                self.typed(term, "tapsel -")
                # The list shows under the line (zsh and fish after one Tab,
                # bash after a second).
                term.send_keys("Tab")
                term.wait_until(lambda: all(option in term.screen() for option in ("-q", "-s", "--version")),
                                what="the options listed")


if __name__ == "__main__":
    unittest.main()
