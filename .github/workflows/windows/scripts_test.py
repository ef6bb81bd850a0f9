"""The logic of the Windows workflow's scripts (beside this file), run here
against recorded inputs, so that only their calls into Windows are
untried: the PE check on the cross-built mavo.exe and on changed copies,
the report check's expected output, label and console screen, the
installer check's msiexec command lines and its reading of security
descriptors, PATH values, exit codes and the ICE validator's output, the
versions of the upgrade; and actionlint over the workflow, which must find
nothing.

Usage: scripts_test.py MAVO_EXE [unittest arguments]
"""

import os
import struct
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
import installer_check  # noqa: E402
import pe_check  # noqa: E402
import report_check  # noqa: E402
import versions  # noqa: E402

MAVO_EXE = sys.argv.pop(1)


class PeCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(MAVO_EXE, "rb") as f:
            cls.data = f.read()
        pe = struct.unpack_from("<I", cls.data, 0x3C)[0]
        cls.characteristics = pe + 24 + 70
        cls.debug = pe + 24 + 112 + 8 * pe_check.DEBUG

    def changed(self, at, fmt, value):
        data = bytearray(self.data)
        struct.pack_into(fmt, data, at, value)
        return bytes(data)

    def test_the_built_program_passes_for_its_architecture_only(self):
        self.assertEqual(pe_check.faults(self.data, "x64"), [])
        self.assertEqual(pe_check.faults(self.data, "arm64"),
                         ["machine 0x8664, not that of arm64"])
        self.assertEqual(pe_check.faults(self.data, "x86"),
                         ["machine 0x8664, not that of x86",
                          "a 64-bit image"])

    def test_a_missing_hardening_fails(self):
        flags = struct.unpack_from("<H", self.data, self.characteristics)[0]
        cases = [
            (pe_check.DYNAMIC_BASE, "no ASLR (dynamic base)"),
            (pe_check.NX_COMPAT, "no DEP (NX compatible)"),
            (pe_check.HIGH_ENTROPY_VA, "no high-entropy ASLR"),
        ]
        for flag, fault in cases:
            with self.subTest(fault=fault):
                data = self.changed(self.characteristics, "<H", flags & ~flag)
                self.assertEqual(pe_check.faults(data, "x64"), [fault])

    def with_debug_entries(self, *kinds):
        """A copy with a debug directory of entries of these types, in the
        first section, as MSVC's linker writes one."""
        data = bytearray(self.data)
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        optional_size = struct.unpack_from("<H", data, pe + 20)[0]
        section = pe + 24 + optional_size
        rva, raw = (struct.unpack_from("<I", data, section + 12)[0],
                    struct.unpack_from("<I", data, section + 20)[0])
        for n, kind in enumerate(kinds):
            struct.pack_into("<IIHHIIII", data, raw + 28 * n, 0, 0, 0, 0,
                             kind, 0, 0, 0)
        struct.pack_into("<II", data, self.debug, rva, 28 * len(kinds))
        return bytes(data)

    def test_msvcs_debug_entries_pass_and_a_pdb_path_fails(self):
        self.assertEqual(pe_check.faults(self.data, "x64"), [])
        # VC_FEATURE, POGO, REPRO (/Brepro) and EX_DLLCHARACTERISTICS
        # carry no path.
        for kinds in ((12, 13), (12, 13, 16), (16,), (12, 13, 16, 20)):
            with self.subTest(kinds=kinds):
                self.assertEqual(pe_check.faults(
                    self.with_debug_entries(*kinds), "x64"), [])
        self.assertEqual(
            pe_check.faults(self.with_debug_entries(12, 2, 13), "x64"),
            ["a debug entry of type 2 (CodeView: a PDB path)"])
        self.assertEqual(pe_check.faults(self.with_debug_entries(4), "x64"),
                         ["a debug entry of type 4"])


# The example of the report, as mavo prints it.
EXAMPLE = (
    "\r\n"
    "mavo.exe V1.12 (Win64)\r\n"
    "    Copyright (C) die Mavo-Entwickler 2025-2026\r\n"
    "    E-Mail: mavo@example.org, Internet: https://example.org/mavo\r\n"
    "\r\n"
    "Speicherinformationen von Laufwerk C: [System]:\r\n"
    "Insgesamt:  931,51 GigaByte  (1.000.202.273.280 Bytes)  100,00%\r\n"
    "Belegt:     500,12 GigaByte    (537.000.000.000 Bytes)   53,69%\r\n"
    "Mavo:       431,39 GigaByte    (463.202.273.280 Bytes)   46,31%\r\n")


class ReportCheck(unittest.TestCase):
    def test_the_expected_output_of_recorded_figures(self):
        self.assertEqual(report_check.expected_text(
            "C:", "System", 1000202273280, 463202273280, ","), EXAMPLE)
        dotted = report_check.expected_text("C:", "System", 1000202273280,
                                            463202273280, ".")
        self.assertIn("  46.31%\r\n", dotted)

    def test_a_label_to_check_is_given_with_pythons_escapes(self):
        self.assertEqual(report_check.drive_and_label("C:"), ("C:", None))
        self.assertEqual(report_check.drive_and_label(
            "V:=Mavo\\x1b\\x07\\u2190"), ("V:", "Mavo\x1b\x07\u2190"))
        self.assertEqual(report_check.drive_and_label("V:="), ("V:", ""))

    def test_the_screen_of_a_console_by_the_console_rule(self):
        # Code page 437 writes the arrow as ESC: Windows' best fit, which
        # Python's codec does not have.
        def through(text):
            return text.replace("\u2190", "\x1b").encode(
                "cp437", "replace").decode("cp437")
        expected = report_check.screen_lines(
            "V:", "Mavo\x1b\x07\u2190 ä", 67108864, 61865984, ",", through)
        recorded = EXAMPLE.split("\r\n")[:5] + [
            "Speicherinformationen von Laufwerk V: [Mavo??? ä]:",
            "Insgesamt:  64,00 MegaByte  (67.108.864 Bytes)  100,00%",
            "Belegt:      5,00 MegaByte   (5.242.880 Bytes)    7,81%",
            "Mavo:       59,00 MegaByte  (61.865.984 Bytes)   92,19%"]
        self.assertEqual(expected, recorded)
        self.assertEqual(report_check.screen_faults(expected, recorded, 0), [])
        # A control character that got through, or a lost line.
        leaked = recorded[:5] + [recorded[5].replace("???", "\x1b?\x07")] + \
            recorded[6:]
        self.assertEqual(len(report_check.screen_faults(expected, leaked, 0)),
                         1)
        self.assertEqual(
            len(report_check.screen_faults(expected, recorded[:-1], 1)), 2)

    def test_a_wrong_figure_or_exit_code_fails(self):
        expected = EXAMPLE.encode("cp1252")
        self.assertEqual(report_check.faults(expected, expected, 0), [])
        wrong = expected.replace(b"463.202.273.280", b"463.202.273.281")
        self.assertEqual(len(report_check.faults(expected, wrong, 0)), 1)
        self.assertEqual(report_check.faults(expected, expected, 1),
                         ["exit code 1, not 0"])


# What Windows gives for the folder the lock secures ((Get-Acl).Sddl): the
# rights as it writes them, the DACL protected and auto-inherited.
LOCKED = ("O:BAG:SYD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
          "(A;OICI;0x1200a9;;;BU)(A;OICI;0x1200a9;;;AC)")


class InstallerCheck(unittest.TestCase):
    def test_the_locks_descriptor_and_its_faults(self):
        self.assertEqual(installer_check.lock_faults(LOCKED), [])
        cases = {
            # The folder of a user who made it first.
            LOCKED.replace("O:BA", "O:S-1-5-21-1004336348-1177238915-"
                           "682003330-1001"): "owner S-1-5-21",
            LOCKED.replace("G:SY", "G:DU"): "group DU",
            LOCKED.replace("D:PAI", "D:AI"): "not protected",
            LOCKED + "(A;OICI;FA;;;AU)": "the DACL grants",
            LOCKED.replace("0x1200a9", "0x1301bf"): "the DACL grants",
            "D:PAI(A;OICI;FA;;;SY)": "not a security",
        }
        for sddl, fault in cases.items():
            with self.subTest(sddl=sddl):
                found = installer_check.lock_faults(sddl)
                self.assertEqual(len(found), 1, found)
                self.assertIn(fault, found[0])

    def test_path_entries_as_windows_compares_them(self):
        value = (r"C:\Windows\system32;C:\Windows;;C:\Program Files\Vendor;"
                 r"C:\PROGRAM FILES\mavo\;D:\Tools")
        self.assertEqual(installer_check.path_faults(
            value, r"C:\Program Files\mavo", True), [])
        self.assertEqual(installer_check.path_faults(
            value, r"C:\Program Files\mavo", False),
            [r"C:\Program Files\mavo is still on PATH"])
        self.assertEqual(installer_check.path_faults(
            value, r"C:\Program Files\Werkzeuge\Mavo", True),
            [r"C:\Program Files\Werkzeuge\Mavo is not on PATH"])

    def test_msiexec_gets_its_own_quoting(self):
        self.assertEqual(installer_check.msiexec_command(
            "/i", r"D:\a\mavo\releases\1.12\mavo-1.12-win64.msi",
            [("INSTALLDIR", r"C:\Program Files\Werkzeuge\Mavo"),
             ("ADDTOPATH", "0")], "/qn", r"C:\Temp\logs\03-msiexec-i.log"),
            r'msiexec /i "D:\a\mavo\releases\1.12\mavo-1.12-win64.msi" '
            r'INSTALLDIR="C:\Program Files\Werkzeuge\Mavo" ADDTOPATH="0" '
            r'/qn /norestart /l*v "C:\Temp\logs\03-msiexec-i.log"')
        for package, value in ((r"releases/1.12/mavo.msi", "x"),
                               (r"C:\a.msi", 'C:\\"x')):
            with self.subTest(package=package, value=value):
                with self.assertRaises(ValueError):
                    installer_check.msiexec_command(
                        "/i", package, [("INSTALLDIR", value)], "/qn",
                        r"C:\Temp\x.log")

    def test_exit_codes(self):
        self.assertEqual(installer_check.code_faults("upgrade", 0, 0), [])
        self.assertEqual(installer_check.code_faults("downgrade", 0, 1603),
                         ["downgrade: exit code 0, not 1603"])
        self.assertEqual(
            installer_check.code_faults("second package", 1603, 1638),
            ["second package: exit code 1603, not 1638"])
        self.assertEqual(installer_check.code_faults("/qr", None, 0), [
            "/qr: no end within 600 seconds (a dialog?)"])

    def test_ice_errors_and_the_exit_code_fail_and_warnings_are_listed_only(self):
        warning = (
            "C:\\a\\mavo-1.12-win64.msi : warning WIX1076: ICE61: This "
            "product should remove only older versions of itself.\n")
        error = (
            "C:\\a\\mavo-1.12-win64.msi : error WIX0204: ICE03: Invalid "
            "filename; Table: File, Column: FileName, Key(s): Notices\n")
        self.assertEqual(installer_check.ice_faults(warning + error, 1), [
            "ICE: C:\\a\\mavo-1.12-win64.msi : error WIX0204: ICE03: "
            "Invalid filename; Table: File, Column: FileName, Key(s): "
            "Notices", "the validator exited with 1"])
        self.assertEqual(installer_check.ice_faults(warning, 0), [])
        # An error that names no ICE, and a failure that prints nothing
        # of the kind.
        cube = "wix.exe : error WIX0001: Could not find file 'darice.cub'.\n"
        self.assertEqual(installer_check.ice_faults(warning + cube, 1), [
            "ICE: " + cube.strip(), "the validator exited with 1"])
        self.assertEqual(installer_check.ice_faults(
            "Unhandled exception. System.NullReferenceException\n", 1),
            ["the validator exited with 1"])


PRODUCT_H = """#define MAVO_VERSION_TEXT "1.12"
#define MAVO_VERSION_MAJOR 1
#define MAVO_VERSION_MINOR 12
#define MAVO_YEAR_RANGE "2025-2026"
#define MAVO_HOLDER "die Mavo-Entwickler"
#define MAVO_PUBLISHER "Mavo-Entwickler"
#define MAVO_DESCRIPTION "Speicherinformationen eines Laufwerks"
#define MAVO_EMAIL "mavo@example.org"
#define MAVO_HOMEPAGE "https://example.org/mavo"
#define MAVO_UPGRADE_CODE "9B1D5E44-5A1B-4C77-9E58-3F2A7C6D8E10"
"""


class Versions(unittest.TestCase):
    def test_the_upgrade_is_to_the_next_minor_version(self):
        self.assertEqual(versions.outputs(PRODUCT_H),
                         "version=1.12\nnext=1.13\n")
        following = versions.next_minor(PRODUCT_H)
        self.assertEqual(following, PRODUCT_H.replace(
            "MINOR 12", "MINOR 13").replace('"1.12"', '"1.13"'))
        self.assertEqual(versions.outputs(following),
                         "version=1.13\nnext=1.14\n")
        nine = PRODUCT_H.replace("MINOR 12", "MINOR 9").replace(
            '"1.12"', '"1.9"')
        self.assertEqual(versions.outputs(nine), "version=1.9\nnext=1.10\n")

    def test_of_this_tree(self):
        with open(os.path.join(ROOT, "src", "product.h")) as f:
            self.assertEqual(versions.outputs(f.read()),
                             "version=1.12\nnext=1.13\n")


class Workflow(unittest.TestCase):
    def test_actionlint_finds_nothing(self):
        done = subprocess.run(
            ["node", os.path.join(ROOT, "tests", "actionlint.cjs"),
             os.path.join(ROOT, ".github", "workflows", "windows.yml")],
            capture_output=True, text=True)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (0, "", ""))

    def test_actionlint_finds_a_fault(self):
        # Proof that the lint runs: a workflow with an unknown context.
        path = os.path.join(ROOT, "build", "npm", "broken-workflow.yml")
        with open(path, "w") as f:
            f.write("on: push\njobs:\n  a:\n    runs-on: windows-2022\n"
                    "    steps:\n      - run: echo ${{ runner.nothing }}\n")
        done = subprocess.run(
            ["node", os.path.join(ROOT, "tests", "actionlint.cjs"), path],
            capture_output=True, text=True)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn("nothing", done.stdout)


if __name__ == "__main__":
    unittest.main(verbosity=2)
