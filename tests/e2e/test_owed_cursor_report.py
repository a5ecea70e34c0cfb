"""A run that ends while its cursor query is unanswered: whatever the way out
(a signal from outside, a hang-up, a stop), envask waits for the terminal's
answer until it comes, or until half a second after the query at most, and
drops it, so that it never lands in the shell's input; the terminal's
settings are back as they were (`stty -g`). Run on a pty that the test plays
the terminal for (tests/tools/pty_run.py), answering late or never."""

import json
import os
import resource
import signal
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import process_state  # noqa: E402
from pty_run import PtyRun, left_in_input  # noqa: E402
from test_terminals import Case  # noqa: E402

QUERY_TIME_LIMIT = 0.5
SLACK = 0.3  # for a busy machine; an end that waited for nothing is far earlier, one that hangs far later
REPORT = (24, 1)

# Each way out: what the test does, and the exit code it gives.
WAYS_OUT = [
    ("SIGTERM", lambda run: run.process.send_signal(signal.SIGTERM), -signal.SIGTERM),
    ("SIGINT", lambda run: run.process.send_signal(signal.SIGINT), 255),
    ("SIGHUP", lambda run: run.process.send_signal(signal.SIGHUP), -signal.SIGHUP),
    ("SIGQUIT", lambda run: run.process.send_signal(signal.SIGQUIT), -signal.SIGQUIT),
    ("SIGUSR1", lambda run: run.process.send_signal(signal.SIGUSR1), -signal.SIGUSR1),
]


# A shell's part in a stop, run as the pty's session leader: it starts the
# program as the foreground job, and when the job stops it takes the terminal
# back, writes down the terminal's settings and what waits in its input for
# it (the settings put back as they were), and brings the job back.
JOB_SHELL = r"""
import json, os, select, signal, subprocess, sys, termios, tty
record, argv = sys.argv[1], sys.argv[2:]
for number in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
    signal.signal(number, signal.SIG_IGN)
def foreground():
    for number in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU):
        signal.signal(number, signal.SIG_DFL)
    os.setpgid(0, 0)
    signal.signal(signal.SIGTTOU, signal.SIG_IGN)
    os.tcsetpgrp(0, os.getpgrp())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
job = subprocess.Popen(argv, preexec_fn=foreground)
with open(record + ".pid.tmp", "w") as file:
    file.write(str(job.pid))
os.replace(record + ".pid.tmp", record + ".pid")
_, status = os.waitpid(job.pid, os.WUNTRACED)
if os.WIFSTOPPED(status):
    os.tcsetpgrp(0, os.getpgrp())
    stty = subprocess.run(["stty", "-g"], stdin=0, stdout=subprocess.PIPE, text=True).stdout.strip()
    mode = termios.tcgetattr(0)
    tty.setraw(0, termios.TCSANOW)
    left = b""
    while select.select([0], [], [], 0.2)[0]:
        left += os.read(0, 1024)
    termios.tcsetattr(0, termios.TCSANOW, mode)
    with open(record + ".tmp", "w") as file:
        json.dump({"stty": stty, "left": left.decode("latin-1")}, file)
    os.replace(record + ".tmp", record)
    os.tcsetpgrp(0, job.pid)
    os.kill(job.pid, signal.SIGCONT)
    _, status = os.waitpid(job.pid, 0)
job.returncode = 0
sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 128 + os.WTERMSIG(status))
"""


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class OwedReport(Case):

    def start(self, answer_after):
        self.answer = self.dir / "answer.bat"
        run = self.pty(["envask", "-v", "X", "-f", str(self.answer)], answer_after=answer_after, report=REPORT,
                       env={"X": "abc"}, preexec=no_core_dumps)
        while not run.queries:
            run.pump(0.005)
            self.assertIsNone(run.process.poll(), "envask ended before it asked where the cursor is")
        run.pump(0.1)
        return run

    def test_every_way_out_waits_for_the_answer_and_drops_it(self):
        for answer_after in (0.3, None):
            for name, leave, code in WAYS_OUT:
                with self.subTest(way_out=name, answer_after=answer_after):
                    run = self.start(answer_after)
                    leave(run)
                    self.assertEqual(run.wait(), code)
                    waited = run.ended - run.queries[0]
                    self.assertGreater(waited, (answer_after or QUERY_TIME_LIMIT) - 0.05)
                    self.assertLess(waited, QUERY_TIME_LIMIT + SLACK)
                    run.pump(0.3)  # the terminal answers as late as it does, whoever reads it
                    self.assertRestored(run)
                    self.assertEqual(left_in_input(run), b"")
                    self.assertEqual(list(self.dir.iterdir()), [])
                    run.close()

    def test_a_stop_meanwhile_leaves_no_answer_for_the_shell(self):
        for answer_after in (0.3, None):
            with self.subTest(answer_after=answer_after):
                record = self.dir / f"stopped-{answer_after}.json"
                answer = self.dir / f"answer-{answer_after}.bat"
                run = PtyRun([sys.executable, "-c", JOB_SHELL, str(record), harness.program_path("envask"), "-v", "X",
                              "-f", str(answer)], answer_after=answer_after, report=REPORT, env={"X": "abc"})
                self.addCleanup(run.close)
                pid_file = self.dir / f"stopped-{answer_after}.json.pid"
                started = time.monotonic()
                while not (run.queries and pid_file.exists()):
                    self.assertLess(time.monotonic() - started, harness.DEFAULT_TIMEOUT, "no cursor query")
                    run.pump(0.005)
                run.pump(0.1)
                job = int(pid_file.read_text())
                os.kill(job, signal.SIGTSTP)
                while not record.exists():
                    self.assertIsNone(run.process.poll(), "the job ended instead of stopping")
                    self.assertLess(time.monotonic() - started, harness.DEFAULT_TIMEOUT, "the job never stopped")
                    run.pump(0.005)
                self.assertLess(time.monotonic() - run.queries[0], QUERY_TIME_LIMIT + SLACK + 0.2)
                stopped = json.loads(record.read_text())
                self.assertEqual(stopped["stty"], run.stty_before)
                self.assertEqual(stopped["left"], "")
                # Paste marking off for the stop, on again, and the line drawn again.
                run.wait_for(b"\x1b[?2004l\x1b[?2004h")
                marked = bytes(run.screen).rindex(b"\x1b[?2004h")
                while b"abc" not in bytes(run.screen)[marked:]:
                    self.assertLess(time.monotonic() - started, harness.DEFAULT_TIMEOUT, "the line never came back")
                    run.pump(0.005)
                waiting_since = time.monotonic()
                while process_state.blocked_forever(job) is False:
                    self.assertLess(time.monotonic() - waiting_since, harness.DEFAULT_TIMEOUT, "no key wait after fg")
                    run.pump(0.005)
                run.send(b"\x03")
                self.assertEqual(run.wait(), 1)
                self.assertRestored(run)
                self.assertFalse(answer.exists())

    def test_a_hang_up_meanwhile_ends_the_run_at_once(self):
        """A terminal gone while its answer is awaited owes nothing any more."""
        run = self.start(None)
        os.close(run.master)
        hung_up = time.monotonic()
        self.assertEqual(run.process.wait(timeout=QUERY_TIME_LIMIT + SLACK), -signal.SIGHUP)
        self.assertLess(time.monotonic() - hung_up, QUERY_TIME_LIMIT + SLACK)
        self.assertEqual(list(self.dir.iterdir()), [])


if __name__ == "__main__":
    unittest.main()
