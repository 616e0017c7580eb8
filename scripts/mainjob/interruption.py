"""SIGTERM, which `kill`, `timeout` and a cancelled CI job send, taken the
road Ctrl-C takes. Left to its default it would end the job at once: the
job's program runs in a session of its own, so it would run on (and power the
PC off later) with no summary said, and the job's file of its programs'
debugger output would stay in the temporary folder. Raised where it arrives,
as Ctrl-C's KeyboardInterrupt is, it makes the job stop its program and end
with the summary of what is left; the exit code tells the signal."""

import signal

INTERRUPTED = 130  # Ctrl-C: 128 + SIGINT
TERMINATED = 128 + signal.SIGTERM


class Terminated(KeyboardInterrupt):
    """SIGTERM arrived: handled wherever Ctrl-C's KeyboardInterrupt is."""


class _Sigterm:
    received = False


def take_sigterm_as_ctrl_c():
    signal.signal(signal.SIGTERM, _on_sigterm)


def _on_sigterm(_signum, _frame):
    # Taken once: `timeout` sends it to the job and then to the job's process
    # group, and a second one would cut short the stopping of the program and
    # the summary. (A handler, unlike an ignored signal, is not passed on to
    # the processes the job starts later.)
    if _Sigterm.received:
        return
    _Sigterm.received = True
    raise Terminated

