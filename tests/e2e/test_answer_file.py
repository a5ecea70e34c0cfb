"""envask's answer file as an attacker with a second account would try it:
planted symlinks, files of another user in shared folders, device nodes,
FIFOs and files swapped in while the user edits, names over the limit, and
the secret of -m. Each test works in a scratch folder tree of its own and
checks the exit code, the terminal and every file left afterwards.

Tests that need a second user, mknod or a mount namespace run only as root
(as CI does); envask then runs as an unprivileged user through setpriv."""

import os
import pathlib
import shlex
import shutil
import signal
import stat
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "Say> "
CANNOT_OPEN = b"Cannot open file for output\r\nUse -h for help\r\n"
NAME_TOO_LONG = b"Environment variable name too long\r\nUse -h for help\r\n"

# Accounts with no entry in the password file: setpriv takes the numbers.
USER = 64101       # runs envask
OTHER_USER = 64102  # owns the files planted for it

IS_ROOT = os.geteuid() == 0
SETPRIV = shutil.which("setpriv")
needs_root = unittest.skipUnless(IS_ROOT, "needs root (mknod, chown, a second user)")
needs_second_user = unittest.skipUnless(IS_ROOT and SETPRIV, "needs root and setpriv to run as a second user")


def mode_of(path):
    return stat.S_IMODE(os.lstat(path).st_mode)


class FifoReader:
    """Reads a FIFO to its end on a thread, as a process of the user's would."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        self.data = b""
        self.thread = None

    def collect(self):
        """Reads until the writer closes; returns what came."""
        os.set_blocking(self.fd, True)
        while True:
            chunk = os.read(self.fd, 4096)
            if not chunk:
                break
            self.data += chunk
        return self.data

    def close(self):
        os.close(self.fd)


class AnswerFileTest(harness.TerminalTestCase):
    def setUp(self):
        self.root = self.temporary_dir()
        os.chmod(self.root, 0o755)  # the second user must reach the folders below
        self.old_umask = os.umask(0o022)
        self.addCleanup(os.umask, self.old_umask)

    def folder(self, name, mode=0o755, owner=None):
        path = self.root / name
        path.mkdir()
        os.chmod(path, mode)
        if owner is not None:
            os.chown(path, owner, owner)
        return path

    def envask(self, arguments, as_user=None, cwd=None, stdout=None, env=None, umask=None):
        """Starts envask in a fresh terminal, as `as_user` when given."""
        if umask is not None:
            previous = os.umask(umask)  # the tmux server, and so envask, inherits it
        try:
            term = self.terminal()
            program = harness.program_path("envask")
            if as_user is None:
                term.start(program, *arguments, cwd=cwd or self.root, stdout=stdout, env=env)
            else:
                term.start(SETPRIV, "--reuid", str(as_user), "--regid", str(as_user), "--clear-groups", "--",
                           program, *arguments, cwd=cwd or self.root, stdout=stdout, env=env)
            term.ready()
        finally:
            if umask is not None:
                os.umask(previous)
        return term

    def edit(self, file_name, keys=("abc", ("Enter",)), options=(), **start):
        """Runs envask -v x on the file, types the keys once it waits and
        returns the terminal after the end."""
        term = self.envask(["-p", PROMPT, "-v", "x", "-f", str(file_name), *options], **start)
        self.wait_editing(term)
        term.type_keys(keys)
        term.wait_exit()
        return term

    def wait_editing(self, term):
        term.wait_for_text(PROMPT.rstrip())
        term.wait_key_wait()

    def refused(self, file_name, options=(), **start):
        """Runs envask on a name it must refuse; checks the message, the exit
        code and the terminal."""
        output = self.temporary_dir() / "stdout"
        term = self.envask(["-v", "x", "-f", str(file_name), *options], stdout=output, **start)
        self.assertEqual(term.wait_exit(), 3, term.dump())
        self.assertEqual(output.read_bytes(), CANNOT_OPEN)
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def assertEndsWith(self, term, code):
        self.assertEqual(term.wait_exit(), code, term.dump())
        self.assertSttyUnchanged(term.stty_before(), term.stty_after())


# Ways out that remove the unfinished file: (label, keys, exit code), a
# signal given as the negative of its number.
WAYS_OUT = [
    ("Ctrl+C", [("C-c",)], 1),
    ("empty line", [("Escape",), ("Enter",)], 2),
    ("SIGTERM", signal.SIGTERM, -signal.SIGTERM),
    ("SIGHUP", signal.SIGHUP, -signal.SIGHUP),
]


class OnlyOurFileIsRemoved(AnswerFileTest):
    def leave(self, term, way):
        if isinstance(way, signal.Signals):
            term.signal(way)
        else:
            term.type_keys(way)

    def run_with_swap(self, swap):
        """For each way out: starts envask on OUT.BAT, lets `swap` change the
        folder while the user edits, leaves, and returns nothing; the test's
        checks run inside `swap`'s returned function."""
        for label, way, code in WAYS_OUT:
            with self.subTest(way=label):
                work = self.folder(f"work-{code & 0xff}")
                term = self.envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"], cwd=work)
                self.wait_editing(term)
                check = swap(work)
                self.leave(term, way)
                self.assertEndsWith(term, code)
                self.assertNotIn(b"Runtime error", term.screen().encode())
                check(work)
                shutil.rmtree(work)

    def test_our_file_is_removed(self):
        def swap(work):
            self.assertEqual(os.listdir(work), ["OUT.BAT"])
            return lambda work: self.assertEqual(os.listdir(work), [])
        self.run_with_swap(swap)

    def test_a_file_already_gone_is_no_error(self):
        def swap(work):
            os.remove(work / "OUT.BAT")
            return lambda work: self.assertEqual(os.listdir(work), [])
        self.run_with_swap(swap)

    def test_a_file_put_in_its_place_stays(self):
        def swap(work):
            os.rename(work / "OUT.BAT", work / "moved")
            (work / "OUT.BAT").write_bytes(b"someone else's\n")

            def check(work):
                self.assertEqual(sorted(os.listdir(work)), ["OUT.BAT", "moved"])
                self.assertEqual((work / "OUT.BAT").read_bytes(), b"someone else's\n")
            return check
        self.run_with_swap(swap)

    def test_a_symlink_put_in_its_place_stays_and_its_target_too(self):
        target = self.root / "precious"
        target.write_bytes(b"keep\n")

        def swap(work):
            os.remove(work / "OUT.BAT")
            os.symlink(target, work / "OUT.BAT")

            def check(work):
                self.assertTrue(os.path.islink(work / "OUT.BAT"))
                self.assertEqual(target.read_bytes(), b"keep\n")
            return check
        self.run_with_swap(swap)

    def test_a_fifo_or_folder_put_in_its_place_stays(self):
        for kind in ("fifo", "folder"):
            with self.subTest(kind=kind):
                def swap(work):
                    os.remove(work / "OUT.BAT")
                    if kind == "fifo":
                        os.mkfifo(work / "OUT.BAT")
                    else:
                        os.mkdir(work / "OUT.BAT")

                    def check(work):
                        self.assertEqual(os.listdir(work), ["OUT.BAT"])
                        kind_test = stat.S_ISFIFO if kind == "fifo" else stat.S_ISDIR
                        self.assertTrue(kind_test(os.lstat(work / "OUT.BAT").st_mode))
                    return check
                self.run_with_swap(swap)

    def test_a_folder_swapped_in_keeps_its_file(self):
        # The removal goes to the folder the file was made in, not to the
        # one that has its name now.
        for label, way, code in WAYS_OUT[:2]:
            with self.subTest(way=label):
                work = self.folder("work")
                term = self.envask(["-p", PROMPT, "-v", "x", "-f", str(work / "OUT.BAT")])
                self.wait_editing(term)
                os.rename(work, self.root / "old")
                work.mkdir()
                (work / "OUT.BAT").write_bytes(b"new folder's\n")
                self.leave(term, way)
                self.assertEndsWith(term, code)
                self.assertEqual((work / "OUT.BAT").read_bytes(), b"new folder's\n")
                self.assertEqual(os.listdir(self.root / "old"), [])
                shutil.rmtree(work)
                shutil.rmtree(self.root / "old")


class OpenedSafely(AnswerFileTest):
    def test_a_symlink_as_the_last_component_is_refused(self):
        etc = self.folder("etc")
        passwd = etc / "passwd"
        passwd.write_bytes(b"root:x:0:0::/root:/bin/sh\n")
        links = {
            "to a file": passwd,
            "dangling": etc / "shadow",
            "to a folder": etc,
            "to itself": self.root / "loop",
        }
        for label, target in links.items():
            for options in ([], ["-m"]):
                with self.subTest(link=label, options=options):
                    link = self.root / "loop" if label == "to itself" else self.root / "link"
                    os.symlink(target, link)
                    self.refused(link, options)
                    self.assertTrue(os.path.islink(link))
                    os.remove(link)
                    self.assertEqual(passwd.read_bytes(), b"root:x:0:0::/root:/bin/sh\n")
                    self.assertEqual(sorted(os.listdir(etc)), ["passwd"])

    def test_a_hard_link_to_another_file_is_refused(self):
        # As root, or where hard links to others' files are allowed, a name in
        # a shared folder may be a second name of any file.
        etc = self.folder("etc")
        passwd = etc / "passwd"
        passwd.write_bytes(b"root:x:0:0::/root:/bin/sh\n")
        link = self.root / "link"
        os.link(passwd, link)
        for options in ([], ["-m"]):
            with self.subTest(options=options):
                self.refused(link, options)
                self.assertEqual(passwd.read_bytes(), b"root:x:0:0::/root:/bin/sh\n")
                self.assertEqual(os.stat(passwd).st_nlink, 2)

    def test_a_symlink_in_the_folder_part_is_followed(self):
        real = self.folder("real")
        os.symlink(real, self.root / "via")
        term = self.edit(self.root / "via" / "OUT.BAT")
        self.assertEndsWith(term, 0)
        self.assertEqual((real / "OUT.BAT").read_bytes(), b"SET X=abc\r\n")

    def test_a_folder_is_refused(self):
        self.refused(self.folder("dir"))
        self.refused(self.root)

    def test_a_fifo_without_a_reader_is_refused_at_once(self):
        fifo = self.root / "fifo"
        os.mkfifo(fifo)
        for options in ([], ["-m"]):
            with self.subTest(options=options):
                started = time.monotonic()
                self.refused(fifo, options)
                self.assertLess(time.monotonic() - started, harness.DEFAULT_TIMEOUT / 2)
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    def test_a_fifo_with_a_reader_gets_the_answer_and_is_never_removed(self):
        fifo = self.root / "fifo"
        os.mkfifo(fifo)
        cases = [
            ([], ("abc", ("Enter",)), 0, b"SET X=abc\r\n"),
            (["-m"], ("abc", ("Enter",)), 0, b"SET X=abc\r\n"),  # the user's own pipe
            ([], (("C-c",),), 1, b""),
            ([], (("Escape",), ("Enter",)), 2, b""),
        ]
        for options, keys, code, received in cases:
            with self.subTest(options=options, code=code):
                reader = FifoReader(fifo)
                self.addCleanup(reader.close)
                term = self.edit(fifo, keys, options)
                self.assertEndsWith(term, code)
                self.assertEqual(reader.collect(), received)
                self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    def test_a_fifo_that_takes_nothing_more_leaves_the_terminal_free(self):
        # Someone holds the FIFO open for reading and has filled it: the
        # write of the line waits, with the terminal already the user's, so
        # that Ctrl+C ends the run as a break.
        fifo = self.root / "fifo"
        os.mkfifo(fifo)
        reader = FifoReader(fifo)
        self.addCleanup(reader.close)
        filler = os.open(fifo, os.O_WRONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, filler)
        try:
            while True:
                os.write(filler, b"x" * 4096)
        except BlockingIOError:
            pass
        term = self.envask(["-p", PROMPT, "-v", "x", "-f", str(fifo)])
        self.wait_editing(term)
        term.send_text("abc")
        term.send_keys("Enter")
        term.wait_until(lambda: term.stty_now() == term.stty_before(), harness.DEFAULT_TIMEOUT,
                        "the terminal to be put back while the write waits")
        self.assertFalse(term.finished())
        term.send_keys("C-c")
        self.assertEndsWith(term, 255)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))

    @needs_root
    def test_a_device_node_is_written_but_never_emptied_or_removed(self):
        node = self.root / "null"
        os.mknod(node, 0o666 | stat.S_IFCHR, os.makedev(1, 3))  # a copy of /dev/null
        try:
            os.close(os.open(node, os.O_WRONLY))
        except PermissionError:
            self.skipTest("the scratch folder's file system allows no device nodes (nodev)")
        for label, way, code in [("Enter", ("abc", ("Enter",)), 0)] + WAYS_OUT:
            with self.subTest(way=label):
                term = self.envask(["-p", PROMPT, "-v", "x", "-f", str(node)])
                self.wait_editing(term)
                if isinstance(way, signal.Signals):
                    term.signal(way)
                else:
                    term.type_keys(way)
                self.assertEndsWith(term, code)
                self.assertTrue(stat.S_ISCHR(os.lstat(node).st_mode))
        # A secret never goes to a device, not even one the user may write.
        self.refused(node, ["-m"])

    def test_standard_output_by_its_name(self):
        # /dev/stdout is a symlink: followed, since it ends at a stream.
        term = self.edit("/dev/stdout")
        self.assertEndsWith(term, 0)
        self.assertIn("SET X=abc", term.screen())
        # Into a regular file through the symlink: refused, since a planted
        # link to a file looks the same.
        self.refused("/dev/stdout")

    def test_a_pipe_by_its_name_gets_the_answer(self):
        # Standard error is a pipe of the user's own, made by the shell; the
        # prompt still goes to the terminal.
        out = self.root / "piped"
        for options in ([], ["-m"]):
            with self.subTest(options=options):
                script = (f'"$ENVASK" -p "{PROMPT}" -v x -f /dev/stderr {" ".join(options)} 2>&1 >/dev/tty '
                          f'| cat > {out}')
                term = self.terminal()
                term.start("sh", "-c", script, env={"ENVASK": harness.program_path("envask")}, cwd=self.root)
                term.wait_for_text(PROMPT.rstrip())
                time.sleep(harness.SETTLE_TIME)
                term.send_text("abc")
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual(out.read_bytes(), b"SET X=abc\r\n")


class CommandLineInTheBackground(AnswerFileTest):
    def test_a_run_that_needs_no_key_leaves_the_terminal_alone(self):
        # A background job that touches the terminal's mode is stopped by the
        # system: a file that cannot be opened, or a wrong command line, must
        # be said and ended without that, as the help screen must.
        output = self.root / "out"
        cases = [
            ("envask", ["-v", "x", "-f", str(self.root / "missing" / "OUT.BAT")], 3, "Cannot open file for output"),
            ("envask", ["-v", "x"], 3, "Output file name not specified"),
            ("envask", ["-h"], 0, "Usage: envask"),
            ("tapsel", ["-h"], 0, "Usage: tapsel"),
            ("tapsel", ["-d", "Q"], 0, "Default keystroke not in list of valid keys"),
        ]
        for program, arguments, code, message in cases:
            with self.subTest(program=program, arguments=arguments):
                command = shlex.join([harness.program_path(program), *arguments])
                script = f"set -m; {command} > {shlex.quote(str(output))} & wait $!; echo \"code=$?\"; kill -9 $! 2>/dev/null; true"
                term = self.terminal()
                term.start("bash", "-c", script, cwd=self.root)
                self.assertEqual(term.wait_exit(), 0, term.dump())
                term.wait_for_text(f"code={code}")
                self.assertIn(message, output.read_text())
                os.remove(output)


class NewAndExistingFileModes(AnswerFileTest):
    def test_umasks(self):
        cases = [
            # umask, options, mode of a file there before (None: none), mode after
            (0o000, [], None, 0o666),
            (0o077, [], None, 0o600),
            (0o000, ["-m"], None, 0o600),
            (0o077, ["-m"], None, 0o600),
            (0o777, ["-m"], None, 0o600),
            (0o000, [], 0o604, 0o604),   # an existing file keeps its mode
            (0o077, [], 0o666, 0o666),
            (0o000, ["-m"], 0o666, 0o600),
            (0o000, ["-m"], 0o400, 0o600),
        ]
        for umask, options, before, after in cases:
            with self.subTest(umask=oct(umask), options=options, before=before and oct(before)):
                answer = self.root / "OUT.BAT"
                if before is not None:
                    answer.write_bytes(b"SET OLD=1\r\n")
                    os.chmod(answer, before)
                term = self.envask(["-p", PROMPT, "-v", "x", "-f", str(answer), *options], umask=umask)
                self.wait_editing(term)
                # Private before anything is typed into it.
                self.assertEqual(mode_of(answer), after)
                self.assertEqual(answer.read_bytes(), b"")
                term.send_text("abc")
                term.send_keys("Enter")
                self.assertEndsWith(term, 0)
                self.assertEqual(mode_of(answer), after)
                self.assertEqual(answer.read_bytes(), b"SET X=abc\r\n")
                os.remove(answer)


@needs_second_user
class SecretOfAnotherUser(AnswerFileTest):
    """envask -m run by USER in folders shared with OTHER_USER."""

    def setUp(self):
        super().setUp()
        self.shared = self.folder("shared", 0o1777)
        self.open_folder = self.folder("open", 0o777)

    def planted(self, folder, name, owner, mode, contents=b"planted\n"):
        path = folder / name
        path.write_bytes(contents)
        os.chown(path, owner, owner)
        os.chmod(path, mode)
        return path

    def test_a_file_of_another_user_is_refused_and_kept(self):
        for folder in (self.shared, self.open_folder):
            for owner in (OTHER_USER, 0):
                with self.subTest(folder=folder.name, owner=owner):
                    path = self.planted(folder, "OUT.BAT", owner, 0o666)
                    self.refused(path, ["-m"], as_user=USER)
                    self.assertEqual(path.read_bytes(), b"planted\n")
                    self.assertEqual(mode_of(path), 0o666)
                    os.remove(path)

    def test_root_refuses_a_file_of_another_user_too(self):
        path = self.planted(self.shared, "OUT.BAT", OTHER_USER, 0o644)
        self.refused(path, ["-m"])
        self.assertEqual(path.read_bytes(), b"planted\n")

    def test_without_mask_a_writable_file_of_another_user_is_written_and_keeps_its_mode(self):
        # In a folder of that user's, where nobody else can have put it.
        path = self.planted(self.folder("theirs", owner=OTHER_USER), "OUT.BAT", OTHER_USER, 0o666)
        term = self.edit(path, as_user=USER)
        self.assertEndsWith(term, 0)
        self.assertEqual(path.read_bytes(), b"SET X=abc\r\n")
        self.assertEqual(mode_of(path), 0o666)
        self.assertEqual(os.lstat(path).st_uid, OTHER_USER)

    def test_an_own_file_shared_with_others_is_made_private_first(self):
        path = self.planted(self.shared, "OUT.BAT", USER, 0o666)
        term = self.envask(["-p", PROMPT, "-v", "x", "-f", str(path), "-m"], as_user=USER)
        self.wait_editing(term)
        self.assertEqual(mode_of(path), 0o600)
        term.send_text("s3cret")
        term.send_keys("Enter")
        self.assertEndsWith(term, 0)
        self.assertEqual(path.read_bytes(), b"SET X=s3cret\r\n")
        self.assertEqual(mode_of(path), 0o600)

    def test_a_new_file_in_a_shared_folder_is_private(self):
        path = self.shared / "OUT.BAT"
        term = self.edit(path, ("s3cret", ("Enter",)), ["-m"], as_user=USER, umask=0o000)
        self.assertEndsWith(term, 0)
        self.assertEqual(os.lstat(path).st_uid, USER)
        self.assertEqual(mode_of(path), 0o600)

    def test_a_fifo_of_another_user_gets_no_secret(self):
        fifo = self.folder("theirs", owner=OTHER_USER) / "fifo"
        os.mkfifo(fifo)
        os.chown(fifo, OTHER_USER, OTHER_USER)
        os.chmod(fifo, 0o666)
        reader = FifoReader(fifo)
        self.addCleanup(reader.close)
        self.refused(fifo, ["-m"], as_user=USER)
        # Without -m the pipe may have the answer.
        term = self.edit(fifo, as_user=USER)
        self.assertEndsWith(term, 0)
        self.assertEqual(reader.collect(), b"SET X=abc\r\n")

    def test_a_symlink_planted_by_another_user_is_refused(self):
        victim = self.planted(self.open_folder, "victim", USER, 0o600, b"the user's own\n")
        link = self.shared / "OUT.BAT"
        os.symlink(victim, link)
        os.lchown(link, OTHER_USER, OTHER_USER)
        for options in ([], ["-m"]):
            with self.subTest(options=options):
                self.refused(link, options, as_user=USER)
                self.assertEqual(victim.read_bytes(), b"the user's own\n")

    def dumps_core(self, work, number, as_user, options):
        """Runs envask in `work` with core files allowed, types a secret,
        sends the signal; returns the names of the core files left."""
        term = self.terminal()
        script = f'ulimit -c unlimited && exec "$ENVASK" -p "{PROMPT}" -v x -f OUT.BAT {options}'
        command = ["/bin/sh", "-c", script]
        if as_user is not None:
            command = [SETPRIV, "--reuid", str(as_user), "--regid", str(as_user), "--clear-groups", "--", *command]
        term.start(*command, env={"ENVASK": harness.program_path("envask")}, cwd=work)
        self.wait_editing(term)
        term.send_text("s3cret")
        time.sleep(harness.SETTLE_TIME)
        if options:
            limits = pathlib.Path(f"/proc/{term.pid()}/limits").read_text()
            self.assertRegex(limits, r"Max core file size\s+0\s+0")
        term.signal(number)
        self.assertEqual(term.wait_exit(), -number)
        cores = [name for name in os.listdir(work) if name.startswith("core")]
        for name in os.listdir(work):
            os.remove(work / name)
        return cores

    def test_no_core_file_holds_the_secret(self):
        work = self.folder("cores", 0o777)
        for number in (signal.SIGQUIT, signal.SIGABRT, signal.SIGSEGV):
            for as_user in (USER, None):
                with self.subTest(signal=number.name, user=as_user):
                    # Without -m the signal leaves a core file: the check can see one.
                    if not self.dumps_core(work, number, as_user, ""):
                        self.skipTest("no core files are written to the current folder here")
                    self.assertEqual(self.dumps_core(work, number, as_user, "-m"), [])

    def test_the_memory_is_closed_to_the_user_s_other_processes(self):
        # Non-dumpable: /proc/PID belongs to root, so that a process of the
        # same user can neither ptrace nor read /proc/PID/mem.
        for options, owner in (([], USER), (["-m"], 0)):
            with self.subTest(options=options):
                term = self.envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT", *options], as_user=USER,
                                   cwd=self.open_folder)
                self.wait_editing(term)
                self.assertEqual(os.stat(f"/proc/{term.pid()}/mem").st_uid, owner)
                term.send_keys("C-c")
                self.assertEndsWith(term, 1)


class LongNames(AnswerFileTest):
    def nested_name(self, length):
        """A file name of exactly `length` bytes under the scratch root, in
        folders that exist, whose first 255 bytes also name a file."""
        base = str(self.root) + "/"
        parts = []
        while len(base) + len("/".join(parts + ["x" * 100])) < 255:
            parts.append("d" * 100)
        folder = pathlib.Path(base + "/".join(parts)) if parts else self.root
        folder.mkdir(parents=True, exist_ok=True)
        name = str(folder) + "/"
        name += "f" * (length - len(name))
        return name

    def test_a_file_name_over_255_bytes_is_refused_not_cut(self):
        for length in (256, 300, 4000):
            with self.subTest(length=length):
                name = self.nested_name(length)
                cut = pathlib.Path(name[:255])
                cut.write_bytes(b"the cut name's own\n")
                for options in ([], ["-m"]):
                    self.refused(name, options)
                    self.assertEqual(cut.read_bytes(), b"the cut name's own\n")
                    self.assertFalse(os.path.exists(name))
                os.remove(cut)

    def test_a_file_name_of_255_bytes_is_taken(self):
        name = self.nested_name(255)
        term = self.edit(name)
        self.assertEndsWith(term, 0)
        self.assertEqual(pathlib.Path(name).read_bytes(), b"SET X=abc\r\n")

    def test_a_variable_name_over_255_bytes_is_refused_first(self):
        output = self.temporary_dir() / "stdout"
        for arguments in (["-v", "x" * 256, "-f", "OUT.BAT"], ["-v", "x" * 256], ["-v" + "x" * 1000, "-l", "0"]):
            with self.subTest(arguments=[argument[:8] for argument in arguments]):
                term = self.envask(arguments, stdout=output)
                self.assertEqual(term.wait_exit(), 3)
                self.assertEqual(output.read_bytes(), NAME_TOO_LONG)
                self.assertEqual(os.listdir(self.root), [])


@needs_root
class RuntimeErrorsAreNoAnswers(AnswerFileTest):
    def test_no_terminal_device_gives_no_answer(self):
        # Without /dev/tty (an empty /dev in a mount namespace of its own) the
        # terminal cannot be opened. That counts once a key is needed: one
        # line on standard error, and an exit code that is no answer.
        if shutil.which("unshare") is None:
            self.skipTest("needs unshare")
        for program, arguments, code in (("envask", ["-v", "x", "-f", "OUT.BAT"], 6), ("tapsel", [], 255)):
            with self.subTest(program=program):
                script = 'mount -t tmpfs none /dev && exec "$0" "$@"'
                completed = subprocess.run(
                    ["unshare", "--mount", "--propagation", "private", "sh", "-c", script,
                     harness.program_path(program), *arguments],
                    cwd=self.root, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                    timeout=harness.DEFAULT_TIMEOUT)
                if b"mount" in completed.stderr or b"unshare" in completed.stderr:
                    self.skipTest(f"no mount namespace here: {completed.stderr.decode().strip()}")
                self.assertEqual(completed.stderr, program.encode() + b": no terminal to read a key from\n")
                self.assertNotIn(b"Runtime error", completed.stdout)
                self.assertEqual(completed.returncode, code)
                self.assertEqual(os.listdir(self.root), [])

    def test_a_run_time_error_numbered_like_an_answer_exits_255(self):
        # An append-only folder lets the file be made but not removed: the
        # removal on Ctrl+C fails with EPERM, run-time error 1, which must not
        # read as "Ctrl+C".
        if shutil.which("chattr") is None:
            self.skipTest("needs chattr")
        work = self.folder("append-only")
        if subprocess.run(["chattr", "+a", str(work)], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("the file system here has no append-only folders")
        self.addCleanup(subprocess.run, ["chattr", "-a", str(work)])
        term = self.envask(["-p", PROMPT, "-v", "x", "-f", "OUT.BAT"], cwd=work)
        self.wait_editing(term)
        term.send_keys("C-c")
        self.assertEndsWith(term, 255)
        self.assertIn("Runtime error 001", term.screen())


if __name__ == "__main__":
    unittest.main()
