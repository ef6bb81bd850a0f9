"""Builds a release of mavo from a fresh build folder and writes it into
OUTDIR (default build/release):

  mavo-VERSION-win64.zip      mavo.exe, the user guide LIESMICH.txt, the
                              licence LICENSE.txt and THIRD-PARTY-NOTICES.txt
  mavo-VERSION-win64.msi      the installer
  mavo-VERSION-src.tar.gz     the sources of the commit
  mavo-VERSION-win64.cdx.json the software bill of materials (CycloneDX)
  SHA256SUMS                  the hashes of the four, as sha256sum -c reads them
  LICENSE.txt                 the licence, where the manifests point to it
  mavo.json                   a Scoop manifest
  winget/                     a winget manifest set

The same commit gives the same bytes, whoever builds it, wherever and
whenever: file times come from SOURCE_DATE_EPOCH (by default the time of
the commit), the MSI's codes and the SBOM's serial number from the version
and the commit.

Settings, from the environment:
  MAVO_RELEASE_BASE_URL    the https URL the release files will be
                           downloaded from, {version} standing for the
                           version; the manifests and the SBOM point there
                           (without it, to OUTDIR)
  MAVO_SIGN_PFX            a code-signing certificate and its key (PKCS#12);
                           without it the release is not signed
  MAVO_SIGN_PASSWORD_FILE  a file that holds the certificate's password, or
  MAVO_SIGN_PASSWORD       the password itself
  MAVO_SIGN_TIMESTAMP_URL  an RFC 3161 time-stamp server; none by default
Certificate and password file must lie outside the repository.
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import urllib.parse

from release import archive, manifests, msi, notices, product, sbom, sums
from release.build import build
from release.command import ReleaseError, run
from release.product import ROOT
from release.sign import Signer

# What users get, in this order, in the ZIP and beside the program.
PACKAGED = ["mavo.exe", "LIESMICH.txt", "LICENSE.txt", "THIRD-PARTY-NOTICES.txt"]


def main():
    parser = argparse.ArgumentParser(
        prog="tools/release", description=__doc__,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--preset", default="windows",
                        choices=["windows", "windows-clang"],
                        help="the build (default: windows, with GCC)")
    parser.add_argument("outdir", nargs="?",
                        default=os.path.join(ROOT, "build", "release"))
    args = parser.parse_args()
    if subprocess.run([os.path.join(ROOT, "tools", "setup-debian"),
                       "--release"]).returncode != 0:
        sys.exit(1)
    try:
        release(args.preset, os.path.abspath(args.outdir))
    except (ReleaseError, notices.UnknownCode,
            product.ProductError) as error:
        sys.exit("tools/release: %s" % error)


def release(preset, outdir):
    facts = product.read()
    version = facts.version
    commit = git("rev-parse", "HEAD")
    epoch = source_date_epoch()
    if git("status", "--porcelain", "--untracked-files=no"):
        print("note: uncommitted changes; this release is not that of "
              "commit %s" % commit[:12])
    base = "mavo-%s-win64" % version
    names = {"zip": base + ".zip", "msi": base + ".msi",
             "source": "mavo-%s-src.tar.gz" % version,
             "sbom": base + ".cdx.json"}
    base_url, template = base_urls(outdir, version)
    with tempfile.TemporaryDirectory(prefix="mavo-release-") as work:
        signer = Signer.from_environment(work, facts.homepage)
        os.makedirs(outdir, exist_ok=True)
        clear(outdir)
        folder, stage = build(preset, work)
        linked = notices.linked_files(folder)
        exe = os.path.join(stage, "mavo.exe")
        if signer:
            signer.sign(exe)
        else:
            print("not signed: no certificate given (MAVO_SIGN_PFX)")
        for name in PACKAGED:
            os.utime(os.path.join(stage, name), (epoch, epoch))
        path = {key: os.path.join(outdir, name) for key, name in names.items()}
        archive.write_zip(path["zip"], stage, PACKAGED, epoch)
        # Built in the work folder: the tools leave their temporary files
        # beside the package.
        package = os.path.join(work, names["msi"])
        msi.write_msi(package, stage, PACKAGED, facts, commit, epoch,
                      signer is not None)
        if signer:
            signer.sign(package)
        os.replace(package, path["msi"])
        archive.write_source(path["source"], commit, version, epoch)
        url = {key: base_url + "/" + name for key, name in names.items()}
        files = {key: (path[key], url[key]) for key in ("zip", "msi", "source")}
        files["exe"] = (exe, None)
        with open(path["sbom"], "w", encoding="utf-8") as f:
            f.write(sbom.document(facts, commit, linked, files, epoch,
                                  signer is not None))
        with open(os.path.join(stage, "LICENSE.txt"), "rb") as f:
            licence = f.read()
    with open(os.path.join(outdir, "LICENSE.txt"), "wb") as f:
        f.write(licence)

    sums.write_sums(os.path.join(outdir, "SHA256SUMS"), outdir,
                    [names[key] for key in ("zip", "msi", "source", "sbom")])
    zip_hash = sums.sha256(path["zip"])
    manifests.write_scoop(outdir, facts, url["zip"], zip_hash, template)
    manifests.write_winget(outdir, facts, epoch, {
        "zip": (url["zip"], zip_hash),
        "msi": (url["msi"], sums.sha256(path["msi"]),
                msi.product_code(facts))}, base_url)
    print("mavo %s (%s, commit %s) in %s" % (version, preset, commit[:12],
                                             outdir))


def git(*args):
    return run("git", "-C", ROOT, *args).strip()


def source_date_epoch():
    given = os.environ.get("SOURCE_DATE_EPOCH")
    return int(given) if given else int(git("log", "-1", "--format=%ct"))


def base_urls(outdir, version):
    """Where this release's files will lie, and the same for any version
    with $version in its place, as Scoop's autoupdate takes it."""
    given = os.environ.get("MAVO_RELEASE_BASE_URL")
    if not given:
        url = pathlib.Path(outdir).as_uri()
        print("manifests point to %s: no MAVO_RELEASE_BASE_URL" % url)
        return url, url
    parts = urllib.parse.urlsplit(given)
    if parts.scheme != "https" or not parts.netloc:
        raise ReleaseError("MAVO_RELEASE_BASE_URL must be an https URL, such "
                           "as https://downloads.example.net/mavo/{version}; "
                           "not %s" % given)
    return (given.replace("{version}", version).rstrip("/"),
            given.replace("{version}", "$version").rstrip("/"))


def clear(outdir):
    """Removes what an earlier release left in OUTDIR, and nothing else."""
    import re
    for name in os.listdir(outdir):
        if re.fullmatch(r"mavo-.*-(win64\.(zip|msi|cdx\.json)|src\.tar\.gz)|"
                        r"SHA256SUMS|LICENSE\.txt|mavo\.json", name):
            os.remove(os.path.join(outdir, name))
    folder = os.path.join(outdir, "winget")
    if os.path.isdir(folder):
        for name in os.listdir(folder):
            os.remove(os.path.join(folder, name))


if __name__ == "__main__":
    main()
