"""The POSIX shells the shell function envask.sh is tested under, each as the
command that runs a script in it (scripts/test-all.sh installs them)."""

import shutil
import sys

import harness

SHELLS = {
    "bash": ["bash"],
    "bash --posix": ["bash", "--posix"],
    "dash": ["dash"],
    "zsh": ["zsh", "--emulate", "sh"],
    "busybox sh": ["busybox", "sh"],
    "mksh": ["mksh"],
}

# The shells that tell a sourced file its own path, so that the function
# finds the envask beside it.
TELL_SOURCE_PATH = {"bash", "bash --posix", "zsh"}


def available():
    """The shells installed here, by name; the missing ones are reported."""
    found = {name: command for name, command in SHELLS.items() if shutil.which(command[0])}
    missing = sorted(set(SHELLS) - set(found))
    if missing:
        print(f"shells not installed, not tested: {', '.join(missing)}", file=sys.stderr)
    return found


def function_file():
    """The shell function's file that goes with the programs under test: beside
    them in the build tree, PREFIX/share/tapsel-envask/envask.sh where they
    were installed (the tarball)."""
    beside = harness.bin_dir() / "envask.sh"
    if beside.is_file():
        return str(beside)
    return str(harness.bin_dir().parent / "share" / "tapsel-envask" / "envask.sh")


def fish_function_file():
    """The fish function's file that goes with the programs under test: beside
    them in the build tree, PREFIX/share/fish/vendor_functions.d where they
    were installed."""
    beside = harness.bin_dir() / "envask_read.fish"
    if beside.is_file():
        return str(beside)
    return str(harness.bin_dir().parent / "share" / "fish" / "vendor_functions.d" / "envask_read.fish")
