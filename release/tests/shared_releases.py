"""What every test module of the shared releases starts with: its build
folder and preset, taken off the arguments for unittest; the releases
that the modules share (make_releases.py); and a work folder of its own,
which tearDownModule removes at the module's end. A module imports the
names it uses:

    from shared_releases import RELEASE, WORK, tearDownModule
"""

import shutil

import releases

BUILD_DIR, PRESET = releases.arguments()
OTHER_PRESET = releases.OTHER_PRESETS[PRESET]
SHARED = releases.Shared(BUILD_DIR, PRESET)
RELEASE, SECOND, SIGNED, OTHER = (SHARED.release, SHARED.second,
                                  SHARED.signed, SHARED.other)
WORK = releases.work_folder()


def tearDownModule():
    shutil.rmtree(WORK, ignore_errors=True)


def other_version(version):
    """The package of another version, made by tools/release's recipe from
    the files of this release."""
    return releases.other_version(RELEASE, version, WORK)
