"""Builds a release of mavo from a fresh build folder and writes it into
OUTDIR (default build/release):

  mavo-VERSION-win64.zip        mavo.exe, the user guide LIESMICH.txt, the
                                licence LICENSE.txt, THIRD-PARTY-NOTICES.txt
  mavo-VERSION-win64.msi        the installer
  mavo-VERSION-src.tar.gz       the sources of the commit
  mavo-VERSION-win64.cdx.json   the software bill of materials (CycloneDX)
  mavo-VERSION-win64.buildinfo  what a rebuild needs: commit, preset, time
                                and the Debian packages of the toolchain
  SHA256SUMS                    the hashes of these five, for sha256sum -c
  SHA256SUMS.p7s                its CMS signature, when the release is signed
  LICENSE.txt, SECURITY.md      the licence and the security policy, where
                                the manifests and the SBOM point to them
  mavo.json, latest.json        a Scoop manifest, and the index of the newest
                                version that its checkver reads
  winget/                       a winget manifest set

OUTDIR must be new, empty, or hold an earlier release of this tool, whose
files alone are replaced, and only once the whole new set is complete.

The same commit gives the same bytes, on the same Debian packages (those
of the buildinfo), wherever and whenever: file times come from
SOURCE_DATE_EPOCH (by default the time of the commit), the MSI's package
code and the SBOM's serial number from the bytes they describe.
--buildinfo FILE compares this machine with the buildinfo of a published
release, and warns of each difference; with --check it only compares.

Settings, from the environment (nothing else of it reaches the build):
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
Certificate and password file must lie outside the repository and OUTDIR.
"""

import argparse
import os
import pathlib
import signal
import sys

from release import (archive, buildinfo, command, manifests, msi, notices,
                     product, sbom, settings, sums)
from release.build import build, check_hardening
from release.command import Interrupted, ReleaseError, run
from release.outdir import ReleaseFolder
from release.product import ROOT
from release.sign import Signer

# What users get, in this order, in the ZIP and beside the program.
PACKAGED = ["mavo.exe", "LIESMICH.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]


def main():
    # Before anything else, so that no child ever sees it.
    password = settings.take_secret()
    signal.signal(signal.SIGTERM, command.interrupt)
    signal.signal(signal.SIGHUP, command.interrupt)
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
    try:
        if args.check:
            sys.exit(1 if compare(args.buildinfo, args.preset) else 0)
        if args.buildinfo:
            compare(args.buildinfo, args.preset)
        release(args.preset, os.path.abspath(args.outdir), password)
    except (ReleaseError, notices.UnknownCode,
            product.ProductError) as error:
        sys.exit("tools/release: %s" % error)
    except (Interrupted, KeyboardInterrupt) as stop:
        name = signal.Signals(getattr(stop, "signum", signal.SIGINT)).name
        if getattr(stop, "published", False):
            sys.exit("tools/release: ended by %s once the new release in %s "
                     "was complete" % (name, args.outdir))
        sys.exit("tools/release: ended by %s; %s is as it was before"
                 % (name, args.outdir))


def release(preset, outdir, password):
    facts = product.read()
    settings.check_version(facts)
    base_url = settings.base_url()
    epoch = settings.given_epoch()
    signing = settings.signing(outdir, password)
    names = release_files(facts.version, signing is not None)
    folder = ReleaseFolder(outdir, names.values())
    set_up()
    commit = git("rev-parse", "HEAD")
    if epoch is None:
        epoch = settings.epoch(git("log", "-1", "--format=%ct"),
                               "the commit's time")
    if git("status", "--porcelain", "--untracked-files=no"):
        print("note: uncommitted changes; this release is not that of "
              "commit %s" % commit[:12])
    url, template, index_url = urls(
        base_url or pathlib.Path(folder.path).as_uri(), facts.version, names)
    if not base_url:
        print("manifests point to %s: no MAVO_RELEASE_BASE_URL" % url[""])

    with folder.work_folder() as work:
        env = command.environment(work)
        new = os.path.join(work, "new")
        os.mkdir(new)
        path = {key: os.path.join(new, name) for key, name in names.items()}

        build_dir, stage = build(preset, work, env)
        linked = notices.linked_files(build_dir)
        exe = os.path.join(stage, "mavo.exe")
        check_hardening(exe)
        signer = signing and Signer(signing, facts.homepage, work, env)
        if signer:
            signer.sign(exe)
        else:
            print("not signed: no certificate given (MAVO_SIGN_PFX)")
        for name in PACKAGED:
            os.utime(os.path.join(stage, name), (epoch, epoch))

        archive.write_zip(path["zip"], stage, PACKAGED, epoch)
        msi.write_msi(path["msi"], stage, PACKAGED, facts, epoch, env)
        if signer:
            signer.sign(path["msi"])
        archive.write_source(path["source"], commit, facts.version, epoch, env)
        copy(os.path.join(stage, "LICENSE.txt"), path["licence"])
        copy(os.path.join(ROOT, "SECURITY.md"), path["security"])
        with open(path["buildinfo"], "w", encoding="utf-8") as f:
            f.write(buildinfo.text(facts, commit, preset, epoch))
        files = {key: (path[key], url[key])
                 for key in ("zip", "msi", "source", "security")}
        files["exe"] = (exe, None)
        with open(path["sbom"], "w", encoding="utf-8") as f:
            f.write(sbom.document(facts, commit, linked, build_dir, files,
                                  epoch, buildinfo.sbom_tools(preset)))
        zip_hash = sums.sha256(path["zip"])
        manifests.write_scoop(path["scoop"], facts, url["zip"], zip_hash,
                              template, index_url)
        manifests.write_index(path["index"], facts)
        manifests.write_winget(os.path.join(new, "winget"), facts, epoch, {
            "zip": (url["zip"], zip_hash),
            "msi": (url["msi"], sums.sha256(path["msi"]),
                    msi.product_code(facts))}, url[""])
        # Last: what it lists is complete.
        sums.write_sums(path["sums"], new, [names[key] for key in SUMMED])
        if signing:
            sums.write_signature(path["signature"], path["sums"], signing)

        try:
            folder.publish(work, new)
        except (Interrupted, KeyboardInterrupt) as stop:
            # Held back while the files were put in place: it comes after.
            stop.published = True
            raise
    print("mavo %s (%s, commit %s) in %s" % (facts.version, preset,
                                             commit[:12], outdir))


# The files that SHA256SUMS lists, in this order.
SUMMED = ("zip", "msi", "source", "sbom", "buildinfo")


def release_files(version, signed):
    """The files of a release by their part, SHA256SUMS and its signature
    last."""
    base = "mavo-%s-win64" % version
    names = {"zip": base + ".zip", "msi": base + ".msi",
             "source": "mavo-%s-src.tar.gz" % version,
             "sbom": base + ".cdx.json", "buildinfo": base + ".buildinfo",
             "licence": "LICENSE.txt", "security": "SECURITY.md",
             "scoop": "mavo.json", "index": manifests.INDEX,
             **{"winget-" + kind: "winget/" + name
                for kind, name in manifests.winget_files().items()},
             "sums": "SHA256SUMS"}
    if signed:
        names["signature"] = "SHA256SUMS.p7s"
    return names


def compare(path, preset):
    """Warns of each difference between this machine and a buildinfo;
    whether there is one."""
    found = buildinfo.differences(path, git("rev-parse", "HEAD"), preset)
    for difference in found:
        print("differs from %s: %s" % (path, difference))
    if not found:
        print("this machine is that of %s" % path)
    return bool(found)


def copy(source, target):
    with open(source, "rb") as f, open(target, "wb") as g:
        g.write(f.read())


def set_up():
    """The Debian packages the release needs, installed when missing."""
    env = command.environment()
    env.update({name: os.environ[name] for name in command.PROXY_VARIABLES
                if name in os.environ})
    try:
        sys.stdout.write(run([os.path.join(ROOT, "tools", "setup-debian"),
                              "--release"], env).decode())
    except ReleaseError as error:
        raise ReleaseError("set-up failed: %s" % error)


def git(*args):
    return run(["git", "-C", ROOT, *args]).decode().strip()


def urls(base, version, names):
    """Where this release's files will lie (by part; "" for the base); the
    base for any version with $version in its place, as Scoop's
    autoupdate takes it; and the address of the index of the newest
    version, which does not change between versions: the part of the base
    before {version}."""
    here = base.replace("{version}", version).rstrip("/")
    result = {key: here + "/" + name for key, name in names.items()}
    result[""] = here
    stable = base.split("{version}", 1)[0].rstrip("/")
    return (result, base.replace("{version}", "$version").rstrip("/"),
            stable + "/" + manifests.INDEX)


if __name__ == "__main__":
    main()
