"""Builds a release of mavo from the commit at HEAD and writes it into
OUTDIR (default build/release).  Its files, by their names in OUTDIR:

%s

It builds the commit, not the working tree, in a private work folder, and
trusts OUTDIR only as a folder of the releasing user that nobody else may
write to: new, empty, or holding an earlier release of this tool, whose
files alone are replaced, and only once the whole new set is complete.

Every step that runs or reads what the commit supplies (cmake, the
compilers, windres, wixl, the import of the installer's tables) runs
isolated from this process and the key; the signing runs none of it.

The same commit gives the same bytes, on the same Debian packages (those
of the buildinfo), wherever and whenever: file times come from
SOURCE_DATE_EPOCH (by default the time of the commit), the MSI's package
code and the SBOM's serial number from the bytes they describe.
--verify RELEASE_DIR rebuilds a published release from its buildinfo and
compares every file that its SHA256SUMS lists; --buildinfo FILE --check
compares this machine with a buildinfo, and no file of a release.

Settings, from the environment (nothing else of it reaches the release):
  MAVO_RELEASE_BASE_URL    the https URL the release files will be
                           downloaded from, {version} standing for the
                           version; the manifests and the SBOM point there
                           (without it, no manifests are written, and the
                           SBOM names the files by their names).
                           latest.json belongs at the part before
                           {version}.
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
import contextlib
import ctypes
import fcntl
import glob
import os
import resource
import shutil
import signal
import sys
import tempfile

from release import (ROOT, ReleaseError, archive, buildinfo, command, files,
                     manifests, msi, notices, sbom, settings, source, sums)
from release.build import build, check_hardening, check_staged, check_version
from release.command import Interrupted, shown
from release.files import PACKAGED
from release.isolation import Isolation
from release.outdir import ReleaseFolder, signals_held
from release.product import Product
from release.sign import Donor, Signer

PRESETS = ["windows", "windows-clang"]
WORK_PREFIX = "mavo-release-work-"
NEW_WORK_PREFIX = "mavo-release-new-"

PR_SET_DUMPABLE = 4

# What the build made, checked: its folder, the staged files, the staged
# mavo.exe, the files of others linked into it, and the signer (None for
# an unsigned release).
Built = collections.namedtuple("Built", "folder stage exe linked signer")


def main():
    # Before anything else: the password, and no core dump that could
    # hold it or the key.
    password = settings.take_secret()
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_DUMPABLE, 0, 0, 0, 0)
    for signum in (signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT):
        signal.signal(signum, command.interrupt)
    parser = argparse.ArgumentParser(
        prog="tools/release", description=__doc__ % files.help_text(),
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--preset", default="windows", choices=PRESETS,
                        help="the build (default: windows, with GCC)")
    parser.add_argument("--verify", metavar="RELEASE_DIR",
                        help="rebuild the release in RELEASE_DIR from its "
                             "buildinfo and compare every file that its "
                             "SHA256SUMS lists; exit code 1 when one differs")
    parser.add_argument("--buildinfo", metavar="FILE",
                        help="the buildinfo of a release: warn where this "
                             "machine differs from it")
    parser.add_argument("--check", action="store_true",
                        help="with --buildinfo: compare this machine only, "
                             "build nothing, check no file of a release; "
                             "exit code 1 when anything differs")
    parser.add_argument("outdir", nargs="?",
                        default=os.path.join(ROOT, "build", "release"))
    args = parser.parse_args()
    if args.check and not args.buildinfo:
        parser.error("--check compares with --buildinfo FILE")
    outdir = os.path.abspath(args.outdir)
    try:
        if args.verify:
            sys.exit(0 if verify(os.path.abspath(args.verify)) else 1)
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
    settings.check_outdir(outdir)
    with work_folder() as work:
        isolated(work, signing)
        signer = signing and Signer(signing, work)
        build_release(preset, outdir, base_url, epoch, signer, work)


@contextlib.contextmanager
def work_folder():
    """A private work folder in TMPDIR, locked while the release runs, and
    removed after; the work folders that killed runs of the releasing user
    left, whose locks nobody holds, go first.  A folder takes its final
    name only once it is locked, so no other run can take a new one for
    dead; and a folder without a lock is none of the tool's."""
    parent = settings.temporary_folder()
    for old in glob.glob(os.path.join(parent, WORK_PREFIX + "*")):
        if os.lstat(old).st_uid == os.geteuid() and abandoned(old):
            shutil.rmtree(old, ignore_errors=True)
    new = tempfile.mkdtemp(prefix=NEW_WORK_PREFIX, dir=parent)
    lock = os.open(os.path.join(new, ".lock"), os.O_WRONLY | os.O_CREAT |
                   os.O_EXCL | os.O_CLOEXEC, 0o600)
    fcntl.flock(lock, fcntl.LOCK_EX)
    work = os.path.join(parent, WORK_PREFIX + os.path.basename(new)[
        len(NEW_WORK_PREFIX):])
    os.rename(new, work)
    try:
        command.use_work_folder(work)
        yield work
    finally:
        with signals_held():
            shutil.rmtree(work, ignore_errors=True)
            os.close(lock)


def abandoned(work):
    """Whether a work folder has a lock that no run holds."""
    try:
        descriptor = os.open(os.path.join(work, ".lock"),
                             os.O_RDONLY | os.O_NOFOLLOW | os.O_CLOEXEC)
    except OSError:
        return False
    try:
        fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except BlockingIOError:
        return False
    finally:
        os.close(descriptor)


def isolated(work, signing):
    """The isolation of the steps that run or read what the commit
    supplies, which no key file may be in view of; refused for a signed
    release where it cannot be had."""
    isolation = Isolation(work)
    if signing:
        isolation.hide(signing.pfx_path)
        if signing.password_path:
            isolation.hide(signing.password_path)
    isolation.require(signed=signing is not None)
    command.use_isolation(isolation)
    return isolation


def build_release(preset, outdir, base_url, epoch, signer, work,
                  commit=None):
    """The release of a commit (HEAD's by default) into outdir."""
    commit, product, tar, tree, epoch = export(work, epoch, commit)
    new = os.path.join(work, "new")
    os.makedirs(os.path.join(new, "winget"))
    here = base_url and base_url.replace("{version}", product.version
                                         ).rstrip("/")
    planned = files.planned(product.version, signer is not None, new, here)
    folder = ReleaseFolder(outdir, [f.name for f in planned.values()])
    if not base_url:
        print("no manifests for winget and Scoop, and the SBOM names the "
              "files by their names: no MAVO_RELEASE_BASE_URL")
    built = build_and_check(preset, tree, product, signer)
    package(planned, built, product, epoch, tar, tree)
    describe(planned, built, product, commit, preset, epoch, base_url, tree,
             work)
    publish(folder, planned, product, epoch, base_url, signer)
    print("mavo %s (%s, commit %s) in %s" % (product.version, preset,
                                             commit[:12], outdir))


def export(work, epoch, commit=None):
    """The commit (HEAD's by default), checked; its product facts; its
    tree as git archives it, checked against the tree, and unpacked into
    the work folder; and the time of the packaged files, which the
    children get as SOURCE_DATE_EPOCH."""
    commit = source.commit(commit)
    source.check_repository()
    header = source.git("show", "%s:src/product.h" % commit)
    try:
        product = Product.parse(header.decode("utf-8"))
    except UnicodeDecodeError as error:
        raise ReleaseError("src/product.h of commit %s is not UTF-8 (byte "
                           "%d)" % (commit[:12], error.start))
    settings.check_version(product)
    tar = source.archive(commit, "mavo-%s/" % product.version)
    tree = os.path.join(work, "src")
    source.unpack(tar, "mavo-%s/" % product.version, tree)
    if epoch is None:
        epoch = settings.epoch(source.commit_time(commit), "the commit's time")
    command.use_epoch(epoch)
    changed = source.changes()
    if changed:
        print("note: this release is of commit %s, without the changes of "
              "the working tree: %s" % (commit[:12], ", ".join(
                  repr(path) for path in changed[:10])
                  + (" and %d more" % (len(changed) - 10)
                     if len(changed) > 10 else "")))
    return commit, product, tar, tree, epoch


def build_and_check(preset, tree, product, signer):
    """mavo.exe and what users get beside it, built and staged, checked
    for its hardening and version and against the tree, and signed when
    the release is."""
    msi.check_inputs(tree)
    build_dir, stage = build(preset, tree)
    check_staged(stage, tree)
    linked = notices.linked_files(build_dir)
    exe = os.path.join(stage, "mavo.exe")
    check_hardening(exe)
    check_version(exe, product)
    if signer:
        signer.sign(exe, product.homepage)
    else:
        print("not signed: no certificate given (MAVO_SIGN_PFX)")
    return Built(build_dir, stage, exe, linked, signer)


def package(planned, built, product, epoch, tar, tree):
    """The ZIP, the MSI (signed when the release is), the source archive,
    and the licence, security policy and release notes beside them."""
    path = {key: entry.path for key, entry in planned.items()}
    for name in PACKAGED:
        os.utime(os.path.join(built.stage, name), (epoch, epoch),
                 follow_symlinks=False)
    archive.write_zip(path["zip"], built.stage, PACKAGED, epoch)
    msi.write_msi(path["msi"], built.stage, PACKAGED, product, epoch, tree)
    if built.signer:
        built.signer.sign(path["msi"], product.homepage)
    archive.write_source(path["source"], tar, epoch)
    shutil.copyfile(os.path.join(built.stage, "LICENSE.txt"), path["licence"])
    for key, name in (("security", "SECURITY.md"), ("notes", "CHANGELOG.md")):
        shutil.copyfile(os.path.join(tree, name), path[key])


def describe(planned, built, product, commit, preset, epoch, base_url, tree,
             work):
    """The SBOM and the buildinfo."""
    path = {key: entry.path for key, entry in planned.items()}
    described = {key: (planned[key].path, planned[key].url)
                 for key in ("zip", "msi", "source", "security")}
    described["exe"] = (built.exe, None)
    with open(path["sbom"], "w", encoding="utf-8") as f:
        f.write(sbom.document(
            product, commit, built.linked, built.folder, described, epoch,
            buildinfo.sbom_tools(preset, tree, built.signer is not None),
            os.path.join(work, "debs")))
    with open(path["buildinfo"], "w", encoding="utf-8") as f:
        f.write(buildinfo.text(product, commit, preset, epoch, base_url,
                               [path[key] for key in ("zip", "msi", "source",
                                                      "sbom")], tree))


def publish(folder, planned, product, epoch, base_url, signer):
    """The manifests, where the release has a URL, then SHA256SUMS and its
    signature, which list what is complete; then the whole set in OUTDIR
    in one step."""
    path = {key: entry.path for key, entry in planned.items()}
    url = {key: entry.url for key, entry in planned.items()}
    if base_url:
        zip_hash = sums.sha256(path["zip"])
        template, index_url = update_urls(base_url, product.version)
        manifests.write_scoop(path["scoop"], product, url["zip"], zip_hash,
                              template, index_url)
        manifests.write_index(path["index"], product)
        manifests.write_winget(
            os.path.dirname(path["winget-version"]), product, epoch, {
                "zip": (url["zip"], zip_hash),
                "msi": (url["msi"], sums.sha256(path["msi"]),
                        msi.product_code(product))}, url)
    sums.write_sums(path["sums"], [entry for entry in planned.values()
                                   if entry.summed])
    if signer:
        signer.sign_sums(path["sums"], path["signature"])
    try:
        folder.publish({entry.name: entry.path for entry in planned.values()})
    except (Interrupted, KeyboardInterrupt) as stop:
        # Held back while the files were put in place: it comes after.
        stop.published = True
        raise


def update_urls(base, version):
    """The base for any version with $version in its place, as Scoop's
    autoupdate takes it; and the address of the index of the newest
    version, which does not change between versions: the part of the base
    before {version}."""
    stable = base.split("{version}", 1)[0].rstrip("/")
    return (base.replace("{version}", "$version").rstrip("/"),
            stable + "/" + manifests.INDEX)


def compare(path, preset, commit=None):
    """Warns of each difference between this machine and a buildinfo, whose
    fields are written as Python writes a text; whether there is one.  No
    file of a release is looked at."""
    found = buildinfo.differences(path, source.commit(commit), preset)
    for difference in found:
        print("differs from %s: %s" % (path, shown(difference)))
    if not found:
        print("this machine is that of %s (compared: the commit, the "
              "preset, the system and its packages; no file)" % path)
    return bool(found)


def verify(release_dir):
    """Rebuilds the release in release_dir, from the commit, preset and
    settings that its buildinfo records, in a private folder, signed where
    it is signed with the signatures it carries, and compares every file
    that its SHA256SUMS lists, and SHA256SUMS; whether every one is the
    same."""
    recorded = buildinfo.recorded(release_dir, PRESETS)
    compare(recorded.path, recorded.preset, recorded.commit)
    listed = sums.listed(os.path.join(release_dir, "SHA256SUMS")) + [
        "SHA256SUMS"]
    with work_folder() as work:
        isolated(work, None)
        rebuilt = os.path.join(work, "rebuilt")
        signer = Donor(release_dir, work) if Donor.signed(release_dir) \
            else None
        try:
            build_release(recorded.preset, rebuilt, recorded.base_url,
                          recorded.epoch, signer, work, recorded.commit)
        except Donor.Misfit as misfit:
            print("differs: %s" % misfit)
            return False
        differing = [name for name in listed if not same(
            os.path.join(release_dir, name), os.path.join(rebuilt, name))]
    for name in differing:
        print("differs: %r is not the file that commit %s builds"
              % (name, recorded.commit[:12]))
    print("%s: %d of %d files as commit %s builds them"
          % (release_dir, len(listed) - len(differing), len(listed),
             recorded.commit[:12]))
    return not differing


def same(path, other):
    """Whether two files hold the same bytes; a missing one holds none."""
    try:
        with open(path, "rb") as f, open(other, "rb") as g:
            return f.read() == g.read()
    except FileNotFoundError:
        return False


if __name__ == "__main__":
    main()
