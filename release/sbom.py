"""The software bill of materials of a release: CycloneDX 1.6 in JSON, with
the fields that BSI TR-03183-2 (version 2.1.0) asks for.  mavo is the
primary component; every file of others that the link put into mavo.exe is
a library component, with the version and Package URL of the Debian
package that supplied it.  The same inputs give the same bytes.
"""

import hashlib
import json
import time
import uuid

from release import notices
from release import product as facts

NAMESPACE = uuid.UUID("5d0f3f3e-8c3b-4a55-9a3c-2f7f3d1b6e41")
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}


def _hashes(path):
    with open(path, "rb") as f:
        return [{"alg": "SHA-512",
                 "content": hashlib.file_digest(f, "sha512").hexdigest()}]


def _properties(filename, archive):
    """The four properties of BSI's CycloneDX taxonomy.  An archive of
    objects (.a) keeps the names of its members: structured."""
    return [
        {"name": "bsi:component:filename", "value": filename},
        {"name": "bsi:component:executable", "value": "executable"},
        {"name": "bsi:component:archive",
         "value": "archive" if archive else "no archive"},
        {"name": "bsi:component:structured",
         "value": "structured" if archive else "unstructured"},
    ]


def _licences(spdx):
    """The licence as declared by its holders and as concluded for the
    distribution.  CycloneDX lets a licence expression (one with WITH)
    stand only alone: the concluded one goes there, the declared one into
    the evidence."""
    if " " not in spdx:
        return {"licenses": [
            {"license": {"id": spdx, "acknowledgement": "declared"}},
            {"license": {"id": spdx, "acknowledgement": "concluded"}}]}
    return {"licenses": [{"expression": spdx, "acknowledgement": "concluded"}],
            "evidence": {"licenses": [
                {"expression": spdx, "acknowledgement": "declared"}]}}


def _library(linked):
    project = linked.project
    filename = linked.path.rsplit("/", 1)[-1]
    purl = notices.purl(linked)
    component = {
        "type": "library",
        "bom-ref": purl,
        "manufacturer": {"name": project.creator, "url": [project.url]},
        "supplier": DEBIAN,
        "name": filename.rsplit(".", 1)[0],
        "version": linked.version,
        "description": project.title,
        "purl": purl,
        "externalReferences": [
            {"type": "source-distribution",
             "url": "https://snapshot.debian.org/package/%s/%s/" % (
                 linked.source, linked.source_version),
             "comment": "Debian source package %s %s" % (
                 linked.source, linked.source_version)},
            {"type": "website", "url": project.url},
        ],
        "properties": _properties(filename, filename.endswith(".a")),
    }
    component.update(_licences(project.licence))
    return component


def document(product, commit, linked, files, epoch, signed):
    """product: the facts of src/product.h; linked: notices.linked_files;
    files: the path and URL of the program ("exe"), the deployable
    packages ("zip", "msi") and the source archive ("source")."""
    creator = {"name": product.publisher, "url": [product.homepage],
               "contact": [{"email": product.email}]}

    def reference(kind, key, comment):
        path, url = files[key]
        return {"type": kind, "url": url, "hashes": _hashes(path),
                "comment": comment}

    mavo = {
        "type": "application",
        "bom-ref": "mavo",
        "manufacturer": creator,
        "supplier": creator,
        "name": "mavo",
        "version": product.version,
        "description": product.description,
        "hashes": _hashes(files["exe"][0]),
        "copyright": facts.copyright_line(product),
        "purl": "pkg:generic/mavo@%s" % product.version,
        "externalReferences": [
            reference("distribution", "zip", "ZIP"),
            reference("distribution", "msi", "Windows Installer"),
            reference("source-distribution", "source",
                      "commit %s" % commit),
            {"type": "website", "url": product.homepage},
        ],
        "properties": _properties("mavo.exe", False),
    }
    mavo.update(_licences("MIT"))
    libraries = [_library(entry) for entry in linked]
    references = [mavo["bom-ref"]] + [c["bom-ref"] for c in libraries]
    # A signed release is another set of files: another document.
    serial = uuid.uuid5(NAMESPACE, "sbom %s %s %s" % (
        product.version, commit, "signed" if signed else "unsigned"))
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": serial.urn,
        "version": 1,
        "metadata": {
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                       time.gmtime(epoch)),
            "lifecycles": [{"phase": "build"}],
            "manufacturer": creator,
            "component": mavo,
        },
        "components": libraries,
        "dependencies": [{"ref": mavo["bom-ref"],
                          "dependsOn": references[1:]}] +
                        [{"ref": ref, "dependsOn": []} for ref in references[1:]],
        "compositions": [{"aggregate": "complete",
                          "assemblies": references,
                          "dependencies": references}],
    }
    return json.dumps(bom, indent=2, ensure_ascii=False) + "\n"
