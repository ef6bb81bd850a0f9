"""The software bill of materials of a release: CycloneDX 1.6 in JSON, with
the fields that BSI TR-03183-2 (version 2.1.0) asks for.

mavo is the primary component.  Every file of others that the link put
into mavo.exe is a library component: the SHA-512 of the file linked, the
version, Package URL and CPE of the Debian package and project that
supplied it, the .deb in Debian's archive with the hash of its package
index, and the source packages.  The dependency graph is that of the link
(linkmap.dependencies).  The system libraries that mavo.exe imports are
components of a Windows component, of type operating-system: they belong
to the system the program runs on, not to what the release delivers, so
its distribution references leave them out and the compositions call
them incomplete.  The serial number is a function of the document, and so
of every byte it describes; the same inputs give the same bytes.
"""

import hashlib
import json
import os
import time
import urllib.parse
import uuid

from release import debian, linkmap, notices
from release import product as facts

NAMESPACE = uuid.UUID("5d0f3f3e-8c3b-4a55-9a3c-2f7f3d1b6e41")
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}
MICROSOFT = {"name": "Microsoft Corporation",
             "url": ["https://www.microsoft.com/"]}
PLACEHOLDER_SERIAL = "urn:uuid:00000000-0000-0000-0000-000000000000"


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
    distribution.  CycloneDX 1.6 lets a licence expression (one with WITH)
    stand only alone: the concluded one goes there, the declared one into
    the evidence."""
    if " " not in spdx:
        return {"licenses": [
            {"license": {"id": spdx, "acknowledgement": "declared"}},
            {"license": {"id": spdx, "acknowledgement": "concluded"}}]}
    return {"licenses": [{"expression": spdx, "acknowledgement": "concluded"}],
            "evidence": {"licenses": [
                {"expression": spdx, "acknowledgement": "declared"}]}}


def _snapshot(source, version):
    return "https://snapshot.debian.org/package/%s/%s/" % (source, version)


def _library(linked):
    project, package = linked.project, linked.package
    filename = os.path.basename(linked.path)
    purl = notices.purl(linked)
    deb_url, deb_sha256 = debian.archive_file(package)
    sources = [{"type": "source-distribution",
                "url": _snapshot(linked.source, linked.source_version),
                "comment": "Debian source package %s %s, the source of the "
                           "code" % (linked.source, linked.source_version)}]
    if (package.source, package.source_version) != (linked.source,
                                                    linked.source_version):
        sources.append({"type": "source-distribution",
                        "url": _snapshot(package.source,
                                         package.source_version),
                        "comment": "Debian source package %s %s, which built "
                                   "%s" % (package.source,
                                           package.source_version,
                                           package.name)})
    component = {
        "type": "library",
        "bom-ref": purl,
        "manufacturer": {"name": project.creator, "url": [project.url]},
        "supplier": DEBIAN,
        "name": filename.rsplit(".", 1)[0],
        "version": package.version,
        "description": project.title,
        "hashes": _hashes(linked.path),
        "cpe": notices.cpe(linked),
        "purl": purl,
        "externalReferences": [
            {"type": "distribution", "url": deb_url,
             "hashes": [{"alg": "SHA-256", "content": deb_sha256}],
             "comment": "Debian package %s %s" % (package.name,
                                                  package.version)},
        ] + sources + [{"type": "website", "url": project.url}],
        "properties": _properties(filename, filename.endswith(".a")),
    }
    component.update(_licences(project.licence))
    return component


def _windows(dlls):
    """The system that mavo.exe runs on, with the libraries it imports."""
    return {
        "type": "operating-system",
        "bom-ref": "windows",
        "supplier": MICROSOFT,
        "name": "Windows",
        "description": "Not delivered with mavo: the system libraries that "
                       "mavo.exe imports, which Windows provides",
        "components": [{
            "type": "library", "bom-ref": "windows:" + dll, "name": dll,
            "supplier": MICROSOFT,
            "description": "A system library of Windows that mavo.exe "
                           "imports",
            "properties": _properties(dll, False)} for dll in dlls],
    }


def imported_dlls(exe):
    """The libraries mavo.exe imports, as its import table names them."""
    # Installed by tools/setup-debian --release, which runs before this.
    import pefile
    pe = pefile.PE(exe, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    return [entry.dll.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT]


def graph(build_dir, linked, dlls):
    """The dependencies by bom-ref: what mavo's own code takes from the
    libraries, the objects its link puts in whole and the libraries it
    imports; what each library takes from the others; and each import
    library's system library."""
    refs = {entry.path: notices.purl(entry) for entry in linked}
    edges = linkmap.dependencies(build_dir)
    own = [path for path in edges if path not in refs]
    result = {ref: set() for ref in refs.values()}
    result["mavo"] = {refs[entry.path] for entry in linked
                      if entry.path.endswith(".o")}
    result["mavo"] |= {"windows:" + dll for dll in dlls}
    for path, targets in edges.items():
        # Callbacks into the program (wmain, its terminate handler) make no
        # edge back to it.
        result["mavo" if path in own else refs[path]] |= {
            refs[target] for target in targets if target in refs}
    for entry in linked:
        stem = os.path.basename(entry.path)
        for dll in dlls:
            if stem.lower() == "lib%s.a" % dll.lower().rsplit(".", 1)[0]:
                result[refs[entry.path]].add("windows:" + dll)
    return {ref: sorted(targets) for ref, targets in result.items()}


def tool(package):
    return {"type": "application", "name": package.name,
            "version": package.version, "supplier": DEBIAN,
            "purl": debian.purl(package)}


def document(product, commit, linked, build_dir, files, epoch, tools):
    """product: the facts of src/product.h; linked: notices.linked_files;
    files: the path and URL of the program ("exe"), the deployable
    packages ("zip", "msi") and the source archive ("source"), and the URL
    of the security policy ("security"); tools: the debian.Package of each
    tool of the build."""
    creator = {"name": product.publisher, "url": [product.homepage],
               "contact": [{"email": product.email}]}

    def reference(kind, key, comment):
        path, url = files[key]
        return {"type": kind, "url": url, "hashes": _hashes(path),
                "comment": comment}

    source_url = files["source"][1]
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
        # Unique beyond the name: where its sources are.
        "purl": "pkg:generic/mavo@%s?download_url=%s" % (
            product.version, urllib.parse.quote(source_url, safe=":/")),
        "externalReferences": [
            reference("distribution", "zip", "ZIP"),
            reference("distribution", "msi", "Windows Installer"),
            reference("source-distribution", "source",
                      "commit %s" % commit),
            {"type": "security-contact", "url": files["security"][1],
             "comment": "how to report a vulnerability, and which versions "
                        "get fixes"},
            {"type": "website", "url": product.homepage},
        ],
        "properties": _properties("mavo.exe", False),
    }
    mavo.update(_licences("MIT"))
    libraries = [_library(entry) for entry in linked]
    dlls = imported_dlls(files["exe"][0])
    dependencies = graph(build_dir, linked, dlls)
    ours = ["mavo"] + [c["bom-ref"] for c in libraries]
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.6.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.6",
        "serialNumber": PLACEHOLDER_SERIAL,
        "version": 1,
        "metadata": {
            # The time of the sources, so that a rebuild gives the same
            # document.
            "timestamp": time.strftime("%Y-%m-%dT%H:%M:%SZ",
                                       time.gmtime(epoch)),
            "lifecycles": [{"phase": "build"}],
            "tools": {"components": [tool(package) for package in tools]},
            "manufacturer": creator,
            "component": mavo,
        },
        "components": libraries + [_windows(dlls)],
        "dependencies": [{"ref": ref, "dependsOn": dependencies[ref]}
                         for ref in ours],
        "compositions": [
            {"aggregate": "complete", "assemblies": ours,
             "dependencies": ours},
            # Of Windows, only what mavo.exe imports is named, and nothing of
            # what those libraries need.
            {"aggregate": "incomplete", "assemblies": ["windows"]},
            {"aggregate": "unknown",
             "dependencies": ["windows:" + dll for dll in dlls]},
        ],
    }
    text = json.dumps(bom, indent=2, ensure_ascii=False) + "\n"
    serial = uuid.uuid5(NAMESPACE, hashlib.sha256(text.encode()).hexdigest())
    return text.replace(PLACEHOLDER_SERIAL, serial.urn, 1)
