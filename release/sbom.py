"""The software bill of materials of a release: CycloneDX 1.7 in JSON, with
each field of BSI TR-03183-2 (version 2.1.0) where the TR's mapping to
CycloneDX (its section 8.2) reads it.  1.7, which the TR allows ("1.6 or
higher"), because only it holds a declared and a concluded licence side
by side when one of them is an expression (GCC's, with its WITH).

The primary component is mavo, the product, a logical component: what it
delivers are the ZIP and the MSI, archive components that hold mavo.exe,
the program; each of the three points to the source archive, as the
product does.  Every file of others that the link put into mavo.exe is a
library component, named by its file name: the SHA-512 of the file
linked, the upstream project as its creator with the upstream version
and Debian as its supplier, the Package URL of the Debian package (with
Debian's version) and the project's CPE, the .deb at its permanent
address in Debian's snapshot archive with its SHA-512, and the source
packages.  mavo.exe depends on every one of them, since it contains
them; between them the graph is that of the link
(linkmap.dependencies), and every component has its entry in it.  The
first component outside the delivery is Windows, identified as the TR
asks (creator, name, version, CPE): the minimum version mavo supports,
with the system libraries that mavo.exe imports named in its properties,
since they come with it and have no identity of their own.  The serial
number is a function of the document, and so of every byte it describes;
the same inputs give the same bytes.
"""

import hashlib
import json
import os
import time
import urllib.parse
import uuid

import pefile

from release import debian, linkmap, notices

NAMESPACE = uuid.UUID("5d0f3f3e-8c3b-4a55-9a3c-2f7f3d1b6e41")
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}
MICROSOFT = {"name": "Microsoft Corporation",
             "url": ["https://www.microsoft.com/"]}
PLACEHOLDER_SERIAL = "urn:uuid:00000000-0000-0000-0000-000000000000"
# The oldest Windows mavo supports, as its manifest and the README say.
# The generic CPE: NVD names each Windows 10 and 11 release and each
# Server a product of its own (windows_10_22h2, windows_server_2016), and
# mavo runs on all of them; a checker looks up the release it has.
WINDOWS_VERSION = "10.0"
WINDOWS_CPE = "cpe:2.3:o:microsoft:windows:%s:*:*:*:*:*:x64:*" % WINDOWS_VERSION
# The program in the archives; what they hold besides it is documentation,
# which the TR does not ask to list.
PROGRAM = "mavo.exe"


def _hashes(path):
    with open(path, "rb") as f:
        return [{"alg": "SHA-512",
                 "content": hashlib.file_digest(f, "sha512").hexdigest()}]


def _properties(filename, executable, archive, structured, licence):
    """The properties of BSI's CycloneDX taxonomy."""
    return [
        {"name": "bsi:component:filename", "value": filename},
        {"name": "bsi:component:executable",
         "value": "executable" if executable else "non-executable"},
        {"name": "bsi:component:archive",
         "value": "archive" if archive else "no archive"},
        {"name": "bsi:component:structured",
         "value": "structured" if structured else "unstructured"},
        {"name": "bsi:component:effectiveLicense", "value": licence},
    ]


def _licence(spdx, acknowledgement):
    """One licence: an SPDX identifier, or an expression (one with AND or
    WITH)."""
    if " " in spdx:
        return {"expression": spdx, "acknowledgement": acknowledgement}
    return {"license": {"id": spdx, "acknowledgement": acknowledgement}}


def _licences(declared, concluded=None):
    """The licence as declared by its holders (the TR's original licence)
    and as concluded for the distribution (its distribution licence)."""
    return {"licenses": [_licence(declared, "declared"),
                         _licence(concluded or declared, "concluded")]}


def delivered_licence(linked):
    """The licence of what mavo delivers: mavo's own, MIT, and those of
    the code of others that the link put into mavo.exe, all of which
    apply to whoever passes the program on."""
    titles = {entry.project.title for entry in linked}
    return " AND ".join(["MIT"] + [project.licence for project in
                                   notices.PROJECTS
                                   if project.title in titles])


def _snapshot(source, version):
    return "https://snapshot.debian.org/package/%s/%s/" % (source, version)


def _library(linked, deb):
    """A file of others in mavo.exe; deb: the debian.DebFile of its
    package."""
    project, package = linked.project, linked.package
    filename = os.path.basename(linked.path)
    purl = notices.purl(linked)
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
    archive = filename.endswith(".a")
    component = {
        "type": "library",
        "bom-ref": purl,
        "manufacturer": {"name": project.creator, "url": [project.url]},
        "supplier": DEBIAN,
        "name": filename,
        "version": linked.upstream,
        "description": project.title,
        "hashes": _hashes(linked.path),
        "cpe": notices.cpe(linked),
        "purl": purl,
        "externalReferences": [
            {"type": "distribution", "url": deb.url,
             "hashes": [{"alg": "SHA-512", "content": deb.sha512},
                        {"alg": "SHA-256", "content": deb.sha256}],
             "comment": "Debian package %s %s, %s in Debian's archive"
                        % (package.name, package.version, deb.pool_path)},
        ] + sources + [{"type": "website", "url": project.url}],
        # An archive of objects (.a) keeps the names of its members.
        "properties": _properties(filename, True, archive, archive,
                                  project.licence),
    }
    component.update(_licences(project.licence))
    return component


def _windows(dlls):
    """The system mavo.exe runs on: the first component outside the
    delivery, identified, with the libraries it imports from it."""
    return {
        "type": "operating-system",
        "bom-ref": "windows",
        "manufacturer": MICROSOFT,
        "supplier": MICROSOFT,
        "name": "Windows",
        "version": WINDOWS_VERSION,
        "description": "Not delivered with mavo: the system it runs on, "
                       "Windows 10 and later, Windows Server 2016 and later, "
                       "64-bit, with the system libraries that mavo.exe "
                       "imports",
        "cpe": WINDOWS_CPE,
        "properties": [{"name": "mavo:imported-library", "value": dll}
                       for dll in dlls],
    }


def imported_dlls(exe):
    """The libraries mavo.exe imports, as its import table names them."""
    pe = pefile.PE(exe, fast_load=True)
    pe.parse_data_directories(directories=[
        pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_IMPORT"]])
    return [entry.dll.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT]


def graph(build_dir, linked, dlls):
    """The dependencies of mavo.exe and its libraries by bom-ref: every
    file that the link put into mavo.exe, since it contains them, and the
    system it imports from; what each library takes from the others; and
    each import library's system."""
    refs = {entry.path: notices.purl(entry) for entry in linked}
    edges = linkmap.dependencies(build_dir)
    own = [path for path in edges if path not in refs]
    result = {ref: set() for ref in refs.values()}
    result[PROGRAM] = set(refs.values())
    if dlls:
        result[PROGRAM].add("windows")
    for path, targets in edges.items():
        # Callbacks into the program (wmain, its terminate handler) make no
        # edge back to it.
        if path not in own:
            result[refs[path]] |= {refs[target] for target in targets
                                   if target in refs}
    for entry in linked:
        stem = os.path.basename(entry.path)
        if any(stem.lower() == "lib%s.a" % dll.lower().rsplit(".", 1)[0]
               for dll in dlls):
            result[refs[entry.path]].add("windows")
    return {ref: sorted(targets) for ref, targets in result.items()}


def cycles(dependencies):
    """The pairs of components that depend on each other."""
    return sorted((a, b) for a, targets in dependencies.items()
                  for b in targets if a < b and a in dependencies.get(b, ()))


def tool(package):
    return {"type": "application", "name": package.name,
            "version": package.version, "supplier": DEBIAN,
            "purl": debian.purl(package)}


def _creator(product):
    return {"name": product.publisher, "url": [product.homepage],
            "contact": [{"email": product.email}]}


def _reference(kind, path, url, comment):
    return {"type": kind, "url": url, "hashes": _hashes(path),
            "comment": comment}


def _ours(product, ref, kind, name, description, licence="MIT", **fields):
    """A component of the project's own: declared MIT, and concluded as
    licence."""
    creator = _creator(product)
    component = {"type": kind, "bom-ref": ref, "manufacturer": creator,
                 "supplier": creator, "name": name,
                 "version": product.version, "description": description,
                 **fields}
    component.update(_licences("MIT", licence))
    return component


def _sources(commit, files):
    """The reference to the source archive, which every component of the
    project's own has (the TR's source code URI)."""
    return _reference("source-distribution", *files["source"],
                      "the sources of commit %s" % commit)


def _purl(product, url):
    """The Package URL of a file of the release, with the URL it is
    downloaded from where the release has one (a relative name, of a
    release made without MAVO_RELEASE_BASE_URL, is none)."""
    purl = "pkg:generic/mavo@%s" % product.version
    if "://" in url:
        purl += "?download_url=" + urllib.parse.quote(url, safe=":/")
    return purl


def _product(product, commit, files):
    """mavo, the primary component: the product, a logical component."""
    return _ours(
        product, "mavo", "application", "mavo", product.description,
        copyright=product.copyright_line(),
        purl="pkg:generic/mavo@%s" % product.version,
        externalReferences=[
            _sources(commit, files),
            {"type": "security-contact", "url": files["security"][1],
             "comment": "how to report a vulnerability, and which "
                        "versions get fixes"},
            {"type": "website", "url": product.homepage}],
        properties=[{"name": "bsi:component:effectiveLicense",
                     "value": "MIT"}])


def _packages(product, commit, files, licence):
    """The ZIP and the MSI, archive components; licence: what they deliver
    is under."""
    packages = []
    for key, description in (("zip", "ZIP: mavo.exe with its guide, licence "
                              "and notices, to unpack"),
                             ("msi", "Windows Installer package of mavo.exe "
                              "with its guide, licence and notices")):
        path, url = files[key]
        name = os.path.basename(path)
        packages.append(_ours(
            product, name, "file", name, description, licence,
            hashes=_hashes(path), purl=_purl(product, url),
            externalReferences=[_reference("distribution", path, url,
                                           description),
                                _sources(commit, files)],
            properties=_properties(name, False, True, True, licence)))
    return packages


def _program(product, commit, files, licence):
    """mavo.exe, in the ZIP and the MSI."""
    zip_url, msi_url = files["zip"][1], files["msi"][1]
    return _ours(
        product, PROGRAM, "application", PROGRAM,
        "The program, in the ZIP and the MSI", licence,
        hashes=_hashes(files["exe"][0]),
        purl=_purl(product, zip_url) + "#" + PROGRAM,
        externalReferences=[{
            "type": "distribution", "url": "jar:%s!/%s" % (zip_url, PROGRAM),
            "hashes": _hashes(files["exe"][0]),
            "comment": "mavo.exe in the ZIP; the MSI (%s) installs the same "
                       "bytes" % msi_url}, _sources(commit, files)],
        properties=_properties(PROGRAM, True, False, False, licence))


def _annotations(product, timestamp, pairs, filenames):
    """What the SBOM says of the cycles of its graph."""
    return [{
        "subjects": sorted({ref for pair in pairs for ref in pair}),
        "annotator": {"organization": {"name": product.publisher,
                                       "url": [product.homepage]}},
        "timestamp": timestamp,
        "text": "The dependency graph has cycles, and they are real: "
                "the link resolves symbols both ways between "
                + "; ".join("%s and %s" % (filenames.get(a, a),
                                           filenames.get(b, b))
                            for a, b in pairs) + "."}]


def document(product, commit, linked, build_dir, files, epoch, tools,
             debs_folder):
    """product: the facts of src/product.h; linked: notices.linked_files;
    files: the path and URL of the program ("exe"), the deployable
    packages ("zip", "msi") and the source archive ("source"), and the URL
    of the security policy ("security"); tools: the debian.Package of each
    tool that ran; debs_folder: where the .deb files of the libraries'
    packages may be fetched to."""
    timestamp = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(epoch))
    mavo = _product(product, commit, files)
    licence = delivered_licence(linked)
    packages = _packages(product, commit, files, licence)
    program = _program(product, commit, files, licence)
    libraries = [_library(entry, debian.archive_file(entry.package,
                                                     debs_folder))
                 for entry in linked]
    dlls = imported_dlls(files["exe"][0])
    dependencies = graph(build_dir, linked, dlls)
    dependencies["mavo"] = sorted(c["bom-ref"] for c in packages)
    for component in packages:
        dependencies[component["bom-ref"]] = [PROGRAM]
    dependencies["windows"] = []
    order = ["mavo"] + [c["bom-ref"] for c in packages + [program] + libraries
                        ] + ["windows"]
    filenames = {c["bom-ref"]: c["properties"][0]["value"] for c in libraries}
    archives = [ref for ref, name in filenames.items() if name.endswith(".a")]
    pairs = cycles(dependencies)
    bom = {
        "$schema": "http://cyclonedx.org/schema/bom-1.7.schema.json",
        "bomFormat": "CycloneDX",
        "specVersion": "1.7",
        "serialNumber": PLACEHOLDER_SERIAL,
        "version": 1,
        "metadata": {
            "timestamp": timestamp,
            "lifecycles": [{"phase": "build"}],
            "tools": {"components": [tool(package) for package in tools]},
            "manufacturer": _creator(product),
            "component": mavo,
            # The time of the sources, so that a rebuild gives the same
            # document.
            "properties": [{
                "name": "mavo:timestamp",
                "value": "the time of commit %s (SOURCE_DATE_EPOCH), not of "
                         "the compilation of this document" % commit[:12]}],
        },
        "components": packages + [program] + libraries + [_windows(dlls)],
        "dependencies": [{"ref": ref, "dependsOn": dependencies[ref]}
                         for ref in order],
        "compositions": [
            # Every component's dependencies are all there are, but
            # Windows', which are not known.
            {"aggregate": "complete", "dependencies": order[:-1]},
            {"aggregate": "unknown", "dependencies": ["windows"]},
            # Of each archive of objects only the members the link took
            # are described.
            {"aggregate": "incomplete", "assemblies": archives},
        ],
    }
    if pairs:
        bom["annotations"] = _annotations(product, timestamp, pairs,
                                          filenames)
    text = json.dumps(bom, indent=2, ensure_ascii=False) + "\n"
    serial = uuid.uuid5(NAMESPACE, hashlib.sha256(text.encode()).hexdigest())
    return text.replace(PLACEHOLDER_SERIAL, serial.urn, 1)
