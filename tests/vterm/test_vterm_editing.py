"""envask's line under an xterm-like terminal emulator (libvterm, run in
memory by vterm_run), after every key of an editing script: the screen must
show exactly what the editor's model (tests/tools/editor_model.py) says,
however few bytes the console sent for the change. On screens of 80x24,
40x10 and 20x3, with ASCII and mixed ASCII, accented and CJK lines, short
ones and ones taller than the screen, as TERM=xterm and as TERM=vt100
(whose terminals lack insert and delete character and an absolute column).
"""

import os
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_vterm import program, run_program  # noqa: E402
from editor_model import ASCII, ENTER, MIXED, PROMPT, Model, script, value  # noqa: E402


class EditingAfterEveryKey(unittest.TestCase):

    def check(self, columns, rows, line, term, tall):
        model = Model(columns, rows, line)
        keys = script(line, tall)
        steps = [("show", "0")]
        for number, key in enumerate(keys, 1):
            steps += [key, ("show", str(number))]
        steps.append(ENTER)
        with tempfile.TemporaryDirectory() as folder:
            answer = pathlib.Path(folder) / "a.bat"
            run = run_program(columns, rows, [program("envask"), "-v", "X", "-f", str(answer), "-p", PROMPT], steps,
                              env={"X": line, "TERM": term, "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None})
            for number in range(len(keys) + 1):
                if number > 0:
                    model.key(keys[number - 1])
                shown = run.screen(str(number))
                # vterm_run shows the right half of a wide character as a blank.
                rows_wanted, cursor = model.screen(" ")
                what = f"{columns}x{rows} {term}, after key {number} ({keys[number - 1]!r})" if number else \
                    f"{columns}x{rows} {term}, at the start"
                self.assertEqual(shown.rows, rows_wanted, f"{what}\n{shown}")
                self.assertEqual(shown.cursor, cursor, f"{what}\n{shown}")
            self.assertEqual(run.exit_code, 0)
            self.assertEqual(answer.read_bytes().decode(), "SET X=" + "".join(model.line) + "\r\n")

    def test_every_size_text_and_terminal(self):
        for columns, rows in ((80, 24), (40, 10), (20, 3)):
            for name, text in (("ascii", ASCII), ("mixed", MIXED)):
                for tall in (False, True):
                    line = value(text, columns, rows, tall)
                    for term in ("xterm", "vt100"):
                        with self.subTest(size=f"{columns}x{rows}", text=name, tall=tall, term=term):
                            self.check(columns, rows, line, term, tall)


if __name__ == "__main__":
    unittest.main()
