"""The release of mavo: tools/release starts release/__main__.py in an
environment of its own, and it reads top-down as the steps a release
takes, each done by a module of this package: settings, source (the
commit's tree), outdir (the release folder), command (the tools and
their environment), build, sign, archive (ZIP and sources), msi (of
packaging/msi), linkmap, notices, debian, sbom, buildinfo, manifests and
sums; files lists what a release holds.

Every module finds here the two names they all use."""

import os

# The repository of the tool, and of the sources it releases.
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class ReleaseError(Exception):
    """A release that cannot go on; its text says why."""
