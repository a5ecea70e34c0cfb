"""The shell function envask.sh as an attacker would try it, under every
shell it supports: signals to the calling shell at random moments, names
that cannot take the answer, set -e and set -u, exported variables that
differ from the function's private name only in case, a relative source
path and a planted program, a long TMPDIR. Afterwards nothing the user typed
may be left in any file."""

import os
import pathlib
import random
import shutil
import signal
import sys
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import shells  # noqa: E402

PROMPT = "Say> "
SECRET = "s3cret-value"
FUNCTION_FILE = shells.function_file()

# Writes the code and the answer, and "alive" when the script went on after
# the call.
SCRIPT = textwrap.dedent("""\
    . "$FUNCTION_FILE"
    answer=old
    envask_read answer -p "Say> " $OPTIONS
    code=$?
    printf '%s' "$answer" > answer.out
    printf '%s' "$code" > code.out
""")


class ShellFunctionTest(harness.TerminalTestCase):
    shells = shells.available()

    def setUp(self):
        self.folder = self.temporary_dir()
        self.tmpdir = self.temporary_dir()
        self.script = self.folder / ".script.sh"

    def start(self, shell, text, env=None, cwd=None):
        self.script.write_text(text)
        variables = {"FUNCTION_FILE": FUNCTION_FILE, "OPTIONS": "", "TMPDIR": str(self.tmpdir),
                     "PATH": str(harness.bin_dir()) + os.pathsep + os.environ["PATH"]}
        variables.update(env or {})
        term = self.terminal()
        term.start(*self.shells[shell], str(self.script), env=variables, cwd=cwd or self.folder)
        return term

    def wait_prompt(self, term):
        # The harness watches the shell, not envask, for the key wait; the
        # screen shows the prompt once envask waits, and a pause covers the rest.
        term.wait_for_text(PROMPT.rstrip())
        time.sleep(harness.SETTLE_TIME)

    def read(self, name):
        path = self.folder / name
        return path.read_text() if path.exists() else None

    def clear_outputs(self):
        for name in os.listdir(self.folder):
            if name != self.script.name:
                path = self.folder / name
                shutil.rmtree(path) if path.is_dir() else path.unlink()

    def assertNothingTypedLeft(self):
        """No file in the scratch folders, TMPDIR or /tmp's own files made
        now holds what the user typed."""
        for folder in (self.folder, self.tmpdir):
            for path in pathlib.Path(folder).rglob("*"):
                if path.is_file() and path.name != "answer.out":
                    self.assertNotIn(SECRET.encode(), path.read_bytes(), f"{path} holds the typed value")
        self.assertEqual(os.listdir(self.tmpdir), [])


class Signals(ShellFunctionTest):
    def test_signals_to_the_shell_at_random_moments_leave_nothing(self):
        seed = random.randrange(2 ** 32)
        print(f"random seed: {seed}", file=sys.stderr)
        chance = random.Random(seed)
        for shell in self.shells:
            for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
                for options in ("", "-m"):
                    delay = chance.uniform(0.0, 0.6)
                    with self.subTest(shell=shell, signal=number.name, options=options, delay=round(delay, 3)):
                        term = self.start(shell, SCRIPT, env={"OPTIONS": options})
                        term.ready()
                        start = time.monotonic()
                        # Type while the signal may arrive: before envask
                        # runs, while it starts, while it waits.
                        term.send_text(SECRET)
                        time.sleep(max(0.0, delay - (time.monotonic() - start)))
                        term.signal(number)
                        time.sleep(harness.SETTLE_TIME)
                        # Whatever still runs (envask, or a shell that waits
                        # for it) ends at Ctrl+C.
                        term.send_keys("C-c")
                        term.result()
                        self.assertNothingTypedLeft()
                        # A shell that went on had envask's Ctrl+C.
                        if self.read("code.out") is not None:
                            self.assertEqual((self.read("code.out"), self.read("answer.out")), ("1", "old"))
                        self.clear_outputs()


class Assignments(ShellFunctionTest):
    def test_a_name_that_cannot_take_the_answer_is_reported_and_the_script_goes_on(self):
        cases = {
            "readonly before the call": ("readonly answer", "answer", 3, "cannot be assigned"),
            "the private name readonly": ("readonly _0_", "answer", 3, "_0_ cannot be set"),
        }
        for shell in self.shells:
            for label, (prepare, name, code, message) in cases.items():
                with self.subTest(shell=shell, case=label):
                    text = textwrap.dedent(f"""\
                        . "$FUNCTION_FILE"
                        answer=old
                        {prepare}
                        envask_read {name} -p "Say> " 2> message.out
                        printf '%s' "$?" > code.out
                        printf '%s' "$answer" > answer.out
                    """)
                    term = self.start(shell, text)
                    self.assertEqual(term.wait_exit(), 0, term.dump())
                    self.assertEqual(self.read("code.out"), str(code))
                    self.assertIn(message, self.read("message.out"))
                    self.assertEqual(self.read("answer.out"), "old")
                    self.clear_outputs()

    def test_an_answer_refused_by_the_variable_is_reported_and_the_script_goes_on(self):
        # OPTIND takes only numbers in some shells; where it takes any text
        # the answer simply arrives.
        text = textwrap.dedent("""\
            . "$FUNCTION_FILE"
            set -e
            code=0
            envask_read OPTIND -p "Say> " 2> message.out || code=$?
            printf '%s' "$code" > code.out
            printf '%s' "$OPTIND" > answer.out
        """)
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.start(shell, text)
                self.wait_prompt(term)
                term.send_keys("Escape")
                time.sleep(harness.SETTLE_TIME)  # a lone Esc, not the start of a sequence
                term.send_text("not-a-number")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0, term.dump())
                if self.read("code.out") == "0":
                    self.assertEqual(self.read("answer.out"), "not-a-number")
                else:
                    # Refused, or kept as another value: the old one is back.
                    self.assertEqual(self.read("code.out"), "3")
                    self.assertIn("cannot take the answer", self.read("message.out"))
                    self.assertEqual(self.read("answer.out"), "1")
                self.assertNothingTypedLeft()
                self.clear_outputs()

    def test_an_integer_variable_keeps_its_value(self):
        text = textwrap.dedent("""\
            . "$FUNCTION_FILE"
            typeset -i count 2>/dev/null || exit 0
            count=5
            envask_read count -p "Say> " 2> message.out
            printf '%s' "$?" > code.out
            printf '%s' "$count" > answer.out
        """)
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.start(shell, text)
                if shell in ("dash", "busybox sh"):
                    self.assertEqual(term.wait_exit(), 0)  # no typeset: nothing to try
                    continue
                self.wait_prompt(term)
                term.send_text("x")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0, term.dump())
                self.assertEqual((self.read("code.out"), self.read("answer.out")), ("3", "5"))
                self.assertIn("cannot take the answer", self.read("message.out"))
                self.clear_outputs()

    def test_set_e_and_set_u(self):
        text = textwrap.dedent("""\
            set -eu
            . "$FUNCTION_FILE"
            unset answer
            code=0
            envask_read answer -p "Say> " $OPTIONS || code=$?
            printf '%s' "$code" > code.out
            printf '%s' "${answer-unset}" > answer.out
        """)
        for shell in self.shells:
            for options in ("", "-m"):
                for keys, code, answer in (([SECRET, ("Enter",)], "0", SECRET), ([SECRET, ("C-c",)], "1", "unset"),
                                           ([("Enter",)], "2", "unset")):
                    with self.subTest(shell=shell, options=options, code=code):
                        term = self.start(shell, text, env={"OPTIONS": options})
                        self.wait_prompt(term)
                        for key in keys:
                            term.send_keys(*key) if isinstance(key, tuple) else term.send_text(key)
                        self.assertEqual(term.wait_exit(), 0, term.dump())
                        self.assertEqual((self.read("code.out"), self.read("answer.out")), (code, answer))
                        self.assertNothingTypedLeft()
                        self.clear_outputs()


class NoAnswerLine(ShellFunctionTest):
    def test_the_help_screen_or_the_version_leaves_the_variable_as_it_was(self):
        # envask ends with 0 there too, but writes no SET line.
        text = textwrap.dedent("""\
            . "$FUNCTION_FILE"
            answer=old
            envask_read answer $OPTIONS > shown.out
            printf '%s' "$?" > code.out
            printf '%s' "$answer" > answer.out
        """)
        for shell in self.shells:
            for options, shown in (("-h", "Usage: envask"), ("/?", "Usage: envask"), ("--version", "envask")):
                with self.subTest(shell=shell, options=options):
                    term = self.start(shell, text, env={"OPTIONS": options})
                    self.assertEqual(term.wait_exit(), 0, term.dump())
                    self.assertIn(shown, self.read("shown.out"))
                    self.assertEqual((self.read("code.out"), self.read("answer.out")), ("0", "old"))
                    self.clear_outputs()


    def test_envask_that_cannot_be_started_is_no_answer(self):
        # With standard output closed the function's descriptors cannot be
        # set up and envask never runs: that is a run-time error, not 0.
        text = textwrap.dedent("""\
            . "$FUNCTION_FILE"
            answer=old
            envask_read answer -p "Say> " >&- 2> message.out
            printf '%s' "$?" > code.out
            printf '%s' "$answer" > answer.out
        """)
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.start(shell, text)
                self.assertEqual(term.wait_exit(), 0, term.dump())
                self.assertEqual((self.read("code.out"), self.read("answer.out")), ("255", "old"))
                self.clear_outputs()


class PrivateValue(ShellFunctionTest):
    def test_exported_look_alikes_are_never_taken_for_the_value(self):
        text = textwrap.dedent("""\
            . "$FUNCTION_FILE"
            export envask_read_value=EVIL ENVASK_READ_VALUE=EVIL Envask_Read_Value=EVIL _0_=EVIL _envask_value=EVIL
            answer=good
            envask_read answer -p "Say> "
            printf '%s' "$?" > code.out
            printf '%s' "$answer" > answer.out
        """)
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.start(shell, text, env={"_0_": "EVIL", "_0_X": "EVIL"})
                self.wait_prompt(term)
                self.assertIn(PROMPT + "good", term.screen())
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual((self.read("code.out"), self.read("answer.out")), ("0", "good"))
                self.clear_outputs()

    def test_a_long_tmpdir_changes_nothing(self):
        long_tmpdir = self.tmpdir / ("t" * 200) / ("u" * 200)
        long_tmpdir.mkdir(parents=True)
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.start(shell, SCRIPT, env={"TMPDIR": str(long_tmpdir), "OPTIONS": "-m"})
                self.wait_prompt(term)
                term.send_keys("Escape")
                time.sleep(harness.SETTLE_TIME)  # a lone Esc, not the start of a sequence
                term.send_text(SECRET)
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual((self.read("code.out"), self.read("answer.out")), ("0", SECRET))
                self.assertEqual(list(long_tmpdir.iterdir()), [])
                self.clear_outputs()


class ProgramPath(ShellFunctionTest):
    def setUp(self):
        super().setUp()
        # lib/ holds the function file and the real envask; elsewhere/ a
        # planted one that leaves a mark.
        self.lib = self.folder / "lib"
        self.lib.mkdir()
        shutil.copy(FUNCTION_FILE, self.lib / "envask.sh")
        os.symlink(harness.program_path("envask"), self.lib / "envask")
        self.elsewhere = self.folder / "elsewhere"
        self.elsewhere.mkdir()
        planted = self.elsewhere / "envask"
        planted.write_text(f"#!/bin/sh\ntouch {self.folder}/planted-ran\nexit 0\n")
        planted.chmod(0o755)

    def run_from_elsewhere(self, shell, source, env):
        text = textwrap.dedent(f"""\
            cd lib
            {source}
            cd ../elsewhere
            answer=old
            envask_read answer -p "Say> "
            printf '%s' "$?" > ../code.out
            printf '%s' "$answer" > ../answer.out
        """)
        # No envask on PATH: only the function's own finding counts.
        env = {"PATH": "/usr/bin:/bin", **env}
        term = self.start(shell, text, env=env)
        self.wait_prompt(term)
        term.send_text("!")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0, term.dump())
        self.assertFalse((self.folder / "planted-ran").exists(), "the planted program ran")
        self.assertEqual((self.read("code.out"), self.read("answer.out")), ("0", "old!"))

    def test_sourced_by_a_relative_path_the_program_beside_it_runs(self):
        for shell in sorted(shells.TELL_SOURCE_PATH & set(self.shells)):
            with self.subTest(shell=shell):
                self.run_from_elsewhere(shell, ". ./envask.sh", {})
                self.clear_outputs_keeping_tree()

    def test_a_relative_envask_program_is_taken_from_where_the_file_was_sourced(self):
        for shell in self.shells:
            with self.subTest(shell=shell):
                self.run_from_elsewhere(shell, '. "$PWD/envask.sh"', {"ENVASK_PROGRAM": "./envask"})
                self.clear_outputs_keeping_tree()

    def test_a_program_name_without_a_folder_is_looked_up_on_path(self):
        # As the shell would run it: never the one in the current folder.
        path = str(pathlib.Path(harness.program_path("envask")).parent) + os.pathsep + "/usr/bin:/bin"
        text = textwrap.dedent("""\
            cd elsewhere
            . ../lib/envask.sh
            answer=old
            envask_read answer -p "Say> "
            printf '%s' "$?" > ../code.out
            printf '%s' "$answer" > ../answer.out
        """)
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.start(shell, text, env={"ENVASK_PROGRAM": "envask", "PATH": path})
                self.wait_prompt(term)
                term.send_text("!")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0, term.dump())
                self.assertFalse((self.folder / "planted-ran").exists(), "the planted program ran")
                self.assertEqual((self.read("code.out"), self.read("answer.out")), ("0", "old!"))
                self.clear_outputs_keeping_tree()

    def test_installed_under_share_the_program_of_its_own_prefix_runs(self):
        # PREFIX/share/tapsel-envask/envask.sh runs PREFIX/bin/envask, never
        # an envask beside it, from wherever it was sourced and wherever the
        # script goes afterwards.
        prefix = self.folder / "prefix"
        share = prefix / "share" / "tapsel-envask"
        share.mkdir(parents=True)
        (prefix / "bin").mkdir()
        shutil.copy(FUNCTION_FILE, share / "envask.sh")
        os.symlink(harness.program_path("envask"), prefix / "bin" / "envask")
        planted = share / "envask"
        planted.write_text(f"#!/bin/sh\ntouch {self.folder}/planted-ran\nexit 0\n")
        planted.chmod(0o755)
        sources = {
            "absolute": ("cd elsewhere", f'. "{share}/envask.sh"'),
            "relative from the prefix": ("cd prefix", ". share/tapsel-envask/envask.sh"),
            "relative from its folder": ("cd prefix/share/tapsel-envask", ". ./envask.sh"),
        }
        for shell in sorted(shells.TELL_SOURCE_PATH & set(self.shells)):
            for label, (go, source) in sources.items():
                with self.subTest(shell=shell, sourced=label):
                    text = textwrap.dedent(f"""\
                        {go}
                        {source}
                        cd "{self.elsewhere}"
                        answer=old
                        envask_read answer -p "Say> "
                        printf '%s' "$?" > ../code.out
                        printf '%s' "$answer" > ../answer.out
                    """)
                    term = self.start(shell, text, env={"PATH": "/usr/bin:/bin"})
                    self.wait_prompt(term)
                    term.send_text("!")
                    term.send_keys("Enter")
                    self.assertEqual(term.wait_exit(), 0, term.dump())
                    self.assertFalse((self.folder / "planted-ran").exists(), "the planted program ran")
                    self.assertEqual((self.read("code.out"), self.read("answer.out")), ("0", "old!"))
                    self.clear_outputs_keeping_tree()

    def clear_outputs_keeping_tree(self):
        for name in ("code.out", "answer.out"):
            (self.folder / name).unlink(missing_ok=True)


if __name__ == "__main__":
    unittest.main()
