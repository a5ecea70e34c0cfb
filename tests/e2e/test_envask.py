"""envask as a script's user meets it: run in a real terminal (tmux), checked
by its screen, its exit code, its output file's bytes and permissions, and
through the shell function that POSIX scripts source."""

import os
import signal
import stat
import sys
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import project  # noqa: E402
import shells  # noqa: E402

FUNCTION_FILE = shells.function_file()


def environment_text(value):
    """An environment value for the harness: bytes that are no UTF-8 come
    through as the bytes they were."""
    return value.decode("utf-8", "surrogateescape") if isinstance(value, bytes) else value


NO_NAME = b"Environment variable name not specified\r\nUse -h for help\r\n"
NO_FILE = b"Output file name not specified\r\nUse -h for help\r\n"
BAD_LENGTH = b"Invalid maximum length specified\r\nUse -h for help\r\n"
NO_OUTPUT = b"Cannot open file for output\r\nUse -h for help\r\n"

HELP = (
    b"Envask * Version " + project.major().encode() + b" * Copyright (c) the Envask developers\r\n"
    b"\r\n"
    b"Usage: envask -v var -f filename [-l length] [-p prompt] [-b] [-m] [-n] [-o]\r\n"
    b"              [-u]\r\n"
    b"\r\n"
    b"  -v var       specifies the environment variable name to create/edit\r\n"
    b"  -f filename  specifies the name of the output batch file\r\n"
    b"  -l length    limits the length of the input string (range=1 to 2040)\r\n"
    b"  -p prompt    the prompt to display (enclose in quotes if needed)\r\n"
    b"  -b           position cursor at beginning of input line, instead of the end\r\n"
    b"  -m           mask input (typed characters appear as asterisks)\r\n"
    b"  -n           numeric input only (0-9)\r\n"
    b"  -o           start editing in overtype mode rather than insert mode\r\n"
    b"  -u           upper case input (all typed characters forced to upper case)\r\n"
    b"\r\n"
    b"Places the contents of the specified environment variable onto the input line\r\n"
    b"for editing. Then the output batch file is created in the following form:\r\n"
    b"  SET varname=value\r\n"
    b"\r\n"
    b"Exit codes:\r\n"
    b"  1  User pressed Ctrl+C to abort the input\r\n"
    b"  2  Nothing entered on the input line\r\n"
    b"  3  Error on the command line\r\n")

PROMPT = "Say> "


class EnvaskTest(harness.TerminalTestCase):
    def setUp(self):
        self.folder = self.temporary_dir()
        # The answer files of the runs go here; the umask makes the modes known.
        self.old_umask = os.umask(0o022)
        self.addCleanup(os.umask, self.old_umask)

    def path(self, name):
        return str(self.folder / name)

    def visible_files(self):
        return sorted(os.listdir(self.folder))

    def file_bytes(self, name):
        with open(self.path(name), "rb") as source:
            return source.read()

    def remove(self, *names):
        for name in names:
            os.remove(self.path(name))

    def run_envask(self, arguments, env=None, stdout=None, rows=25):
        term = self.terminal(80, rows)
        variables = {name: environment_text(value) for name, value in (env or {}).items()}
        term.start("envask", *arguments, env=variables, stdout=stdout, cwd=self.folder)
        return term

    def run_output(self, arguments):
        """Runs envask with standard output in a file; returns the exit code
        and the bytes written."""
        output = self.temporary_dir() / "stdout"
        term = self.run_envask(arguments, stdout=output)
        code = term.wait_exit()
        return code, output.read_bytes()

    def wait_editing(self, term, ready=PROMPT):
        term.wait_for_text(ready.rstrip())
        term.wait_key_wait()

    def edit(self, arguments, keys, env=None, ready=PROMPT):
        """Runs envask on OUT.BAT after the prompt, sends the keys once it
        waits for them and returns the exit code and the terminal."""
        term = self.run_envask(["-p", PROMPT, "-f", "OUT.BAT"] + arguments, env)
        self.wait_editing(term, ready)
        term.type_keys(keys)
        return term.wait_exit(), term


class CommandLine(EnvaskTest):
    def test_errors_give_one_message_and_exit_code_3(self):
        cases = [
            ([], NO_NAME),
            (["-f", "OUT.BAT"], NO_NAME),
            (["-x", "-v"], NO_NAME),
            (["-v", "path"], NO_FILE),
            (["-v", "path", "-f", "OUT.BAT", "-l", "0"], BAD_LENGTH),
            (["-v", "path", "-f", "OUT.BAT", "-l", "2041"], BAD_LENGTH),
            (["-v", "path", "-f", "OUT.BAT", "-l", "12 "], BAD_LENGTH),
            (["-v", "path", "-f", "OUT.BAT", "-l", ""], BAD_LENGTH),
            (["-v", "path", "-f", "no/such/folder/OUT.BAT"], NO_OUTPUT),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                self.assertEqual(self.run_output(arguments), (3, message))
                self.assertEqual(self.visible_files(), [])

    def test_message_on_the_screen(self):
        term = self.run_envask(["-v", "path"])
        self.assertEqual(term.wait_exit(), 3)
        self.assertEqual(term.screen_lines()[:3], ["Output file name not specified", "Use -h for help", ""])
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def test_help_screen(self):
        for arguments in (["-h"], ["/?"], ["/H"], ["-l", "x", "-h"], ["-v", "a", "-f", "OUT.BAT", "-h"]):
            with self.subTest(arguments=arguments):
                self.assertEqual(self.run_output(arguments), (0, HELP))
                self.assertEqual(self.visible_files(), [])

    def test_help_on_the_screen(self):
        term = self.run_envask(["-h"])
        self.assertEqual(term.wait_exit(), 0)
        lines = term.screen_lines()
        self.assertEqual(lines[:23], HELP.decode().split("\r\n")[:23])
        self.assertEqual(lines[23], "")


class Answers(EnvaskTest):
    def test_file_holds_exactly_the_set_line(self):
        cases = [
            # options, environment, keys, bytes of the file
            (["-v", "percent"], {}, ["50%", ("Enter",)], b"SET PERCENT=50%%\r\n"),
            (["-v", "Answer"], {}, ["  two  spaces  ", ("Enter",)], b"SET ANSWER=  two  spaces  \r\n"),
            (["/v", "x", "-u"], {}, ["abc", ("Enter",)], b"SET X=ABC\r\n"),
            (["-v", "x", "-l", "3"], {}, ["abcdef", ("Enter",)], b"SET X=abc\r\n"),
            (["-v", "x", "-n"], {}, ["1a2b3", ("Enter",)], b"SET X=123\r\n"),
            (["-v", "x", "-n", "-m"], {}, ["1a2", ("Enter",)], b"SET X=1a2\r\n"),
            # a shell never acts on redirections inside a variable: they stay
            (["-v", "x"], {}, ["a<b>c|d\t%%", ("Enter",)], b"SET X=a<b>c|d%%%%\r\n"),
            # the current value, found whatever its name's case and cleaned
            (["-v", "myvar"], {"MyVar": "a<b>c|d\t%%e"}, [("Enter",)], b"SET MYVAR=a<b>c|d%%e\r\n"),
            (["-v", "myvar"], {"MYVAR": "old"}, ["er", ("Enter",)], b"SET MYVAR=older\r\n"),
            (["-v", "myvar", "-m"], {"MYVAR": "old"}, ["new", ("Enter",)], b"SET MYVAR=new\r\n"),
            (["-v", "myvar"], {"MYVAR": "\xe9t\xe9"}, [("Enter",)], "SET MYVAR=\xe9t\xe9\r\n".encode()),
        ]
        for arguments, env, keys, expected in cases:
            with self.subTest(arguments=arguments, env=env):
                code, term = self.edit(arguments, keys, env)
                self.assertEqual(code, 0, term.dump())
                self.assertEqual(self.file_bytes("OUT.BAT"), expected)
                self.remove("OUT.BAT")

    def test_every_byte_of_the_current_value(self):
        value = bytes(range(1, 256))
        code, term = self.edit(["-v", "x"], [("Enter",)], {"X": value})
        self.assertEqual(code, 0, term.dump())
        kept = bytes(b for b in value if b >= 32)
        self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=" + kept.replace(b"%", b"%%") + b"\r\n")

    def test_very_long_current_value(self):
        # as long as one environment entry may be on Linux
        value = b"ab%" * 40_000
        code, term = self.edit(["-v", "x"], [("Enter",)], {"X": value}, ready="ab%ab%ab%")
        self.assertEqual(code, 0, term.dump())
        # The line takes the first 2040 characters, and the SET line all of
        # them, every percent sign doubled.
        kept = (b"ab%" * 680)[:2040]
        self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=" + kept.replace(b"%", b"%%") + b"\r\n")

    def test_ways_out_leave_no_file(self):
        cases = [
            ("Ctrl+C", {}, ["abc", ("C-c",)], 1),
            ("Ctrl+C on the current value", {"X": "old"}, [("C-c",)], 1),
            ("empty line", {}, [("Enter",)], 2),
            ("cleared line", {"X": "old"}, [("Escape",), ("Enter",)], 2),
        ]
        for label, env, keys, expected in cases:
            for existing in (False, True):
                with self.subTest(label, existing=existing):
                    if existing:
                        (self.folder / "OUT.BAT").write_bytes(b"SET OLD=1\r\n")
                    code, term = self.edit(["-v", "x"], keys, env)
                    self.assertEqual(code, expected, term.dump())
                    self.assertEqual(self.visible_files(), [])

    def test_existing_file_is_emptied_while_the_user_edits(self):
        (self.folder / "OUT.BAT").write_bytes(b"SET OLD=1\r\n")
        term = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"])
        self.wait_editing(term)
        self.assertEqual(self.file_bytes("OUT.BAT"), b"")
        term.send_text("new")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=new\r\n")

    def test_permissions(self):
        cases = [
            # options, mode of a file there before (None: none), mode after
            (["-m"], None, 0o600),
            ([], None, 0o644),       # as the umask of 022 leaves it
            (["-m"], 0o644, 0o600),  # made private before the secret goes in
            (["-m"], 0o666, 0o600),
            ([], 0o640, 0o640),
            ([], 0o666, 0o666),
        ]
        for options, before, after in cases:
            with self.subTest(options=options, before=before):
                if before is not None:
                    (self.folder / "OUT.BAT").write_bytes(b"old")
                    os.chmod(self.path("OUT.BAT"), before)
                term = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"] + options)
                self.wait_editing(term)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("OUT.BAT")).st_mode), after)
                term.send_text("secret")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("OUT.BAT")).st_mode), after)
                self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=secret\r\n")
                self.remove("OUT.BAT")

    @unittest.skipUnless(os.path.exists("/dev/full"), "needs /dev/full")
    def test_full_disk_ends_with_the_run_time_error(self):
        term = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "/dev/full"])
        self.wait_editing(term)
        term.send_text("abc")
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 101)
        self.assertEqual(term.screen_lines()[:2], [PROMPT + "abc", "Runtime error 101"])
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def test_masked_input_shows_asterisks(self):
        term = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT", "-m"], {"X": "visible"})
        self.wait_editing(term)
        term.send_text("s3cret")
        term.wait_for_text(PROMPT + "******")
        self.assertNotIn("visible", term.screen())
        self.assertNotIn("s3cret", term.screen())
        term.send_keys("Enter")
        self.assertEqual(term.wait_exit(), 0)


    def test_escape_sequences_in_the_prompt_take_no_cells(self):
        # A coloured prompt, and one that sets the window title: the line
        # stands right after the visible text, and the moves follow it.
        for prompt in ("\x1b[1;32mName:\x1b[0m ", "\x1b]0;title\x07Name: "):
            with self.subTest(prompt=prompt):
                term = self.run_envask(["-p", prompt, "-v", "x", "-f", "OUT.BAT"], {"X": "xyz"})
                self.wait_editing(term, "Name: xyz")
                self.assertEqual(term.cursor(), (10, 1))
                term.send_keys("Home")
                term.wait_until(lambda: term.cursor() == (7, 1), what="the cursor on x")
                term.send_text("Q")
                term.wait_until(lambda: term.screen_lines()[0] == "Name: Qxyz" and term.cursor() == (8, 1),
                                what="Q before xyz")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=Qxyz\r\n")

class Signals(EnvaskTest):
    def test_signal_while_editing(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            for existing in (False, True):
                with self.subTest(signal=number.name, existing=existing):
                    if existing:
                        (self.folder / "OUT.BAT").write_bytes(b"SET OLD=1\r\n")
                    term = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"], {"X": "old"})
                    self.wait_editing(term, PROMPT + "old")
                    term.send_text("er")
                    term.wait_for_text(PROMPT + "older")
                    term.signal(number)
                    self.assertEqual(term.wait_exit(), -number)
                    self.assertSttyUnchanged(term.stty_before(), term.stty_after())
                    self.assertEqual(self.visible_files(), [])

    def test_terminal_hangs_up_while_editing(self):
        term = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"])
        self.wait_editing(term)
        self.assertEqual(self.visible_files(), ["OUT.BAT"])
        pid = term.pid()
        term.kill_pane()
        deadline = time.monotonic() + harness.DEFAULT_TIMEOUT
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(harness.POLL_INTERVAL)
        self.assertFalse(os.path.exists(f"/proc/{pid}"), "envask still runs")
        self.assertEqual(self.visible_files(), [])


SCRIPT = textwrap.dedent("""\
    . "$FUNCTION_FILE"
    answer=$START_VALUE
    envask_read answer -p "Say> " $OPTIONS
    code=$?
    printf '%s' "$answer" > answer.out
    exit $code
""")

HOSTILE = [
    "  both ends  ",
    "'single' \"double\" $(touch pwned1) `touch pwned2` ${HOME} $HOME $$",
    "back\\slash\\ \\n \\\\ and trailing\\",
    "%PATH% 50% %% %%% %%%%",
    "*; ? [a] ~ & && # -n -e",
    "=SET X=1",
    "ls | grep x > out < in 2>&1 >>log",
]


class ShellFunction(EnvaskTest):
    shells = shells.available()

    def run_script(self, shell, start, options="", beside=False, keys=(("Enter",),), ready=PROMPT,
                   text=SCRIPT):
        """Runs the script in `shell`: `answer` starts as `start`, envask_read
        edits it, the script writes what it received to answer.out. Returns
        the exit code and the answer."""
        script = self.folder / ".script.sh"
        script.write_text(text)
        answer_files = self.temporary_dir()
        env = {"FUNCTION_FILE": FUNCTION_FILE, "START_VALUE": environment_text(start), "OPTIONS": options,
               "TMPDIR": str(answer_files)}
        # bash tells the function file where it lies; dash finds envask on PATH
        env["PATH"] = os.environ["PATH"] if beside else str(harness.bin_dir()) + os.pathsep + os.environ["PATH"]
        term = self.terminal()
        term.start(*self.shells[shell], str(script), env=env, cwd=self.folder)
        # The harness watches the shell, not envask, for the key wait; the
        # screen shows the prompt once envask waits, and a pause covers the rest.
        term.wait_for_text(ready.rstrip())
        time.sleep(harness.SETTLE_TIME)
        term.type_keys(keys)
        code = term.wait_exit()
        answer = self.file_bytes("answer.out")
        self.assertEqual(os.listdir(answer_files), [], "the answer file is removed")
        self.remove("answer.out")
        return code, answer

    def check_nothing_ran(self):
        self.assertEqual(sorted(os.listdir(self.folder)), [".script.sh"])

    def test_hostile_current_values_come_back_unchanged(self):
        for shell in self.shells:
            for value in HOSTILE:
                with self.subTest(shell=shell, value=value):
                    code, answer = self.run_script(shell, value, beside=(shell in shells.TELL_SOURCE_PATH))
                    self.assertEqual(code, 0)
                    self.assertEqual(answer, value.encode())
                    self.check_nothing_ran()

    def test_hostile_typed_values(self):
        for shell in self.shells:
            for value in HOSTILE:
                with self.subTest(shell=shell, value=value):
                    code, answer = self.run_script(shell, "", keys=[value, ("Enter",)])
                    self.assertEqual(code, 0)
                    self.assertEqual(answer, value.encode())
                    self.check_nothing_ran()

    def test_every_byte_and_many_percent_signs(self):
        every = bytes(range(32, 256))
        for shell in self.shells:
            # A line of the longest length comes back whole, however many
            # percent signs it holds.
            for value in (every, b"%" * 1000, b"x" * 2040, b"%" * 2040, b"x%y" * 600, b"%" * 1100):
                with self.subTest(shell=shell, length=len(value)):
                    # bytes above 127 are no text for the screen to show
                    ready = PROMPT if len(value) < 1000 else value[-40:].decode()
                    code, answer = self.run_script(shell, value, ready=ready)
                    self.assertEqual(code, 0)
                    self.assertEqual(answer, value)

    def test_codes_other_than_0_leave_the_variable(self):
        for shell in self.shells:
            cases = [("Ctrl+C", [("C-c",)], 1), ("empty line", [("Escape",), ("Enter",)], 2)]
            for label, keys, expected in cases:
                with self.subTest(shell=shell, case=label):
                    code, answer = self.run_script(shell, "old", keys=keys)
                    self.assertEqual(code, expected)
                    self.assertEqual(answer, b"old")

    def test_scripts_under_set_eu(self):
        text = textwrap.dedent("""\
            set -eu
            . "$FUNCTION_FILE"
            answer=$START_VALUE
            code=0
            envask_read answer -p "Say> " || code=$?
            printf '%s' "$answer" > answer.out
            exit $code
        """)
        for shell in self.shells:
            for keys, expected, answer in (([("Enter",)], 0, b"old"), ([("C-c",)], 1, b"old"),
                                           (["er", ("Enter",)], 0, b"older")):
                with self.subTest(shell=shell, keys=keys):
                    self.assertEqual(self.run_script(shell, "old", keys=keys, text=text), (expected, answer))

    def test_options_reach_envask(self):
        for shell in self.shells:
            with self.subTest(shell=shell):
                code, answer = self.run_script(shell, "visible", options="-m -u", keys=["s3cret", ("Enter",)])
                self.assertEqual(code, 0)
                self.assertEqual(answer, b"S3CRET")

    def test_names_that_are_not_shell_identifiers(self):
        script = self.folder / ".script.sh"
        script.write_text(textwrap.dedent("""\
            . "$FUNCTION_FILE"
            for name in '' '1x' 'a-b' 'x;touch pwned1' '$(touch pwned2)' 'a b' _envask_value; do
                envask_read "$name" 2>/dev/null
                printf '%s\\n' "$?" >> codes.out
            done
        """))
        for shell in self.shells:
            with self.subTest(shell=shell):
                term = self.terminal()
                term.start(*self.shells[shell], str(script), cwd=self.folder,
                           env={"FUNCTION_FILE": FUNCTION_FILE,
                                "PATH": str(harness.bin_dir()) + os.pathsep + os.environ["PATH"]})
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual(self.file_bytes("codes.out").split(), [b"3"] * 7)
                self.remove("codes.out")
                self.check_nothing_ran()


if __name__ == "__main__":
    unittest.main(verbosity=2)
