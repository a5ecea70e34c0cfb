"""The DOS images: each .COM program, its buffers and its stack fit the one
64 KiB segment that DOS gives it (the linker checks this too; the test keeps
the figures honest against the files themselves)."""

import os
import unittest

import dosbox

SEGMENT = 0x10000
LOAD_OFFSET = 0x100       # behind the program segment prefix
STACK_TOP = 0xFFFC


def _sizes():
    sizes = {}
    with open(os.path.join(dosbox.BUILD, "sizes.txt")) as handle:
        for line in handle:
            name, image, end, stack = line.split()
            sizes[name] = (int(image), int(end), int(stack))
    return sizes


class ProgramSizes(unittest.TestCase):
    def test_programs_fit_their_segment(self):
        sizes = _sizes()
        for name in ("TAPSEL", "ENVASK", "KEYFEED"):
            with self.subTest(name):
                image, end, stack = sizes[name]
                with open(os.path.join(dosbox.BUILD, name + ".COM"), "rb") as handle:
                    self.assertEqual(len(handle.read()), image)
                self.assertGreaterEqual(end, LOAD_OFFSET + image, "the buffers lie behind the image")
                self.assertLessEqual(end + stack, STACK_TOP)
                self.assertLess(LOAD_OFFSET + image, SEGMENT)


if __name__ == "__main__":
    unittest.main()
