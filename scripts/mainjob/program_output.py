"""What the program's debugger output and the machine's trace say, as steps
in plain words and as the facts the job's outcome rests on.

One Reading takes one stage of the job (the program's run, or the logon that
starts it again): the debugger lines and trace records of that stage, in the
order they were written. It says each step once, through `say`, and keeps the
facts: the drive, its firmware as the program read it, the check after the
restart, a failure text, a power-off.
"""

import re
from pathlib import PureWindowsPath

from machine import PROGRAM_FILE

# The window's status label (IDC_STATIC_STATUS): offscreen, each text it comes
# to show is a debugger line "Label 1004: "<text>"".
STATUS_LABEL = 1004

# Texts of the status label that are not a failure: the update is ready for
# the restart, or there is nothing to send. Any other text on it is a failure.
READY_TEXTS = ("New firmware is ready for device", "固件更新成功", "All processes are completed",
               "所有过程已完成")
UP_TO_DATE_TEXTS = ("FW on device is already up to date", "此设备固件已是最新版本")
# The name the program lists a drive under when it read no model and serial.
UNNAMED_DRIVE = "Quenrix Disk"
# The program's exit code when another Flashwright runs on the PC: it ends
# at once and touches no drive.
ANOTHER_PROGRAM_RUNS = 183

# Message boxes: the result of the check after the restart, and the boxes
# that end a run with a failure (by caption or by text).
UPDATE_DONE = "Fw Update Done"
FAILURE_CAPTIONS = ("System Error", "系统错误")
FAILURE_BOX_TEXTS = ("Fw Update Fail", "Do not support differ device", "This tool only support",
                     "当前工具只支持")

_DEBUG = {
    "scan": re.compile(r"^DeviceOperation::Scan\w+ -> |^CTestThread::ScanNewNvmeDevice -> "),
    "found": re.compile(r"OnUpdateQxDeviceList -> devId : (?P<name>.*?) , index : \d+"),
    "selected": re.compile(r"OnSelectDevice -> FW Version (?P<running>[^\\]*)\\(?P<nand>\S*)"
                           r" -> (?P<folder>.*?)\\?$"),
    "package": re.compile(r"GetFwVersionFromFile -> FW version: (?P<version>\S+)"),
    "image": re.compile(r"Get fw crc: (?P<crc>0x[0-9a-fA-F]+)"),
    "attempt": re.compile(r"UpdateFirmware\w* -> Retry index: (?P<attempt>\d+)"),
    "piece": re.compile(r"dataToTx: (?P<size>\d+), dataAlreadyTx: (?P<offset>\d+)"),
    # The image's last piece is followed by its activation (the NVMe commit,
    # or the engine's closing download of no bytes).
    "activating": re.compile(r"\] Active fw\.\.\.|dataAlreadyTx: \d+, bResult: "),
    "activated": re.compile(r"UpdateFirmware\w* -> \[DUT \d+\] Active fw pass"),
    "activation": re.compile(r"^\s*FirmwareUpgrade - firmware activate, (?P<answer>.*?)\.?$"),
    "check": re.compile(r"CheckFwVerAfterUpdate -> (?P<expected>\S*) VS (?P<read>.*) "
                        r"(?P<first>\d) (?P<second>\d)$"),
    "label": re.compile(r"^Label (?P<id>\d+): \"(?P<text>.*)\"$"),
    # What schtasks answered the program, which it logs.
    "task": re.compile(r"^SUCCESS: The scheduled task \"(?P<task>[^\"]+)\" "
                       r"(?P<done>has successfully been created|was successfully deleted)"),
}
_BOX = re.compile(r"^MessageBox \"(?P<caption>[^\"]*)\": \"(?P<text>.*)\" -> (?P<answer>ID\w+) "
                  r"\((?P<how>[^)]*)\)$", re.DOTALL)


def starts_with_any(text, prefixes):
    return any(text.startswith(prefix) for prefix in prefixes)


def _names_the_program(image):
    """Whether a process the machine started runs the program's file."""
    return isinstance(image, str) and PureWindowsPath(image).name.lower() == PROGRAM_FILE.lower()


class Reading:
    """One stage of the job as the program's output tells it."""

    def __init__(self, say, progress, check_pending=False, by_logon=False):
        self._say = say
        self._progress = progress
        self.check_pending = check_pending  # the program starts with the check after a restart
        self.drive = None                   # "QRX QC1200 512GB QC12A0000000001"
        self.running = None                 # the firmware the program read from the drive
        self.selected_key = None            # what it looked up in the package's mapping
        self.mapped_folder = None           # the folder the mapping gave ("" for none)
        self.package = None                 # the package's firmware for it
        self.check = None                   # (expected, read, matches)
        self.failure = None                 # the failure text that ended the stage
        self.up_to_date = False
        self.ready = False                  # the update waits for the restart
        self.confirmed = False
        self.powered_off = False
        self.activated = False
        self.task_started = False
        self.another_program = False        # the program ended: another one runs on the PC
        self._programs = set()              # the pids the machine started the program under
        self._by_logon = by_logon           # the logon task starts the program of this stage
        self._leader = None                 # the pid of the process the job started
        self._scanning = False
        self._pieces = 0
        self._sent = 0
        self._box = None                    # a message box whose text runs over lines
        self._state_told = False

    @property
    def found_no_drive_after_restart(self):
        """The check after the restart found no drive: the program powered the
        PC off for another restart, or gave the update up with a failure
        text, without naming one."""
        return (self.check_pending and not self.drive
                and (self.powered_off or self.failure is not None))

    @property
    def awaits_logon(self):
        """The stage's program is not started yet: the logon comes first."""
        return self._by_logon and not self.task_started

    def started(self, pid):
        """The job started the stage's process (the program, or the logon)
        under `pid`: the machine's records of other processes (a logon or a
        program started by hand meanwhile) are not this stage's."""
        self._leader = pid

    def starts_its_task(self, record):
        """The record of the stage's own logon starting a logon task."""
        return (self._by_logon and record.get("type") == "logon-task"
                and self._own(record, "logon_pid"))

    def _own(self, record, field):
        """Whether the process a record names in `field` (the one that did
        it) is the one the job started for the stage: a power-on by a logon
        or a restart started by hand meanwhile is not the job's."""
        return self._leader is not None and record.get(field) == self._leader

    # -- the debugger output ------------------------------------------------

    def debug_line(self, line):
        line = line.rstrip("\r\n")
        if self._box is not None:
            self._box.append(line)
            if " -> ID" in line:
                self._message_box("\n".join(self._box))
                self._box = None
            return
        if line.startswith("MessageBox \""):
            if " -> ID" in line:
                self._message_box(line)
            else:
                self._box = [line]
            return
        for name, pattern in _DEBUG.items():
            match = pattern.search(line)
            if match:
                getattr(self, "_" + name)(match)
                return

    def _scan(self, _match):
        if not self._scanning and self.drive is None:
            self._scanning = True
            self._tell("scanning for drives")

    def _found(self, match):
        self.drive = match["name"].strip()
        if self.drive == UNNAMED_DRIVE:
            self._tell(f"found a drive it read no model or serial from (it lists it as "
                       f"\"{UNNAMED_DRIVE}\")")
        else:
            self._tell(f"found the drive {self.drive}")

    def _selected(self, match):
        self.running = match["running"]
        self.selected_key = f"{match['running']}\\{match['nand']}"
        self.mapped_folder = folder = match["folder"]
        if not self.running:
            self._tell("selected it: the program read no firmware version from it")
            return
        whereto = (f"the package maps it to its folder {folder}\\" if folder
                   else f"the package maps {self.selected_key} to no folder")
        self._tell(f"selected it: it runs {self.running}; {whereto}")

    def _package(self, match):
        self.package = match["version"]
        self._tell(f"the package's firmware for it: {self.package}")

    def _image(self, match):
        self._tell(f"checked the package's image against the drive and built the update "
                   f"(CRC {match['crc']})")

    def _attempt(self, match):
        attempt = int(match["attempt"])
        if attempt > 1:
            self._tell(f"attempt {attempt}: sending the image again")

    def _piece(self, match):
        self._pieces += 1
        self._sent = int(match["offset"]) + int(match["size"])
        self._progress(f"sending the image: piece {self._pieces}, {self._sent // 1024} KiB")

    def _activating(self, _match):
        self._end_pieces(whole=True)

    def _activated(self, _match):
        self._end_pieces(whole=True)
        self.activated = True
        self._tell("the drive took the new firmware: it runs it after the next reset")

    def _activation(self, match):
        self._end_pieces(whole=True)
        answer = match["answer"]
        if not answer.startswith("succeeded"):
            self._tell(f"the drive refused the activation: {answer}")

    def _check(self, match):
        read = match["read"].split()
        found = read[-1] if read else ""
        matches = match["first"] == "1" or match["second"] == "1"
        self.check = (match["expected"], found, matches)
        if matches:
            self.confirmed = True
            self._tell(f"confirmed: after the restart the drive runs {found}, "
                       f"as the update expected")
        else:
            self._tell(f"after the restart the drive runs {found or 'no readable firmware'}, "
                       f"not {match['expected']}")

    def _label(self, match):
        if int(match["id"]) != STATUS_LABEL:
            return
        text = match["text"]
        if starts_with_any(text, UP_TO_DATE_TEXTS):
            self.up_to_date = True
            self._tell(f"the window says: {text}")
        elif starts_with_any(text, READY_TEXTS):
            self.ready = True
            self._tell(f"the window says: {text}")
        else:
            self._fail(text)

    def _task(self, match):
        if match["done"].endswith("created"):
            # The program stores its state just before it registers the task:
            # said here when the trace's record of it has not been read yet.
            self._state_stored()
            self._tell(f"registered the task \"{match['task']}\" that starts it at the next logon")
        else:
            self._tell(f"removed its logon task \"{match['task']}\"")

    def _message_box(self, record):
        match = _BOX.match(record)
        if match is None:
            return
        text = match["text"].strip()
        if text.startswith(UPDATE_DONE):
            self._tell(f"the program says: {text}")
        elif match["caption"] in FAILURE_CAPTIONS or starts_with_any(text, FAILURE_BOX_TEXTS):
            self._fail(text)
        else:
            self._tell(f"the program asks: \"{text}\" and takes {match['answer']} ({match['how']})")

    def _fail(self, text):
        if self.failure is None:
            self.failure = text
            self._tell(f"the program reports a failure: {text}")

    # -- the machine's trace ------------------------------------------------

    def trace_record(self, record):
        kind = record.get("type")
        if kind == "power-off":
            self.powered_off = True
            self._tell("the program powered the PC off")
        elif kind == "power-cycle":
            if self._own(record, "by_pid"):
                self._tell(f"the PC powers on (power cycle {record.get('power_cycles', '?')})")
        elif self.starts_its_task(record):
            self.task_started = True
            self._tell(f"the user logs on: the task \"{record.get('task', '?')}\" starts "
                       f"{record.get('command', '?')}")
        elif (kind == "registry" and record.get("op") == "set"
              and record.get("value") == "DeviceState"):
            self._state_stored()
        elif (kind == "process-start" and self._by_logon and self._own(record, "parent_pid")
              and _names_the_program(record.get("image"))):
            # The program the stage's logon started; a program the job
            # starts itself tells its exit code to the job directly.
            self._programs.add(record.get("pid"))
        elif (kind == "process-exit" and record.get("pid") in self._programs
              and record.get("exit_code") == ANOTHER_PROGRAM_RUNS):
            self.program_exited(ANOTHER_PROGRAM_RUNS)

    def program_exited(self, code):
        """The stage's program ended with `code` (the job started it, or the
        logon task did)."""
        if code == ANOTHER_PROGRAM_RUNS and not self.another_program:
            self.another_program = True
            self._tell(f"the program ended at once: another Flashwright runs on this PC (exit "
                       f"code {code}); it touched no drive")

    def _state_stored(self):
        """The state for the check after the restart, stored once the drive
        took the new firmware: the update then waits for the restart,
        whether or not the window says so."""
        if self.activated and not self._state_told:
            self._state_told = True
            self.ready = True
            self._tell("stored its state for the check after the restart (DeviceState)")

    # -- saying it ----------------------------------------------------------

    def finish(self):
        """Ends the progress line of the pieces, if one is open: the stage
        ended before the image was activated."""
        self._end_pieces()

    def _end_pieces(self, whole=False):
        """The line that stays for the pieces sent: the whole image once its
        activation follows; else the send stopped part way (a piece refused,
        the program stopped or interrupted)."""
        if self._pieces:
            pieces = "piece" if self._pieces == 1 else "pieces"
            sent = f"{self._pieces} {pieces}, {self._sent // 1024} KiB"
            self._progress(None, f"sent the image: {sent}" if whole else
                           f"sent part of the image: {sent} (the send stopped before the "
                           f"activation)")
            self._pieces = 0
            self._sent = 0

    def _tell(self, text):
        self._end_pieces()
        self._say(text)
