"""The manifests of the package managers, pointing to the release files
where they will be downloaded from: Scoop's mavo.json, with the index
latest.json that its checkver reads, and winget's manifest set."""

import json
import os
import time

import yaml


WINGET_ID = "MavoEntwickler.Mavo"
WINGET_SCHEMA = "https://aka.ms/winget-manifest.%s.1.12.0.schema.json"
# The English texts, for the en-US locale of winget.
ENGLISH = {
    "ShortDescription": "Shows the total, used and free space of a drive",
    "Description": "mavo prints the total, used and free space of a drive "
                   "or network share, as the calling user may use it, in "
                   "power-of-1024 units, as exact byte counts and as "
                   "percentages, in aligned columns. Its texts are German.",
    "Tags": ["disk", "drive", "free-space", "storage"],
}
# The holder of LICENSE's copyright, die Mavo-Entwickler, in English.
ENGLISH_COPYRIGHT = "Copyright (c) %s the Mavo developers"
GERMAN_TAGS = ["festplatte", "laufwerk", "speicherplatz"]
GERMAN_DESCRIPTION = (
    "Mavo zeigt die Größe, den belegten und den freien Speicherplatz eines "
    "Laufwerks oder einer Netzwerkfreigabe, wie das Konto, unter dem es "
    "läuft, sie nutzen darf: in Einheiten zu 1.024, als genaue Byte-Zahl "
    "und in Prozent, in ausgerichteten Spalten.")
INDEX = "latest.json"


def write_json(path, document):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(document, f, indent=4, ensure_ascii=False)
        f.write("\n")


def write_index(path, product):
    """What the newest version is, at an address that does not change
    between versions: Scoop's checkver reads it."""
    write_json(path, {"version": product.version})


def write_scoop(path, product, zip_url, zip_hash, template, index_url):
    # The official buckets describe their software in English.
    write_json(path, {
        "version": product.version,
        "description": ENGLISH["ShortDescription"],
        "homepage": product.homepage,
        "license": "MIT",
        "architecture": {"64bit": {"url": zip_url, "hash": zip_hash}},
        "bin": "mavo.exe",
        "checkver": {"url": index_url, "jsonpath": "$.version"},
        "autoupdate": {"architecture": {"64bit": {
            "url": template + "/mavo-$version-win64.zip",
            "hash": {"url": "$baseurl/SHA256SUMS",
                     "regex": r"$sha256\s+$basename"}}}},
    })


def winget_files():
    """The manifests of winget's set, by their type."""
    return {"version": WINGET_ID + ".yaml",
            "installer": WINGET_ID + ".installer.yaml",
            "defaultLocale": WINGET_ID + ".locale.de-DE.yaml",
            "locale": WINGET_ID + ".locale.en-US.yaml"}


def write_winget(folder, product, epoch, installers, urls):
    """installers: the ZIP's and the MSI's URL and SHA-256, and the MSI's
    product code; urls: the release files' URLs by their part."""
    common = {"PackageIdentifier": WINGET_ID,
              "PackageVersion": product.version}
    tail = {"ManifestVersion": "1.12.0"}
    zip_url, zip_hash = installers["zip"]
    msi_url, msi_hash, product_code = installers["msi"]
    locale = dict(Publisher=product.publisher, PublisherUrl=product.homepage,
                  PackageName="Mavo", PackageUrl=product.homepage,
                  PublisherSupportUrl=product.homepage,
                  License="MIT", LicenseUrl=urls["licence"],
                  Copyright=product.copyright_line(),
                  ReleaseNotesUrl=urls["notes"])
    documents = {
        "version": dict(
            common, DefaultLocale="de-DE", ManifestType="version", **tail),
        # winget takes the first installer that fits: the MSI, for the
        # whole machine, unless the user asks for the portable ZIP.
        "installer": dict(
            common, Commands=["mavo"],
            ReleaseDate=time.strftime("%Y-%m-%d", time.gmtime(epoch)),
            Installers=[
                {"Architecture": "x64", "InstallerType": "msi",
                 "Scope": "machine", "InstallerUrl": msi_url,
                 "InstallerSha256": msi_hash.upper(),
                 "UpgradeBehavior": "install",
                 "ProductCode": product_code,
                 "AppsAndFeaturesEntries": [{
                     "DisplayName": "Mavo", "Publisher": product.publisher,
                     "ProductCode": product_code,
                     "UpgradeCode": "{%s}" % product.upgrade_code}]},
                {"Architecture": "x64", "InstallerType": "zip",
                 "NestedInstallerType": "portable",
                 "NestedInstallerFiles": [{"RelativeFilePath": "mavo.exe"}],
                 "InstallerUrl": zip_url,
                 "InstallerSha256": zip_hash.upper()},
            ],
            ManifestType="installer", **tail),
        "defaultLocale": dict(
            common, PackageLocale="de-DE", **locale,
            ShortDescription=product.description,
            Description=GERMAN_DESCRIPTION, Moniker="mavo",
            Tags=GERMAN_TAGS, ManifestType="defaultLocale", **tail),
        "locale": dict(
            common, PackageLocale="en-US", **dict(
                locale, Copyright=ENGLISH_COPYRIGHT % product.year_range),
            **ENGLISH, ManifestType="locale", **tail),
    }
    os.makedirs(folder, exist_ok=True)
    for kind, fields in documents.items():
        with open(os.path.join(folder, winget_files()[kind]), "w",
                  encoding="utf-8") as f:
            f.write("# yaml-language-server: $schema=%s\n"
                    % (WINGET_SCHEMA % kind))
            yaml.safe_dump(fields, f, allow_unicode=True, sort_keys=False,
                           width=1000)
