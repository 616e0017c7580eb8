"""The firmware package as the program reads it: Res\\fwversion_mapping.ini
sends a drive's firmware and NAND ("C1200R10\\R74B") to the folder of the
firmware it is updated to ("C1200R11"), which names that firmware."""

import re

MAPPING_FILE = "fwversion_mapping.ini"
SECTION = "FWVERSION_MAPPING"


class PackageError(Exception):
    """A package the job cannot use; the text says why."""


class Package:
    def __init__(self, mapping, folders):
        self.mapping = mapping  # "C1200R10\\R74B" -> "C1200R11", keys upper case
        # The folders of Res\, upper case: a folder the mapping sends to may
        # be missing, and the program then has no firmware to send.
        self.folders = folders

    @staticmethod
    def read(res_folder):
        """The mapping of the package in `res_folder`. Without it the program
        maps no drive's firmware to an update (and says "up to date" for
        every drive): a package without it cannot be used."""
        path = res_folder / MAPPING_FILE
        try:
            text = path.read_text(errors="replace")
        except FileNotFoundError:
            raise PackageError(f"the package has no mapping file: {path} is missing, so the "
                               f"program would send no firmware to any drive") from None
        except OSError as error:
            raise PackageError(f"cannot read the package's mapping file {path}: "
                               f"{error.strerror}") from None
        try:
            folders = {entry.name.upper() for entry in res_folder.iterdir() if entry.is_dir()}
        except OSError as error:
            raise PackageError(f"cannot list the package's folder {res_folder}: "
                               f"{error.strerror}") from None
        mapping = {}
        section = None
        for line in text.splitlines():
            line = line.strip()
            heading = re.fullmatch(r"\[(.*)\]", line)
            if heading:
                section = heading[1].strip().upper()
            elif section == SECTION and "=" in line and not line.startswith(";"):
                key, _, folder = line.partition("=")
                mapping[key.strip().upper()] = folder.strip().rstrip("\\")
        return Package(mapping, folders)

    def firmware(self):
        """The firmware the package holds: the folders its mapping sends to
        that it has."""
        return sorted(set(folder for folder in self.mapping.values() if self.has(folder)))

    def has(self, folder):
        """Whether the package has the folder (Windows names it in any case)."""
        return bool(folder) and folder.upper() in self.folders

    def holds(self, version):
        return version.upper() in (f.upper() for f in self.firmware())

    def entries(self):
        """"C1200R10\\R74B to C1200R11, ..." for the summary."""
        return ", ".join(f"{key} to {folder}" for key, folder in sorted(self.mapping.items()))
