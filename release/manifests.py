"""The manifests of the package managers: Scoop's mavo.json and winget's
manifest set, pointing to the release files where they will be
downloaded from."""

import json
import os
import time

from release import product as facts

WINGET_ID = "MavoEntwickler.Mavo"
WINGET_SCHEMA = "https://aka.ms/winget-manifest.%s.1.12.0.schema.json"


def write_scoop(outdir, product, zip_url, zip_hash, template):
    scoop = {
        "version": product.version,
        "description": product.description,
        "homepage": product.homepage,
        "license": "MIT",
        "architecture": {"64bit": {"url": zip_url, "hash": zip_hash}},
        "bin": "mavo.exe",
        # The home page links the current release.
        "checkver": {"url": product.homepage,
                     "regex": r"mavo-([\d.]+)-win64\.zip"},
        "autoupdate": {"architecture": {"64bit": {
            "url": template + "/mavo-$version-win64.zip",
            "hash": {"url": "$baseurl/SHA256SUMS",
                     "regex": r"$sha256\s+$basename"}}}},
    }
    with open(os.path.join(outdir, "mavo.json"), "w", encoding="utf-8") as f:
        json.dump(scoop, f, indent=4, ensure_ascii=False)
        f.write("\n")


def winget_files():
    """The manifests of winget's set, by their type."""
    return {"version": WINGET_ID + ".yaml",
            "installer": WINGET_ID + ".installer.yaml",
            "defaultLocale": WINGET_ID + ".locale.de-DE.yaml"}


def write_winget(outdir, product, epoch, installers, base_url):
    """installers: the ZIP's and the MSI's URL and SHA-256, and the MSI's
    product code."""
    common = {"PackageIdentifier": WINGET_ID,
              "PackageVersion": product.version}
    tail = {"ManifestVersion": "1.12.0"}
    zip_url, zip_hash = installers["zip"]
    msi_url, msi_hash, product_code = installers["msi"]
    documents = {
        "version": dict(
            common, DefaultLocale="de-DE", ManifestType="version", **tail),
        "installer": dict(
            common, MinimumOSVersion="10.0.0.0",
            ReleaseDate=time.strftime("%Y-%m-%d", time.gmtime(epoch)),
            Installers=[
                {"Architecture": "x64", "InstallerType": "zip",
                 "NestedInstallerType": "portable",
                 "NestedInstallerFiles": [{"RelativeFilePath": "mavo.exe",
                                           "PortableCommandAlias": "mavo"}],
                 "InstallerUrl": zip_url,
                 "InstallerSha256": zip_hash.upper()},
                {"Architecture": "x64", "InstallerType": "msi",
                 "Scope": "machine", "InstallerUrl": msi_url,
                 "InstallerSha256": msi_hash.upper(),
                 "UpgradeBehavior": "install",
                 "ProductCode": product_code,
                 "AppsAndFeaturesEntries": [{
                     "DisplayName": "Mavo", "Publisher": product.publisher,
                     "DisplayVersion": facts.msi_version(product),
                     "ProductCode": product_code,
                     "UpgradeCode": "{%s}" % product.upgrade_code}]},
            ],
            ManifestType="installer", **tail),
        "defaultLocale": dict(
            common, PackageLocale="de-DE", Publisher=product.publisher,
            PublisherUrl=product.homepage, PackageName="Mavo",
            PackageUrl=product.homepage, License="MIT",
            LicenseUrl=base_url + "/LICENSE.txt",
            Copyright=facts.copyright_line(product),
            ShortDescription=product.description, Moniker="mavo",
            Tags=["festplatte", "laufwerk", "speicherplatz"],
            ManifestType="defaultLocale", **tail),
    }
    # Installed by tools/setup-debian --release, which runs before this.
    import yaml
    folder = os.path.join(outdir, "winget")
    os.makedirs(folder, exist_ok=True)
    for kind, fields in documents.items():
        name = winget_files()[kind]
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write("# yaml-language-server: $schema=%s\n"
                    % (WINGET_SCHEMA % kind))
            yaml.safe_dump(fields, f, allow_unicode=True, sort_keys=False,
                           width=1000)
