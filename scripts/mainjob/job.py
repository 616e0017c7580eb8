"""The main job on a built tree: installs the program and the sample package
on the machine, runs the update across the power cycle while it prints each
step as it happens, and ends with a summary. Exit code 0 when the update is
confirmed (or the drive already runs the package's firmware), 1 when it
failed, was not confirmed or could not be done, 2 when the build, its
package, the display or the machine cannot be used (another job or another
Flashwright runs on it), 130 when interrupted (Ctrl-C), 143 when stopped by
SIGTERM and 129 by SIGHUP (the terminal closed), which the job takes as it
takes Ctrl-C."""

import functools
import os
import sys
import tempfile
import time
from pathlib import Path

import display
import follower
import interruption
import outcome
from display import DisplayError
from follower import STAGE_LIMIT_MACHINE_SECONDS
from machine import WINDOWS_PROGRAM, Machine, MachineError
from package import Package, PackageError
from printer import Printer
from program_output import Reading

USAGE = 2
# A program that has shown its result and then adds nothing for this long
# (machine seconds) waits on a person.
SETTLE_MACHINE_SECONDS = 10
# The fastest machine clock the job follows: its shortest limit on the
# machine's clock, the quiet above, must last on the host at least the
# follower's longest pause between two looks at the program. On a faster
# clock the job would take a pause of its own for the program's quiet, and
# its other limits shrink alike: at a scale of 1200 a stage's 10 minutes are
# half a second of the host's, too short for any program to finish.
FASTEST_CLOCK_SCALE = SETTLE_MACHINE_SECONDS / follower.LONGEST_POLL_SECONDS


def program_quiet(reading):
    """The program's run: after "up to date" it has nothing left to do."""
    return 0 if reading.up_to_date else logon_quiet(reading)


def logon_quiet(reading):
    """After a failure text or a failed check the program may still clear its
    state and remove its logon task, and a ready update is followed by the
    power-off: each stops the program only once it has been quiet a while."""
    if (reading.failure is not None or (reading.check is not None and not reading.check[2])
            or reading.ready):
        return SETTLE_MACHINE_SECONDS
    return None


class Job:
    def __init__(self, build, printer, until_power_off=False):
        self.build = build
        self.until_power_off = until_power_off
        self.fwsim = build / "sim" / "fwsim"
        self.printer = printer
        self.display = display.named(os.environ)
        self.environment = dict(os.environ)
        if not self.display:
            self.environment["QT_QPA_PLATFORM"] = "offscreen"
        # The debugger output of the job's own processes (the program, the
        # logon and the program it starts), which inherit the setting; the
        # machine's debug.log has every program's, one started by hand too.
        self.debug_copy = None
        # The person's own FLASHWRIGHT_DEBUG_COPY, which the job's setting
        # takes the place of for its processes: the job copies their output
        # on to it as it reads it (from the folder the job was started in).
        person_copy = os.environ.get("FLASHWRIGHT_DEBUG_COPY")
        self.person_copy = Path(os.path.abspath(person_copy)) if person_copy else None
        self.machine = None
        self.before = None  # the machine as the job found it
        self.package = None
        self.clock_scale = 1.0
        self.output = None

    def check_build(self):
        for needed in (self.fwsim, self.build / "Flashwright" / "Flashwright",
                       self.build / "package" / "Res"):
            if not needed.exists():
                raise MachineError(f"{needed} is missing: build {self.build} first")
        self.package = Package.read(self.build / "package" / "Res")

    def check_display(self):
        """A display named but not there: the program could show nothing."""
        if self.display:
            display.check(os.environ)

    def prepare(self):
        machine = Machine.find(self.fwsim, os.environ.get("FLASHWRIGHT_MACHINE"))
        # One job at a time, before the job looks at the machine or changes
        # it (finding the default machine reads nothing of it).
        machine.hold()
        self.machine = machine
        self.before = self.machine.check()
        check_clock(self.before.clock_scale, self.machine.folder)
        self.environment["FLASHWRIGHT_MACHINE"] = str(self.machine.folder)
        self.machine.capture_debug_output()
        self.machine.install(self.build, unattended=not self.display)
        self.debug_copy = own_debug_output()
        self.environment["FLASHWRIGHT_DEBUG_COPY"] = str(self.debug_copy)
        self.printer.line(f"Machine: {self.machine.folder}")
        if self.display:
            minutes = STAGE_LIMIT_MACHINE_SECONDS // 60
            self.printer.line(f"A window opens: click the button with the upward arrow (below "
                              f"the device list, green once a drive is selected), answer its "
                              f"questions and close the window once it shows its result (a "
                              f"program still open after {minutes} minutes of the machine's clock "
                              f"is stopped).")
        else:
            self.printer.line("No display: the program runs offscreen and unattended (LAZY_MODE).")
        # What the program and the logon print (Qt's and the libraries'
        # notes) stays in the machine's folder.
        path = self.machine.folder / "program-output.log"
        try:
            self.output = open(path, "wb")
        except OSError as error:
            raise MachineError(f"cannot write {path}: {error.strerror}") from None

    def stage(self, command, cwd, reading, quiet):
        files = follower.tails(self.debug_copy, self.machine.trace, self.person_copy)
        starts = functools.partial(follower.start, command, cwd, self.environment, self.output)
        # With a display a person answers the program and closes its window.
        ending = follower.follow(starts, files, reading, self.clock_scale,
                                 quiet_for_result=(lambda _: None) if self.display else quiet)
        reading.finish()
        return ending

    def run(self):
        started = time.monotonic()
        before = self.before
        self.clock_scale = before.clock_scale
        readings = []
        result = None
        check = None  # the stage of the check after the restart
        if before.powered_off:
            check = self.check_after_restart(before, (
                "The PC is off after an earlier run: power on and log on",
                "The PC is off after an earlier run: power on, log on and start the program"))
        elif before.check_pending:
            # The program's check after the restart is due, but the PC has
            # not been powered off since this job last saw it: only a
            # restart makes the check mean anything.
            check = self.check_after_restart(before, (
                "An earlier run left the update waiting for a restart: restart the PC and "
                "log on",
                "An earlier run left the update waiting for a restart: restart the PC, log on "
                "and start the program"))
        else:
            self.printer.heading("The program: scan, select, update")
            reading = Reading(self.printer.say, self.printer.progress)
            readings.append(reading)
            ending = self.stage([str(self.machine.program)], self.machine.program_folder,
                                reading, program_quiet)
            result = outcome.after_program(reading, ending, self.package)
            if result is None and self.until_power_off:
                result = outcome.waits_for_restart()
            elif result is None:
                check = self.check_after_restart(self.machine.show(), (
                    "Power on and log on: the logon task starts the program again",
                    "Power on, log on and start the program"))
        if check is not None:
            command, folder, reading = check
            readings.append(reading)
            ending = self.stage(command, folder, reading, logon_quiet)
            result = outcome.after_logon(reading, ending)
        after = self.machine.show()
        self.report(result, readings, before, after, time.monotonic() - started)
        return result.code

    def check_after_restart(self, machine_now, headings):
        """Heads the stage of the check after the restart (`headings`: with a
        logon task, without one) and restarts the PC when it is on; returns
        the stage's command, folder and Reading. The logon task starts the
        program; with no task at logon (the program's quit button removes it
        while its check still waits) the user starts it after the logon, as a
        person would."""
        task = bool(machine_now.tasks)
        self.printer.heading(headings[0] if task else f"{headings[1]} (no logon task starts it)")
        if not machine_now.powered_off:
            self.printer.say(f"the PC restarts (power cycle {self.machine.power_cycle()})")
        reading = Reading(self.printer.say, self.printer.progress, check_pending=True,
                          by_logon=task)
        if task:  # the logon powers the PC on
            logon = [str(self.fwsim), "logon", str(self.machine.folder)]
            return logon, self.machine.folder, reading
        if machine_now.powered_off:
            self.printer.say(f"the PC powers on (power cycle {self.machine.power_cycle()})")
        self.printer.say(f"the user logs on and starts {WINDOWS_PROGRAM} (no task starts it at "
                         f"logon)")
        return [str(self.machine.program)], self.machine.program_folder, reading

    def tell_waiting(self, errors):
        """What the machine waits for, after an interruption outside a stage,
        on the Printer of the job's `errors`."""
        if self.machine is None:
            return
        try:
            waiting = outcome.waiting_lines(self.machine.show(), outcome.shown_path(self.fwsim),
                                            str(self.machine.folder))
        except MachineError:
            return
        for line in waiting or ():
            if line:
                errors.line(f"main job: {line}")

    def clean_up(self):
        if self.debug_copy is not None:
            self.debug_copy.unlink(missing_ok=True)

    def report(self, result, readings, before, after, elapsed):
        outcome.summary(self.printer, result,
                        outcome.drive_lines(self.machine, readings, before, after), elapsed,
                        self.clock_scale, self.machine, self.fwsim, after)


def main(argv):
    errors = Printer(sys.stderr)
    job = None
    try:
        # Within the try: a stop signal that came while the job started is
        # raised here.
        interruption.take_stop_signals()
        options = [arg for arg in argv[1:] if arg.startswith("-")]
        folders = [arg for arg in argv[1:] if not arg.startswith("-")]
        asked = any(option in ("-h", "--help") for option in options)
        unknown = [option for option in options
                   if option not in ("-h", "--help", "--until-power-off")]
        if asked or len(folders) != 1 or unknown:
            if not asked:
                errors.line(f"scripts/main-job: {_usage_error(unknown, folders)}")
            (Printer() if asked else errors).line(USAGE_TEXT)
            return 0 if asked else USAGE
        job = Job(Path(folders[0]).absolute(), Printer(), until_power_off=bool(options))
        job.check_build()
        job.check_display()
        job.prepare()
        return job.run()
    except (MachineError, PackageError, DisplayError) as error:
        # A build, package, display or machine the job cannot use (fwsim's
        # refusal of the machine among them): one line that says why.
        errors.line(f"main job: {error}")
        return USAGE
    except interruption.Stopped as stopped:  # outside the stages: no process of the job runs
        ended = outcome.interrupted(stopped)
        errors.line(f"main job: {ended.result}")
        if job is not None:
            job.tell_waiting(errors)
        return ended.code
    finally:
        if job is not None:
            job.clean_up()


USAGE_TEXT = ("usage: scripts/main-job BUILD_FOLDER [--until-power-off]\n"
              "  Runs the firmware update of the machine FLASHWRIGHT_MACHINE names (the default\n"
              "  machine when unset) with the program built in BUILD_FOLDER, across the power\n"
              "  cycle. With --until-power-off it stops once the program has powered the PC\n"
              "  off; the next run powers it on and logs on.")


def check_clock(scale, folder):
    """A machine's clock (FLASHWRIGHT_CLOCK_SCALE's scale for the run, else
    machine.json's) faster than the job can follow cannot be used."""
    if scale <= FASTEST_CLOCK_SCALE:
        return
    setting = os.environ.get("FLASHWRIGHT_CLOCK_SCALE")
    named = (f"FLASHWRIGHT_CLOCK_SCALE={setting}" if setting
             else f"the clock scale {scale:g} of {folder / 'machine.json'}")
    raise MachineError(f"{named}: a clock faster than the job can follow (it takes a scale up "
                       f"to {FASTEST_CLOCK_SCALE:g}, at which {SETTLE_MACHINE_SECONDS} s of the "
                       f"machine's clock still last as long as its pause of "
                       f"{follower.LONGEST_POLL_SECONDS:g} s between two looks at the program)")


def _usage_error(unknown, folders):
    """What is wrong with the command line, said before the usage."""
    if unknown:
        return f"unknown option {unknown[0]}"
    if not folders:
        return "no build folder given"
    return f"takes one build folder, not {len(folders)}: {' '.join(folders)}"


def own_debug_output():
    """An empty file, the job's own, for its processes' debugger output."""
    try:
        handle, path = tempfile.mkstemp(prefix="flashwright-job-", suffix=".log")
    except OSError as error:
        raise MachineError(f"cannot make a file for the program's debugger output in "
                           f"{tempfile.gettempdir()}: {error.strerror}") from None
    os.close(handle)
    return Path(path)
