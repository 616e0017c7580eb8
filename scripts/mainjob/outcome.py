"""What the job's stages came to, and the summary that says it."""

import os
import shlex
from pathlib import Path

import interruption
from follower import Ending, STAGE_LIMIT_MACHINE_SECONDS
from machine import CHECK_AFTER_RESTART, PROGRAM_FILE, PROGRAM_FOLDER
from program_output import ANOTHER_PROGRAM_RUNS, UNNAMED_DRIVE

OK = 0
FAILED = 1
# The summary's firmware, where the program read none.
NOT_READ = "not read"
NOT_READ_AT_ALL = "not read from the drive"


class Outcome:
    def __init__(self, code, result, waiting=None):
        self.code = code
        self.result = result
        # What the machine waits for and what to do, when the machine's state
        # does not tell it: (state, next).
        self.waiting = waiting


def after_program(reading, ending, package):
    """The outcome of the program's run, or None when the logon follows (the
    program powered the PC off for the restart)."""
    settled = _settled(reading, ending, "")
    if settled is not None:
        return settled
    if reading.powered_off:
        return None
    if reading.up_to_date:
        return _nothing_sent(reading, package)
    if ending == Ending.TIMED_OUT:
        return _timed_out()
    if reading.ready:
        return Outcome(FAILED, "not confirmed: the update waits for a restart the program did "
                               "not start")
    return Outcome(FAILED, "not confirmed: the program ended without a result")


def _nothing_sent(reading, package):
    """The program sent nothing and says the drive is up to date: what it
    found decides whether that is so."""
    if not reading.running:
        return Outcome(FAILED, "failed: the program read no firmware version from the drive "
                               "(it says: FW on device is already up to date)")
    if package.holds(reading.running):
        return Outcome(OK, f"nothing to do: the drive already runs the package's firmware "
                           f"{reading.running}")
    holds = ", ".join(package.firmware()) or "no firmware"
    if reading.mapped_folder and not package.has(reading.mapped_folder):
        found = (f"the package maps {reading.selected_key} to its folder "
                 f"{reading.mapped_folder}\\, which is missing from the package")
    elif reading.mapped_folder:
        found = f"the package maps {reading.selected_key} to its folder {reading.mapped_folder}\\"
    else:
        found = f"the package maps {reading.selected_key} to no folder"
    return Outcome(FAILED, f"not updated: the drive runs {reading.running} and {found} (the "
                           f"package holds {holds}; its mapping sends {package.entries()})")


def interrupted(stopped):
    """Ctrl-C, SIGTERM or SIGHUP (interruption.Stopped), which the job takes
    the same way; the exit code tells which."""
    return Outcome(stopped.code, stopped.result)


def waits_for_restart():
    return Outcome(OK, "waits for the restart, as asked (--until-power-off)")


def after_logon(reading, ending):
    """The outcome of the check after the restart: the program that the
    logon task started or, without a task, the user."""
    settled = _settled(reading, ending, " at logon")
    if settled is not None:
        return settled
    if ending == Ending.TIMED_OUT:
        return _timed_out()
    if reading.awaits_logon:
        return Outcome(FAILED, "not confirmed: no task started the program at logon")
    if reading.powered_off:
        found = ("found no drive after the restart" if reading.found_no_drive_after_restart
                 else f"found the drive {reading.drive} but did not check it")
        return Outcome(FAILED, f"not confirmed: the program {found}; it registered its task "
                               f"again and powered the PC off for another restart")
    return Outcome(FAILED, "not confirmed: the program ended at logon without checking the drive")


def _settled(reading, ending, where):
    """What ends any stage first: an interruption, a failure text, the check
    after a restart; None when none of them came."""
    if isinstance(ending, interruption.Stopped):
        return interrupted(ending)
    if reading.another_program:
        # What the stage read is the other program's; the machine is its.
        return Outcome(FAILED, f"failed{where}: another Flashwright runs on this PC: the program "
                               f"ended at once (exit code {ANOTHER_PROGRAM_RUNS}) and touched no "
                               f"drive",
                       ("another Flashwright runs on this PC; the job left the machine to it",
                        "run again once it has ended"))
    if reading.failure is not None:
        return Outcome(FAILED, f"failed{where}: {reading.failure}")
    if reading.check is not None:
        return _checked(reading)
    return None


def _checked(reading):
    expected, found, matches = reading.check
    if matches:
        return Outcome(OK, f"confirmed at logon: the drive runs {found}")
    return Outcome(FAILED, f"not confirmed at logon: the drive runs "
                           f"{found or 'no readable firmware'}, not {expected}")


def _timed_out():
    minutes = STAGE_LIMIT_MACHINE_SECONDS // 60
    return Outcome(FAILED, f"not confirmed: the program did not finish within {minutes} minutes "
                           f"of the machine's clock")


def duration(seconds):
    seconds = round(seconds)
    if seconds < 60:
        return f"{seconds} s"
    return f"{seconds // 60} min {seconds % 60} s"


def shown_path(path):
    """A path as the user typed it from here: relative when it lies below the
    current folder."""
    relative = os.path.relpath(path)
    return relative if not relative.startswith("..") else str(path)


def summary(printer, outcome, drive_and_firmware, elapsed, clock_scale, machine, fwsim, after):
    drive, firmware = drive_and_firmware
    tool = shown_path(fwsim)
    folder = str(machine.folder)
    printer.heading("Summary")
    printer.line(f"  drive:    {drive}")
    printer.line(f"  firmware: {firmware}")
    printer.line(f"  result:   {outcome.result}")
    waiting = outcome.waiting or waiting_lines(after, tool, folder)
    if waiting:
        printer.line(f"  state:    {waiting[0]}")
        if waiting[1]:
            printer.line(f"  next:     {waiting[1]}")
    clock = "" if clock_scale == 1 else f" (the machine's clock runs {clock_scale:g} times as fast)"
    printer.line(f"  elapsed:  {duration(elapsed)}{clock}")
    printer.line(f"  machine:  {folder}")
    printer.line("  to look further:")
    for command, what in ((f"{tool} show {folder}",
                           "drives and their firmware slots, registry, tasks, files"),
                          (f"{tool} trace {folder} --requests --last 40",
                           "the last requests the drives received"),
                          (f"less {machine.debug_log}", "the program's debugger output")):
        printer.line(f"    {command}")
        printer.line(f"        {what}")


def waiting_lines(after, tool, folder):
    """What the machine waits for while the program's check after a restart
    is still to come, and what to do: (state, next). Without a logon task
    the user starts the program after the logon, as the next run does. With
    no check to come, what else the program left (left_lines), or None when
    it left nothing."""
    if not after.check_pending:
        return left_lines(after)
    tasks = ", ".join(f'"{task}"' for task in after.tasks)
    starts = f", logon task {tasks}" if tasks else "; no logon task starts the program"
    waits = (f"the program's check of the update waits for a restart (DeviceState "
             f"{CHECK_AFTER_RESTART}{starts})")
    if tasks:
        start = ("log on", f"{tool} logon {folder}")
    else:
        program = shlex.quote(str(Path(folder, PROGRAM_FOLDER, PROGRAM_FILE)))
        start = ("start the program", f"FLASHWRIGHT_MACHINE={shlex.quote(folder)} {program}")
    if after.powered_off and tasks:  # the logon powers the PC on
        return (f"the PC is off; {waits}",
                f"run again to power it on and log on, or log on yourself: {start[1]}")
    if after.powered_off:
        return (f"the PC is off; {waits}",
                f"run again to power it on and {start[0]}, or do it yourself: {tool} "
                f"power-cycle {folder}, then {start[1]}")
    return (f"the PC is on; {waits}{_held(after)}",
            f"run again to restart the PC and {start[0]}, or do it yourself: {tool} power-cycle "
            f"{folder}, then {start[1]}")


def left_lines(after):
    """What the program left on the machine besides a check after a restart
    (a run cut short between its steps): its state other than idle, a logon
    task, which starts the program again at the next logon, or firmware a
    drive took for its next reset. (state, None), or None when it left none
    of them."""
    state = after.registry.get("DeviceState")
    state = state if isinstance(state, int) else 0
    held = _held(after)
    if not state and not after.tasks and not held:
        return None
    tasks = ", ".join(f'"{task}"' for task in after.tasks)
    power = "off" if after.powered_off else "on"
    if not state and not after.tasks:
        # Stopped after the activation, before the program stored its check:
        # the next reset runs the new firmware, and no program checks it.
        return (f"the PC is {power}{held}, and no check of the update waits for the restart "
                f"(DeviceState 0)", None)
    if not state:
        return (f"the PC is {power}; the program left its logon task {tasks} with no work "
                f"waiting (DeviceState 0): the next logon starts the program{held}", None)
    starts = f", logon task {tasks}" if tasks else "; no logon task starts the program"
    return (f"the PC is {power}; the program's work waits for a restart (DeviceState "
            f"{state}{starts}){held}", None)


def _held(after):
    """"; nvme1 holds C1200R11 for its next reset" for each drive whose next
    reset activates other firmware, as the machine lists its slots."""
    return "".join(f"; {key} holds {revision} for its next reset"
                   for key, revision in sorted(after.pending.items()))


def drive_lines(machine, readings, before, after):
    """The summary's drive and firmware: the drive the program found, else the
    one it stored for the check after the restart; its firmware before and
    after (_firmware). A stage whose program ended because another one runs
    tells nothing of this job's drive: its program read nothing."""
    restarted = any(r.check_pending for r in readings)
    readings = [r for r in readings if not r.another_program]
    name = next((r.drive for r in readings if r.drive), None)
    if name == UNNAMED_DRIVE:
        return (f"a drive the program read no model or serial from (listed as "
                f"\"{UNNAMED_DRIVE}\")", NOT_READ_AT_ALL)
    serial = name.rpartition(" ")[2] if name else str(before.registry.get("SerialNum", "")).strip()
    if not serial:
        # No drive the program read, nor one its kept state names: no
        # firmware of any drive to tell.
        return "no drive was selected", NOT_READ
    key, route, model = machine.drive(serial)
    model = model or (name.rpartition(" ")[0] if name else "?")
    drive = f"{model}, serial {serial}" + (f" ({key}, {route})" if key else "")
    return drive, _firmware(readings, restarted, before, after, key)


def _firmware(readings, restarted, before, after, key):
    """The drive's firmware before and after, as the program read it from the
    drive in this job or as the state it kept tells it, "not read" otherwise:
    what fwsim show lists of a drive the program did not read (a dropped one
    still shows its slots) the PC never saw. Before: what the program's run
    read, else the version kept for the check after the restart. After: what
    the check after the restart read (`restarted`: the job restarted the PC,
    whatever its program then did); without a restart in this job, what the
    program's run read, and the firmware that the drive (`key`) took for its
    next reset: as the machine lists the drive's slots, which it does for an
    NVMe drive on PCIe, from the activation on, whether or not the program
    stored its check; for another drive, as the program's kept state for the
    check after the restart names it."""
    runs = [r for r in readings if not r.check_pending]
    checks = [r for r in readings if r.check_pending]
    first = next((r.running for r in runs if r.running), None)
    kept = before.registry.get("FwVerDevice") if before.check_pending else None
    if first is None and isinstance(kept, str) and kept:
        first = kept
    if restarted:  # only what was read after the restart tells
        last = next((read for read in map(_read_in, reversed(checks)) if read), None)
        if last is None and checks and checks[-1].found_no_drive_after_restart:
            return (f"{first or NOT_READ} -> {NOT_READ}: the program found no drive after the "
                    f"restart")
    else:
        last = next((r.running for r in reversed(runs) if r.running), None)
    if first is None and last is None:
        return NOT_READ_AT_ALL
    firmware = f"{first or NOT_READ} -> {last or NOT_READ}"
    waits = after.pending.get(key)
    if key not in after.firmware and after.check_pending:
        waits = after.registry.get("FwVerFile")
    if not restarted and last and isinstance(waits, str) and waits:
        firmware += f" ({waits} waits for the next reset)"
    return firmware


def _read_in(reading):
    """The firmware the program read of the drive in a stage: the check's,
    else the selection's."""
    return (reading.check[1] if reading.check else None) or reading.running
