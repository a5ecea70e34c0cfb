"""What a running process is doing, as /proc shows it: whether it waits for
input with no time limit, its peak memory and how often it has woken.
Linux only; where /proc cannot tell, the answers say so (None)."""

import os
import pathlib

# System calls that wait for input, by machine: number -> None (any
# arguments) or (index of the timeout argument, its value for no limit).
_WAITING_CALLS = {
    "x86_64": {0: None, 7: (2, 0xffffffff), 271: (2, 0)},  # read, poll, ppoll
    "aarch64": {63: None, 73: (2, 0)},                       # read, ppoll
}


def blocked_forever(pid):
    """True when the process waits for input without a time limit, False
    when it does not, None when this cannot be told here (no such /proc
    file, or a machine whose call numbers are not known)."""
    calls = _WAITING_CALLS.get(os.uname().machine)
    try:
        fields = pathlib.Path(f"/proc/{pid}/syscall").read_text().split()
    except OSError:
        return None
    if calls is None:
        return None
    if not fields or not fields[0].isdigit():
        return False  # running, or not in a call
    number = int(fields[0])
    if number not in calls:
        return False
    if calls[number] is None:
        return True
    index, no_limit = calls[number]
    return int(fields[1 + index], 16) & 0xffffffff == no_limit


def _status_fields(pid, *names):
    """The numbers of the named lines of /proc/PID/status, or None when the
    process is gone."""
    values = dict.fromkeys(names, 0)
    try:
        text = pathlib.Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return None
    for line in text.splitlines():
        name, _, rest = line.partition(":")
        if name in values:
            values[name] = int(rest.split()[0])
    return values


def peak_kib(pid):
    """The peak resident size so far (VmHWM), in KiB; 0 once it has ended.

    ru_maxrss would do once the process ended, but a child forked from a
    Python process carries Python's own size across exec into it.
    """
    values = _status_fields(pid, "VmHWM")
    return values["VmHWM"] if values else 0


def voluntary_switches(pid):
    """How often the process has gone to sleep so far; None once it has ended."""
    values = _status_fields(pid, "voluntary_ctxt_switches")
    return values["voluntary_ctxt_switches"] if values else None


def context_switches(pid):
    """Voluntary and forced context switches so far: each is a wake-up (0
    once it has ended)."""
    values = _status_fields(pid, "voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")
    return sum(values.values()) if values else 0


def sleeping(pid):
    """True while the process sleeps (state S), False otherwise, None once
    it has ended (gone, or a zombie not yet reaped)."""
    try:
        state = pathlib.Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return None
    if state in ("Z", "X"):
        return None
    return state == "S"
