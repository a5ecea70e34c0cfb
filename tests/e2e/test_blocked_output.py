"""Output that cannot be written never holds the keyboard: standard output a
full pipe, or the terminal stopped (as XOFF stops it: tcflow TCOOFF on the
pty). Ctrl+C from the terminal ends the run at once with its Ctrl+C outcome,
dropping what is unwritten; a valid key and the timeout act as usual, and a
run that ends normally finishes its output while it still reads the
keyboard. Standard output's file status flags are never changed. Run on a
pty that the test plays the terminal for (tests/tools/pty_run.py)."""

import errno
import fcntl
import os
import signal
import sys
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_terminals import PASTE_OFF, PASTE_ON, PROMPT, Case  # noqa: E402
# test_terminals has put tests/tools on the path.
from pty_run import left_in_input  # noqa: E402

BREAK = 255
ENVASK_ABORTED = 1
# Long enough to tell an end that waited for nothing from one that waited
# for the pipe's reader or a resumed terminal, which these tests never give
# it unasked.
AT_ONCE = 2.0


def full_pipe():
    """A pipe whose buffer is full: (read end, write end, bytes in it)."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    filled = 0
    try:
        while True:
            filled += os.write(write_end, b"\0" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(write_end, True)
    return read_end, write_end, filled


def stop_output():
    """A preexec step: the terminal's output stopped before the program runs."""
    termios.tcflow(0, termios.TCOOFF)


class FullPipe(Case):
    """Standard output is a pipe that nobody reads, full before the program
    starts, as in `{ head -c 65536 /dev/zero; tapsel; } | sleep 8`."""

    def start(self, argv, **options):
        """The program with a new full pipe as its standard output."""
        self.read_end, self.write_end, self.filled = full_pipe()
        self.addCleanup(os.close, self.write_end)
        self.addCleanup(self.close_reader, self.read_end)
        self.open_readers = getattr(self, "open_readers", set()) | {self.read_end}
        self.flags = fcntl.fcntl(self.write_end, fcntl.F_GETFL)
        return self.pty(argv, stdout=self.write_end, env={"X": "abc"}, **options)

    def close_reader(self, read_end):
        """Closes a pipe's read end, unless the test has already."""
        if read_end in self.open_readers:
            self.open_readers.remove(read_end)
            os.close(read_end)

    def assertFlagsAsFound(self):
        # The test's descriptor shares its open file description with the
        # program's standard output, as a shell's would.
        self.assertEqual(fcntl.fcntl(self.write_end, fcntl.F_GETFL), self.flags)

    def pipe_bytes(self, run=None):
        """Reads the pipe: everything in it, or, with `run`, until the
        program has ended."""
        os.set_blocking(self.read_end, False)
        data = bytearray()
        while True:
            try:
                chunk = os.read(self.read_end, 65536)
            except BlockingIOError:
                chunk = None
            if chunk:
                data += chunk
            elif run is None or run.process.poll() is not None:
                return bytes(data)
            else:
                run.pump(0.01)

    def test_ctrl_c_ends_the_run_at_once(self):
        answer = self.dir / "answer.bat"
        for argv, code in ((["tapsel"], BREAK), (["tapsel", "-t", "n,30"], BREAK),
                           (["envask", "-v", "X", "-f", str(answer)], ENVASK_ABORTED)):
            with self.subTest(argv=" ".join(argv)):
                run = self.start(argv)
                run.wait_for(PASTE_ON)
                run.pump(0.3)
                self.assertIsNone(run.process.poll())
                self.assertFlagsAsFound()
                sent = time.monotonic()
                run.send(b"\x03")
                self.assertEqual(run.wait(), code)
                self.assertLess(run.ended - sent, AT_ONCE)
                self.assertRestored(run)
                self.assertFlagsAsFound()
                self.assertTrue(run.screen.endswith(PASTE_OFF), run.screen)
                # Nothing more went into the pipe: the prompt and "^C" were dropped.
                self.assertEqual(self.pipe_bytes(), b"\0" * self.filled)
                self.assertFalse(answer.exists())
                self.assertEqual(list(self.dir.iterdir()), [])
                run.close()

    def test_the_timeout_and_a_valid_key_act_as_usual(self):
        """The answer is taken while the prompt waits for the pipe; the run
        ends as soon as its output is out."""
        for argv, key, code, echo in ((["tapsel", "-t", "n,2"], None, 2, b"N"), (["tapsel"], b"y", 1, b"Y"),
                                      (["tapsel", "-t", "n,30", "-d", "y"], b"\r", 1, b"Y")):
            with self.subTest(argv=" ".join(argv), key=key):
                run = self.start(argv)
                run.wait_for(PASTE_ON)
                run.pump(0.3)
                if key is not None:
                    run.send(key)
                run.pump(2.2 if key is None else 0.3)  # the timeout has fired by now
                self.assertIsNone(run.process.poll())  # still finishing its output
                read = time.monotonic()
                written = self.pipe_bytes(run)
                self.assertEqual(run.wait(), code)
                self.assertLess(run.ended - read, AT_ONCE / 2)
                self.assertEqual(written, b"\0" * self.filled + PROMPT + echo + b"\r\n")
                self.assertRestored(run)
                self.assertFlagsAsFound()
                run.close()

    def test_ctrl_c_drops_what_a_normal_end_still_owes(self):
        for argv, key, code in ((["tapsel", "-t", "n,1"], None, 2), (["tapsel"], b"y", 1)):
            with self.subTest(argv=" ".join(argv)):
                run = self.start(argv)
                run.wait_for(PASTE_ON)
                run.pump(0.3)
                if key is not None:
                    run.send(key)
                run.pump(1.2 if key is None else 0.3)
                self.assertIsNone(run.process.poll())
                sent = time.monotonic()
                run.send(b"\x03")
                self.assertEqual(run.wait(), code)
                self.assertLess(run.ended - sent, AT_ONCE)
                self.assertEqual(self.pipe_bytes(), b"\0" * self.filled)
                self.assertRestored(run)
                run.close()

    def test_a_reader_that_goes_away_is_a_run_time_error(self):
        """Found while keys are awaited, or while a normal end finishes its
        output: the report goes to standard error, as for any closed pipe."""
        for argv, wait in ((["tapsel"], 0.3), (["tapsel", "-t", "n,1"], 1.5)):
            with self.subTest(argv=" ".join(argv)):
                run = self.start(argv)
                run.wait_for(PASTE_ON)
                run.pump(wait)
                self.assertIsNone(run.process.poll())
                self.close_reader(self.read_end)
                self.assertEqual(run.wait(), BREAK)  # tapsel's code for every run-time error
                self.assertEqual(run.stderr, b"Runtime error %03d\r\n" % errno.EPIPE)
                self.assertRestored(run)
                self.assertTrue(run.screen.endswith(PASTE_OFF), run.screen)
                run.close()

    def test_signals_from_outside_still_end_the_run(self):
        for argv, number, code in ((["tapsel"], signal.SIGINT, BREAK), (["tapsel"], signal.SIGTERM, -signal.SIGTERM),
                                   (["tapsel", "-h"], signal.SIGTERM, -signal.SIGTERM)):
            with self.subTest(argv=" ".join(argv), signal=number):
                run = self.start(argv)
                run.pump(0.3)
                self.assertIsNone(run.process.poll())
                run.process.send_signal(number)
                self.assertEqual(run.wait(), code)
                self.assertRestored(run)
                self.assertFlagsAsFound()
                self.assertEqual(self.pipe_bytes(), b"\0" * self.filled)
                run.close()

    def test_the_shells_input_is_left_alone_before_keys_are_read(self):
        """Help waiting for the pipe reads no keys: the terminal is not in raw
        mode, and what is typed there is the shell's; Ctrl+C is then the
        terminal's own interrupt."""
        run = self.start(["tapsel", "-h"])
        run.pump(0.3)
        run.send(b"typed for the shell")
        run.pump(0.3)
        self.assertIsNone(run.process.poll())
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.wait(), -signal.SIGTERM)
        self.assertRestored(run)
        self.assertNotIn(PASTE_ON, run.screen)
        self.assertEqual(left_in_input(run), b"typed for the shell")
        run.close()
        run = self.start(["tapsel", "-h"])
        run.pump(0.3)
        run.send(b"\x03")
        self.assertEqual(run.wait(), BREAK)
        self.assertRestored(run)
        self.assertEqual(self.pipe_bytes(), b"\0" * self.filled)

    def test_an_answer_file_on_the_full_pipe_waits_with_the_terminal_released(self):
        run = self.start(["envask", "-v", "X", "-f", "/dev/stdout"])
        run.wait_for(b"abc")
        run.wait_key_wait()
        run.send(b"d\r")
        run.pump(0.3)
        self.assertIsNone(run.process.poll())
        self.assertRestored(run)  # the write waits in the user's own mode
        run.send(b"\x03")  # the terminal's own interrupt, as for any program
        self.assertEqual(run.wait(), BREAK)
        self.assertRestored(run)
        self.assertFlagsAsFound()


class StoppedTerminal(Case):
    """The terminal's output stopped, as XOFF or a paused terminal stops it:
    the program may write nothing to the terminal, but keys still come."""

    def stop(self, run):
        termios.tcflow(run.slave, termios.TCOOFF)

    def resume(self, run):
        termios.tcflow(run.slave, termios.TCOON)

    def test_ctrl_c_ends_the_run_at_once(self):
        for when in ("from the start", "mid-run"):
            answer = self.dir / "answer.bat"
            for argv, code in ((["tapsel"], BREAK), (["tapsel", "-t", "n,30"], BREAK),
                               (["envask", "-v", "X", "-f", str(answer)], ENVASK_ABORTED)):
                with self.subTest(argv=" ".join(argv), stopped=when):
                    if when == "from the start":
                        run = self.pty(argv, env={"X": "abc"}, preexec=stop_output)
                        run.pump(0.3)
                        self.assertEqual(bytes(run.screen), b"")
                    else:
                        run = self.pty(argv, env={"X": "abc"})
                        run.wait_for(PROMPT if argv[0] == "tapsel" else b"abc")
                        run.wait_for(PASTE_ON)
                        self.stop(run)
                        run.send(b"xyz" if argv[0] == "envask" else b"x")  # each drawn again, or not
                        run.pump(0.3)
                    self.assertIsNone(run.process.poll())
                    sent = time.monotonic()
                    run.send(b"\x03")
                    self.assertEqual(run.wait(), code)
                    self.assertLess(run.ended - sent, AT_ONCE)
                    self.assertRestored(run)
                    self.assertFalse(answer.exists())
                    self.assertEqual(list(self.dir.iterdir()), [])
                    self.resume(run)
                    run.pump(0.2)
                    self.assertNotIn(b"^C", run.screen)
                    run.close()

    def test_the_timeout_fires_while_the_terminal_is_stopped(self):
        run = self.pty(["tapsel", "-t", "n,1"], preexec=stop_output)
        run.pump(1.5)
        self.assertIsNone(run.process.poll())  # the answer is chosen; its output waits
        resumed = time.monotonic()
        self.resume(run)
        self.assertEqual(run.wait(), 2)
        self.assertLess(run.ended - resumed, AT_ONCE / 2)
        self.assertEqual(bytes(run.screen), PASTE_ON + PROMPT + b"N\r\r\n" + PASTE_OFF)  # the pty adds a CR to LF
        self.assertRestored(run)

    def test_keys_typed_while_stopped_are_edited(self):
        answer = self.dir / "answer.bat"
        run = self.pty(["envask", "-v", "X", "-f", str(answer), "-p", "> "], env={"X": "abc"})
        run.wait_for(b"> abc")
        run.wait_key_wait()
        self.stop(run)
        run.send(b"\x7fd")
        run.pump(0.1)
        run.send(b"ef\r")
        run.pump(0.3)
        self.assertIsNone(run.process.poll())  # the line is confirmed; its output waits
        self.assertFalse(answer.exists() and answer.read_bytes())
        self.resume(run)
        self.assertEqual(run.wait(), 0)
        self.assertEqual(answer.read_bytes(), b"SET X=abdef\r\n")
        self.assertTrue(run.screen.endswith(PASTE_OFF), run.screen)
        self.assertRestored(run)


class ClosedOutput(Case):
    """Standard output closed by the caller (`tapsel >&-`): a write there is
    a run-time error at once, never a wait on a descriptor of the program's
    own that took its number."""

    def test_a_closed_standard_output_is_a_run_time_error(self):
        run = self.pty(["tapsel"], preexec=lambda: os.close(1))
        self.assertEqual(run.wait(), BREAK)  # tapsel's code for every run-time error
        self.assertEqual(run.stderr, b"Runtime error %03d\r\n" % errno.EBADF)
        self.assertRestored(run)


if __name__ == "__main__":
    unittest.main()
