"""Text beyond ASCII as a UTF-8 terminal's user meets it (tmux, LANG=C.UTF-8):
tapsel's keys, and what envask keeps in a value and writes; and that a
locale naming another character set keeps every byte a character."""

import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import shells  # noqa: E402
from cell_widths import cells  # noqa: E402

UTF8 = {"LC_ALL": "", "LC_CTYPE": "", "LANG": "C.UTF-8"}
FUNCTION_FILE = shells.function_file()


class TapselKeys(harness.TerminalTestCase):
    """tapsel -k with characters beyond ASCII."""

    def prompted(self, arguments, shown, cols=80, rows=25):
        term = self.terminal(cols, rows)
        term.env["LANG"] = "C.UTF-8"  # tmux itself shows UTF-8
        term.start("tapsel", *arguments, env=UTF8)
        term.wait_for_text(shown)
        term.wait_key_wait()
        self.assertEqual(term.screen_lines()[0], shown.rstrip(), term.dump())
        self.assertEqual(term.cursor(), (cells(shown) + 1, 1), term.dump())
        return term

    def test_list_exit_code_echo_and_case(self):
        cases = [
            # options, keys typed in turn, exit code, echo
            (["-k", "ÄÖÜ"], ["ö"], 2, "Ö"),
            (["-k", "äöü"], ["Ü"], 3, "Ü"),
            (["-k", "ÄÖÜ", "-s"], ["ö", "x", "Ä"], 1, "Ä"),
            (["-k", "жЁя"], ["ё"], 2, "Ё"),
            (["-k", "€$£"], ["£"], 3, "£"),
            (["-k", "是否"], ["否"], 2, "否"),
            (["-k", "ÄÖÜ", "-d", "ü"], [("Enter",)], 3, "Ü"),
        ]
        for arguments, keys, code, echo in cases:
            with self.subTest(arguments=arguments, keys=keys):
                shown_keys = arguments[1] if "-s" in arguments else arguments[1].upper()
                shown = "[" + ",".join(shown_keys) + "] "
                term = self.prompted(arguments + ["-p", "Größe?"], "Größe? " + shown)
                for key in keys:
                    if isinstance(key, tuple):
                        term.send_keys(*key)
                    else:
                        term.send_text(key)
                self.assertEqual(term.wait_exit(), code, term.dump())
                lines = term.screen_lines()
                self.assertEqual(lines[0], "Größe? " + shown + echo, term.dump())
                self.assertEqual(term.cursor(), (1, 2))
                self.assertSttyUnchanged(term.stty_before(), term.stty_after())

    def test_timeout_key_beyond_ascii(self):
        term = self.terminal()
        term.env["LANG"] = "C.UTF-8"
        term.start("tapsel", "-k", "ÄÖ", "-t", "ö,1", env=UTF8)
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[0], "[Ä,Ö] Ö")

    def test_wide_keys_place_the_cursor_by_their_cells(self):
        term = self.prompted(["-k", "日本語", "-p", "言語"], "言語 [日,本,語] ", cols=20, rows=5)
        term.send_text("本")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[:2], ["言語 [日,本,語] 本", ""])

    def test_a_pasted_key_is_no_answer(self):
        term = self.prompted(["-k", "ÄÖ"], "[Ä,Ö] ")
        for pasted in ("Ö", "ä\n", "Öl"):
            term.tmux("set-buffer", "--", pasted)
            term.tmux("paste-buffer", "-p", "-t", term.target)
        time.sleep(harness.SETTLE_TIME)
        self.assertFalse(term.finished(), term.dump())
        self.assertEqual(term.screen_lines()[0], "[Ä,Ö]", term.dump())
        term.send_text("ö")
        self.assertEqual(term.wait_exit(), 2)
        self.assertEqual(term.screen_lines()[0], "[Ä,Ö] Ö")

    def test_a_key_typed_in_halves_is_no_answer(self):
        # A lone lead byte starts no character here: it and the byte typed
        # after it are two keys, neither of them "Ö".
        term = self.prompted(["-k", "ÖN"], "[Ö,N] ")
        term.send_bytes(b"\xc3")
        time.sleep(harness.SETTLE_TIME)
        term.send_bytes(b"\x96")
        time.sleep(harness.SETTLE_TIME)
        self.assertFalse(term.finished(), term.dump())
        term.send_text("n")
        self.assertEqual(term.wait_exit(), 2)


class LocaleCharacterSets(harness.TerminalTestCase):
    """Which locales make text UTF-8, seen from tapsel's list, exit code and echo:
    "-k ÄÖ" is two keys in UTF-8 and four bytes otherwise, and the typed Ö
    answers 2 in UTF-8 and 1 (its first byte, C3) otherwise."""

    @classmethod
    def setUpClass(cls):
        # A locale of another character set, made for these tests alone.
        cls.locales = tempfile.mkdtemp(prefix="utils-locales-")
        made = subprocess.run(["localedef", "-i", "en_US", "-f", "ISO-8859-1",
                               os.path.join(cls.locales, "en_US.ISO-8859-1")],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if made.returncode not in (0, 1):  # 1: made, with warnings
            shutil.rmtree(cls.locales, ignore_errors=True)
            raise AssertionError(f"localedef failed: {made.stdout}")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)

    def answer(self, environment):
        out = self.temporary_dir() / "stdout"
        term = self.terminal()
        env = {"LC_ALL": "", "LC_CTYPE": "", "LANG": "", "LOCPATH": self.locales}
        env.update(environment)
        term.start("tapsel", "-k", "ÄÖ", stdout=out, env=env)
        term.wait_key_wait()
        term.send_text("Ö")
        return term.wait_exit(), out.read_bytes()

    def test_locales(self):
        utf8 = (2, "[Ä,Ö] Ö\r\n".encode())
        single_bytes = (1, b"[\xc3,\x84,\xc3,\x96] \xc3\r\n")
        cases = [
            ({}, utf8),                                       # no locale at all
            ({"LANG": "C"}, utf8),
            ({"LC_ALL": "POSIX"}, utf8),
            ({"LANG": "C.UTF-8"}, utf8),
            ({"LANG": "fr_FR.UTF-8"}, utf8),                  # not installed, names UTF-8
            ({"LANG": "de_DE"}, utf8),                        # not installed, names no set
            ({"LC_ALL": "en_US.ISO-8859-1"}, single_bytes),   # made above
            ({"LANG": "C.UTF-8", "LC_CTYPE": "en_US.ISO-8859-1"}, single_bytes),
            ({"LC_ALL": "C.UTF-8", "LC_CTYPE": "en_US.ISO-8859-1"}, utf8),
            ({"LANG": "de_DE.ISO-8859-15@euro"}, single_bytes),  # not installed
            ({"LC_ALL": "ja_JP.eucJP"}, single_bytes),           # not installed
        ]
        for environment, expected in cases:
            with self.subTest(environment=environment):
                self.assertEqual(self.answer(environment), expected)

    def test_envask_counts_bytes_outside_utf8(self):
        # "-l 3" keeps three characters of "éééé": six bytes in UTF-8, three
        # bytes (the last one half an é) where every byte is a character.
        for environment, written in (({"LANG": "C.UTF-8"}, "ééé".encode()),
                                     ({"LC_ALL": "en_US.ISO-8859-1"}, b"\xc3\xa9\xc3")):
            with self.subTest(environment=environment):
                folder = self.temporary_dir()
                term = self.terminal()
                env = {"LC_ALL": "", "LC_CTYPE": "", "LANG": "", "LOCPATH": self.locales, "X": "éééé"}
                env.update(environment)
                term.start("envask", "-v", "x", "-f", "OUT.BAT", "-l", "3", "-p", "Say>", env=env, cwd=folder)
                term.wait_for_text("Say>")
                term.wait_key_wait()
                term.send_keys("Enter")
                self.assertEqual(term.wait_exit(), 0)
                self.assertEqual((folder / "OUT.BAT").read_bytes(), b"SET X=" + written + b"\r\n")


SCRIPT = textwrap.dedent("""\
    . "$FUNCTION_FILE"
    answer=$START_VALUE
    envask_read answer -p "Say> "
    code=$?
    printf '%s' "$answer" > answer.out
    exit $code
""")


class EnvaskValues(harness.TerminalTestCase):
    """What envask keeps of a value and writes into the SET file, in UTF-8."""

    def setUp(self):
        self.folder = self.temporary_dir()

    def run_envask(self, arguments, keys, value=None, ready="Say> "):
        term = self.terminal()
        term.env["LANG"] = "C.UTF-8"
        env = dict(UTF8)
        if value is not None:
            env["X"] = value.decode("utf-8", "surrogateescape")
        term.start("envask", "-p", "Say> ", "-v", "x", "-f", "OUT.BAT", *arguments, env=env, cwd=self.folder)
        term.wait_for_text(ready)
        term.wait_key_wait()
        for key in keys:
            if isinstance(key, tuple):
                term.send_keys(*key)
            else:
                term.send_text(key)
        code = term.wait_exit()
        with open(self.folder / "OUT.BAT", "rb") as answer:
            return code, answer.read()

    def test_set_file_holds_the_utf8_bytes(self):
        cases = [
            # current value, keys, bytes after "SET X="
            ("Zürich".encode(), [("Enter",)], "Zürich".encode()),
            (None, ["Größe 日本 ж€", ("Enter",)], "Größe 日本 ж€".encode()),
            # a shell never acts on redirections inside a variable
            (b"ls | grep x > out < in", [("Enter",)], b"ls | grep x > out < in"),
            (None, ["a<b>c|d", ("Enter",)], b"a<b>c|d"),
            # control characters of a value go, as on every platform
            (b"\x1b[31mrot\x1b[0m", [("Enter",)], b"[31mrot[0m"),
        ]
        for value, keys, written in cases:
            with self.subTest(value=value, keys=keys):
                code, contents = self.run_envask([], keys, value)
                self.assertEqual(code, 0)
                self.assertEqual(contents, b"SET X=" + written + b"\r\n")

    def run_script(self, start, shell="sh", keys=(("Enter",),)):
        script = self.folder / ".script.sh"
        script.write_text(SCRIPT)
        term = self.terminal()
        term.env["LANG"] = "C.UTF-8"
        env = dict(UTF8, FUNCTION_FILE=FUNCTION_FILE, START_VALUE=start.decode("utf-8", "surrogateescape"),
                   PATH=str(harness.bin_dir()) + os.pathsep + os.environ["PATH"])
        term.start(shell, str(script), env=env, cwd=self.folder)
        term.wait_for_text("Say>")
        time.sleep(harness.SETTLE_TIME)
        for key in keys:
            if isinstance(key, tuple):
                term.send_keys(*key)
            else:
                term.send_text(key)
        code = term.wait_exit()
        with open(self.folder / "answer.out", "rb") as answer:
            return code, answer.read()

    def test_shell_function_returns_the_bytes_exactly(self):
        values = [
            "ls | grep 'ä' > out.txt < in.txt 2>&1".encode(),
            "Zürich 50%% 日本 € |<>".encode(),
            b"caf\xe9 \xff%\x80 bytes that are no UTF-8",
        ]
        for shell in [shell for shell in ("dash", "bash") if shutil.which(shell)]:
            for value in values:
                with self.subTest(shell=shell, value=value):
                    self.assertEqual(self.run_script(value, shell), (0, value))
                    self.assertEqual(sorted(os.listdir(self.folder)), [".script.sh", "answer.out"])
                    os.remove(self.folder / "answer.out")


if __name__ == "__main__":
    unittest.main(verbosity=2)
