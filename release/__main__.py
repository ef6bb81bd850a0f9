"""Builds a release of mavo from the commit at HEAD and writes it into
OUTDIR (default build/release).  Its files, by their names in OUTDIR:

%s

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

from release import (ROOT, ReleaseError, archive, buildinfo, command, files,
                     manifests, msi, notices, sbom, settings, source, sums)
from release.build import build, check_hardening, check_version
from release.command import Interrupted
from release.files import PACKAGED
from release.outdir import ReleaseFolder, signals_held
from release.product import Product
from release.sign import Signer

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
    commit, product, tar, tree, epoch = export(work, epoch)
    new = os.path.join(work, "new")
    os.makedirs(os.path.join(new, "winget"))
    base = base_url or pathlib.Path(outdir).as_uri()
    here = base.replace("{version}", product.version).rstrip("/")
    planned = files.planned(product.version, signing is not None, new, here)
    folder = ReleaseFolder(outdir, [f.name for f in planned.values()])
    if not base_url:
        print("manifests point to %s: no MAVO_RELEASE_BASE_URL" % here)
    built = build_and_check(preset, tree, work, product, signing)
    package(planned, built, product, epoch, tar, tree)
    describe(planned, built, product, commit, preset, epoch, tree, work)
    publish(folder, planned, product, epoch, base, signing)
    print("mavo %s (%s, commit %s) in %s" % (product.version, preset,
                                             commit[:12], outdir))


def export(work, epoch):
    """The commit at HEAD, checked; its product facts; its tree as git
    archives it, checked against the tree, and unpacked into the work
    folder; and the time of the packaged files."""
    commit = source.commit()
    source.check_repository()
    product = Product.parse(source.git("show", "%s:src/product.h" % commit)
                            .decode("utf-8"))
    settings.check_version(product)
    tar = source.archive(commit, "mavo-%s/" % product.version)
    tree = os.path.join(work, "src")
    source.unpack(tar, "mavo-%s/" % product.version, tree)
    if epoch is None:
        epoch = settings.epoch(source.commit_time(commit), "the commit's time")
    changed = source.changes()
    if changed:
        print("note: this release is of commit %s, without the changes of "
              "the working tree: %s" % (commit[:12], ", ".join(
                  repr(path) for path in changed[:10])
                  + (" and %d more" % (len(changed) - 10)
                     if len(changed) > 10 else "")))
    return commit, product, tar, tree, epoch


def build_and_check(preset, tree, work, product, signing):
    """mavo.exe and what users get beside it, built and staged, checked
    for its hardening and version, and signed when the release is."""
    build_dir, stage = build(preset, tree, work)
    linked = notices.linked_files(build_dir)
    exe = os.path.join(stage, "mavo.exe")
    check_hardening(exe)
    check_version(exe, product)
    signer = signing and Signer(signing, product.homepage, work)
    if signer:
        signer.sign(exe)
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
        built.signer.sign(path["msi"])
    archive.write_source(path["source"], tar, epoch)
    shutil.copyfile(os.path.join(built.stage, "LICENSE.txt"), path["licence"])
    for key, name in (("security", "SECURITY.md"), ("notes", "CHANGELOG.md")):
        shutil.copyfile(os.path.join(tree, name), path[key])


def describe(planned, built, product, commit, preset, epoch, tree, work):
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
        f.write(buildinfo.text(product, commit, preset, epoch,
                               [path[key] for key in ("zip", "msi", "source",
                                                      "sbom")], tree))


def publish(folder, planned, product, epoch, base, signing):
    """The manifests, then SHA256SUMS and its signature, which list what
    is complete; then the whole set in OUTDIR in one step."""
    path = {key: entry.path for key, entry in planned.items()}
    url = {key: entry.url for key, entry in planned.items()}
    zip_hash = sums.sha256(path["zip"])
    template, index_url = update_urls(base, product.version)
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
    if signing:
        sums.write_signature(path["signature"], path["sums"], signing)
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
