"""mavo.exe stays small: a smaller image loads faster, from a network
share above all.  A larger one fails with the ten largest contributors of
its link map, so that the cause is in the failure.

Usage: size_test.py BUILD_DIR [unittest arguments]
"""

import os
import sys
import unittest

from release import linkmap

BUILD_DIR = sys.argv.pop(1)
LIMIT = 256 * 1024


class Size(unittest.TestCase):
    def test_at_most_256_kib(self):
        size = os.path.getsize(os.path.join(BUILD_DIR, "mavo.exe"))
        self.assertLessEqual(
            size, LIMIT, "mavo.exe has %d bytes; the largest contributors:\n%s"
            % (size, linkmap.largest(BUILD_DIR)))

    def test_the_map_accounts_for_the_program(self):
        # A map that no longer parses would hide every contributor.
        contributions = linkmap.contributions(BUILD_DIR)
        own = sum(c.size for c in contributions if linkmap.is_own(c))
        total = sum(c.size for c in contributions)
        size = os.path.getsize(os.path.join(BUILD_DIR, "mavo.exe"))
        self.assertGreater(own, 30000)
        self.assertGreater(total, size // 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
