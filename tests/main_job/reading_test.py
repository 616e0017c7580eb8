"""The main job's reading of the program's output, line by line: which lines
are steps, which texts end a run and how, what the summary's outcome is.
Run by CTest: python3 reading_test.py SCRIPTS_FOLDER."""

import functools
import json
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, sys.argv.pop(1) if len(sys.argv) > 1 else "scripts/mainjob")

import outcome  # noqa: E402
import follower  # noqa: E402
from follower import Ending  # noqa: E402
from interruption import Stopped  # noqa: E402
from package import Package, PackageError  # noqa: E402
from machine import Machine, MachineError, Snapshot  # noqa: E402
from program_output import Reading  # noqa: E402

# The sample package's mapping and its firmware's folder.
SAMPLE = Package({"C1200R10\\R74B": "C1200R11"}, {"C1200R11"})
# The process the job started for a stage (the program, or fwsim logon), and
# one that someone else started on the machine meanwhile.
OWN = 5000
OTHER = 6000
PROGRAM = "C:\\Program Files\\Flashwright\\Flashwright.exe"


def logon_task(by=OWN):
    return {"type": "logon-task", "task": "flashwright_autorun", "command": PROGRAM,
            "logon_pid": by}


def program_ended(pid, by=OWN, code=183):
    """The records of a program that a process started and that ended."""
    return [{"type": "process-start", "pid": pid, "parent_pid": by, "image": PROGRAM},
            {"type": "process-exit", "pid": pid, "exit_code": code}]


def read(lines, records=(), check_pending=False, by_logon=False):
    said = []
    reading = Reading(said.append, lambda text, done=None: said.append(done) if done else None,
                      check_pending, by_logon)
    reading.started(OWN)
    for line in lines:
        reading.debug_line(line)
    for record in records:
        reading.trace_record(record)
    reading.finish()
    return reading, said


class Texts(unittest.TestCase):
    def test_status_label_texts(self):
        rows = [
            # (text on the status label, up to date, ready, failure)
            ("FW on device is already up to date!", True, False, None),
            ("此设备固件已是最新版本, 无需更新!", True, False, None),
            ("New firmware is ready for device. Please power off and restart to take effect.",
             False, True, None),
            ("System busy, please close the running program first", False, False,
             "System busy, please close the running program first"),
            ("No Device", False, False, "No Device"),
        ]
        for text, up_to_date, ready, failure in rows:
            with self.subTest(text=text):
                reading, said = read([f'Label 1004: "{text}"'])
                self.assertEqual((reading.up_to_date, reading.ready, reading.failure),
                                 (up_to_date, ready, failure))
                self.assertEqual(len(said), 1)

    def test_other_labels_are_no_step(self):
        reading, said = read(['Label 1003: "Device List:"'])
        self.assertEqual(said, [])
        self.assertIsNone(reading.failure)

    def test_message_boxes(self):
        rows = [
            # (the box's lines in the debugger output, what is said, failure)
            (['MessageBox "Error": "Fw Update Done', '" -> IDOK (default button, no answer given)'],
             "the program says: Fw Update Done", None),
            (['MessageBox "Error": "Fw Update Fail', '" -> IDOK (default button, no answer given)'],
             "the program reports a failure: Fw Update Fail", "Fw Update Fail"),
            (['MessageBox "System Error": "Auto shutdown fail, please shutdown host manually." '
              '-> IDOK (machine answer)'],
             "the program reports a failure: Auto shutdown fail, please shutdown host manually.",
             "Auto shutdown fail, please shutdown host manually."),
            (['MessageBox "FlashwrightOps Operation": "It maybe take few minutes',
              'Confirm to go on ?" -> IDYES (machine answer)'],
             'the program asks: "It maybe take few minutes\nConfirm to go on ?" and takes IDYES '
             "(machine answer)", None),
        ]
        for lines, says, failure in rows:
            with self.subTest(box=lines[0]):
                reading, said = read(lines)
                self.assertEqual(said, [says])
                self.assertEqual(reading.failure, failure)

    def test_check_after_the_restart(self):
        rows = [
            ("CTestThread::CheckFwVerAfterUpdate -> C1200R11 VS C1200R11 C1200R11 1 1",
             ("C1200R11", "C1200R11", True)),
            ("CTestThread::CheckFwVerAfterUpdate -> C1200R11 VS  C1200R11 0 1",
             ("C1200R11", "C1200R11", True)),
            ("CTestThread::CheckFwVerAfterUpdate -> C1200R11 VS C1200R10 C1200R10 0 0",
             ("C1200R11", "C1200R10", False)),
        ]
        for line, check in rows:
            with self.subTest(line=line):
                reading, _ = read([line])
                self.assertEqual(reading.check, check)
                self.assertEqual(reading.confirmed, check[2])


class Steps(unittest.TestCase):
    PIECES = [
        "MPTestOperationQC1200Nvme::UpdateFirmware -> [DUT 0] dataToTx: 131072, "
        "dataAlreadyTx: 0, pBuffer + dataAlreadyTx: 00007F62C8E4C840",
        "MPTestOperationQC1200Nvme::UpdateFirmware -> [DUT 0] dataToTx: 16384, "
        "dataAlreadyTx: 131072, pBuffer + dataAlreadyTx: 00007F62C8E6C840",
    ]

    def test_pieces_end_in_one_line_before_the_next_step(self):
        _, said = read(self.PIECES + [
            "MPTestOperationQC1200Nvme::UpdateFirmware22pd -> [DUT 0] Active fw......",
            "\t FirmwareUpgrade - firmware activate succeeded. PLEASE REBOOT COMPUTER.",
            "MPTestOperationQC1200Nvme::UpdateFirmware22pd -> [DUT 0] Active fw pass"])
        self.assertEqual(said, ["sent the image: 2 pieces, 144 KiB",
                                "the drive took the new firmware: it runs it after the next reset"])

    def test_the_engines_closing_download_ends_the_whole_image(self):
        _, said = read(self.PIECES + [
            "MPTestOperation::UpdateWithEndCall -> [DUT 0] dataAlreadyTx: 147456, bResult: 1....",
            'Label 1004: "New firmware is ready for device. Please power off and restart to take '
            'effect."'])
        self.assertEqual(said[0], "sent the image: 2 pieces, 144 KiB")

    def test_pieces_without_their_activation_are_part_of_the_image(self):
        # A piece refused (the next attempt follows), a failure text, or the
        # stage stopped (interrupted, timed out) while pieces were going out.
        partial = "sent part of the image: 1 piece, 128 KiB (the send stopped before the activation)"
        rows = [
            (["UpdateFirmware22pd -> Retry index: 2"],
             [partial, "attempt 2: sending the image again"]),
            (['Label 1004: "System busy, please close the running program first"'],
             [partial, "the program reports a failure: System busy, please close the running "
                       "program first"]),
            ([], [partial]),
        ]
        for after, says in rows:
            with self.subTest(after=after):
                _, said = read(self.PIECES[:1] + after)
                self.assertEqual(said, says)

    def test_state_is_stored_after_the_activation_only(self):
        state = {"type": "registry", "op": "set", "value": "DeviceState"}
        reading, said = read([], [state])
        self.assertEqual(said, [])
        reading, said = read(["UpdateFirmware22pd -> [DUT 0] Active fw pass"], [state, state])
        self.assertEqual(said[1:], ["stored its state for the check after the restart "
                                    "(DeviceState)"])

    def test_the_state_comes_before_the_task_whichever_file_tells_it_first(self):
        state = {"type": "registry", "op": "set", "value": "DeviceState"}
        lines = ["UpdateFirmware22pd -> [DUT 0] Active fw pass",
                 'SUCCESS: The scheduled task "flashwright_autorun" has successfully been created.']
        says = ["stored its state for the check after the restart (DeviceState)",
                'registered the task "flashwright_autorun" that starts it at the next logon']
        for records in ([], [state]):
            with self.subTest(records=records):
                _, said = read(lines, records)
                self.assertEqual(said[1:], says)
        _, said = read(lines[1:], [state])
        self.assertEqual(said, [says[1]])

    def test_a_step_said_twice_is_said_once_by_the_printer(self):
        from printer import Printer

        class Stream:
            text = ""

            def write(self, text):
                self.text += text

            def flush(self):
                pass

            def isatty(self):
                return False

        stream = Stream()
        printer = Printer(stream)
        reading = Reading(printer.say, printer.progress)
        for _ in range(2):
            reading.debug_line("MPTestOperationQC1200Nvme::LoadFwBinaryForUpdateWithoutSpi -> "
                               "[DUT 0] Get fw crc: 0x113b57a6")
        self.assertEqual(stream.text, "  checked the package's image against the drive and built "
                                      "the update (CRC 0x113b57a6)\n")


class Outcomes(unittest.TestCase):
    def test_after_the_program(self):
        selected = "CTestThread::OnSelectDevice -> FW Version {}\\R74B -> {}\\"
        up_to_date = 'Label 1004: "FW on device is already up to date!"'
        rows = [
            # (debugger lines, trace records, ending, exit code, result)
            (['Label 1004: "No Device"'], [], Ending.WAITING, 1, "failed: No Device"),
            # "Up to date" is so only when the drive runs what the package holds.
            ([selected.format("C1200R11", ""), up_to_date], [], Ending.WAITING, 0,
             "nothing to do: the drive already runs the package's firmware C1200R11"),
            ([selected.format("C1200R09", ""), up_to_date], [], Ending.WAITING, 1,
             "not updated: the drive runs C1200R09 and the package maps C1200R09\\R74B to no "
             "folder (the package holds C1200R11; its mapping sends C1200R10\\R74B to C1200R11)"),
            ([selected.format("C1200R10", "C1200R11"), up_to_date], [], Ending.WAITING, 1,
             "not updated: the drive runs C1200R10 and the package maps C1200R10\\R74B to its "
             "folder C1200R11\\ (the package holds C1200R11"),
            # A folder the package does not have: nothing to send from it.
            ([selected.format("C1200R10", "C1200R12"), up_to_date], [], Ending.WAITING, 1,
             "not updated: the drive runs C1200R10 and the package maps C1200R10\\R74B to its "
             "folder C1200R12\\, which is missing from the package (the package holds "
             "C1200R11"),
            ([selected.format("", ""), up_to_date], [], Ending.WAITING, 1,
             "failed: the program read no firmware version from the drive"),
            ([up_to_date], [], Ending.WAITING, 1,
             "failed: the program read no firmware version from the drive"),
            ([], [{"type": "power-off"}], Ending.ENDED, None, None),
            # Ready for the restart, but the program ended without powering
            # the PC off (a person answered No and quit): nothing confirmed.
            (['Label 1004: "New firmware is ready for device. Please power off and restart to '
              'take effect."'], [], Ending.ENDED, 1,
             "not confirmed: the update waits for a restart the program did not start"),
            # So does the state for the check stored after the activation,
            # which the window does not show.
            (["UpdateFirmware22pd -> [DUT 0] Active fw pass"],
             [{"type": "registry", "op": "set", "value": "DeviceState"}], Ending.ENDED, 1,
             "not confirmed: the update waits for a restart the program did not start"),
            ([], [], Ending.ENDED, 1, "not confirmed: the program ended without a result"),
            ([], [], Ending.TIMED_OUT, 1, "not confirmed: the program did not finish"),
            ([], [], Stopped(signal.SIGINT), 130, "interrupted"),
            ([], [], Stopped(signal.SIGTERM), 143, "interrupted by SIGTERM"),
            ([], [], Stopped(signal.SIGHUP), 129, "interrupted by SIGHUP"),
        ]
        for lines, records, ending, code, result in rows:
            with self.subTest(lines=lines, records=records, ending=ending):
                reading, _ = read(lines, records)
                found = outcome.after_program(reading, ending, SAMPLE)
                if code is None:
                    self.assertIsNone(found)
                else:
                    self.assertEqual(found.code, code)
                    self.assertTrue(found.result.startswith(result), found.result)

    def test_after_a_restart_without_a_logon_task(self):
        # The user started the program: no logon record is awaited.
        rows = [
            (["CheckFwVerAfterUpdate -> C1200R11 VS C1200R11 C1200R11 1 1"], 0,
             "confirmed at logon: the drive runs C1200R11"),
            ([], 1, "not confirmed: the program ended at logon without checking the drive"),
        ]
        for lines, code, result in rows:
            with self.subTest(lines=lines):
                reading, _ = read(lines, check_pending=True)
                found = outcome.after_logon(reading, Ending.ENDED)
                self.assertEqual((found.code, found.result), (code, result))

    def test_after_the_logon(self):
        started = logon_task()
        rows = [
            (["CheckFwVerAfterUpdate -> C1200R11 VS C1200R11 C1200R11 1 1"], [started], 0,
             "confirmed at logon: the drive runs C1200R11"),
            (["CheckFwVerAfterUpdate -> C1200R11 VS C1200R10 C1200R10 0 0"], [started], 1,
             "not confirmed at logon: the drive runs C1200R10, not C1200R11"),
            ([], [started, {"type": "power-off"}], 1,
             "not confirmed: the program found no drive after the restart"),
            ([], [], 1, "not confirmed: no task started the program at logon"),
        ]
        for lines, records, code, result in rows:
            with self.subTest(lines=lines, records=records):
                reading, _ = read(lines, records, check_pending=True, by_logon=True)
                found = outcome.after_logon(reading, Ending.ENDED)
                self.assertEqual(found.code, code)
                self.assertTrue(found.result.startswith(result), found.result)

    def test_a_program_that_ends_because_another_runs(self):
        # What the stage read meanwhile is the other program's: the outcome
        # is the exit code's, and the machine is left to the other program.
        started = logon_task()
        ready = ('Label 1004: "New firmware is ready for device. Please power off and restart to '
                 'take effect."')
        ended = "another Flashwright runs on this PC: the program ended at once (exit code 183) " \
                "and touched no drive"
        rows = [
            # (debugger lines, trace records, the job's program's exit code,
            #  by the logon task, result)
            ([ready], [], 183, False, f"failed: {ended}"),
            ([], [started, *program_ended(4096)], 0, True, f"failed at logon: {ended}"),
            # Another process of the machine that ends with 183 is not the
            # program.
            ([], [started, {"type": "process-start", "pid": 4100, "parent_pid": OWN,
                            "image": "C:\\cmd.exe"},
                  {"type": "process-exit", "pid": 4100, "exit_code": 183}], 0, True,
             "not confirmed: the program ended at logon without checking the drive"),
            ([ready], [], 0, False,
             "not confirmed: the update waits for a restart the program did not start"),
        ]
        for lines, records, code, by_logon, result in rows:
            with self.subTest(result=result, code=code):
                reading, said = read(lines, records, check_pending=by_logon, by_logon=by_logon)
                reading.program_exited(code)
                found = (outcome.after_logon(reading, Ending.ENDED) if by_logon
                         else outcome.after_program(reading, Ending.ENDED, SAMPLE))
                self.assertEqual((found.code, found.result), (1, result))
                another = result.endswith(ended)
                self.assertEqual(found.waiting is not None, another)
                if another:
                    self.assertEqual(found.waiting[1], "run again once it has ended")
                    self.assertIn("the program ended at once: another Flashwright runs on this PC "
                                  "(exit code 183); it touched no drive", said)


class OwnProcesses(unittest.TestCase):
    """A stage reads the machine's records of the process the job started
    (the program, or the logon and the program its task starts) alone: a
    logon or a program someone started by hand meanwhile is another's."""

    CONFIRMED = "CheckFwVerAfterUpdate -> C1200R11 VS C1200R11 C1200R11 1 1"
    READY = ('Label 1004: "New firmware is ready for device. Please power off and restart to '
             'take effect."')
    ENDED_AT_ONCE = ("the program ended at once: another Flashwright runs on this PC (exit code "
                     "183); it touched no drive")

    def test_at_logon(self):
        rows = [
            # (records, debugger lines, result)
            # A logon by hand whose program met the job's, then the job's own.
            ([logon_task(OTHER), *program_ended(4096, OTHER), logon_task(), *program_ended(4100,
                                                                                       code=0)],
             [self.CONFIRMED], "confirmed at logon: the drive runs C1200R11"),
            # The job's logon started no task: another logon's is not its.
            ([logon_task(OTHER), *program_ended(4096, OTHER, code=0)], [],
             "not confirmed: no task started the program at logon"),
            # A program started by hand while the job's runs.
            ([logon_task(), *program_ended(4096, OTHER)], [self.CONFIRMED],
             "confirmed at logon: the drive runs C1200R11"),
        ]
        for records, lines, result in rows:
            with self.subTest(result=result, records=records):
                reading, said = read(lines, records, check_pending=True, by_logon=True)
                found = outcome.after_logon(reading, Ending.ENDED)
                self.assertEqual(found.result, result)
                self.assertNotIn(self.ENDED_AT_ONCE, said)
                self.assertEqual(sum(1 for text in said if text.startswith("the user logs on")),
                                 1 if reading.task_started else 0)

    def test_power_ons_at_logon(self):
        # The job's logon powered the PC on; a restart by hand (a logon or
        # fwsim power-cycle started meanwhile) is not the job's to tell.
        records = [{"type": "power-cycle", "power_cycles": 1, "by_pid": OWN}, logon_task(),
                   {"type": "power-cycle", "power_cycles": 2, "by_pid": OTHER},
                   {"type": "power-cycle", "power_cycles": 3}]
        _, said = read([self.CONFIRMED], records, check_pending=True, by_logon=True)
        self.assertEqual([text for text in said if text.startswith("the PC powers on")],
                         ["the PC powers on (power cycle 1)"])

    def test_in_the_programs_run(self):
        # The job started the program itself: its exit code is the job's to
        # read, and a logon's program that ends at once is another's.
        reading, said = read([self.READY], [logon_task(OTHER), *program_ended(4096, OTHER),
                                            *program_ended(4100, OWN)])
        reading.program_exited(0)
        found = outcome.after_program(reading, Ending.ENDED, SAMPLE)
        self.assertEqual(found.result,
                         "not confirmed: the update waits for a restart the program did not start")
        self.assertEqual(said, ["the window says: New firmware is ready for device. Please power "
                                "off and restart to take effect."])


class FirmwareLine(unittest.TestCase):
    """The summary's drive and firmware: versions the program read from the
    drive in this job, or the state it kept, "not read" otherwise; fwsim
    show, which lists a dropped drive as it was, is never read for them."""

    SELECTED = "CTestThread::OnSelectDevice -> FW Version {}\\R74B -> C1200R11\\"
    FOUND = "CFlashwrightDlg::OnUpdateQxDeviceList -> devId : QRX QC1200 512GB {} , index : 0"
    DRIVE = "QRX QC1200 512GB, serial S1 (nvme1, NVMe on PCIe, Windows' driver stornvme)"

    @staticmethod
    def machine():
        machine = Machine(None, "/m")
        machine.description = {"pci": [{"key": "nvme1", "service": "stornvme", "model": {
            "serial": "S1", "model": "QRX QC1200 512GB"}}]}
        return machine

    @staticmethod
    def snapshot(values="", pending=None, slots=True):
        """fwsim show with the program's values, listing nvme1's slots
        (without `slots`, as for a drive other than NVMe on PCIe, none): it
        runs C1200R77, which no row's program read, with `pending` for its
        next reset."""
        next_reset = (f"the next reset activates slot 2 ({pending})" if pending
                      else "nothing pending for the next reset")
        drives = (f"Drive firmware (firmware slot log):\n"
                  f"  nvme1  runs C1200R77 from slot 1; {next_reset}\n\n" if slots else "")
        return Snapshot("Machine /m (template default)\n" + drives +
                        "Registry HKEY_CURRENT_USER\\SOFTWARE\\Flashwright:\n" + values)

    def test_firmware_before_and_after(self):
        kept = '  DeviceState = 11 (0xB)\n  SerialNum = "S1"\n  FwVerDevice = "C1200R10"\n' \
               '  FwVerFile = "C1200R11"\n'
        run = read([self.FOUND.format("S1"), self.SELECTED.format("C1200R10")])[0]
        no_drive = read([], [logon_task(), {"type": "power-off"}], check_pending=True,
                        by_logon=True)[0]
        gave_up = read(['Label 1004: "Fw Update Fail"'], [logon_task()], check_pending=True,
                       by_logon=True)[0]
        checked = read([self.FOUND.format("S1"), self.SELECTED.format("C1200R11"),
                        "CheckFwVerAfterUpdate -> C1200R11 VS C1200R11 C1200R11 1 1"],
                       [logon_task()], check_pending=True, by_logon=True)[0]
        not_taken = read([self.FOUND.format("S1"), self.SELECTED.format("C1200R10"),
                          "CheckFwVerAfterUpdate -> C1200R11 VS C1200R10 C1200R10 0 0"],
                         [logon_task()], check_pending=True, by_logon=True)[0]
        # The version a finished check left behind, with nothing pending.
        stale = '  DeviceState = 0 (0x0)\n  SerialNum = "S1"\n  FwVerDevice = "C1200R09"\n'
        snapshot = self.snapshot
        waits = "C1200R10 -> C1200R10 (C1200R11 waits for the next reset)"
        rows = [
            # (the stages' readings, fwsim show before and after, firmware)
            ("the program's run", [run], snapshot(), snapshot(), "C1200R10 -> C1200R10"),
            ("the run, the state kept for the restart", [run], snapshot(),
             snapshot(kept, "C1200R11"), waits),
            # Stopped after the activation, before the program stored its
            # check: the drive holds the new firmware all the same.
            ("the run, the drive's new firmware, no state kept", [run], snapshot(),
             snapshot("", "C1200R11"), waits),
            # The drive's slots tell what its next reset runs, not the state.
            ("the state kept, nothing pending on the drive", [run], snapshot(), snapshot(kept),
             "C1200R10 -> C1200R10"),
            # A drive whose slots the machine does not list: the state tells.
            ("the state kept, no slots listed", [run], snapshot(slots=False),
             snapshot(kept, slots=False), waits),
            ("the run and the check", [run, checked], snapshot(), snapshot(),
             "C1200R10 -> C1200R11"),
            ("the check alone", [checked], snapshot(kept), snapshot(), "C1200R10 -> C1200R11"),
            # A dropped drive: fwsim show still lists it.
            ("no drive after the restart", [no_drive], snapshot(kept), snapshot(kept, "C1200R11"),
             "C1200R10 -> not read: the program found no drive after the restart"),
            ("no drive, the update given up", [gave_up], snapshot(kept), snapshot(),
             "C1200R10 -> not read: the program found no drive after the restart"),
            # After a restart the check read what the drive runs: what the
            # kept state still names for the next reset did not come.
            ("a check that found the old firmware", [not_taken], snapshot(kept),
             snapshot(kept, "C1200R11"), "C1200R10 -> C1200R10"),
            # Only a check still to come makes the kept version the drive's.
            ("a stale kept version, nothing read", [read([])[0]], snapshot(stale),
             snapshot(stale), "not read from the drive"),
        ]
        for row, readings, before, after, firmware in rows:
            with self.subTest(row):
                self.assertEqual(outcome.drive_lines(self.machine(), readings, before, after),
                                 (self.DRIVE, firmware))

    def test_a_program_that_ended_at_once_tells_nothing_of_the_drive(self):
        # The job's logon restarted the PC and its program ended at once
        # (another runs): what that stage holds is no reading of this job's
        # drive, and nothing was read after the restart.
        kept = '  DeviceState = 11 (0xB)\n  SerialNum = "S1"\n  FwVerDevice = "C1200R10"\n'
        other = read([self.FOUND.format("S2"), self.SELECTED.format("C1200R99")], [logon_task()],
                     check_pending=True, by_logon=True)[0]
        other.program_exited(183)
        run = read([self.FOUND.format("S1"), self.SELECTED.format("C1200R10")])[0]
        # (the stages, the program's values before the job)
        for readings, before in (([other], kept), ([run, other], "")):
            with self.subTest(stages=len(readings)):
                self.assertEqual(outcome.drive_lines(self.machine(), readings,
                                                     self.snapshot(before),
                                                     self.snapshot(kept, "C1200R11")),
                                 (self.DRIVE, "C1200R10 -> not read"))


def shown(tasks, powered_off, schedule="ONLOGON", pending=None):
    """What fwsim show says of a machine whose check after a restart waits;
    nvme1 holds `pending` for its next reset."""
    task_lines = "".join(f'  "{task}"  /sc {schedule}\n    runs: C:\\x.exe\n' for task in tasks)
    next_reset = (f"the next reset activates slot 1 ({pending})" if pending
                  else "nothing pending for the next reset")
    return ("Machine /m (template default)\n"
            "Drive firmware (firmware slot log):\n"
            f"  nvme1  runs C1200R10 from slot 1; {next_reset}\n\n"
            "Registry HKEY_CURRENT_USER\\SOFTWARE\\Flashwright:\n"
            "  DeviceState = 11 (0xB)\n"
            "Scheduled tasks:" + ("\n" + task_lines if tasks else " none\n") +
            ("Power: off\n" if powered_off else ""))


class Waiting(unittest.TestCase):
    def test_the_advice_for_each_state_of_the_pc(self):
        program = "'/m/drive_c/Program Files/Flashwright/Flashwright.exe'"
        rows = [
            # (logon tasks, PC off, state, next)
            (["flashwright_autorun"], True,
             'the PC is off; the program\'s check of the update waits for a restart '
             '(DeviceState 11, logon task "flashwright_autorun")',
             "run again to power it on and log on, or log on yourself: fwsim logon /m"),
            (["flashwright_autorun"], False,
             'the PC is on; the program\'s check of the update waits for a restart '
             '(DeviceState 11, logon task "flashwright_autorun")',
             "run again to restart the PC and log on, or do it yourself: fwsim power-cycle /m, "
             "then fwsim logon /m"),
            # No task starts the program at logon: the user starts it.
            ([], False,
             "the PC is on; the program's check of the update waits for a restart "
             "(DeviceState 11; no logon task starts the program)",
             "run again to restart the PC and start the program, or do it yourself: fwsim "
             f"power-cycle /m, then FLASHWRIGHT_MACHINE=/m {program}"),
            ([], True,
             "the PC is off; the program's check of the update waits for a restart "
             "(DeviceState 11; no logon task starts the program)",
             "run again to power it on and start the program, or do it yourself: fwsim "
             f"power-cycle /m, then FLASHWRIGHT_MACHINE=/m {program}"),
        ]
        for tasks, off, state, advice in rows:
            with self.subTest(tasks=tasks, off=off):
                lines = outcome.waiting_lines(Snapshot(shown(tasks, off)), "fwsim", "/m")
                self.assertEqual(lines, (state, advice))

    def test_a_task_of_another_schedule_starts_nothing_at_logon(self):
        state, _ = outcome.waiting_lines(Snapshot(shown(["backup"], False, "DAILY")), "fwsim", "/m")
        self.assertTrue(state.endswith("(DeviceState 11; no logon task starts the program)"), state)

    def test_what_the_program_left_besides_a_check(self):
        rows = [
            # (DeviceState, logon tasks, PC off, nvme1's firmware for its next reset, state)
            # A run cut short between the program's clearing of its state
            # and its removal of the task: the next logon starts it again.
            (0, ["flashwright_autorun"], False, None,
             'the PC is on; the program left its logon task "flashwright_autorun" with no work '
             "waiting (DeviceState 0): the next logon starts the program"),
            (4, ["flashwright_autorun"], True, None,
             "the PC is off; the program's work waits for a restart (DeviceState 4, logon task "
             '"flashwright_autorun")'),
            (1, [], False, None,
             "the PC is on; the program's work waits for a restart (DeviceState 1; no logon task "
             "starts the program)"),
            (0, [], True, None, None),
            # Cut short after the drive took the new firmware, before the
            # program stored its check.
            (0, [], False, "C1200R11",
             "the PC is on; nvme1 holds C1200R11 for its next reset, and no check of the update "
             "waits for the restart (DeviceState 0)"),
            (0, ["flashwright_autorun"], False, "C1200R11",
             'the PC is on; the program left its logon task "flashwright_autorun" with no work '
             "waiting (DeviceState 0): the next logon starts the program; nvme1 holds C1200R11 "
             "for its next reset"),
        ]
        for state, tasks, off, pending, said in rows:
            with self.subTest(state=state, tasks=tasks, pending=pending):
                text = shown(tasks, off, pending=pending).replace(
                    "= 11 (0xB)", f"= {state} (0x{state:X})")
                lines = outcome.waiting_lines(Snapshot(text), "fwsim", "/m")
                self.assertEqual(lines, None if said is None else (said, None))


class PackageMapping(unittest.TestCase):
    def test_the_mapping_is_read_from_its_section_only(self):
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "fwversion_mapping.ini").write_text(
                "[OTHER]\nC1200R08\\R74B=C1200R99\n"
                "[FWVERSION_MAPPING]\n; a note\nc1200r10\\r74b = C1200R11\\\n"
                "C1200R09\\R74B=\n")
            Path(folder, "C1200R11").mkdir()
            package = Package.read(Path(folder))
        self.assertEqual(package.mapping, {"C1200R10\\R74B": "C1200R11", "C1200R09\\R74B": ""})
        self.assertEqual(package.firmware(), ["C1200R11"])
        self.assertTrue(package.holds("c1200r11"))
        self.assertFalse(package.holds("C1200R10"))

    def test_the_firmware_it_holds_is_in_folders_it_has(self):
        # Windows names a folder in any case; a file is no folder.
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "fwversion_mapping.ini").write_text(
                "[FWVERSION_MAPPING]\nC1200R10\\R74B=C1200R11\nC1200R11\\R74B=C1200R12\n"
                "C1200R12\\R74B=C1200R13\n")
            Path(folder, "c1200r11").mkdir()
            Path(folder, "C1200R13").write_text("")
            package = Package.read(Path(folder))
        self.assertEqual(package.firmware(), ["C1200R11"])
        self.assertEqual([package.has(name) for name in ("C1200R11", "C1200R12", "C1200R13", "")],
                         [True, False, False, False])

    def test_a_package_without_a_mapping_cannot_be_used(self):
        from pathlib import Path
        with self.assertRaisesRegex(PackageError, "the package has no mapping file: "
                                    "/nonexistent-package/fwversion_mapping.ini is missing"):
            Package.read(Path("/nonexistent-package"))


class Following(unittest.TestCase):
    """The follower takes a program that has shown its result as waiting on a
    person only when it is silent and idle: one that still works, however
    slowly, is let finish."""

    QUIET_SECONDS = 2  # with the clock's scale 1: host seconds

    def follow(self, program, quiet=None):
        """How the follower ends `program`, run in a folder of its own whose
        debug.log and trace.jsonl it follows, and the Reading it fed."""
        with tempfile.TemporaryDirectory() as folder:
            files = tuple(follower.FileTail(Path(folder) / name)
                          for name in ("debug.log", "trace.jsonl"))
            starts = functools.partial(follower.start, [sys.executable, "-c", program], folder,
                                       None, subprocess.DEVNULL)
            reading, _ = read([])
            return follower.follow(starts, files, reading, 1.0,
                                   quiet or (lambda _: self.QUIET_SECONDS)), reading

    def test_trace_lines_that_hold_no_object_are_no_record(self):
        # JSON that is no object (a list, a text, a number, null) is passed
        # over as a line that does not parse is; the record after it is read.
        program = ("open('trace.jsonl', 'a').write('[1]\\n\"power-off\"\\n7\\nnull\\n"
                   "{\"type\": \"power-off\"}\\n')")
        ending, reading = self.follow(program, lambda _: None)
        self.assertEqual(ending, Ending.ENDED)
        self.assertTrue(reading.powered_off)

    def test_a_silent_idle_program_waits_on_a_person(self):
        global PROC_READS
        PROC_READS = []
        try:
            self.assertEqual(self.follow("import time; time.sleep(60)")[0], Ending.WAITING)
            polls = sum(1 for path in PROC_READS if path.endswith("/stat"))
        finally:
            PROC_READS = None
        # While nothing changes the follower reads less and less often: far
        # fewer polls than the quiet time holds of the shortest pause (a
        # loaded host only makes them fewer still).
        self.assertLess(polls, self.QUIET_SECONDS / follower.POLL_SECONDS / 2)

    def test_a_silent_busy_program_is_let_finish(self):
        # Works silently for three times the quiet time of processor time,
        # then ends by itself.
        program = ("import time\n"
                   f"while time.process_time() < {3 * self.QUIET_SECONDS}: pass")
        self.assertEqual(self.follow(program)[0], Ending.ENDED)


# The /proc entries this process opens or lists while `PROC_READS` is a list.
PROC_READS = None


def _note_proc_reads(event, args):
    if PROC_READS is not None and event in ("open", "os.listdir", "os.scandir") and args:
        path = os.fsdecode(args[0]) if isinstance(args[0], (str, bytes)) else ""
        if path.startswith("/proc"):
            PROC_READS.append(path)


sys.addaudithook(_note_proc_reads)


def pids_read(reads):
    """The processes whose /proc entries were read; -1 for /proc itself or
    another entry that is not a process's."""
    pids = set()
    for path in reads:
        part = path.split("/")[2] if path.count("/") >= 2 else ""
        pids.add(int(part) if part.isdigit() else -1)
    return pids


def stage_of(pid):
    try:
        return os.getsid(pid)
    except OSError:  # ended
        return None


class StageCpu(unittest.TestCase):
    """The processor time of a stage: its process's and the processes it
    started, read from their own /proc entries only, whatever else runs on
    the host and however briefly the stage's processes live."""

    LONG_ENOUGH = 60  # host seconds a wait may take on a loaded machine

    def start(self, program):
        process = follower.start([sys.executable, "-c", program], "/", None, subprocess.DEVNULL)
        self.addCleanup(follower.stop, process)
        return process

    def read(self, cpu, until):
        """Reads the stage's time until `until(ticks)` holds (or the wait is
        long enough): the reads made on the way, the ticks at the start and
        at the end."""
        global PROC_READS
        PROC_READS = []
        try:
            first = last = cpu.ticks()
            deadline = time.monotonic() + self.LONG_ENOUGH
            while not until(last - first, PROC_READS) and time.monotonic() < deadline:
                time.sleep(0.01)
                last = cpu.ticks()
            return PROC_READS, last - first
        finally:
            PROC_READS = None

    def test_a_child_that_works_counts_and_nothing_else_is_read(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        working = Path(folder.name, "working")
        child = f"open({str(working)!r}, 'w').close()\nwhile True: pass"
        process = self.start("import subprocess, sys, time\n"
                             f"subprocess.Popen([sys.executable, '-c', {child!r}])\n"
                             "time.sleep(600)")
        deadline = time.monotonic() + self.LONG_ENOUGH
        while not working.exists() and time.monotonic() < deadline:
            time.sleep(0.01)
        reads, worked = self.read(follower.SessionCpu(process.pid),
                                  lambda ticks, _: ticks >= 5)
        self.assertGreaterEqual(worked, 5)  # the child's work, not its sleeping parent's
        # Every entry read is one of the stage's processes (the parent and
        # its child, which both still run).
        read = pids_read(reads)
        self.assertEqual({pid for pid in read if stage_of(pid) != process.pid}, set())
        self.assertEqual(len(read), 2)

    def test_a_child_that_leaves_the_stages_session_counts_no_more(self):
        # Like a number taken again by a process outside the stage: it is
        # not the stage's, and stopping the stage would not stop it.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        working = Path(folder.name, "working")
        child = (f"import os\nos.setsid()\nprint(os.getpid(), file=open({str(working)!r}, 'w'))"
                 "\nwhile True: pass")
        process = self.start("import subprocess, sys, time\n"
                             f"subprocess.Popen([sys.executable, '-c', {child!r}])\n"
                             "time.sleep(600)")
        deadline = time.monotonic() + self.LONG_ENOUGH
        while not (working.exists() and working.read_text().strip()):
            if time.monotonic() > deadline:
                self.fail("the child did not start")
            time.sleep(0.01)
        outside = int(working.read_text())
        self.addCleanup(lambda: os.kill(outside, 9))
        cpu = follower.SessionCpu(process.pid)
        first = cpu.ticks()
        own = follower.SessionCpu(outside)  # the child's own time, in its own session
        start = own.ticks()
        while own.ticks() < start + 20 and time.monotonic() < deadline:
            cpu.ticks()
            time.sleep(0.01)
        self.assertGreaterEqual(own.ticks(), start + 20)
        self.assertLessEqual(cpu.ticks() - first, 2)  # the sleeping parent's, not the child's

    def test_the_time_of_children_that_ended_counts(self):
        # A child that works and ends between two reads leaves its time in
        # its parent's count of its ended children: the stage worked.
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        ready, go, done = (Path(folder.name, name) for name in ("ready", "go", "done"))
        child = "import time\nwhile time.process_time() < 0.5: pass"
        process = self.start("import os, subprocess, sys, time\n"
                             f"open({str(ready)!r}, 'w').close()\n"
                             f"while not os.path.exists({str(go)!r}): time.sleep(0.01)\n"
                             f"subprocess.run([sys.executable, '-c', {child!r}])\n"
                             f"open({str(done)!r}, 'w').close()\n"
                             "time.sleep(600)")

        def wait_for(path):
            deadline = time.monotonic() + self.LONG_ENOUGH
            while not path.exists():
                if time.monotonic() > deadline:
                    self.fail(f"no {path.name}")
                time.sleep(0.01)

        wait_for(ready)  # the parent's own start is not counted
        cpu = follower.SessionCpu(process.pid)
        first = cpu.ticks()
        go.touch()
        wait_for(done)
        ticks_per_second = os.sysconf("SC_CLK_TCK")
        self.assertGreaterEqual(cpu.ticks() - first, ticks_per_second * 4 // 10)

    def test_processes_that_end_while_they_are_read_are_left_out(self):
        # Children start and end all the time while the stage is read: one
        # that ends as it is read raises nothing.
        process = self.start("import subprocess, sys\n"
                             "while True: subprocess.run([sys.executable, '-c', 'pass'])")
        cpu = follower.SessionCpu(process.pid)
        reads, _ = self.read(cpu, lambda _, reads: len(pids_read(reads)) > 20)
        self.assertGreater(len(pids_read(reads) - {-1}), 20)
        follower.stop(process)
        cpu.ticks()  # finds the stage's process gone
        reads, _ = self.read(cpu, lambda *_: True)
        self.assertNotIn(process.pid, pids_read(reads))  # and reads it no more


def nested(key, levels, lists):
    """A machine.json whose field `key` holds `levels` objects or lists,
    each inside the one before."""
    opening, closing = ("[", "]") if lists else ('{"a": ', "}")
    return '{"format": 1, "%s": %s0%s}' % (key, opening * levels, closing * levels)


class MachineFile(unittest.TestCase):
    """machine.json as the job reads it itself, here beside a fwsim that
    takes every file: nesting past the 64 levels the machine's loader
    allows (the document is the first) is refused naming the field as fwsim
    names it, never left to a reader that recurses."""

    def check(self, text):
        with tempfile.TemporaryDirectory() as folder:
            Path(folder, "machine.json").write_text(text)
            machine = Machine("true", folder)
            machine.check()
            return machine

    def test_nesting_past_64_levels_is_refused_naming_the_field(self):
        rows = [
            # (field, levels below the document, lists, the field named)
            ("deep", 64, False, "deep" + ".a" * 63),
            ("deep", 2000, False, "deep" + ".a" * 63),
            ("deep", 100000, False, "deep" + ".a" * 63),
            ("faults", 100000, True, "faults" + "[0]" * 63),
        ]
        for key, levels, lists, field in rows:
            with self.subTest(key=key, levels=levels):
                with self.assertRaises(MachineError) as raised:
                    self.check(nested(key, levels, lists))
                said = str(raised.exception)
                self.assertTrue(said.endswith(f"/machine.json: {field}: nests deeper than 64 levels"),
                                said[:200])
                self.assertEqual(said.count("\n"), 0)

    def test_64_levels_are_read(self):
        deepest = self.check(nested("deep", 63, False)).description["deep"]
        for _ in range(62):
            deepest = deepest["a"]
        self.assertEqual(deepest, {"a": 0})
        self.assertEqual(len(json.dumps(self.check(nested("faults", 63, True)).description)),
                         len('{"format": 1, "faults": }') + 63 * 2 + 1)

    def test_the_field_is_named_past_lists_strings_and_escapes(self):
        # Brackets inside strings open nothing; an escaped quote ends no string.
        inner = '{"a": ' * 62 + "0" + "}" * 62
        text = ('{"format": 1, "s": "[[[[{{{{\\"", "pci": [1, {"k\\"": 2, "x[": %s}]}' % inner)
        with self.assertRaises(MachineError) as raised:
            self.check(text)
        self.assertIn('pci[1].x[' + ".a" * 61 + ": nests deeper", str(raised.exception))

    def test_a_machine_of_sound_depth_is_read_whole(self):
        machine = self.check('{"format": 1, "pci": [{"key": "nvme1", "model": {"nand": {}}}]}')
        self.assertEqual(machine.description,
                         {"format": 1, "pci": [{"key": "nvme1", "model": {"nand": {}}}]})


if __name__ == "__main__":
    unittest.main()
