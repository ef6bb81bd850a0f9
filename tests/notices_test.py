"""The notices beside mavo.exe cover the code of others in it: every file
that the link map shows putting bytes into the program is named in
packaging/THIRD-PARTY-NOTICES.txt under its project, and the notices are
those of the Debian packages that supplied the files, word for word.  So a
toolchain change cannot add code unseen.

Usage: notices_test.py BUILD_DIR [unittest arguments]
"""

import os
import sys
import unittest

from release import notices

BUILD_DIR = sys.argv.pop(1)


class Notices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(notices.NOTICES, "rb") as f:
            cls.committed = f.read()

    def test_every_linked_file_is_named_under_its_project(self):
        try:
            linked = notices.linked_files(BUILD_DIR)
        except notices.UnknownCode as error:
            self.fail(str(error))
        named = notices.named_files(self.committed.decode("utf-8-sig"))
        self.assertGreaterEqual(len(linked), 5)
        for entry in linked:
            with self.subTest(path=entry.path):
                self.assertIn(os.path.basename(entry.path),
                              named.get(entry.project.title, set()))

    def test_the_notices_are_those_of_the_debian_packages(self):
        # After a toolchain update: tools/notices.py --write.
        self.assertEqual(self.committed,
                         notices.windows_text(notices.notices_text()))


if __name__ == "__main__":
    unittest.main(verbosity=2)
