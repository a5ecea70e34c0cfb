"""Text beyond ASCII in the Windows console under Wine: in code page 65001
keys and output are UTF-8 and a key is one character; in a single-byte code
page (Wine's console starts in 437) a character the code page lacks is no
key, and only a..z are folded.

Not checked here: the cells of wide characters and where one goes at a row
end. Wine's console gives every character one cell of its buffer, wide ones
too, and moves its cursor on by one, while the terminal around it shows them
in two; what a Windows console does there cannot be seen under Wine."""

import unittest

from winharness import WineTestCase


def in_utf8(command):
    """A cmd line that switches the console to code page 65001 first."""
    return ("cmd", "/c", "chcp 65001 >nul & " + command)


class Utf8CodePage(WineTestCase):
    def test_tapsel_list_answer_echo_and_case(self):
        cases = [
            # keys option, typed, exit code, echo
            ("-k äöü", ["ö"], 2, "Ö"),
            ("-s -k ÄÖÜ", ["ü", "Ü"], 3, "Ü"),
            ("-k жё€", ["€"], 3, "€"),
        ]
        for options, typed, code, echo in cases:
            with self.subTest(options=options):
                shown = options.split()[-1]
                if "-s" not in options:
                    shown = shown.upper()
                prompt = "Größe? [" + ",".join(shown) + "] "
                pane = self.pane(*in_utf8(f"tapsel.exe {options} -p Größe?"))
                pane.wait_for_prompt(lambda: pane.row(1) == prompt.rstrip(), f"the prompt {prompt!r}")
                self.assertEqual(pane.cursor(), (len(prompt) + 1, 1))
                pane.send(*typed)
                self.assertEqual(pane.wait_exit(), code, pane.text())
                self.assertEqual(pane.row(1), prompt + echo)
                pane.close()

    def test_envask_writes_the_utf8_bytes(self):
        pane = self.pane(*in_utf8("envask.exe -v X -f answer.bat -p Say:"), environment={"X": "Zürich"})
        pane.wait_for_prompt(lambda: pane.row(1) == "Say:Zürich", "the value")
        # A character beyond the basic plane comes as two key events.
        pane.send(" ж€😀", "Enter")
        self.assertEqual(pane.wait_exit(), 0, pane.text())
        self.assertEqual((self.folder / "answer.bat").read_bytes(), "SET X=Zürich ж€😀\r\n".encode())


    def test_envask_upper_case_by_the_simple_mapping(self):
        pane = self.pane(*in_utf8("envask.exe -u -v X -f answer.bat -p Say:"))
        pane.wait_for_prompt(lambda: pane.row(1) == "Say:", "the prompt")
        pane.send("äbж", "Enter")
        self.assertEqual(pane.wait_exit(), 0, pane.text())
        self.assertEqual((self.folder / "answer.bat").read_bytes(), "SET X=ÄBЖ\r\n".encode())


class SingleByteCodePage(WineTestCase):
    def test_character_the_code_page_lacks_is_no_key(self):
        # "€" is not in code page 437: it must not arrive as the "?" in the list.
        pane = self.pane("tapsel.exe", "-k", "?N")
        pane.wait_for_prompt(lambda: pane.row(1) == "[?,N]", "the prompt")
        pane.send("€")
        pane.assert_running()
        pane.send("n")
        self.assertEqual(pane.wait_exit(), 2)
        self.assertEqual(pane.row(1), "[?,N] N")

    def test_envask_refuses_what_the_code_page_lacks(self):
        pane = self.pane("envask.exe", "-v", "X", "-f", "answer.bat", "-p", "Say:")
        pane.wait_for_prompt(lambda: pane.row(1) == "Say:", "the prompt")
        pane.send("a€ü", "Enter")
        self.assertEqual(pane.wait_exit(), 0, pane.text())
        self.assertEqual((self.folder / "answer.bat").read_bytes(), b"SET X=a\x81\r\n")

    def test_envask_upper_case_only_for_a_to_z(self):
        pane = self.pane("envask.exe", "-u", "-v", "X", "-f", "answer.bat", "-p", "Say:")
        pane.wait_for_prompt(lambda: pane.row(1) == "Say:", "the prompt")
        pane.send("äb", "Enter")
        self.assertEqual(pane.wait_exit(), 0, pane.text())
        self.assertEqual((self.folder / "answer.bat").read_bytes(), b"SET X=\x84B\r\n")

    def test_only_a_to_z_are_folded(self):
        pane = self.pane("tapsel.exe", "-k", "ÄN")
        pane.wait_for_prompt(lambda: pane.row(1) == "[Ä,N]", "the prompt")
        pane.send("ä")
        pane.assert_running()
        pane.send("Ä")
        self.assertEqual(pane.wait_exit(), 1)
        self.assertEqual(pane.row(1), "[Ä,N] Ä")


if __name__ == "__main__":
    unittest.main()
