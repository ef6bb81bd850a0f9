"""What a release holds: its files, in one table, which tools/release
--help prints and doc/releasing.md points to.  Each is made in the
release's private work folder and published in OUTDIR under its name,
SHA256SUMS and its signature last."""

import collections
import os
import textwrap

from release import manifests

# key: how the steps of the release name it; name: its name in OUTDIR,
# {version} standing for the version; summed: whether SHA256SUMS lists it;
# what: what it is.
Entry = collections.namedtuple("Entry", "key name summed what")

TABLE = [
    Entry("zip", "mavo-{version}-win64.zip", True,
          "mavo.exe, the user guide LIESMICH.txt, the licence LICENSE.txt, "
          "THIRD-PARTY-NOTICES.txt"),
    Entry("msi", "mavo-{version}-win64.msi", True, "the installer"),
    Entry("source", "mavo-{version}-src.tar.gz", True,
          "the sources of the commit"),
    Entry("sbom", "mavo-{version}-win64.cdx.json", True,
          "the software bill of materials (CycloneDX)"),
    Entry("buildinfo", "mavo_{version}_all.buildinfo", True,
          "what a rebuild needs: commit, preset, the settings that "
          "changed the bytes and the Debian packages of the build"),
    Entry("licence", "LICENSE.txt", True,
          "the licence, where the manifests point to it"),
    Entry("security", "SECURITY.md", True,
          "the security policy, where the SBOM points to it"),
    Entry("notes", "CHANGELOG.md", True,
          "the release notes, where the winget manifests point to them"),
    Entry("scoop", "mavo.json", True,
          "a Scoop manifest (with MAVO_RELEASE_BASE_URL only)"),
    Entry("index", manifests.INDEX, True,
          "the index of the newest version, which Scoop's checkver reads "
          "(with MAVO_RELEASE_BASE_URL only)"),
] + [
    Entry("winget-" + kind, "winget/" + name, True,
          "winget manifest (%s; with MAVO_RELEASE_BASE_URL only)" % kind)
    for kind, name in manifests.winget_files().items()
] + [
    Entry("sums", "SHA256SUMS", False,
          "the hashes of every file above, for sha256sum -c"),
    Entry("signature", "SHA256SUMS.p7s", False,
          "its CMS signature, when the release is signed"),
]

# What users get, in this order, in the ZIP and beside the program.
PACKAGED = ["mavo.exe", "LIESMICH.txt", "LICENSE.txt",
            "THIRD-PARTY-NOTICES.txt"]

# The manifests of the package managers, which take only the URL a
# release is downloaded from.
MANIFESTS = {entry.key for entry in TABLE if entry.key == "scoop" or
             entry.key == "index" or entry.key.startswith("winget-")}

# A file of a planned release: its name in OUTDIR, where it is made, the
# URL it will be downloaded from (without one, its name), and whether
# SHA256SUMS lists it.
Planned = collections.namedtuple("Planned", "name path url summed")


def planned(version, signed, folder, here):
    """The files of a release of this version by their key, in the order
    of the table, made in folder and downloaded from here: without that
    URL (None), no manifests, and each file names the others by their
    names beside it."""
    result = {}
    for entry in TABLE:
        if (entry.key == "signature" and not signed) or \
                (entry.key in MANIFESTS and here is None):
            continue
        name = entry.name.format(version=version)
        result[entry.key] = Planned(name, os.path.join(folder, name),
                                    here + "/" + name if here else name,
                                    entry.summed)
    return result


def help_text():
    """The table as tools/release --help shows it."""
    lines = []
    for entry in TABLE:
        name = entry.name.format(version="VERSION")
        wrapped = textwrap.wrap(entry.what, 44)
        if len(name) > 31:
            lines.append("  " + name)
            wrapped[0] = " " * 32 + wrapped[0]
        else:
            wrapped[0] = "%-31s %s" % (name, wrapped[0])
        lines += ["  " + wrapped[0]] + ["  %-31s %s" % ("", more)
                                        for more in wrapped[1:]]
    return "\n".join(lines)
