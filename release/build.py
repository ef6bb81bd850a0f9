"""mavo.exe and what users get beside it, built from a fresh build folder,
and the hardening of the built program, checked before it is signed."""

import os

from release.command import ReleaseError, run
from release.product import ROOT


def build(preset, work, env):
    """The build folder, and what users get installed into a staging
    folder.  The build sees only env: no flags of the builder's."""
    folder = os.path.join(work, "build")
    stage = os.path.join(work, "stage")
    run(["cmake", "--preset", preset, "-B", folder, "-DMAVO_BUILD_TESTS=OFF"],
        env, cwd=ROOT)
    run(["cmake", "--build", folder, "--target", "mavo",
         "-j%d" % (os.cpu_count() or 1)], env)
    run(["cmake", "--install", folder, "--prefix", stage], env)
    return folder, stage


def hardening_faults(exe):
    """What mavo.exe lacks of the hardening its PE header must declare."""
    # Installed by tools/setup-debian --release, which runs before this.
    import pefile
    pe = pefile.PE(exe, fast_load=True)
    header = pe.OPTIONAL_HEADER
    flags = pefile.DLL_CHARACTERISTICS
    directories = pefile.DIRECTORY_ENTRY
    faults = [
        text for flag, text in (
            ("IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "ASLR (dynamic base)"),
            ("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA",
             "high-entropy ASLR"),
            ("IMAGE_DLLCHARACTERISTICS_NX_COMPAT", "DEP (NX compatible)"))
        if not header.DllCharacteristics & flags[flag]]
    relocations = header.DATA_DIRECTORY[
        directories["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
    if relocations.Size == 0:
        faults.append("relocations, without which ASLR cannot move it")
    debug = header.DATA_DIRECTORY[directories["IMAGE_DIRECTORY_ENTRY_DEBUG"]]
    if debug.Size != 0:
        faults.append("no debug directory (it has one)")
    return faults


def check_hardening(exe):
    faults = hardening_faults(exe)
    if faults:
        raise ReleaseError("the built mavo.exe lacks %s; not released"
                           % ", ".join(faults))
