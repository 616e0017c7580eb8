"""Follows one process of the job (the program, or the logon that starts it
again) through what two files gain while it runs: the debugger output of the
job's own processes (a copy of theirs from the machine's debug.log, which
holds every program's) and the records of the machine's trace.jsonl, read as
they are written.

The process runs in a session of its own, so that stopping it stops the
programs it started. The follower waits until the process ends; it stops the
process when the program has shown its result and then waits on a person (for
a while on the machine's clock it writes nothing and none of its processes
uses the processor), or when the stage's time on the machine's clock runs
out. What a program does after its result (clearing its state, removing its
logon task) is never cut short: it is not quiet while it does it, however
slowly a loaded host lets it run.
"""

import json
import os
import select
import signal
import subprocess
import time

import interruption

# The machine's clock runs `scale` times as fast as the host's: a stage may
# take this much machine time (the program's own pauses and waits included)
# before the follower gives up on it.
STAGE_LIMIT_MACHINE_SECONDS = 600
# The files and the processor time are read this often (host seconds) while
# the program adds to them; while nothing changes the pause doubles up to the
# longest, so that a program waiting on a person costs the host little. The
# end of the process is seen at once, whatever the pause.
POLL_SECONDS = 0.05
LONGEST_POLL_SECONDS = 0.4


class FileTail:
    """The whole lines a file gains from the point it is opened at; with
    `copy_to`, what it gains is appended to that file too, byte for byte, as
    it is read."""

    def __init__(self, path, copy_to=None):
        self.path = path
        self.copy_to = copy_to
        self.offset = path.stat().st_size if path.exists() else 0
        self.pending = b""

    def lines(self):
        try:
            size = self.path.stat().st_size
        except FileNotFoundError:
            return []
        if size < self.offset:  # moved aside and started again
            self.offset = 0
            self.pending = b""
        if size == self.offset:
            return []
        with open(self.path, "rb") as file:
            file.seek(self.offset)
            chunk = file.read(size - self.offset)
        self.offset += len(chunk)
        self._copy(chunk)
        data = self.pending + chunk
        *whole, self.pending = data.split(b"\n")
        return [line.decode("utf-8", "replace") for line in whole]

    def _copy(self, chunk):
        """A file that cannot be written gets nothing, as the platform's copy
        of the debugger output is left out then."""
        if self.copy_to is None or not chunk:
            return
        try:
            with open(self.copy_to, "ab") as copy:
                copy.write(chunk)
        except OSError:
            pass


class SessionCpu:
    """The processor time used so far by the stage's processes (the process
    the job started and every program it started in turn), in clock ticks: a
    program that waits on a person uses none, one that a loaded host holds
    back still uses some.

    Only these processes are read, each through its own /proc entry, and the
    children they start are found through theirs: the cost of a poll does not
    grow with the host's processes. A process may end at any moment while it
    is read; it then counts no more."""

    def __init__(self, leader):
        self.session = leader  # the stage's process leads a session of its own
        self.known = {leader}

    def ticks(self):
        total = 0
        unread = list(self.known)
        while unread:
            pid = unread.pop()
            fields = _stat_fields(pid)
            # Ended, or its number taken by a process outside the stage.
            if fields is None or int(fields[3]) != self.session:
                self.known.discard(pid)
                continue
            # utime, stime, cutime and cstime.
            total += sum(int(field) for field in fields[11:15])
            for child in _children(pid) - self.known:
                self.known.add(child)
                unread.append(child)
        return total


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the process's name (state, ppid,
    pgrp, session, ... as the 1st, 2nd, 3rd, 4th, ...), or None once the
    process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            text = stat.read().decode("ascii", "replace")
    except OSError:  # ended (ENOENT, or ESRCH while it is being reaped)
        return None
    # The name in parentheses may hold blanks: the fields follow its last
    # parenthesis.
    fields = text[text.rfind(")") + 2:].split()
    return fields if len(fields) > 14 else None


def _children(pid):
    """The processes that the threads of PID started and that still run."""
    children = set()
    try:
        threads = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return children
    for thread in threads:
        try:
            with open(f"/proc/{pid}/task/{thread}/children", "rb") as listed:
                children.update(int(child) for child in listed.read().split())
        except OSError:  # the thread or the process ended meanwhile
            continue
    return children


class Ending:
    """How a stage's process ended; a stop signal (Ctrl-C, SIGTERM, SIGHUP)
    that stopped it is told by its interruption.Stopped instead."""
    ENDED = "ended"            # the process ended by itself
    WAITING = "waiting"        # a result the program waits on: stopped
    TIMED_OUT = "timed out"    # the machine time of the stage ran out: stopped


def start(command, cwd, environment, output):
    return subprocess.Popen(command, cwd=cwd, env=environment, stdin=subprocess.DEVNULL,
                            stdout=output, stderr=output, start_new_session=True)


def stop(process):
    """Stops the process and every process it started."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait()


def tails(debug_output, trace, debug_copy=None):
    """The ends of the two files, taken before a stage's process starts, so
    that everything it writes is read: the debugger output of the job's own
    processes (copied on to `debug_copy` when given), and the machine's
    trace."""
    return FileTail(debug_output, debug_copy), FileTail(trace)


def follow(starts, files, reading, clock_scale, quiet_for_result):
    """Starts the stage's process (`starts()`, which returns it) and feeds
    `reading` what `files` (from tails()) gain until the process ends or the
    stage must end; returns the Ending (the process's own exit code, when it
    ended by itself, goes to `reading`). `quiet_for_result(reading)` says, in
    machine seconds, how long the program must add nothing to what it has
    shown to be waiting on it as its result (None: what it has shown is no
    result, or a person answers it).

    From the moment the process is started it is the follower's to stop: a
    stop signal that comes while it starts waits until the follower knows
    it, then stops it."""
    debug, trace = files
    process = None
    try:
        with interruption.held():
            process = starts()
            reading.started(process.pid)
        ending = _watch(process, debug, trace, reading, clock_scale, quiet_for_result)
    except interruption.Stopped as stopped:
        if process is None:  # the start failed: nothing runs
            raise
        stop(process)
        ending = stopped
    # The process has ended (or was stopped): what it wrote after the last
    # read, up to its last line, is read now, before anything is counted.
    _read(debug, trace, reading, True)
    if ending == Ending.ENDED:
        # The program's own exit code, where the job started it (fwsim logon
        # ends with 0 once its task has run: the trace tells that
        # program's).
        reading.program_exited(process.returncode)
    return ending


def _watch(process, debug, trace, reading, clock_scale, quiet_for_result):
    """Reads what the files gain until the process ends, or stops it; the
    Ending."""
    cpu = SessionCpu(process.pid)
    used = cpu.ticks()
    started = last_news = time.monotonic()
    pause = POLL_SECONDS
    with _EndOf(process) as end:
        while process.poll() is None:
            news = _read(debug, trace, reading, False)
            now = time.monotonic()
            busy, used = used, cpu.ticks()
            if news or used != busy:
                last_news = now
                pause = POLL_SECONDS
            else:
                pause = min(2 * pause, LONGEST_POLL_SECONDS)
            quiet = quiet_for_result(reading)
            if quiet is not None and (now - last_news) * clock_scale >= quiet:
                return _stopped(process, Ending.WAITING)
            if (now - started) * clock_scale >= STAGE_LIMIT_MACHINE_SECONDS:
                return _stopped(process, Ending.TIMED_OUT)
            end.wait(pause)
    return Ending.ENDED


class _EndOf:
    """Waits up to a pause for the process's end, woken by the end itself
    where the host can tell it (a pidfd), else for the whole pause."""

    def __init__(self, process):
        self.fd = None
        try:
            self.fd = os.pidfd_open(process.pid)
        except (AttributeError, OSError):  # an older host: the pause only
            pass

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.fd is not None:
            os.close(self.fd)

    def wait(self, seconds):
        if self.fd is None:
            time.sleep(seconds)
        else:
            select.select([self.fd], [], [], seconds)


def _read(debug, trace, reading, ended):
    """Reads what the two files gained, in the order it happened. The records
    the job tells of (the state stored, the power-off) follow the program's
    lines that lead to them, so its lines are read first; but a logon writes
    its records (the power-on, the task it starts) before the program runs,
    so in a logon stage the program's lines wait for the logon's record."""
    records = []
    for line in trace.lines():
        try:
            record = json.loads(line)
        except ValueError:
            continue
        if isinstance(record, dict):
            records.append(record)
    first = 0
    if reading.awaits_logon:
        first = next((i + 1 for i, record in enumerate(records)
                      if reading.starts_its_task(record)), len(records))
    for record in records[:first]:
        reading.trace_record(record)
    # Still no logon: what the debugger output holds is read once it has come
    # (or the process ended without it).
    lines = [] if reading.awaits_logon and not ended else debug.lines()
    for line in lines:
        reading.debug_line(line)
    for record in records[first:]:
        reading.trace_record(record)
    return bool(records) or bool(lines)


def _stopped(process, ending):
    stop(process)
    return ending
