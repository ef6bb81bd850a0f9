"""Makes the releases that the release tests share, once per test run: the
set-up of their fixture (release/tests/tests.cmake).  With --remove, its
clean-up.

Usage: make_releases.py BUILD_DIR PRESET [--remove]
"""

import shutil
import sys

import releases

if __name__ == "__main__":
    remove = sys.argv[3:] == ["--remove"]
    build_dir, preset = releases.arguments()
    if remove:
        shutil.rmtree(releases.runs_folder(build_dir), ignore_errors=True)
    else:
        releases.make(build_dir, preset)
