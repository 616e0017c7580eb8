"""The job's lines on the terminal: a heading per stage, one line per step
(never the same line twice in a row) and a progress line that a terminal
shows in place and a log gets once, when it is done.

A reader that goes away (the output piped into `head`, or a terminal that
closed) stops the lines, not the job: an update cut off half way would leave
the machine in a state nobody asked for, so the job carries on (or, told to
stop, stops its program and cleans up) and its exit code still tells."""

import os
import sys


class Printer:
    def __init__(self, stream=None):
        self.stream = stream or sys.stdout
        self.in_place = self.stream.isatty()
        self._last = None
        self._progress_shown = False
        self._gone = False  # the reader went away

    def heading(self, text):
        self._end_progress()
        self._write(f"== {text}\n")
        self._last = None

    def line(self, text):
        self._end_progress()
        self._write(f"{text}\n")

    def say(self, text):
        self._end_progress()
        if text == self._last:
            return
        self._last = text
        self._write(f"  {text}\n")

    def progress(self, text, done=None):
        """Shows `text` in place (on a terminal); with `done` instead, the
        line that stays."""
        if text is not None:
            if self.in_place:
                self._write(f"\r\033[K  {text}")
                self._progress_shown = True
            return
        self.say(done)

    def _end_progress(self):
        if self._progress_shown:
            self._write("\r\033[K")
            self._progress_shown = False

    def _write(self, text):
        if self._gone:
            return
        try:
            self.stream.write(text)
            self.stream.flush()
        except OSError:
            # A reader that closed its end of a pipe (EPIPE), or a terminal
            # that hung up (EIO).
            self._gone = True
            # What is still buffered would fail again when Python flushes the
            # stream at its exit.
            try:
                devnull = os.open(os.devnull, os.O_WRONLY)
                os.dup2(devnull, self.stream.fileno())
                os.close(devnull)
            except (OSError, ValueError, AttributeError):
                pass
