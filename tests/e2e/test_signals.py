"""Every signal from outside, at random moments: while the programs start,
while envask edits and while tapsel's timed wait runs. Each time the
terminal's settings must be as before (`stty -g`), envask's unfinished file
of the run gone, and the process ended by that same signal; a SIGINT ends the
run as the break the system noticed (exit code 255, no echo)."""

import errno
import os
import random
import resource
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from programs import sanitizer_options  # noqa: E402
from pty_run import ignore  # noqa: E402
from test_terminals import Case  # noqa: E402

# Every signal whose default action ends the process and that can be caught.
ENDING = [signal.SIGHUP, signal.SIGQUIT, signal.SIGILL, signal.SIGTRAP, signal.SIGABRT, signal.SIGBUS,
          signal.SIGFPE, signal.SIGUSR1, signal.SIGSEGV, signal.SIGUSR2, signal.SIGALRM, signal.SIGTERM,
          signal.SIGXCPU, signal.SIGXFSZ, signal.SIGVTALRM, signal.SIGPROF, signal.SIGSYS, signal.SIGIO]
ENDING += [getattr(signal, name) for name in ("SIGPWR", "SIGSTKFLT") if hasattr(signal, name)]
ENDING += [signal.SIGRTMIN, signal.SIGRTMIN + 1, (signal.SIGRTMIN + signal.SIGRTMAX) // 2, signal.SIGRTMAX]

BREAK = 255
SEED = int(os.environ.get("SIGNAL_TEST_SEED", time.time_ns() % 100000))


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


def catches(pid, number):
    """Whether the process has a handler for the signal yet."""
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("SigCgt:"):
                    return (int(line.split()[1], 16) >> (number - 1)) & 1 == 1
    except OSError:
        pass
    return False


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


class Signals(Case):

    def setUp(self):
        super().setUp()
        self.random = random.Random(SEED)

    def start(self, program, preexec=no_core_dumps, env=None):
        if program == "envask":
            self.answer = self.dir / f"answer{self.random.randrange(10**6)}.bat"
            argv = ["envask", "-v", "X", "-f", str(self.answer), "-p", "Value: "]
        else:
            self.answer = None
            argv = ["tapsel", "-t", "Y,30"]
        return self.pty(argv, env={"X": "secret", **(env or {})}, preexec=preexec)

    def check_end(self, run, number, phase, caught=True):
        code = run.wait()
        what = f"{signal_name(number)} during {phase} (seed {SEED})"
        if number == signal.SIGINT and not caught and code == -number:
            pass  # it came before the program's main had begun
        elif number == signal.SIGINT:
            self.assertEqual(code, BREAK, what)
            self.assertNotIn(b"^C", run.screen, what)
        else:
            self.assertEqual(code, -number, what)
        self.assertRestored(run)
        if self.answer is not None:
            self.assertFalse(self.answer.exists(), what)
        self.assertEqual(list(self.dir.iterdir()), [], what)

    def test_every_signal_while_starting(self):
        for program in ("tapsel", "envask"):
            # A sanitizer runtime catches faults from before main on, and
            # would report one that comes before main installs our handlers:
            # here it leaves them to the process, as a plain build does.
            own_faults = sanitizer_options(program, "handle_segv=0", "handle_sigbus=0", "handle_sigfpe=0",
                                           "handle_sigill=0")
            for number in ENDING + [signal.SIGINT]:
                with self.subTest(program=program, signal=signal_name(number)):
                    run = self.start(program, env=own_faults)
                    # Popen returns once the program runs; give its main a
                    # moment to begin, then strike before or while it prompts.
                    time.sleep(0.0005 + self.random.random() * 0.003)
                    caught = catches(run.process.pid, number)
                    run.process.send_signal(number)
                    self.check_end(run, number, "start-up", caught)

    def test_every_signal_while_waiting_for_a_key(self):
        for program, phase in (("tapsel", "the timed wait"), ("envask", "editing")):
            for number in ENDING + [signal.SIGINT]:
                with self.subTest(program=program, signal=signal_name(number)):
                    run = self.start(program)
                    run.wait_for(b"[Y,N] " if program == "tapsel" else b"Value: secret")
                    if program == "envask":
                        run.wait_key_wait()
                        run.send(b"abc"[:self.random.randrange(4)])
                    run.pump(self.random.random() * 0.05)
                    run.process.send_signal(number)
                    self.check_end(run, number, phase)

    def test_a_signal_ignored_at_start_stays_ignored(self):
        for number in (signal.SIGUSR1, signal.SIGINT, signal.SIGHUP, signal.SIGRTMIN):
            with self.subTest(signal=signal_name(number)):
                run = self.pty(["tapsel"], preexec=ignore(number))
                run.wait_for(b"[Y,N] ")
                run.wait_key_wait()
                run.process.send_signal(number)
                run.pump(0.1)
                self.assertIsNone(run.process.poll())
                run.send(b"y")
                self.assertEqual(run.wait(), 1)
                self.assertRestored(run)

    def test_a_closed_pipe_is_a_run_time_error_not_a_signal(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            completed = subprocess.run([harness.program_path("envask"), "-h"], stdin=subprocess.DEVNULL,
                                       stdout=write_end, stderr=subprocess.PIPE, timeout=harness.DEFAULT_TIMEOUT)
        finally:
            os.close(write_end)
        self.assertEqual(completed.returncode, errno.EPIPE)
        self.assertEqual(completed.stderr, b"Runtime error %03d\r\n" % errno.EPIPE)


if __name__ == "__main__":
    import unittest
    unittest.main()
