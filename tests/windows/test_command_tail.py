"""The raw command tail under Wine: cmd.exe hands it over as typed, and both
programs split it by their own quoting rules, whatever the program name looks
like. The prompt text (-p) shows what the split gave."""

import unittest

from winharness import WineTestCase

# (what follows "tapsel.exe" in the batch line, the prompt it must show)
TAILS = [
    ("-p 'a b' c", "a b"),
    ("-p 'it''s'", "it"),           # no doubling: two arguments, it and s
    ("-p \"say 'hi'\"", "say 'hi'"),
    ("-p '' x", ""),                 # empty quotes are an argument
    ("-p ''x", ""),
    ("-p 'a'b", "a"),                # a closing quote ends the argument
    ("-p ab'cd ef'", "ab'cd"),       # a quote inside a word is a character
    ("-p\tTAB\t", "TAB"),
    ("-p 'abc def", "abc def"),      # an unclosed quote takes the rest
]


class CommandTail(WineTestCase):
    def test_quoting(self):
        (self.folder / "sub dir").mkdir()
        for name in ("tapsel.exe", "envask.exe"):
            (self.folder / "sub dir" / name).write_bytes((self.folder / name).read_bytes())
        lines = ["@echo off"]
        for tail, _ in TAILS:
            lines.append(f"tapsel.exe -k X {tail}")
        # A quoted program name ends at its closing quote, blanks and all.
        lines.append("\"sub dir\\tapsel.exe\" -k X -p 'in sub dir'")
        lines += ["echo tails done", "exit /b 0"]
        self.write_batch("tails.bat", lines)
        expected = [prompt for _, prompt in TAILS] + ["in sub dir"]

        pane = self.pane("cmd", "/c", "tails.bat", rows=len(expected) + 3)
        for count, prompt in enumerate(expected, start=1):
            shown = (prompt + " " if prompt else "") + "[X] "
            pane.wait_for_prompt(lambda: len(self.rows(pane)) == count and self.rows(pane)[-1] == shown.rstrip()
                                 and pane.cursor() == (len(shown) + 1, count), f"prompt {shown!r}")
            pane.send("x")
        self.assertEqual(pane.wait_exit(), 0)
        self.assertEqual(self.rows(pane), [(p + " " if p else "") + "[X] X" for p in expected] + ["tails done"])

    @staticmethod
    def rows(pane):
        return pane.text().rstrip().split("\n") if pane.text().strip() else []


if __name__ == "__main__":
    unittest.main()
