#!/usr/bin/env python3
"""envask as a script's user meets it: run in a real terminal (tmux), checked
by its screen, its exit code, its output file's bytes and permissions, and
through the shell function that POSIX scripts source."""

import json
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

BIN = os.environ.get("UTILS_BIN", "")
ENVASK = os.path.join(BIN, "envask")
FUNCTION_FILE = os.path.join(BIN, "envask.sh")
TIMEOUT = 10.0

# Runs one program in the pane: sets the environment from raw byte files,
# records the terminal mode before and after, the child's pid and how it
# ended, then keeps the pane open. It ignores SIGHUP itself, so that it can
# report on a child that a hung-up terminal ended.
LAUNCHER = textwrap.dedent("""\
    import json, os, signal, subprocess, sys
    job = json.load(open(sys.argv[1]))
    folder = job["folder"]
    env = dict(os.environb)
    for name, path in job["env"].items():
        with open(path, "rb") as source:
            env[name.encode()] = source.read()
    os.umask(0o022)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    def stty():
        try:
            return subprocess.run(["stty", "-a"], capture_output=True, timeout=5).stdout.decode()
        except Exception as error:
            return "stty failed: %s" % error
    before = stty()
    out = open(job["stdout"], "wb") if job["stdout"] else None
    child = subprocess.Popen(job["argv"], env=env, cwd=folder, stdout=out,
                             preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_DFL))
    with open(os.path.join(folder, ".pid.tmp"), "w") as pid:
        pid.write(str(child.pid))
    os.rename(os.path.join(folder, ".pid.tmp"), os.path.join(folder, ".pid"))
    status = child.wait()
    if out:
        out.close()
    result = {"status": status, "before": before, "after": stty()}
    with open(os.path.join(folder, ".result.tmp"), "w") as target:
        json.dump(result, target)
    os.rename(os.path.join(folder, ".result.tmp"), os.path.join(folder, ".result"))
    # Keeps the screen for the test to read until the session is closed.
    signal.alarm(120)
    try:
        while os.read(0, 1024):
            pass
    except OSError:
        pass
""")


def wait_for(condition, what):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


class Terminal:
    """A private tmux server; every run gets a session of its own."""

    servers = 0

    def __init__(self):
        Terminal.servers += 1
        self.socket = "envask-e2e-%d-%d" % (os.getpid(), Terminal.servers)
        self.runs = 0
        self.tmux("-f", "/dev/null", "new-session", "-d", "-s", "keep", "-x", "80", "-y", "25")

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-L", self.socket] + list(arguments), check=True,
                              capture_output=True).stdout.decode(errors="replace")

    def close(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


class Run:
    """One program run in its own terminal session and folder."""

    def __init__(self, terminal, folder, argv, env=None, stdout=False):
        self.terminal = terminal
        self.folder = folder
        terminal.runs += 1
        self.session = "run%d" % terminal.runs
        variables = {}
        for number, (name, value) in enumerate((env or {}).items()):
            path = os.path.join(folder, ".env%d" % number)
            with open(path, "wb") as target:
                target.write(value if isinstance(value, bytes) else value.encode())
            variables[name] = path
        self.stdout_path = os.path.join(folder, ".stdout") if stdout else None
        job = {"folder": folder, "argv": argv, "env": variables, "stdout": self.stdout_path}
        job_path = os.path.join(folder, ".job")
        with open(job_path, "w") as target:
            json.dump(job, target)
        launcher = os.path.join(folder, ".launcher.py")
        with open(launcher, "w") as target:
            target.write(LAUNCHER)
        terminal.tmux("new-session", "-d", "-s", self.session, "-x", "80", "-y", "25",
                      "%s %s %s" % (sys.executable, launcher, job_path))
        self.pid = int(wait_for(lambda: self.read(".pid"), "the program to start"))

    def read(self, name):
        path = os.path.join(self.folder, name)
        if not os.path.exists(path):
            return None
        with open(path) as source:
            return source.read()

    def screen(self):
        return self.terminal.tmux("capture-pane", "-p", "-t", self.session)

    def wait_screen(self, text):
        """Waits until the screen shows `text`, then a moment more, so that
        the program is past discarding keys typed ahead."""
        text = text.rstrip()  # the captured screen has no trailing blanks
        wait_for(lambda: text in self.screen(), "%r on the screen:\n%s" % (text, self.screen()))
        time.sleep(0.15)

    def type(self, text):
        self.terminal.tmux("send-keys", "-t", self.session, "-l", text)

    def press(self, *keys):
        self.terminal.tmux("send-keys", "-t", self.session, *keys)

    def result(self):
        return json.loads(wait_for(lambda: self.read(".result"), "the program to end"))

    def exit_code(self):
        status = self.result()["status"]
        return status

    def output(self):
        self.result()
        with open(self.stdout_path, "rb") as source:
            return source.read()

    def close(self):
        subprocess.run(["tmux", "-L", self.terminal.socket, "kill-session", "-t", self.session],
                       capture_output=True)


NO_NAME = b"Environment variable name not specified\r\nUse -h for help\r\n"
NO_FILE = b"Output file name not specified\r\nUse -h for help\r\n"
BAD_LENGTH = b"Invalid maximum length specified\r\nUse -h for help\r\n"
NO_OUTPUT = b"Cannot open file for output\r\nUse -h for help\r\n"

HELP = (
    b"Envask * Version 7 * Copyright (c) the Envask developers\r\n"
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


@unittest.skipUnless(BIN and os.access(ENVASK, os.X_OK) and shutil.which("tmux"),
                     "needs UTILS_BIN with the built envask, and tmux")
class EnvaskTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.terminal = Terminal()

    @classmethod
    def tearDownClass(cls):
        cls.terminal.close()

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="envask-e2e-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def run_envask(self, arguments, env=None, stdout=False):
        run = Run(self.terminal, self.folder, [ENVASK] + arguments, env, stdout)
        self.addCleanup(run.close)
        return run

    def path(self, name):
        return os.path.join(self.folder, name)

    def visible_files(self):
        return sorted(name for name in os.listdir(self.folder) if not name.startswith("."))

    def file_bytes(self, name):
        with open(self.path(name), "rb") as source:
            return source.read()

    def edit(self, arguments, keys, env=None, ready=PROMPT):
        """Runs envask on OUT.BAT after the prompt, waits for `ready` on the
        screen, sends the keys (text, or tmux key names in a tuple) and
        returns the exit code and the run."""
        run = self.run_envask(["-p", PROMPT, "-f", "OUT.BAT"] + arguments, env)
        run.wait_screen(ready)
        for key in keys:
            if isinstance(key, tuple):
                run.press(*key)
            else:
                run.type(key)
            time.sleep(0.05)
        return run.exit_code(), run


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
                run = self.run_envask(arguments, stdout=True)
                self.assertEqual(run.exit_code(), 3)
                self.assertEqual(run.output(), message)
                self.assertEqual(self.visible_files(), [])
                os.remove(run.stdout_path)
                for name in (".pid", ".result"):
                    os.remove(self.path(name))

    def test_message_on_the_screen(self):
        run = self.run_envask(["-v", "path"])
        self.assertEqual(run.exit_code(), 3)
        lines = run.screen().splitlines()
        self.assertEqual(lines[:2], ["Output file name not specified", "Use -h for help"])

    def test_help_screen(self):
        for arguments in (["-h"], ["/?"], ["/H"], ["-l", "x", "-h"], ["-v", "a", "-f", "OUT.BAT", "-h"]):
            with self.subTest(arguments=arguments):
                run = self.run_envask(arguments, stdout=True)
                self.assertEqual(run.exit_code(), 0)
                self.assertEqual(run.output(), HELP)
                self.assertEqual(self.visible_files(), [])
                os.remove(run.stdout_path)
                for name in (".pid", ".result"):
                    os.remove(self.path(name))

    def test_help_fits_the_screen(self):
        run = self.run_envask(["-h"])
        self.assertEqual(run.exit_code(), 0)
        screen = run.screen().splitlines()
        self.assertEqual(screen[0], "Envask * Version 7 * Copyright (c) the Envask developers")
        self.assertEqual(screen[7], "  -l length    limits the length of the input string (range=1 to 2040)")
        self.assertEqual(screen[22], "  3  Error on the command line")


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
            (["-v", "x"], {}, ["a<b>c|d\t%%", ("Enter",)], b"SET X=abcd%%%%\r\n"),
            # the current value, found whatever its name's case and cleaned
            (["-v", "myvar"], {"MyVar": "a<b>c|d\t%%e"}, [("Enter",)], b"SET MYVAR=abcd%%e\r\n"),
            (["-v", "myvar"], {"MYVAR": "old"}, ["er", ("Enter",)], b"SET MYVAR=older\r\n"),
            (["-v", "myvar", "-m"], {"MYVAR": "old"}, ["new", ("Enter",)], b"SET MYVAR=new\r\n"),
            (["-v", "myvar"], {"MYVAR": "\xe9t\xe9"}, [("Enter",)], "SET MYVAR=\xe9t\xe9\r\n".encode()),
        ]
        for arguments, env, keys, expected in cases:
            with self.subTest(arguments=arguments, env=env):
                code, run = self.edit(arguments, keys, env)
                self.assertEqual(code, 0, run.screen())
                self.assertEqual(self.file_bytes("OUT.BAT"), expected)
                for name in ("OUT.BAT", ".pid", ".result"):
                    os.remove(self.path(name))

    def test_every_byte_of_the_current_value(self):
        value = bytes(range(1, 256))
        code, run = self.edit(["-v", "x"], [("Enter",)], {"X": value})
        self.assertEqual(code, 0, run.screen())
        kept = bytes(b for b in value if b >= 32 and b not in b"<>|")
        self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=" + kept.replace(b"%", b"%%") + b"\r\n")

    def test_very_long_current_value(self):
        # as long as one environment entry may be on Linux
        value = b"ab%" * 40_000
        code, run = self.edit(["-v", "x"], [("Enter",)], {"X": value}, ready="ab%ab%ab%")
        self.assertEqual(code, 0)
        # The line takes the first 2040 characters, which hold 680 percent
        # signs; the SET line loses as many characters at the end.
        kept = (b"ab%" * 680)[:2040 - 680]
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
                        with open(self.path("OUT.BAT"), "wb") as target:
                            target.write(b"SET OLD=1\r\n")
                    code, run = self.edit(["-v", "x"], keys, env)
                    self.assertEqual(code, expected, run.screen())
                    self.assertEqual(self.visible_files(), [])
                    for name in (".pid", ".result"):
                        os.remove(self.path(name))

    def test_existing_file_is_emptied_while_the_user_edits(self):
        with open(self.path("OUT.BAT"), "wb") as target:
            target.write(b"SET OLD=1\r\n")
        run = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"])
        run.wait_screen(PROMPT)
        self.assertEqual(self.file_bytes("OUT.BAT"), b"")
        run.type("new")
        run.press("Enter")
        self.assertEqual(run.exit_code(), 0)
        self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=new\r\n")

    def test_permissions(self):
        cases = [
            # options, mode of a file there before (None: none), mode after
            (["-m"], None, 0o600),
            ([], None, 0o644),       # the launcher's umask is 022
            (["-m"], 0o644, 0o644),
            ([], 0o640, 0o640),
        ]
        for options, before, after in cases:
            with self.subTest(options=options, before=before):
                if before is not None:
                    with open(self.path("OUT.BAT"), "wb") as target:
                        target.write(b"old")
                    os.chmod(self.path("OUT.BAT"), before)
                run = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"] + options)
                run.wait_screen(PROMPT)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("OUT.BAT")).st_mode), after)
                run.type("secret")
                run.press("Enter")
                self.assertEqual(run.exit_code(), 0)
                self.assertEqual(stat.S_IMODE(os.stat(self.path("OUT.BAT")).st_mode), after)
                self.assertEqual(self.file_bytes("OUT.BAT"), b"SET X=secret\r\n")
                for name in ("OUT.BAT", ".pid", ".result"):
                    os.remove(self.path(name))

    def test_masked_input_shows_asterisks(self):
        run = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT", "-m"], {"X": "visible"})
        run.wait_screen(PROMPT)
        run.type("s3cret")
        wait_for(lambda: PROMPT + "******" in run.screen(), "the asterisks")
        self.assertNotIn("visible", run.screen())
        self.assertNotIn("s3cret", run.screen())
        run.press("Enter")
        self.assertEqual(run.exit_code(), 0)


class Signals(EnvaskTest):
    def test_signal_while_editing(self):
        for number in (signal.SIGTERM, signal.SIGHUP):
            for existing in (False, True):
                with self.subTest(signal=number.name, existing=existing):
                    if existing:
                        with open(self.path("OUT.BAT"), "wb") as target:
                            target.write(b"SET OLD=1\r\n")
                    run = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"], {"X": "old"})
                    run.wait_screen(PROMPT + "old")
                    run.type("er")
                    time.sleep(0.1)
                    os.kill(run.pid, number)
                    result = run.result()
                    self.assertEqual(result["status"], -number)
                    self.assertEqual(result["after"], result["before"])
                    self.assertEqual(self.visible_files(), [])
                    for name in (".pid", ".result"):
                        os.remove(self.path(name))

    def test_terminal_hangs_up_while_editing(self):
        run = self.run_envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"])
        run.wait_screen(PROMPT)
        self.assertEqual(self.visible_files(), ["OUT.BAT"])
        run.close()
        result = run.result()
        self.assertEqual(result["status"], -signal.SIGHUP)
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
]


class ShellFunction(EnvaskTest):
    shells = [shell for shell in ("dash", "bash") if shutil.which(shell)]

    def run_script(self, shell, start, options="", beside=False, keys=(("Enter",),), ready=PROMPT):
        """Runs the script in `shell`: `answer` starts as `start`, envask_read
        edits it, the script writes what it received to answer.out."""
        script = self.path(".script.sh")
        with open(script, "w") as target:
            target.write(SCRIPT)
        shutil.rmtree(self.path(".tmp"), True)
        os.mkdir(self.path(".tmp"))
        env = {"FUNCTION_FILE": FUNCTION_FILE, "START_VALUE": start, "OPTIONS": options,
               "TMPDIR": self.path(".tmp")}
        # bash tells the function file where it lies; dash finds envask on PATH
        env["PATH"] = os.environ["PATH"] if beside else BIN + os.pathsep + os.environ["PATH"]
        run = Run(self.terminal, self.folder, [shell, script], env)
        self.addCleanup(run.close)
        run.wait_screen(ready)
        for key in keys:
            if isinstance(key, tuple):
                run.press(*key)
            else:
                run.type(key)
            time.sleep(0.05)
        code = run.exit_code()
        with open(self.path("answer.out"), "rb") as source:
            answer = source.read()
        self.assertEqual(os.listdir(self.path(".tmp")), [], "the answer file is removed")
        for name in (".pid", ".result", "answer.out"):
            os.remove(self.path(name))
        os.rmdir(self.path(".tmp"))
        return code, answer

    def check_nothing_ran(self):
        self.assertFalse(os.path.exists(self.path("pwned1")))
        self.assertFalse(os.path.exists(self.path("pwned2")))

    def test_hostile_current_values_come_back_unchanged(self):
        for shell in self.shells:
            for value in HOSTILE:
                with self.subTest(shell=shell, value=value):
                    code, answer = self.run_script(shell, value, beside=(shell == "bash"))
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
        every = bytes(b for b in range(32, 256) if b not in b"<>|")
        for shell in self.shells:
            for value in (every, b"%" * 1000, b"x" * 2040):
                with self.subTest(shell=shell, length=len(value)):
                    # bytes above 127 are no text for the screen to show
                    ready = PROMPT if len(value) < 1000 else value[-40:].decode()
                    code, answer = self.run_script(shell, value, ready=ready)
                    self.assertEqual(code, 0)
                    self.assertEqual(answer, value)

    def test_codes_other_than_0_leave_the_variable(self):
        for shell in self.shells:
            cases = [("Ctrl+C", "old", [("C-c",)], 1), ("empty line", "old", [("Escape",), ("Enter",)], 2)]
            for label, start, keys, expected in cases:
                with self.subTest(shell=shell, case=label):
                    code, answer = self.run_script(shell, start, keys=keys)
                    self.assertEqual(code, expected)
                    self.assertEqual(answer, start.encode())

    def test_options_reach_envask(self):
        for shell in self.shells:
            with self.subTest(shell=shell):
                code, answer = self.run_script(shell, "visible", options="-m -u", keys=["s3cret", ("Enter",)])
                self.assertEqual(code, 0)
                self.assertEqual(answer, b"S3CRET")

    def test_names_that_are_not_shell_identifiers(self):
        script = self.path(".names.sh")
        with open(script, "w") as target:
            target.write(textwrap.dedent("""\
                . "$FUNCTION_FILE"
                for name in '' '1x' 'a-b' 'x;touch pwned1' '$(touch pwned2)' 'a b'; do
                    envask_read "$name" 2>/dev/null
                    printf '%s\\n' "$?" >> codes.out
                done
            """))
        for shell in self.shells:
            with self.subTest(shell=shell):
                run = Run(self.terminal, self.folder, [shell, script],
                          {"FUNCTION_FILE": FUNCTION_FILE, "PATH": BIN + os.pathsep + os.environ["PATH"]})
                self.addCleanup(run.close)
                self.assertEqual(run.exit_code(), 0)
                with open(self.path("codes.out")) as source:
                    self.assertEqual(source.read().split(), ["3"] * 6)
                self.check_nothing_ran()
                for name in (".pid", ".result", "codes.out"):
                    os.remove(self.path(name))


if __name__ == "__main__":
    unittest.main(verbosity=2)
