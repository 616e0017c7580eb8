"""The machine the job runs on, as fwsim shows it and machine.json describes
it, and the program installed in its program folder."""

import errno
import fcntl
import json
import os
import re
import shutil
import subprocess
from pathlib import Path

# C:\Program Files\Flashwright\ on the machine's drive C: (drive_c).
PROGRAM_FOLDER = Path("drive_c", "Program Files", "Flashwright")
PROGRAM_FILE = "Flashwright.exe"
WINDOWS_PROGRAM = "C:\\Program Files\\Flashwright\\" + PROGRAM_FILE
# Unattended offscreen: the program starts the update by itself, waits 2 s
# before it powers the PC off and closes 3 s after the confirmed update.
UNATTENDED_SETTINGS = "[AP_SECTION]\r\nLAZY_MODE=1\r\nAUTO_CLOSE_WAIT=3\r\nREBOOT_WAIT=2\r\n"
CHECK_AFTER_RESTART = 11  # DeviceState while the check after the restart is pending
# The name a running program holds on the PC (its one-program-per-PC mutex):
# fwsim show lists it while a program runs.
ONE_PROGRAM_NAME = "Global\\Flashwright.OneProgramPerPC"
# The deepest nesting of objects and lists in machine.json (the document is
# the first level), as the machine's loader allows it.
DEEPEST_NESTING = 64


class MachineError(Exception):
    """A machine the job cannot use; the text says why."""


class Snapshot:
    """What `fwsim show` says of the machine at one moment."""

    def __init__(self, text):
        self.text = text
        first = re.match(r"Machine (?P<folder>.*) \(template (?P<template>.*)\)$",
                         text.splitlines()[0] if text else "")
        self.template = first["template"] if first else "?"
        scale = re.search(r"^Clock: scale (?P<scale>[0-9.e+-]+)", text, re.MULTILINE)
        self.clock_scale = float(scale["scale"]) if scale else 1.0
        self.powered_off = re.search(r"^Power: off", text, re.MULTILINE) is not None
        # "  "flashwright_autorun"  /sc ONLOGON" under "Scheduled tasks:": the
        # tasks that a logon starts.
        tasks = re.search(r"^Scheduled tasks:\n(?P<lines>(?:  .*\n)*)", text, re.MULTILINE)
        self.tasks = re.findall(r'^  "(?P<name>[^"]+)"  /sc ONLOGON\b',
                                tasks["lines"] if tasks else "", re.MULTILINE | re.IGNORECASE)
        # "Object names held by running processes:" and a name a line.
        held = re.search(r"^Object names held by running processes:\n(?P<lines>(?:  .*\n)*)",
                         text, re.MULTILINE)
        self.held_names = [line[2:] for line in (held["lines"] if held else "").splitlines()]
        # "  nvme1  runs C1200R10 from slot 1; the next reset activates slot 2 (C1200R11)"
        self.firmware = {}
        self.pending = {}
        for match in re.finditer(r"^  (?P<key>\S+)  runs (?P<revision>\S+) from slot \d+; "
                                 r"(?:the next reset activates slot \d+ \((?P<next>[^)]*)\))?",
                                 text, re.MULTILINE):
            self.firmware[match["key"]] = match["revision"]
            if match["next"]:
                self.pending[match["key"]] = match["next"]
        # The program's values: "  Name = "text"" or "  Name = 11 (0xB)".
        self.registry = {}
        values = re.search(r"^Registry HKEY_CURRENT_USER\\SOFTWARE\\Flashwright:\n"
                           r"(?P<lines>(?:  .*\n)*)", text, re.MULTILINE)
        for line in values["lines"].splitlines() if values else []:
            value = re.match(r"^  (?P<name>\S+) = (?:\"(?P<text>.*)\"|(?P<number>\d+))", line)
            if value:
                self.registry[value["name"]] = (value["text"] if value["text"] is not None
                                                else int(value["number"]))

    @property
    def check_pending(self):
        return self.registry.get("DeviceState") == CHECK_AFTER_RESTART

    @property
    def program_runs(self):
        """A Flashwright runs on the PC now (one started by hand, say)."""
        return ONE_PROGRAM_NAME in self.held_names


class Machine:
    def __init__(self, fwsim, folder):
        self.fwsim = fwsim
        self.folder = Path(folder)
        self.description = {}  # machine.json, once check() has found it sound
        self._held = None  # the machine folder, open while this job holds it

    @staticmethod
    def find(fwsim, named):
        """The machine FLASHWRIGHT_MACHINE names, or the default machine's
        folder (made here; fwsim show creates the machine in it on first
        use); a named folder without a machine is refused. Nothing of a
        machine is read: the job holds it first."""
        if named:
            folder = Path(os.path.abspath(named))  # from where the job was started
            if not (folder / "machine.json").is_file():
                raise MachineError(f"no machine in {folder} (create one with: "
                                   f"{fwsim} new {folder})")
            return Machine(fwsim, folder)
        folder = default_folder()
        try:
            folder.mkdir(parents=True, exist_ok=True)
        except OSError as error:
            raise MachineError(f"cannot make the default machine's folder {folder}: "
                               f"{error.strerror}") from None
        return Machine(fwsim, folder)

    def hold(self):
        """Takes the machine for this job alone until the job ends: a lock
        on the machine's folder (the folder itself, so that taking it writes
        nothing). A second job would start a program beside the first job's,
        read the first job's lines as its own and write over its log. The
        lock is the job's own: the processes it starts do not inherit it."""
        try:
            held = os.open(self.folder, os.O_RDONLY | os.O_DIRECTORY)
        except OSError as error:
            raise MachineError(f"cannot open {self.folder}: {error.strerror}") from None
        try:
            fcntl.flock(held, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except OSError as error:
            os.close(held)
            if error.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                raise MachineError(f"the machine {self.folder} is in use by another job: run "
                                   f"again once that job has ended") from None
            raise MachineError(f"cannot lock {self.folder}: {error.strerror}") from None
        self._held = held

    def check(self):
        """The machine as fwsim shows it, before the job changes anything: the
        machine's own loader takes machine.json first, and a file it refuses
        (not JSON, not a machine, a value out of range) makes a machine the
        job cannot use, as does one the job cannot read itself, one whose
        registry the job cannot read or that lost it (_check_registry), or
        one that another Flashwright runs on."""
        try:
            snapshot = self.show()
        except MachineError as error:
            raise MachineError(f"the machine cannot be used: {error}") from None
        if snapshot.program_runs:
            # Its folder is the one the job installs into, and its drives
            # are its own: the job leaves the machine to it.
            raise MachineError(f"another Flashwright runs on the machine {self.folder}: run "
                               f"again once it has ended")
        path = self.folder / "machine.json"
        description = read_json(path)
        if not isinstance(description, dict):
            raise MachineError(f"{path} is not a machine: it holds no JSON object")
        self._check_registry(snapshot)
        self.description = description
        return snapshot

    def _check_registry(self, snapshot):
        """The registry holds the program's state, its check after a restart
        among it. fwsim show lists a registry.json it cannot read as one in
        which the program stored nothing, and the job, as the program, would
        then take a check that waits for a first run: the program finds its
        drive up to date and waits on a person, the job waits its whole limit
        and leaves the logon task behind. So a registry.json that cannot be
        read makes a machine the job cannot use, and so does none at all
        while the PC is off (the program powers it off for that check once
        it has stored its state)."""
        path = self.folder / "registry.json"
        if not path.exists():
            if snapshot.powered_off:
                raise MachineError(f"the machine cannot be used: {path} is missing while the PC "
                                   f"is off for the program's check after a restart: the check "
                                   f"would run without its state")
            return  # a machine on which no program stored anything yet
        try:
            hive = read_json(path)
        except MachineError as error:
            raise MachineError(f"the machine cannot be used: {error}") from None
        if not isinstance(hive, dict):
            raise MachineError(f"the machine cannot be used: {path} is not a registry: it holds "
                               f"no JSON object")

    def show(self):
        return Snapshot(run_fwsim(self.fwsim, "show", str(self.folder)))

    def power_cycle(self):
        """Powers the PC off and on: a restart. Returns its power cycle's
        number as fwsim tells it ("?" when it does not)."""
        said = run_fwsim(self.fwsim, "power-cycle", str(self.folder))
        number = re.search(r"\(power cycle (?P<number>\d+)\)", said)
        return number["number"] if number else "?"

    def capture_debug_output(self):
        """The program's debugger output goes to the machine's debug.log."""
        if not self.description.get("capture_debug"):
            self.description["capture_debug"] = True
            path = self.folder / "machine.json"
            try:
                path.write_text(json.dumps(self.description, indent=2))
            except OSError as error:
                raise MachineError(f"cannot write {path}: {error.strerror}") from None

    @property
    def debug_log(self):
        return self.folder / "debug.log"

    @property
    def trace(self):
        return self.folder / "trace.jsonl"

    @property
    def program_folder(self):
        return self.folder / PROGRAM_FOLDER

    @property
    def program(self):
        return self.program_folder / PROGRAM_FILE

    def install(self, build, unattended):
        """The built program (linked, so the logon task starts the same one)
        and the sample package in the program folder; a package that cannot
        be copied or a folder that cannot be written makes a machine the job
        cannot use."""
        folder = self.program_folder
        try:
            folder.mkdir(parents=True, exist_ok=True)
            shutil.rmtree(folder / "Res", ignore_errors=True)
            shutil.copytree(build / "package" / "Res", folder / "Res",
                            ignore=shutil.ignore_patterns(".written"))
            link = self.program
            if link.is_symlink() or link.exists():
                link.unlink()
            link.symlink_to(build / "Flashwright" / "Flashwright")
            settings = folder / "setting.ini"
            if unattended:
                settings.write_bytes(UNATTENDED_SETTINGS.encode())
            elif settings.exists():
                settings.unlink()
        except shutil.Error as error:
            raise MachineError(f"cannot install the package in {folder}: "
                               f"{_copy_failures(error.args[0])}") from None
        except OSError as error:
            raise MachineError(f"cannot install the program in {folder}: {error}") from None

    def drive(self, serial):
        """The drive with that serial number as machine.json describes it:
        its key, its route and its model text (None when it has none)."""
        for controller in self.description.get("pci", []):
            key = controller.get("key", "?")
            service = controller.get("service", "?")
            model = controller.get("model")
            if _serial(model) == serial:
                return key, _nvme_route(service), _model(model)
            for index, disk in enumerate(controller.get("disks", [])):
                if serial in (_serial(disk.get("model")), disk.get("serial")):
                    where = f"{key}.disk{disk.get('number', index)}"
                    bus = "behind Intel RST" if controller.get("kind") == "rst" else "SATA"
                    route = f"{bus}, driver {service}"
                    return where, route, _model(disk.get("model")) or disk.get("product")
            for device in controller.get("usb", {}).get("devices", []):
                drive = (device.get("model") or {}).get("drive")
                if _serial(drive) == serial:
                    return (f"{key}.port{device.get('port', '?')}",
                            f"behind a USB bridge ({device.get('bridge', '?')})", _model(drive))
        return None, None, None


def default_folder():
    """Where fwsim keeps the default machine: in XDG_DATA_HOME, else in
    ~/.local/share (as the README says and fwsim show default finds it)."""
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.environ.get("HOME") or "/tmp",
                                                           ".local", "share")
    return Path(os.path.abspath(data), "flashwright", "machines", "default")


def read_json(path):
    """The JSON document in `path`, nested no deeper than the machine's loader
    allows; a MachineError that names the file says why it cannot be read."""
    try:
        text = path.read_bytes().decode("utf-8")
        deep = too_deep(text)
        if deep is not None:
            raise MachineError(f"{path}: {deep}: nests deeper than {DEEPEST_NESTING} levels")
        return json.loads(text)
    except (OSError, ValueError) as error:  # UnicodeDecodeError is a ValueError
        raise MachineError(f"cannot read {path}: {error}") from None


def too_deep(text):
    """The field of a JSON text that opens a level past DEEPEST_NESTING, as
    the machine's loader names it ("deep.a.a", "faults[0][0]"), or None.
    Found without recursion: the JSON reader recurses once per level, and a
    deep enough text would exhaust it."""
    levels = []  # each open level: [is a list, its field being read, its entry being read]
    expect_key = False  # the next string of an object is a field's name
    at = 0
    while at < len(text):
        c = text[at]
        if c == '"':
            end = at + 1
            while end < len(text) and text[end] != '"':
                end += 2 if text[end] == "\\" else 1
            if expect_key and levels:
                try:
                    levels[-1][1] = json.loads(text[at:end + 1])
                except ValueError:
                    levels[-1][1] = text[at + 1:end]
                expect_key = False
            at = end
        elif c in "[{":
            if len(levels) >= DEEPEST_NESTING:
                return _field_path(levels)
            levels.append([c == "[", "", 0])
            expect_key = c == "{"
        elif c in "]}":
            if levels:
                levels.pop()
            expect_key = False
        elif c == "," and levels:
            if levels[-1][0]:
                levels[-1][2] += 1
            else:
                expect_key = True
        at += 1
    return None


def _field_path(levels):
    path = ""
    for is_list, key, index in levels:
        path += f"[{index}]" if is_list else (f".{key}" if path else key)
    return path or "the document"


def _copy_failures(failures):
    """What shutil.copytree could not copy, in one line: the first file and
    why, and how many more."""
    source, _, why = failures[0]
    if os.path.islink(source) and not os.path.exists(source):
        why = f"a link to {os.readlink(source)}, which does not exist"
    more = f" (and {len(failures) - 1} more)" if len(failures) > 1 else ""
    return f"{source}: {why}{more}"


def _serial(model):
    return model.get("serial") if isinstance(model, dict) else None


def _model(model):
    return model.get("model") if isinstance(model, dict) else None


def _nvme_route(service):
    if service.lower() == "stornvme":
        return "NVMe on PCIe, Windows' driver stornvme"
    return f"NVMe on PCIe, the maker's driver {service}"


def run_fwsim(fwsim, *args):
    """What fwsim prints; a refusal (a machine its loader cannot take) is a
    MachineError with fwsim's reason on one line."""
    try:
        done = subprocess.run([str(fwsim), *args], capture_output=True, text=True,
                              errors="replace", check=False)
    except OSError as error:
        raise MachineError(f"cannot run {fwsim}: {error.strerror}") from None
    if done.returncode != 0:
        said = "; ".join(line.strip() for line in done.stderr.splitlines() if line.strip())
        raise MachineError(said or f"fwsim {args[0]} failed ({done.returncode})")
    return done.stdout

