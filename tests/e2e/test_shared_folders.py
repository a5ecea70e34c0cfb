"""envask's answer file in folders a second user shares, as that user would
attack it: holding the user's file open from before the run to read the
secret or change the answer, and putting files, FIFOs and symlinks at the
name beforehand, in folders with and without the sticky bit. Every answer
file left must be absent or exactly one SET line, and the secret must be
nowhere else.

Runs only as root (as CI does): envask runs as root and, through setpriv, as
an unprivileged user; the second user's process runs through setpriv too."""

import os
import shutil
import signal
import stat
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import test_answer_file as answers  # noqa: E402

SECRET = "Top5ecret"
OLD_ANSWER = b"SET OLD=1\r\n"
PLANTED = b"planted\n"
CHANGED = b"SET X=changed\r\n"

USER = answers.USER
OTHER_USER = answers.OTHER_USER
ROOT = 0

# A Python the second user may run: the one running the tests may live in a
# folder only root can enter.
HOLDER_PYTHON = next((path for path in ("/usr/bin/python3", "/usr/local/bin/python3") if os.access(path, os.X_OK)),
                     sys.executable)

# The second user's process: opens the name it is given, says "ready", then
# on "change" writes a SET line of its own through that descriptor and on
# "read" prints, in hex, everything the descriptor gives, and ends.
HOLDER = r"""
import os, sys
path, how = sys.argv[1], sys.argv[2]
flags = {"read": os.O_RDONLY, "change": os.O_RDWR, "fifo": os.O_RDONLY | os.O_NONBLOCK}[how]
fd = os.open(path, flags)
print("ready", flush=True)
for line in sys.stdin:
    if line.strip() == "change":
        os.pwrite(fd, b"SET X=changed\r\n", 0)
        print("changed", flush=True)
    elif line.strip() == "read":
        data = b""
        if how == "fifo":
            while True:
                try:
                    chunk = os.read(fd, 65536)
                except BlockingIOError:
                    break
                if not chunk:
                    break
                data += chunk
        else:
            data = os.pread(fd, 1 << 20, 0)
        print(data.hex(), flush=True)
        break
"""


class Holder:
    """A process of the second user that holds `path` open from now on."""

    def __init__(self, test, path, how):
        self.process = subprocess.Popen(
            [answers.SETPRIV, "--reuid", str(OTHER_USER), "--regid", str(OTHER_USER), "--clear-groups", "--",
             HOLDER_PYTHON, "-c", HOLDER, str(path), how],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        test.addCleanup(self.stop)
        if self.process.stdout.readline() != "ready\n":
            self.stop()
            test.fail(f"the second user cannot hold {path} open: {self.process.stderr.read()}")

    def change(self):
        """Writes a SET line of the second user's through the early descriptor."""
        self.process.stdin.write("change\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline() == "changed\n"

    def contents(self):
        """Everything the early descriptor reads now."""
        self.process.stdin.write("read\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        self.process.wait(timeout=harness.DEFAULT_TIMEOUT)
        return bytes.fromhex(line.strip())

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


def owned(path, owner, mode):
    os.lchown(path, owner, owner)
    if not os.path.islink(path):
        os.chmod(path, mode)
    return path


@answers.needs_second_user
class SharedFolderTest(answers.AnswerFileTest):
    def setUp(self):
        super().setUp()
        # The second user's own folder, for what their symlinks lead to.
        self.theirs = self.folder("theirs", 0o755, owner=OTHER_USER)

    def shared_folders(self):
        """Folders root owns and others may write to: sticky, open to all,
        and open to a group (the user's, so that envask may make files there
        too; others may be in it)."""
        group = self.folder("group", 0o775)
        os.chown(group, ROOT, USER)
        os.chmod(group, 0o775)
        return [self.folder("sticky", 0o1777), self.folder("open", 0o777), group]

    def assertSecretOnlyIn(self, answer):
        """Nothing under the scratch root but `answer` holds the secret."""
        for folder, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(folder, name)
                if path != str(answer) and not os.path.islink(path) and stat.S_ISREG(os.lstat(path).st_mode):
                    with open(path, "rb") as file:
                        self.assertNotIn(SECRET.encode(), file.read(), path)


class AnEarlyDescriptorSeesNoSecret(SharedFolderTest):
    """The user's own file at the name, opened by the second user before
    envask -m runs: the secret goes to a new file that descriptor cannot
    reach, and what the descriptor writes is not the answer."""

    def places(self):
        """(label, folder, the user envask runs as, or None for root)."""
        sticky, open_folder, group = self.shared_folders()
        return [
            ("the user's own folder", self.folder("own", 0o755, owner=USER), USER),
            ("sticky, as the user", sticky, USER),
            ("open to all, as the user", open_folder, USER),
            ("open to the group, as root", group, None),
            ("sticky, as root", sticky, None),
        ]

    def prepare(self, folder, as_user, mode):
        answer = folder / "OUT.BAT"
        answer.write_bytes(OLD_ANSWER)
        owned(answer, ROOT if as_user is None else as_user, mode)
        return answer

    def run_to(self, answer, as_user, way, code):
        """Runs envask -m on the answer file, checks the name while the user
        edits, types the secret and leaves by `way` with exit code `code`."""
        before = os.lstat(answer)
        term = self.envask(["-p", answers.PROMPT, "-v", "x", "-f", answer.name, "-m"], as_user=as_user,
                           cwd=answer.parent)
        self.wait_editing(term)
        # A new file, private and empty, while the user types.
        now = os.lstat(answer)
        self.assertNotEqual((now.st_dev, now.st_ino), (before.st_dev, before.st_ino))
        self.assertEqual((stat.S_IMODE(now.st_mode), now.st_size), (0o600, 0))
        term.send_text(SECRET)
        if isinstance(way, signal.Signals):
            term.wait_for_text("*" * len(SECRET))
            term.signal(way)
        else:
            term.type_keys(way)
        self.assertEndsWith(term, code)

    def test_the_secret_goes_to_a_file_no_one_held(self):
        ways = [("Enter", [("Enter",)], 0), ("Ctrl+C", [("C-c",)], 1),
                ("empty line", [("Escape",), ("Enter",)], 2), ("SIGTERM", signal.SIGTERM, -signal.SIGTERM)]
        for label, folder, as_user in self.places():
            for way_label, way, code in ways:
                with self.subTest(place=label, way=way_label):
                    answer = self.prepare(folder, as_user, 0o644)
                    holder = Holder(self, answer, "read")
                    self.run_to(answer, as_user, way, code)
                    if code == 0:
                        self.assertEqual(answer.read_bytes(), f"SET X={SECRET}\r\n".encode())
                        self.assertEqual(answers.mode_of(answer), 0o600)
                        self.assertEqual(os.lstat(answer).st_uid, ROOT if as_user is None else as_user)
                        self.assertEqual(os.listdir(folder), ["OUT.BAT"])
                    else:
                        # No answer: no file, and no temporary file either.
                        self.assertEqual(os.listdir(folder), [])
                    self.assertEqual(holder.contents(), OLD_ANSWER)
                    self.assertSecretOnlyIn(answer)
                    for name in os.listdir(folder):
                        os.remove(folder / name)

    def test_a_line_written_through_an_early_descriptor_is_not_the_answer(self):
        # The user's file was open to all: the second user opened it for
        # writing beforehand and writes a line of theirs while the user edits.
        for label, folder, as_user in self.places():
            with self.subTest(place=label):
                answer = self.prepare(folder, as_user, 0o666)
                holder = Holder(self, answer, "change")
                term = self.envask(["-p", answers.PROMPT, "-v", "x", "-f", answer.name, "-m"], as_user=as_user,
                                   cwd=folder)
                self.wait_editing(term)
                holder.change()
                term.send_text(SECRET)
                term.send_keys("Enter")
                self.assertEndsWith(term, 0)
                self.assertEqual(answer.read_bytes(), f"SET X={SECRET}\r\n".encode())
                self.assertEqual(holder.contents(), CHANGED)
                self.assertSecretOnlyIn(answer)
                os.remove(answer)

    def test_in_a_folder_the_user_cannot_write_an_existing_file_is_refused_with_mask(self):
        # No new file can be made there, and the old one may be held open.
        folder = self.folder("closed", 0o755)
        answer = self.prepare(folder, USER, 0o644)
        holder = Holder(self, answer, "read")
        self.refused(answer, ["-m"], as_user=USER)
        self.assertEqual(answer.read_bytes(), OLD_ANSWER)
        self.assertEqual(answers.mode_of(answer), 0o644)
        # Without -m the file is the user's to empty and write, as before.
        term = self.edit(answer, as_user=USER)
        self.assertEndsWith(term, 0)
        self.assertEqual(answer.read_bytes(), b"SET X=abc\r\n")
        self.assertEqual(answers.mode_of(answer), 0o644)
        self.assertEqual(holder.contents(), b"SET X=abc\r\n")


class NamesOthersPrepared(SharedFolderTest):
    """Names the second user put in shared folders before the run."""

    def plant(self, folder, kind):
        """Puts the second user's `kind` at folder/OUT.BAT; returns a holder
        on it (a reader of the FIFO, or of the file) and a check that it is
        still as planted."""
        path = folder / "OUT.BAT"
        if kind in ("file 0644", "file 0666"):
            path.write_bytes(PLANTED)
            owned(path, OTHER_USER, int(kind[-4:], 8))
            holder = Holder(self, path, "read")
            return holder, lambda: self.assertEqual(
                (path.read_bytes(), answers.mode_of(path), os.lstat(path).st_uid),
                (PLANTED, int(kind[-4:], 8), OTHER_USER))
        if kind == "fifo":
            os.mkfifo(path)
            owned(path, OTHER_USER, 0o666)
            return Holder(self, path, "fifo"), lambda: self.assertTrue(stat.S_ISFIFO(os.lstat(path).st_mode))
        target = self.theirs / ("fifo" if kind == "symlink to a fifo" else "file")
        if kind == "symlink to a fifo":
            os.mkfifo(target)
            owned(target, OTHER_USER, 0o666)
            holder = Holder(self, target, "fifo")
        else:
            target.write_bytes(PLANTED)
            owned(target, OTHER_USER, 0o666)
            holder = Holder(self, target, "read")
        os.symlink(target, path)
        owned(path, OTHER_USER, 0)
        return holder, lambda: self.assertEqual(os.readlink(path), str(target))

    def test_a_name_another_user_prepared_is_refused(self):
        kinds = ["file 0644", "file 0666", "fifo", "symlink to a fifo", "symlink to a file"]
        for folder in self.shared_folders():
            for kind in kinds:
                holder, unchanged = self.plant(folder, kind)
                for as_user in (None, USER):
                    for options in ([], ["-m"]):
                        with self.subTest(folder=folder.name, kind=kind, user=as_user, options=options):
                            self.refused(folder / "OUT.BAT", options, as_user=as_user)
                            unchanged()
                            self.assertEqual(os.listdir(folder), ["OUT.BAT"])
                with self.subTest(folder=folder.name, kind=kind):
                    self.assertEqual(holder.contents(), b"" if "fifo" in kind else PLANTED)
                os.remove(folder / "OUT.BAT")
                for name in os.listdir(self.theirs):
                    os.remove(self.theirs / name)

    def test_names_of_the_user_and_the_folder_s_owner_and_new_names_are_taken(self):
        # Root owns the shared folders: its files there are no one else's.
        for folder in self.shared_folders():
            cases = [
                # (label, owner of the file there before or None, options, envask's user)
                ("new name", None, [], USER),
                ("new name, secret", None, ["-m"], USER),
                ("the user's file", USER, [], USER),
                ("the folder owner's file", ROOT, [], USER),
                ("root's own file", ROOT, ["-m"], None),
            ]
            for label, owner, options, as_user in cases:
                with self.subTest(folder=folder.name, case=label):
                    answer = folder / "OUT.BAT"
                    if owner is not None:
                        answer.write_bytes(OLD_ANSWER)
                        owned(answer, owner, 0o666)
                    term = self.edit(answer, options=options, as_user=as_user)
                    self.assertEndsWith(term, 0)
                    self.assertEqual(answer.read_bytes(), b"SET X=abc\r\n")
                    expected_owner = owner if owner is not None else (ROOT if as_user is None else as_user)
                    self.assertEqual(os.lstat(answer).st_uid, expected_owner)
                    if owner is not None and not options:
                        self.assertEqual(answers.mode_of(answer), 0o666)  # emptied in place, as before
                    self.assertEqual(os.listdir(folder), ["OUT.BAT"])
                    os.remove(answer)

    def test_a_symlink_of_another_user_to_standard_output_still_works(self):
        # Root's own standard output is root's whoever made the name. (Not in the sticky folder, where the system may refuse to
        # follow another user's link at all.)
        for folder in self.shared_folders()[1:]:
            with self.subTest(folder=folder.name):
                link = folder / "OUT.BAT"
                os.symlink("/dev/stdout", link)
                owned(link, OTHER_USER, 0)
                term = self.edit(link)
                self.assertEndsWith(term, 0)
                self.assertIn("SET X=abc", term.screen())
                self.assertEqual(os.readlink(link), "/dev/stdout")


if __name__ == "__main__":
    unittest.main()
