"""Sends the main job a stop signal at the moment it starts one of its
processes: right after the process began and before the start returns to
the job, a moment no signal from outside the job can be aimed at. The
interpreter runs this at its start when PYTHONPATH names this folder (the
main job's tests set it); SIGNAL_AT_START="SIGNAL WORD" names the signal and
a word of the process's command line (the file name of its program, or an
argument such as "logon"). Only the first such start gets the signal."""

import os
import signal
import subprocess


def _send_at_start(signum, word):
    starts = subprocess.Popen.__init__
    armed = [True]

    def start(self, args, *more, **named):
        starts(self, args, *more, **named)
        words = [args] if isinstance(args, (str, bytes, os.PathLike)) else list(args)
        if armed[0] and any(os.path.basename(os.fsdecode(each)) == word for each in words):
            armed[0] = False
            os.kill(os.getpid(), signum)

    subprocess.Popen.__init__ = start


_SAID = os.environ.get("SIGNAL_AT_START", "").split()
if len(_SAID) == 2:
    _send_at_start(signal.Signals[_SAID[0]], _SAID[1])
