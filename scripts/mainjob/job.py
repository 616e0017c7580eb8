"""The main job on a built tree: installs the program and the sample package
on the machine, runs the update across the power cycle while it prints each
step as it happens, and ends with a summary. Exit code 0 when the update is
confirmed (or the drive already runs the package's firmware), 1 when it
failed, was not confirmed or could not be done, 2 when the build or the
machine cannot be used, 130 when interrupted."""

import os
import sys
import time
from pathlib import Path

import follower
import outcome
from follower import STAGE_LIMIT_MACHINE_SECONDS
from machine import Machine, MachineError
from package import Package
from printer import Printer
from program_output import Reading

USAGE = 2
# A program that has shown its result and then adds nothing for this long
# (machine seconds) waits on a person.
SETTLE_MACHINE_SECONDS = 10


def has_display():
    shown = os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")
    return bool(shown) and os.environ.get("QT_QPA_PLATFORM") != "offscreen"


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
        self.display = has_display()
        self.environment = dict(os.environ)
        if not self.display:
            self.environment["QT_QPA_PLATFORM"] = "offscreen"
        self.machine = None
        self.package = None
        self.clock_scale = 1.0
        self.output = None

    def check_build(self):
        for needed in (self.fwsim, self.build / "Flashwright" / "Flashwright",
                       self.build / "package" / "Res"):
            if not needed.exists():
                raise MachineError(f"{needed} is missing: build {self.build} first")

    def prepare(self):
        self.machine = Machine.find(self.fwsim, os.environ.get("FLASHWRIGHT_MACHINE"))
        self.environment["FLASHWRIGHT_MACHINE"] = str(self.machine.folder)
        self.machine.capture_debug_output()
        self.machine.install(self.build, unattended=not self.display)
        self.package = Package.read(self.machine.program_folder / "Res")
        self.printer.line(f"Machine: {self.machine.folder}")
        if self.display:
            minutes = STAGE_LIMIT_MACHINE_SECONDS // 60
            self.printer.line(f"A window opens: choose Update, answer its questions and close it "
                              f"once it shows its result (a program still open after {minutes} "
                              f"minutes of the machine's clock is stopped).")
        else:
            self.printer.line("No display: the program runs offscreen and unattended (LAZY_MODE).")
        # What the program and the logon print (Qt's and the libraries'
        # notes) stays in the machine's folder.
        self.output = open(self.machine.folder / "program-output.log", "wb")

    def stage(self, command, cwd, reading, quiet):
        files = follower.tails(self.machine)
        process = follower.start(command, cwd, self.environment, self.output)
        # With a display a person answers the program and closes its window.
        ending = follower.follow(process, files, reading, self.clock_scale,
                                 quiet_for_result=(lambda _: None) if self.display else quiet)
        reading.finish()
        return ending

    def run(self):
        started = time.monotonic()
        before = self.machine.show()
        self.clock_scale = before.clock_scale
        readings = []
        result = None
        if before.powered_off:
            self.printer.heading("The PC is off after an earlier run: power on and log on")
        elif before.check_pending:
            # The program's check after the restart is due, but the PC has
            # not been powered off since this job last saw it: only a
            # restart makes the check mean anything.
            self.printer.heading("An earlier run left the update waiting for a restart: "
                                 "restart the PC and log on")
            self.printer.say(f"the PC restarts (power cycle {self.machine.power_cycle()})")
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
                self.printer.heading("Power on and log on: the logon task starts the program again")
        if result is None:
            reading = Reading(self.printer.say, self.printer.progress, check_pending=True,
                              by_logon=True)
            readings.append(reading)
            ending = self.stage([str(self.fwsim), "logon", str(self.machine.folder)],
                                self.machine.folder, reading, logon_quiet)
            result = outcome.after_logon(reading, ending)
        after = self.machine.show()
        self.report(result, readings, before, after, time.monotonic() - started)
        return result.code

    def tell_waiting(self):
        """What the machine waits for, after an interruption outside a stage."""
        try:
            waiting = outcome.waiting_lines(self.machine.show(), outcome.shown_path(self.fwsim),
                                            str(self.machine.folder))
        except (MachineError, KeyboardInterrupt):
            return
        if waiting:
            print(f"main job: {waiting[0]}\nmain job: {waiting[1]}", file=sys.stderr)

    def report(self, result, readings, before, after, elapsed):
        outcome.summary(self.printer, result,
                        outcome.drive_lines(self.machine, readings, before, after), elapsed,
                        self.clock_scale, self.machine, self.fwsim, after)


def main(argv):
    options = [arg for arg in argv[1:] if arg.startswith("-")]
    folders = [arg for arg in argv[1:] if not arg.startswith("-")]
    if len(folders) != 1 or any(option != "--until-power-off" for option in options):
        print("usage: scripts/main-job BUILD_FOLDER [--until-power-off]\n"
              "  Runs the firmware update of the machine FLASHWRIGHT_MACHINE names (the default\n"
              "  machine when unset) with the program built in BUILD_FOLDER, across the power\n"
              "  cycle. With --until-power-off it stops once the program has powered the PC\n"
              "  off; the next run powers it on and logs on.", file=sys.stderr)
        return USAGE
    printer = Printer()
    job = Job(Path(folders[0]).absolute(), printer, until_power_off=bool(options))
    try:
        job.check_build()
        job.prepare()
    except MachineError as error:
        print(f"main job: {error}", file=sys.stderr)
        return USAGE
    try:
        return job.run()
    except MachineError as error:
        print(f"main job: {error}", file=sys.stderr)
        return outcome.FAILED
    except KeyboardInterrupt:  # between the stages: no process of the job runs
        print("main job: interrupted", file=sys.stderr)
        job.tell_waiting()
        return outcome.INTERRUPTED
