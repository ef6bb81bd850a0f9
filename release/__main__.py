"""Builds a release of mavo from the commit at HEAD and writes it into
OUTDIR (default build/release):

  mavo-VERSION-win64.zip        mavo.exe, the user guide LIESMICH.txt, the
                                licence LICENSE.txt, THIRD-PARTY-NOTICES.txt
  mavo-VERSION-win64.msi        the installer
  mavo-VERSION-src.tar.gz       the sources of the commit
  mavo-VERSION-win64.cdx.json   the software bill of materials (CycloneDX)
  mavo-VERSION-win64.buildinfo  what a rebuild needs: commit, preset, time
                                and the Debian packages of the build
  SHA256SUMS                    the hashes of these five, for sha256sum -c
  SHA256SUMS.p7s                its CMS signature, when the release is signed
  LICENSE.txt, SECURITY.md,     the licence, the security policy and the
  CHANGELOG.md                  release notes, where the manifests and the
                                SBOM point to them
  mavo.json, latest.json        a Scoop manifest, and the index of the newest
                                version that its checkver reads
  winget/                       a winget manifest set

It builds the commit, not the working tree, in a private work folder, and
trusts OUTDIR only as a folder of the releasing user that nobody else may
write to: new, empty, or holding an earlier release of this tool, whose
files alone are replaced, and only once the whole new set is complete.

The same commit gives the same bytes, on the same Debian packages (those
of the buildinfo), wherever and whenever: file times come from
SOURCE_DATE_EPOCH (by default the time of the commit), the MSI's package
code and the SBOM's serial number from the bytes they describe.
--buildinfo FILE compares this machine with the buildinfo of a published
release, and warns of each difference; with --check it only compares.

Settings, from the environment (nothing else of it reaches the release):
  MAVO_RELEASE_BASE_URL    the https URL the release files will be
                           downloaded from, {version} standing for the
                           version; the manifests and the SBOM point there
                           (without it, to OUTDIR).  latest.json belongs
                           at the part before {version}.
  MAVO_SIGN_PFX            a code-signing certificate and its key (PKCS#12);
                           without it the release is not signed
  MAVO_SIGN_PASSWORD_FILE  a file that holds the certificate's password,
                           readable by its owner only, or
  MAVO_SIGN_PASSWORD       the password itself
  MAVO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; none by default
  SOURCE_DATE_EPOCH        the time of the packaged files, 1980 to 2^32
  TMPDIR                   where the private work folder goes (/tmp)
Certificate and password file must be the releasing user's, lie outside
the repository and OUTDIR, and be writable by nobody else.
"""

import argparse
import collections
import ctypes
import os
import pathlib
import resource
import shutil
import signal
import sys
import tempfile

from release import (archive, buildinfo, command, manifests, msi, notices,
                     product, sbom, settings, source, sums)
from release.build import build, check_hardening, check_version
from release.command import Interrupted, ReleaseError
from release.outdir import ReleaseFolder, signals_held
from release.product import ROOT
from release.sign import Signer

# What users get, in this order, in the ZIP and beside the program.
PACKAGED = ["mavo.exe", "LIESMICH.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]
PR_SET_DUMPABLE = 4

# A file of the release: its name in OUTDIR, where it is made, the URL it
# will be downloaded from, and whether SHA256SUMS lists it.
ReleaseFile = collections.namedtuple("ReleaseFile", "name path url summed")


def main():
    # Before anything else: the password, and no core dump that could
    # hold it or the key.
    password = settings.take_secret()
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_DUMPABLE, 0, 0, 0, 0)
    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(signum, command.interrupt)
    parser = argparse.ArgumentParser(
        prog="tools/release", description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--preset", default="windows",
                        choices=["windows", "windows-clang"],
                        help="the build (default: windows, with GCC)")
    parser.add_argument("--buildinfo", metavar="FILE",
                        help="the buildinfo of a release to rebuild: warn "
                             "where this machine differs from it")
    parser.add_argument("--check", action="store_true",
                        help="with --buildinfo: compare only, build nothing; "
                             "exit code 1 when anything differs")
    parser.add_argument("outdir", nargs="?",
                        default=os.path.join(ROOT, "build", "release"))
    args = parser.parse_args()
    if args.check and not args.buildinfo:
        parser.error("--check compares with --buildinfo FILE")
    outdir = os.path.abspath(args.outdir)
    try:
        if args.check:
            sys.exit(1 if compare(args.buildinfo, args.preset) else 0)
        if args.buildinfo:
            compare(args.buildinfo, args.preset)
        release(args.preset, outdir, password)
    except ReleaseError as error:
        sys.exit("tools/release: %s" % error)
    except OSError as error:
        sys.exit("tools/release: %s; %s is as it was before"
                 % (failure(error), outdir))
    except (Interrupted, KeyboardInterrupt) as stop:
        name = signal.Signals(getattr(stop, "signum", signal.SIGINT)).name
        if getattr(stop, "published", False):
            sys.exit("tools/release: ended by %s once the new release in %s "
                     "was complete" % (name, outdir))
        sys.exit("tools/release: ended by %s; %s is as it was before"
                 % (name, outdir))


def failure(error):
    """A failure of the system in one line, its path written as Python
    writes a text."""
    text = error.strerror or str(error)
    if error.filename is not None:
        text += ": %r" % os.fsdecode(error.filename)
    return text


def release(preset, outdir, password):
    base_url = settings.base_url()
    epoch = settings.given_epoch()
    signing = settings.signing(outdir, password)
    work = tempfile.mkdtemp(prefix="mavo-release-",
                            dir=settings.temporary_folder())
    try:
        command.use_work_folder(work)
        build_release(preset, outdir, base_url, epoch, signing, work)
    finally:
        with signals_held():
            shutil.rmtree(work, ignore_errors=True)


def build_release(preset, outdir, base_url, epoch, signing, work):
    # The commit's tree, checked, exported and read.
    commit = source.commit()
    source.check_repository()
    facts = product.parse(source.git("show", "%s:src/product.h" % commit)
                          .decode("utf-8"))
    settings.check_version(facts)
    tar = source.archive(commit, "mavo-%s/" % facts.version)
    tree = os.path.join(work, "src")
    source.unpack(tar, "mavo-%s/" % facts.version, tree)
    if epoch is None:
        epoch = settings.epoch(source.commit_time(commit), "the commit's time")
    changed = source.changes()
    if changed:
        print("note: this release is of commit %s, without the changes of "
              "the working tree: %s" % (commit[:12], ", ".join(
                  repr(path) for path in changed[:10])
                  + (" and %d more" % (len(changed) - 10)
                     if len(changed) > 10 else "")))

    new = os.path.join(work, "new")
    os.makedirs(os.path.join(new, "winget"))
    base = base_url or pathlib.Path(outdir).as_uri()
    files, here = release_files(facts.version, signing is not None, new, base)
    folder = ReleaseFolder(outdir, [f.name for f in files.values()])
    if not base_url:
        print("manifests point to %s: no MAVO_RELEASE_BASE_URL" % here)

    build_dir, stage = build(preset, tree, work)
    linked = notices.linked_files(build_dir)
    exe = os.path.join(stage, "mavo.exe")
    check_hardening(exe)
    check_version(exe, facts)
    signer = signing and Signer(signing, facts.homepage, work)
    if signer:
        signer.sign(exe)
    else:
        print("not signed: no certificate given (MAVO_SIGN_PFX)")
    for name in PACKAGED:
        os.utime(os.path.join(stage, name), (epoch, epoch),
                 follow_symlinks=False)

    path = {key: entry.path for key, entry in files.items()}
    url = {key: entry.url for key, entry in files.items()}
    archive.write_zip(path["zip"], stage, PACKAGED, epoch)
    msi.write_msi(path["msi"], stage, PACKAGED, facts, epoch, tree)
    if signer:
        signer.sign(path["msi"])
    archive.write_source(path["source"], tar, epoch)
    shutil.copyfile(os.path.join(stage, "LICENSE.txt"), path["licence"])
    for key, name in (("security", "SECURITY.md"), ("notes", "CHANGELOG.md")):
        shutil.copyfile(os.path.join(tree, name), path[key])
    described = {key: (path[key], url[key])
                 for key in ("zip", "msi", "source", "security")}
    described["exe"] = (exe, None)
    with open(path["sbom"], "w", encoding="utf-8") as f:
        f.write(sbom.document(
            facts, commit, linked, build_dir, described, epoch,
            buildinfo.sbom_tools(preset, tree, signing is not None),
            os.path.join(work, "debs")))
    with open(path["buildinfo"], "w", encoding="utf-8") as f:
        f.write(buildinfo.text(facts, commit, preset, epoch,
                               [path[key] for key in ("zip", "msi", "source",
                                                      "sbom")], tree))
    zip_hash = sums.sha256(path["zip"])
    template, index_url = update_urls(base, facts.version)
    manifests.write_scoop(path["scoop"], facts, url["zip"], zip_hash,
                          template, index_url)
    manifests.write_index(path["index"], facts)
    manifests.write_winget(os.path.join(new, "winget"), facts, epoch, {
        "zip": (url["zip"], zip_hash),
        "msi": (url["msi"], sums.sha256(path["msi"]),
                msi.product_code(facts))}, url)
    # Last: what it lists is complete.
    sums.write_sums(path["sums"], [files[key] for key in files
                                   if files[key].summed])
    if signing:
        sums.write_signature(path["signature"], path["sums"], signing)

    try:
        folder.publish({entry.name: entry.path for entry in files.values()})
    except (Interrupted, KeyboardInterrupt) as stop:
        # Held back while the files were put in place: it comes after.
        stop.published = True
        raise
    print("mavo %s (%s, commit %s) in %s" % (facts.version, preset,
                                             commit[:12], outdir))


def release_files(version, signed, folder, base):
    """The files of a release by their part, SHA256SUMS and its signature
    last, made in folder; and the URL of the release, the base with the
    version in its place."""
    here = base.replace("{version}", version).rstrip("/")
    stem = "mavo-%s-win64" % version
    names = [("zip", stem + ".zip", True), ("msi", stem + ".msi", True),
             ("source", "mavo-%s-src.tar.gz" % version, True),
             ("sbom", stem + ".cdx.json", True),
             ("buildinfo", stem + ".buildinfo", True),
             ("licence", "LICENSE.txt", False),
             ("security", "SECURITY.md", False),
             ("notes", "CHANGELOG.md", False),
             ("scoop", "mavo.json", False), ("index", manifests.INDEX, False)]
    names += [("winget-" + kind, "winget/" + name, False)
              for kind, name in manifests.winget_files().items()]
    names.append(("sums", "SHA256SUMS", False))
    if signed:
        names.append(("signature", "SHA256SUMS.p7s", False))
    return {key: ReleaseFile(name, os.path.join(folder, name),
                             here + "/" + name, summed)
            for key, name, summed in names}, here


def update_urls(base, version):
    """The base for any version with $version in its place, as Scoop's
    autoupdate takes it; and the address of the index of the newest
    version, which does not change between versions: the part of the base
    before {version}."""
    stable = base.split("{version}", 1)[0].rstrip("/")
    return (base.replace("{version}", "$version").rstrip("/"),
            stable + "/" + manifests.INDEX)


def compare(path, preset):
    """Warns of each difference between this machine and a buildinfo;
    whether there is one."""
    found = buildinfo.differences(path, source.commit(), preset)
    for difference in found:
        print("differs from %s: %s" % (path, difference))
    if not found:
        print("this machine is that of %s" % path)
    return bool(found)


if __name__ == "__main__":
    main()
