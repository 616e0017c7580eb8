"""The signals that stop the job: Ctrl-C (SIGINT), SIGTERM (`kill`, `timeout`,
a cancelled CI job) and SIGHUP (the terminal closed). Left to its default,
SIGTERM or SIGHUP would end the job at once: the job's program runs in a
session of its own, so it would run on (and power the PC off later) with no
summary said, and the job's file of its programs' debugger output would stay
in the temporary folder. Each is raised where it arrives, as Ctrl-C's
KeyboardInterrupt is, so that the job stops its program and ends with the
summary of what is left; the exit code tells the signal, 128 + its number.

The job starts with the three blocked (scripts/main-job), so that one that
comes while the interpreter starts and reads the job's modules waits for the
handler here: left to the interpreter it would end the job with a traceback."""

import contextlib
import signal

SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class Stopped(KeyboardInterrupt):
    """A stop signal arrived: handled wherever Ctrl-C's KeyboardInterrupt is."""

    def __init__(self, signum):
        super().__init__(signum)
        self.signum = signum

    @property
    def code(self):
        return 128 + self.signum  # 130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP

    @property
    def result(self):
        if self.signum == signal.SIGINT:
            return "interrupted"
        return f"interrupted by {signal.Signals(self.signum).name}"


class _Taken:
    signum = None     # the one stop signal the job takes
    holding = False   # inside held(): the signal waits for its end
    pending = False   # taken while held, not raised yet


def take_stop_signals():
    """From here on the job takes the stop signals; one that came while it
    started, blocked until now, is raised here."""
    for each in SIGNALS:
        signal.signal(each, _on_signal)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, SIGNALS)


def _on_signal(signum, _frame):
    # Taken once: `timeout` sends SIGTERM to the job and then to its process
    # group, a closed terminal's SIGHUP comes from the kernel and again from
    # the shell, and a person presses Ctrl-C twice; a second one would cut
    # short the stopping of the program and the summary. (A handler, unlike
    # an ignored signal, is not passed on to the processes the job starts.)
    if _Taken.signum is not None:
        return
    _Taken.signum = signum
    if _Taken.holding:
        _Taken.pending = True
        return
    raise Stopped(signum)


@contextlib.contextmanager
def held():
    """A stop signal that arrives inside is raised at its end: a process the
    job starts inside is then known, and so the job's to stop. Raised where
    it arrived, in the middle of the start, it would leave a process that
    runs on with nobody to stop it."""
    _Taken.holding = True
    try:
        yield
    finally:
        _Taken.holding = False
        if _Taken.pending:
            _Taken.pending = False
            raise Stopped(_Taken.signum)
