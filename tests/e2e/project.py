"""The release version the programs under test were built with: UTILS_VERSION
when the test run passes it, else the project's version from the sources."""

import os
import pathlib
import subprocess

_REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def version():
    given = os.environ.get("UTILS_VERSION")
    if given:
        return given
    script = _REPOSITORY / "scripts" / "project-version.sh"
    return subprocess.run(["sh", str(script)], check=True, capture_output=True, text=True).stdout.strip()


def major():
    """The major number, as the help screens show it."""
    return version().split(".")[0]
