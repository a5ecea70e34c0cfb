"""envask's line in tmux after every key of an editing script: the screen
must show exactly what the editor's model (tests/tools/editor_model.py)
says, however few bytes the console sent for the change. On screens of
80x24, 40x10 and 20x3, with ASCII and mixed ASCII, accented and CJK lines,
short ones and ones taller than the screen."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from editor_model import ASCII, ENTER, MIXED, PROMPT, Model, script, value  # noqa: E402


class EditingAfterEveryKey(harness.TerminalTestCase):

    def check(self, columns, rows, line, tall):
        model = Model(columns, rows, line)
        term = self.terminal(cols=columns, rows=rows)
        answer = term.dir / "a.bat"
        term.start("envask", "-v", "X", "-f", str(answer), "-p", PROMPT,
                   env={"X": line, "LANG": "C.UTF-8", "LC_ALL": "", "LC_CTYPE": ""})
        keys = script(line, tall)
        for number in range(len(keys) + 1):
            if number > 0:
                model.key(keys[number - 1])
                # A key typed while the one before is still undecided (a lone
                # Esc) would be taken with it.
                term.wait_key_wait()
                term.send_bytes(keys[number - 1])
            # tmux shows a wide character in one place of the row's text.
            wanted, cursor = model.screen("")
            wanted = [row.rstrip() for row in wanted]
            what = f"{columns}x{rows}, after key {number} ({keys[number - 1]!r})" if number else \
                f"{columns}x{rows}, at the start"
            term.wait_for_screen(lambda lines: [row.rstrip() for row in lines] == wanted and term.cursor() == cursor,
                                 what=f"the model's screen {wanted} with the cursor at {cursor}, {what}")
        term.send_bytes(ENTER)
        self.assertEqual(term.wait_exit(), 0)
        self.assertEqual(answer.read_bytes().decode(), "SET X=" + "".join(model.line) + "\r\n")

    def test_every_size_and_text(self):
        for columns, rows in ((80, 24), (40, 10), (20, 3)):
            for name, text in (("ascii", ASCII), ("mixed", MIXED)):
                for tall in (False, True):
                    with self.subTest(size=f"{columns}x{rows}", text=name, tall=tall):
                        self.check(columns, rows, value(text, columns, rows, tall), tall)


if __name__ == "__main__":
    unittest.main()
