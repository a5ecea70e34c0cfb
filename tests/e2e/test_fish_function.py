"""The fish function envask_read, run in fish in tmux as the sh function is
run in the POSIX shells: values a shell would act on, percent signs both
ways, the exit codes, read-only and invalid names refused with 3, Ctrl+C and
an empty line leaving the variable, the caller's scopes, the help screen and
the version, ENVASK_PROGRAM (a path made absolute when the file is loaded, a
bare name on PATH, never the current folder), the install's own bin/envask
found from vendor_functions.d, and nothing typed left in any file."""

import os
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import installed  # noqa: E402
import project  # noqa: E402
import shells  # noqa: E402

PROMPT = "Say> "
SECRET = "s3cret-value"
FUNCTION_FILE = shells.fish_function_file()

# Values fish or a batch file would act on, each as the current value and as
# typed; they must come back exactly.
HOSTILE = [
    "$HOME",
    "(touch ran)",
    "$(touch ran)",
    "`touch ran`",
    "a; touch ran",
    "'single' \"double\" \\back\\slash",
    "%PATH% 100% %%x%% %",
    "* ? [a] ~ {a,b} & && # -n -e --",
    "  blanks around  ",
    "ls | grep x > out < in 2>&1",
    "SET _0_=x",
]

# The answer and the code, as the script saw them.
SCRIPT = textwrap.dedent("""\
    source $FUNCTION_FILE
    set answer $START_VALUE
    envask_read answer -p "Say> " $OPTIONS
    set code $status
    printf '%s' "$answer" > answer.out
    printf '%s' $code > code.out
""")


@unittest.skipUnless(shutil.which("fish"), "fish is not installed")
class FishFunctionTest(harness.TerminalTestCase):
    def setUp(self):
        self.folder = self.temporary_dir()
        self.tmpdir = self.temporary_dir()
        self.script = self.folder / ".script.fish"
        self.home = installed.quiet_home(self)

    def start(self, text, env=None, cwd=None):
        self.script.write_text(text)
        variables = {**self.home, "FUNCTION_FILE": FUNCTION_FILE, "START_VALUE": "", "OPTIONS": "",
                     "TMPDIR": str(self.tmpdir), "PATH": str(harness.bin_dir()) + os.pathsep + os.environ["PATH"]}
        variables.update(env or {})
        term = self.terminal()
        term.start("fish", str(self.script), env=variables, cwd=cwd or self.folder)
        return term

    def wait_prompt(self, term, text=PROMPT):
        # The screen shows the prompt once envask waits; a pause covers the rest.
        term.wait_for_text(text.rstrip())
        time.sleep(harness.SETTLE_TIME)

    def read(self, name):
        path = self.folder / name
        return path.read_bytes().decode("utf-8", "surrogateescape") if path.exists() else None

    def outcome(self):
        return self.read("code.out"), self.read("answer.out")

    def clear_outputs(self):
        for path in self.folder.iterdir():
            if path.name.endswith(".out") or path.name == "ran":
                path.unlink()

    def run_script(self, start="", keys=(("Enter",),), options="", text=SCRIPT, ready=PROMPT, env=None):
        term = self.start(text, env={"START_VALUE": start, "OPTIONS": options, **(env or {})})
        self.wait_prompt(term, ready)
        term.type_keys(keys)
        self.assertEqual(term.wait_exit(), 0, term.dump())
        return term

    def assertNothingTypedLeft(self):
        for folder in (self.folder, self.tmpdir, pathlib.Path(self.home["HOME"])):
            for path in folder.rglob("*"):
                if path.is_file() and path.name != "answer.out":
                    self.assertNotIn(SECRET.encode(), path.read_bytes(), f"{path} holds the typed value")
        self.assertEqual(os.listdir(self.tmpdir), [])


class Answers(FishFunctionTest):
    def test_the_exit_codes_and_the_variable(self):
        cases = [
            ("confirmed", [SECRET, ("Enter",)], "", ("0", "old" + SECRET)),
            ("masked", [("Escape",), SECRET, ("Enter",)], "-m", ("0", SECRET)),
            ("Ctrl+C", [SECRET, ("C-c",)], "", ("1", "old")),
            ("empty line", [("Escape",), ("Enter",)], "", ("2", "old")),
        ]
        for label, keys, options, expected in cases:
            with self.subTest(case=label):
                self.run_script("old", keys, options)
                self.assertEqual(self.outcome(), expected)
                self.assertNothingTypedLeft()
                self.clear_outputs()

    def test_hostile_values_come_back_exactly_and_nothing_runs(self):
        for value in HOSTILE:
            with self.subTest(value=value, way="current value"):
                self.run_script(value)
                self.assertEqual(self.outcome(), ("0", value))
                self.assertFalse((self.folder / "ran").exists(), "the value ran")
                self.clear_outputs()
            with self.subTest(value=value, way="typed"):
                self.run_script("", [value, ("Enter",)])
                self.assertEqual(self.outcome(), ("0", value))
                self.assertFalse((self.folder / "ran").exists(), "the value ran")
                self.clear_outputs()

    def test_every_printable_byte_and_many_percent_signs(self):
        every = bytes(range(32, 127)).decode() + "äöü€中文"
        for value, ready in ((every, PROMPT), ("%" * 1000, "%" * 40), ("x" * 2040, "x" * 40)):
            with self.subTest(length=len(value)):
                self.run_script(value, ready=ready, env={"LANG": "C.UTF-8"})
                self.assertEqual(self.outcome(), ("0", value))
                self.clear_outputs()

    def test_a_list_variable_comes_onto_the_line_joined_and_leaves_as_one_element(self):
        text = textwrap.dedent("""\
            source $FUNCTION_FILE
            set answer one two three
            envask_read answer -p "Say> "
            printf '%s' $status > code.out
            printf '%s|' $answer > answer.out
        """)
        term = self.start(text)
        self.wait_prompt(term)
        self.assertIn(PROMPT + "one two three", term.screen())
        term.send_text("!")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertEqual(self.outcome(), ("0", "one two three!|"))


class Scopes(FishFunctionTest):
    def test_the_answer_reaches_the_callers_variable_in_its_own_scope(self):
        # A caller's local, a global, a new name inside a function (local to
        # it, as "set" makes it) and a new name at the top (global); an
        # exported variable stays exported.
        text = textwrap.dedent("""\
            source $FUNCTION_FILE
            set -gx shared old
            function caller
                set -l mine old
                envask_read mine -p "Say> "
                envask_read fresh -p "Say> "
                printf '%s|%s|%s' $mine $fresh (set -q fresh; and echo local-set) > inside.out
            end
            caller
            printf '%s' (set -q fresh; and echo leaked; or echo gone) > after.out
            envask_read shared -p "Say> "
            envask_read brand_new -p "Say> "
            printf '%s|%s|%s' $shared (sh -c 'printf %s "$shared"') $brand_new > top.out
        """)
        term = self.start(text)
        for count, typed in enumerate(("1", "2", "3", "4"), start=1):
            # Each call's prompt on a row of its own: the one just come.
            term.wait_until(lambda: term.screen().count(PROMPT.rstrip()) == count, what=f"prompt {count}")
            time.sleep(harness.SETTLE_TIME)
            term.send_text(typed)
            term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertEqual(self.read("inside.out"), "old1|2|local-set")
        self.assertEqual(self.read("after.out"), "gone")
        self.assertEqual(self.read("top.out"), "old3|old3|4")


class Names(FishFunctionTest):
    def test_names_that_cannot_take_the_answer_are_refused_with_3(self):
        cases = {
            "read-only": ("status", "cannot be assigned"),
            "read-only PWD": ("PWD", "cannot be assigned"),
            "not a name": ("a-b", "not a variable name"),
            "empty": ("''", "not a variable name"),
            "the function's own": ("_envask_name", "not a variable name"),
            "the arguments": ("argv", "not a variable name"),
        }
        for label, (name, message) in cases.items():
            with self.subTest(case=label):
                text = textwrap.dedent(f"""\
                    source $FUNCTION_FILE
                    set answer old
                    envask_read {name} -p "Say> " 2> message.out
                    printf '%s' $status > code.out
                    printf '%s' $answer > answer.out
                """)
                term = self.start(text)
                self.assertEqual(term.wait_exit(), 0, term.dump())
                self.assertEqual(self.outcome(), ("3", "old"))
                self.assertIn(message, self.read("message.out"))
                self.clear_outputs()

    def test_no_name_at_all_is_a_usage_error(self):
        term = self.start("source $FUNCTION_FILE\nenvask_read 2> message.out\nprintf '%s' $status > code.out\n")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertEqual(self.read("code.out"), "3")
        self.assertIn("usage: envask_read NAME", self.read("message.out"))


class NoAnswerLine(FishFunctionTest):
    def test_the_help_screen_or_the_version_leaves_the_variable_as_it_was(self):
        # The function's output into a file, a pipe and a command
        # substitution: each shows envask's text once, as envask wrote it.
        calls = {
            "file": "envask_read answer $OPTIONS > shown.out; set code $status",
            "pipe": "envask_read answer $OPTIONS | cat > shown.out; set code $pipestatus[1]",
            "substitution": "set shown (envask_read answer $OPTIONS); set code $status; "
                            "printf '%s\\n' $shown > shown.out",
        }
        for way, call in calls.items():
            text = textwrap.dedent("""\
                source $FUNCTION_FILE
                set answer old
                CALL
                printf '%s' $code > code.out
                printf '%s' $answer > answer.out
            """).replace("CALL", call)
            for options, shown in (("-h", "Usage: envask"), ("/?", "Usage: envask"), ("--version", "envask ")):
                with self.subTest(way=way, options=options):
                    term = self.start(text, env={"OPTIONS": options})
                    self.assertEqual(term.wait_exit(), 0, term.dump())
                    output = self.read("shown.out").replace("\r", "")
                    self.assertEqual(output.count(shown), 1, output)
                    if options == "--version":
                        self.assertEqual(output, f"envask {project.version()}\n")
                    self.assertEqual(self.outcome(), ("0", "old"))
                    self.clear_outputs()

    def test_the_version_through_a_pipe_with_no_other_descriptors_open(self):
        # fish run with descriptors 0 to 2 alone numbers the files it opens
        # from 3 on, next to the function's own 3 and 4.
        environment = {**os.environ, **self.home, "ENVASK_PROGRAM": harness.program_path("envask")}
        result = subprocess.run(["fish", "-c", 'source $argv[1]; set answer old; envask_read answer --version; '
                                 'printf "code=%s answer=%s\\n" $status $answer', FUNCTION_FILE],
                                env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                cwd=self.folder, timeout=harness.DEFAULT_TIMEOUT)
        self.assertEqual(result.stdout, f"envask {project.version()}\ncode=0 answer=old\n", result.stderr)

    def test_envask_that_cannot_be_started_is_no_answer(self):
        # Standard output closed: envask cannot get its descriptors and never
        # runs, a run-time error rather than Ctrl+C's 1. A program that is
        # not there: fish's 127.
        text = textwrap.dedent("""\
            source $FUNCTION_FILE
            set answer old
            envask_read answer -p "Say> " $OPTIONS 2> message.out
            printf '%s' $status > code.out
            printf '%s' $answer > answer.out
        """)
        cases = (("closed standard output", ">&-", {}, "255"),
                 ("no such program", "", {"ENVASK_PROGRAM": "/nonexistent/envask"}, "127"))
        for label, redirection, env, code in cases:
            with self.subTest(case=label):
                term = self.start(text.replace("$OPTIONS", redirection), env=env)
                self.assertEqual(term.wait_exit(), 0, term.dump())
                self.assertEqual(self.outcome(), (code, "old"))
                self.clear_outputs()

    def test_a_signal_to_fish_while_envask_waits_leaves_nothing(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=number.name):
                term = self.start(SCRIPT, env={"START_VALUE": "old"})
                self.wait_prompt(term)
                term.send_text(SECRET)
                time.sleep(harness.SETTLE_TIME)
                term.signal(number)
                time.sleep(harness.SETTLE_TIME)
                term.send_keys("C-c")
                term.result()
                self.assertNothingTypedLeft()
                if self.read("code.out") is not None:
                    self.assertEqual(self.outcome(), ("1", "old"))
                self.clear_outputs()


class ProgramPath(FishFunctionTest):
    def setUp(self):
        super().setUp()
        # lib/ holds the function file and the real envask; elsewhere/ a
        # planted one that leaves a mark.
        self.lib = self.folder / "lib"
        self.lib.mkdir()
        shutil.copy(FUNCTION_FILE, self.lib / "envask_read.fish")
        os.symlink(harness.program_path("envask"), self.lib / "envask")
        self.elsewhere = self.folder / "elsewhere"
        self.elsewhere.mkdir()
        for folder in (self.elsewhere,):
            self.plant(folder / "envask")

    def plant(self, path):
        path.write_text(f"#!/bin/sh\ntouch {self.folder}/planted-ran\nexit 0\n")
        path.chmod(0o755)

    def answer_from(self, text, env):
        # No envask on PATH unless the case puts one there.
        term = self.start(text, env={"PATH": "/usr/bin:/bin", **env})
        self.wait_prompt(term)
        term.send_text("!")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertFalse((self.folder / "planted-ran").exists(), "the planted program ran")
        self.assertEqual(self.outcome(), ("0", "old!"))
        self.clear_outputs()

    CALL_ELSEWHERE = textwrap.dedent("""\
        cd elsewhere
        set answer old
        envask_read answer -p "Say> "
        printf '%s' $status > ../code.out
        printf '%s' $answer > ../answer.out
    """)

    def test_the_program_beside_the_file_runs_from_another_folder(self):
        self.answer_from("cd lib\nsource ./envask_read.fish\ncd ..\n" + self.CALL_ELSEWHERE, {})

    def test_a_relative_envask_program_is_taken_from_where_the_file_was_loaded(self):
        self.answer_from("cd lib\nsource ./envask_read.fish\ncd ..\n" + self.CALL_ELSEWHERE,
                         {"ENVASK_PROGRAM": "./envask"})

    def test_a_bare_name_is_looked_up_on_path_never_a_function_or_the_current_folder(self):
        path = str(pathlib.Path(harness.program_path("envask")).parent) + os.pathsep + "/usr/bin:/bin"
        text = ("function envask; touch planted-ran; end\nsource lib/envask_read.fish\n" + self.CALL_ELSEWHERE)
        self.answer_from(text, {"ENVASK_PROGRAM": "envask", "PATH": path})

    def test_installed_it_is_found_by_fish_and_runs_its_own_prefix_bin_envask(self):
        # Nothing sourced by hand: fish loads the function from
        # PREFIX/share/fish/vendor_functions.d, found through XDG_DATA_DIRS,
        # and the function runs PREFIX/bin/envask, not one beside it.
        prefix = installed.prefix(self)
        functions = prefix / "share" / "fish" / "vendor_functions.d"
        self.assertTrue((functions / "envask_read.fish").is_file())
        beside = functions / "envask"
        planted_here = not beside.exists() and os.access(functions, os.W_OK) and prefix != harness.bin_dir().parent
        if planted_here:
            self.plant(beside)
        try:
            self.answer_from(self.CALL_ELSEWHERE, {"XDG_DATA_DIRS": str(prefix / "share")})
        finally:
            if planted_here:
                beside.unlink()


def documented_examples():
    """The fish examples of the README and of envask(1), by where they stand."""
    readme = (harness.REPOSITORY / "README.md").read_text()
    examples = {"README": re.search(r"```fish\n(.*?)```", readme, re.S).group(1)}
    page = (harness.REPOSITORY / "man" / "envask.1").read_text()
    block = re.search(r"In fish, where the function loads by itself:\n\.Bd -literal -offset indent\n(.*?)\.Ed", page, re.S)
    examples["envask(1)"] = block.group(1).replace("\\&", "")
    return examples


class Documented(FishFunctionTest):
    def test_the_documented_examples_with_the_installed_function(self):
        # As a reader runs them: nothing sourced, the function loaded by fish
        # from the install, no envask on PATH.
        prefix = installed.prefix(self)
        for where, example in documented_examples().items():
            for keys, shown in (([("Enter",)], "You typed: Amsterdam"), ([("C-c",)], "Cancelled"),
                                ([("Escape",), ("Enter",)], "Nothing entered")):
                with self.subTest(where=where, shown=shown):
                    term = self.start(example, env={"PATH": "/usr/bin:/bin", "XDG_DATA_DIRS": str(prefix / "share")})
                    self.wait_prompt(term, "Your city: Amsterdam")
                    term.type_keys(keys)
                    self.assertEqual(term.wait_exit(), 0, term.dump())
                    self.assertIn(shown, term.screen())
                    self.assertNotIn("Unknown command", term.screen())


if __name__ == "__main__":
    unittest.main()
