"""The files of an install, for tests of what the shells find there: the
prefix the programs under test were installed into (the tarball's tree,
when UTILS_BIN points into one), else a "cmake --install" of the build into
a scratch folder of the test."""

import subprocess

import harness


def prefix(test_case):
    """The install prefix: PREFIX/bin holds the programs, PREFIX/share the
    rest."""
    root = harness.bin_dir().parent
    if (root / "share" / "tapsel-envask").is_dir():
        return root
    prefix = test_case.temporary_dir() / "prefix"
    subprocess.run(["cmake", "--install", str(root), "--prefix", str(prefix)], check=True,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
    return prefix


def quiet_home(test_case):
    """Environment for a shell that reads and writes nothing of the user's:
    a scratch HOME with empty configuration and data folders, and a TMPDIR
    in it for what an interactive fish leaves there."""
    home = test_case.temporary_dir()
    (home / ".tmp").mkdir()
    return {"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config"), "XDG_DATA_HOME": str(home / ".local/share"),
            "XDG_CACHE_HOME": str(home / ".cache"), "TMPDIR": str(home / ".tmp")}
