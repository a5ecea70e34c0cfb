"""Where the built programs are, for the tests and the benchmarks.

UTILS_BIN names the folder; without it, the test preset's build is used, else
the plain one. Only the Python standard library is used.
"""

import os
import pathlib
import subprocess

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def bin_dir():
    """The folder of the built programs: $UTILS_BIN, else build-test/bin
    when it is there, else build/bin."""
    if os.environ.get("UTILS_BIN"):
        return pathlib.Path(os.environ["UTILS_BIN"])
    for build in ("build-test", "build"):
        if (REPOSITORY / build / "bin").is_dir():
            return REPOSITORY / build / "bin"
    return REPOSITORY / "build" / "bin"


def program_path(name):
    """Full path of a built program; fails the test if it is not there."""
    path = bin_dir() / name
    if not path.is_file():
        raise AssertionError(f"program not built: {path} (set UTILS_BIN to the build's bin folder)")
    return str(path)


def sanitized(name):
    """Whether the built program runs under AddressSanitizer, which has
    fault handlers of its own from before main and must be loaded first."""
    completed = subprocess.run(["ldd", program_path(name)], stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    return "libasan" in completed.stdout


def sanitizer_options(name, *options):
    """The environment that sets `options` for the sanitizer runtime of a
    sanitized build (kept with any the caller already set); empty for a
    plain build, where they would mean nothing."""
    if not sanitized(name):
        return {}
    given = os.environ.get("ASAN_OPTIONS", "")
    return {"ASAN_OPTIONS": ":".join([part for part in given.split(":") if part] + list(options))}
