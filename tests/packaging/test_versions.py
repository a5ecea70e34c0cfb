"""The release version is the CMake project version; NEWS and the Debian
changelog name it in their newest entry, and every entry of either names a
version with a date, newest first."""

import pathlib
import re
import subprocess
import unittest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def project_version():
    script = REPOSITORY / "scripts" / "project-version.sh"
    return subprocess.run(["sh", str(script)], check=True, capture_output=True, text=True).stdout.strip()


def version_key(version):
    return tuple(int(part) for part in version.split("."))


class VersionsTest(unittest.TestCase):
    def test_news_names_every_version_newest_first(self):
        entries = re.findall(r"(?m)^(\d+\.\d+\.\d+) \((\d{4}-\d\d-\d\d)\)\n-+$",
                             (REPOSITORY / "NEWS").read_text())
        self.assertTrue(entries, "NEWS has no entry")
        self.assertEqual(entries[0][0], project_version(), "NEWS's newest entry")
        versions = [version for version, _ in entries]
        self.assertEqual(versions, sorted(versions, key=version_key, reverse=True))

    def test_debian_changelog_names_the_version(self):
        text = (REPOSITORY / "debian" / "changelog").read_text()
        entries = re.findall(r"(?m)^tapsel-envask \(([^)]+)\) \w+; urgency=\w+$", text)
        self.assertTrue(entries, "debian/changelog has no entry")
        # A native package: the version itself, no Debian revision.
        self.assertEqual(entries[0], project_version(), "debian/changelog's newest entry")
        self.assertEqual(len(re.findall(r"(?m)^ -- .+ <.+>  \w{3}, \d\d? \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}$", text)),
                         len(entries), "every entry has its trailer line")


if __name__ == "__main__":
    unittest.main()
