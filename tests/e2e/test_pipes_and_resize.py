"""In tmux: envask in a pipeline edits exactly as without it, and a terminal
resized during a wait neither ends tapsel's timed wait nor puts anything
into envask's line."""

import os
import re
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class Pipeline(harness.TerminalTestCase):

    def edit_in_shell(self, pipe):
        term = self.terminal(cols=60, rows=10)
        directory = self.temporary_dir()
        term.start_shell()
        envask = harness.program_path("envask")
        command = f"cd {directory}; X=hello {envask} -v X -f out.bat -p 'Say: '{pipe}; echo rc=$?"
        term.send_text(command + "\r")
        term.wait_for_text("Say: hello")
        term.wait_until(lambda: harness.blocked_forever(self.envask_pid()) is not False,
                        what="envask to wait for a key")
        term.send_text(" world")
        term.send_keys("Left", "Left", "Left")
        term.send_text("!")
        term.wait_for_text("Say: hello wo!rld")
        lines = term.screen_lines()
        at = next(index for index, line in enumerate(lines) if line.startswith("Say: "))
        column, row = term.cursor()
        editing = lines[at:at + 2], (column, row - at)
        term.send_keys("Enter")
        term.wait_for_text("rc=0")
        return editing, directory

    def envask_pid(self):
        found = [pid for pid in os.listdir("/proc") if pid.isdigit() and
                 _command(pid).startswith(str(harness.program_path("envask")))]
        return int(found[0]) if found else None

    def test_tee_changes_nothing_on_the_screen(self):
        plain, plain_dir = self.edit_in_shell("")
        piped, piped_dir = self.edit_in_shell(" | tee log")
        self.assertEqual(piped, plain)
        self.assertEqual((piped_dir / "out.bat").read_bytes(), b"SET X=hello wo!rld\r\n")
        self.assertEqual((piped_dir / "log").read_bytes(), b"")


class StopAndContinue(harness.TerminalTestCase):
    """A job stopped while envask edits and brought back with fg: the shell
    has written over the screen meanwhile, so the prompt and the line are
    drawn again below, with the cursor on its character."""

    def test_fg_draws_the_prompt_and_the_line_again(self):
        term = self.terminal(cols=200, rows=30)
        directory = self.temporary_dir()
        term.start_shell()
        term.send_text(f"cd {directory}; clear; X=hello " + term.job_command("envask", "-v", "X", "-f", "out.bat",
                                                                      "-p", "Say: ") + "\r")
        term.wait_for_text("Say: hello")
        term.wait_key_wait()
        term.send_keys("Left", "Left")
        term.signal(signal.SIGTSTP)
        term.wait_for_text("Stopped")
        term.send_text("fg\r")
        def drawn_again():
            lines = term.screen_lines()
            stopped = max(index for index, line in enumerate(lines) if "Stopped" in line)
            return [index for index, line in enumerate(lines) if index > stopped and line == "Say: hello"]

        term.wait_until(drawn_again, what="the line drawn again after fg")
        term.wait_key_wait()
        self.assertEqual(term.cursor(), (len("Say: hel") + 1, drawn_again()[-1] + 1), term.dump())
        term.send_text("!")
        term.wait_for_text("Say: hel!lo")
        term.send_keys("Enter")
        term.send_text("echo rc=$?\r")
        term.wait_for_text("rc=0")
        self.assertEqual((directory / "out.bat").read_bytes(), b"SET X=hel!lo\r\n")


def _command(pid):
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as file:
            return file.read().split(b"\0")[0].decode(errors="replace")
    except OSError:
        return ""


def without_size(stty):
    return re.sub(r"rows \d+; columns \d+;", "", stty)


class Resize(harness.TerminalTestCase):

    def resize(self, term, cols, rows):
        term.tmux("resize-window", "-t", term.target, "-x", str(cols), "-y", str(rows))

    def test_a_resize_does_not_end_tapsels_timed_wait(self):
        term = self.terminal(cols=80, rows=25)
        term.start("tapsel", "-t", "N,2")
        term.wait_for_text("[Y,N] ")
        started = time.monotonic()
        for cols in (60, 70, 80):
            time.sleep(0.2)
            self.resize(term, cols, 20)
        self.assertEqual(term.wait_exit(), 2)
        self.assertGreater(time.monotonic() - started, 1.8)
        self.assertIn("[Y,N] N", term.screen())
        self.assertSttyUnchanged(without_size(term.stty_before()), without_size(term.stty_after()))

    def test_a_resize_puts_nothing_into_envasks_line(self):
        term = self.terminal(cols=80, rows=25)
        directory = self.temporary_dir()
        term.start("envask", "-v", "X", "-f", directory / "out.bat", "-p", "> ", env={"X": "abc"}, cwd=directory)
        term.wait_for_text("> abc")
        term.wait_key_wait()
        self.resize(term, 60, 20)
        time.sleep(0.2)
        term.wait_key_wait()
        term.send_text("d\r")
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual((directory / "out.bat").read_bytes(), b"SET X=abcd\r\n")
        self.assertSttyUnchanged(without_size(term.stty_before()), without_size(term.stty_after()))


if __name__ == "__main__":
    import unittest
    unittest.main()
