"""Reads the hardening of the built mavo.exe from its PE header, so that a
change of compiler, linker or flags cannot drop it unseen.

Usage: pe_header_test.py MAVO_EXE [unittest arguments]
"""

import sys
import unittest

import pefile

MAVO_EXE = sys.argv.pop(1)

FLAGS = pefile.DLL_CHARACTERISTICS
SUBSYSTEM_CONSOLE = pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]
BASE_RELOCATIONS = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]


class Header(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(MAVO_EXE)
        cls.optional = cls.pe.OPTIONAL_HEADER

    def flag(self, name):
        return self.optional.DllCharacteristics & FLAGS[name] != 0

    def test_a_64_bit_console_program_for_windows_vista_and_later(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine,
                         pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.optional.Subsystem, SUBSYSTEM_CONSOLE)
        self.assertEqual((self.optional.MajorSubsystemVersion,
                          self.optional.MinorSubsystemVersion), (6, 0))

    def test_data_execution_prevention_and_address_space_randomisation(self):
        for name in ("IMAGE_DLLCHARACTERISTICS_NX_COMPAT",
                     "IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE",
                     "IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA"):
            with self.subTest(flag=name):
                self.assertTrue(self.flag(name))
        # Without relocations the loader cannot move the image.
        self.assertGreater(self.optional.DATA_DIRECTORY[BASE_RELOCATIONS].Size,
                           0)

    def test_terminal_server_aware(self):
        self.assertTrue(
            self.flag("IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE"))

    def test_no_link_time_in_the_header(self):
        # What would make two builds of the same sources differ.
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)

    def test_user32_is_not_imported_and_loaded_with_a_search_path(self):
        imports = {entry.dll.decode().lower():
                   {symbol.name.decode() for symbol in entry.imports
                    if symbol.name}
                   for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertEqual(sorted(imports), ["kernel32.dll", "msvcrt.dll"])
        # The beep's LoadLibraryExW; the C runtime's rand_s, which mavo
        # never calls, brings LoadLibraryW along.
        self.assertIn("LoadLibraryExW", imports["kernel32.dll"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
