"""mavo.exe and what users get beside it, built from a fresh build folder."""

import os

from release.command import run
from release.product import ROOT


def build(preset, work):
    """The build folder, and what users get installed into a staging
    folder."""
    folder = os.path.join(work, "build")
    stage = os.path.join(work, "stage")
    run("cmake", "--preset", preset, "-B", folder, "-DMAVO_BUILD_TESTS=OFF",
        cwd=ROOT)
    run("cmake", "--build", folder, "--target", "mavo",
        "-j%d" % (os.cpu_count() or 1))
    run("cmake", "--install", folder, "--prefix", stage)
    return folder, stage
