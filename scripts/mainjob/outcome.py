"""What the job's stages came to, and the summary that says it."""

import os

from follower import Ending, STAGE_LIMIT_MACHINE_SECONDS

OK = 0
FAILED = 1
INTERRUPTED = 130


class Outcome:
    def __init__(self, code, result):
        self.code = code
        self.result = result


def after_program(reading, ending):
    """The outcome of the program's run, or None when the logon follows (the
    program powered the PC off for the restart)."""
    settled = _settled(reading, ending, "", "after the earlier restart")
    if settled is not None:
        return settled
    if reading.powered_off:
        return None
    if reading.up_to_date:
        return Outcome(OK, "nothing to do: the drive already runs the package's firmware")
    if ending == Ending.TIMED_OUT:
        return _timed_out()
    if reading.ready:
        return Outcome(FAILED, "not confirmed: the update waits for a restart the program did "
                               "not start")
    return Outcome(FAILED, "not confirmed: the program ended without a result")


def waits_for_restart(folder):
    return Outcome(OK, f"waits for the restart: the next run powers the PC on and logs on "
                       f"(so does fwsim logon {folder})")


def after_logon(reading, ending):
    settled = _settled(reading, ending, " at logon", "at logon")
    if settled is not None:
        return settled
    if ending == Ending.TIMED_OUT:
        return _timed_out()
    if not reading.task_started:
        return Outcome(FAILED, "not confirmed: no task started the program at logon")
    if reading.powered_off:
        found = (f"found the drive {reading.drive} but did not check it" if reading.drive
                 else "found no drive after the restart")
        return Outcome(FAILED, f"not confirmed: the program {found}; it registered its task "
                               f"again and powered the PC off for another restart")
    return Outcome(FAILED, "not confirmed: the program ended at logon without checking the drive")


def _settled(reading, ending, where, when):
    """What ends any stage first: an interruption, a failure text, the check
    after a restart; None when none of them came."""
    if ending == Ending.INTERRUPTED:
        return Outcome(INTERRUPTED, "interrupted")
    if reading.failure is not None:
        return Outcome(FAILED, f"failed{where}: {reading.failure}")
    if reading.check is not None:
        return _checked(reading, when)
    return None


def _checked(reading, when):
    expected, found, matches = reading.check
    if matches:
        return Outcome(OK, f"confirmed {when}: the drive runs {found}")
    return Outcome(FAILED, f"not confirmed {when}: the drive runs {found or 'no readable firmware'}"
                           f", not {expected}")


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


def summary(printer, outcome, drive_and_firmware, elapsed, clock_scale, machine, fwsim):
    drive, firmware = drive_and_firmware
    printer.heading("Summary")
    printer.line(f"  drive:    {drive}")
    printer.line(f"  firmware: {firmware}")
    printer.line(f"  result:   {outcome.result}")
    clock = "" if clock_scale == 1 else f" (the machine's clock runs {clock_scale:g} times as fast)"
    printer.line(f"  elapsed:  {duration(elapsed)}{clock}")
    printer.line(f"  machine:  {machine.folder}")
    tool = shown_path(fwsim)
    folder = str(machine.folder)
    printer.line("  to look further:")
    for command, what in ((f"{tool} show {folder}",
                           "drives and their firmware slots, registry, tasks, files"),
                          (f"{tool} trace {folder} --last 40", "the last requests of the drives"),
                          (f"less {machine.debug_log}", "the program's debugger output")):
        printer.line(f"    {command}")
        printer.line(f"        {what}")


def drive_lines(machine, readings, before, after):
    """The summary's drive and firmware: the drive the program found, else the
    one it stored for the check after the restart; its firmware before and
    after as the drive reports it (fwsim show), else as the program read it."""
    name = next((r.drive for r in readings if r.drive), None)
    serial = name.rpartition(" ")[2] if name else str(before.registry.get("SerialNum", "")).strip()
    if not serial:
        return "no drive was selected", "?"
    key, route, model = machine.drive(serial)
    model = model or (name.rpartition(" ")[0] if name else "?")
    drive = f"{model}, serial {serial}" + (f" ({key}, {route})" if key else "")
    read_before = next((r.running for r in readings if r.running),
                       before.registry.get("FwVerDevice"))
    read_after = next((r.check[1] for r in reversed(readings) if r.check), None)
    first = before.firmware.get(key) or read_before or "?"
    last = after.firmware.get(key) or read_after or "?"
    firmware = f"{first} -> {last}"
    if key in after.pending:
        firmware += f" ({after.pending[key]} waits for the next reset)"
    return drive, firmware
