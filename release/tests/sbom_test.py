"""The SBOM of the releases that the release tests share: valid CycloneDX
1.7 with each field of BSI TR-03183-2 where the TR's mapping reads it,
and the components and dependencies of the link.

Usage: sbom_test.py BUILD_DIR PRESET [unittest arguments]
"""

import hashlib
import json
import os
import re
import subprocess
import time
import unittest

import pefile

import harness
from release import debian, notices
from releases import (RELEASE_URL, ROOT, commit_time, head_commit,
                      installed_versions)
from shared_releases import (BUILD_DIR, PRESET, OTHER_PRESET, RELEASE, SIGNED,
                            OTHER, WORK)
from shared_releases import tearDownModule  # noqa: F401, unittest's hook
from texts import EMAIL, HOMEPAGE


# The licence of what the release delivers: mavo's, and those of the code
# of others linked into mavo.exe.
DELIVERED = "MIT AND ZPL-2.1 AND GPL-3.0-or-later WITH GCC-exception-3.1"

CYCLONEDX_SCHEMAS = os.path.join(ROOT, "build", "npm", "node_modules",
                                 "@cyclonedx", "cyclonedx-library", "res",
                                 "schema")


def cyclonedx_validator():
    """A validator of the CycloneDX 1.7 JSON schema, as the npm package
    @cyclonedx/cyclonedx-library ships it (tools/setup-npm), with the
    schemas it refers to."""
    import jsonschema
    documents = {}
    for name in ("bom-1.7", "spdx", "jsf-0.82", "cryptography-defs"):
        path = os.path.join(CYCLONEDX_SCHEMAS, name + ".SNAPSHOT.schema.json")
        if not os.path.exists(path):
            raise AssertionError("%s is missing: run tools/setup-npm" % path)
        with open(path, encoding="utf-8") as f:
            documents[name] = json.load(f)
    store = {}
    for name, document in documents.items():
        store[document["$id"]] = document
        store["http://cyclonedx.org/schema/%s.SNAPSHOT.schema.json" % name] = \
            document
    schema = documents["bom-1.7"]
    resolver = jsonschema.RefResolver(schema["$id"], schema, store=store)
    return jsonschema.Draft7Validator(
        schema, resolver=resolver, format_checker=jsonschema.FormatChecker())


def properties(component):
    names = [p["name"] for p in component["properties"]]
    values = {p["name"]: p["value"] for p in component["properties"]}
    return names, values


class Sbom(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(RELEASE.path(RELEASE.base + ".cdx.json"), encoding="utf-8") as f:
            cls.bom = json.load(f)
        cls.mavo = cls.bom["metadata"]["component"]

    def sha512(self, name):
        with open(RELEASE.path(name), "rb") as f:
            return hashlib.sha512(f.read()).hexdigest()

    def assertBsiProperties(self, component, filename, executable, archive,
                            structured, licence="MIT"):
        names, values = properties(component)
        bsi = ["bsi:component:filename", "bsi:component:executable",
               "bsi:component:archive", "bsi:component:structured",
               "bsi:component:effectiveLicense"]
        # Each exactly once.
        self.assertEqual(sorted(n for n in names if n.startswith("bsi:")),
                         sorted(bsi))
        self.assertEqual([values[name] for name in bsi], [
            filename, "executable" if executable else "non-executable",
            "archive" if archive else "no archive",
            "structured" if structured else "unstructured", licence])

    def assertAcknowledged(self, component, declared, concluded=None):
        """Declared and concluded, each a licence or an expression, side by
        side in licenses."""
        found = [(choice.get("expression") or choice["license"]["id"],
                  choice.get("acknowledgement")
                  or choice["license"]["acknowledgement"])
                 for choice in component["licenses"]]
        self.assertEqual(found, [(declared, "declared"),
                                 (concluded or declared, "concluded")])
        self.assertNotIn("evidence", component)

    def test_valid_cyclonedx_1_7(self):
        errors = sorted(cyclonedx_validator().iter_errors(self.bom),
                        key=lambda e: list(e.path))
        self.assertEqual(["%s: %s" % (list(e.path), e.message) for e in errors],
                         [])
        self.assertEqual(self.bom["$schema"],
                         "http://cyclonedx.org/schema/bom-1.7.schema.json")
        self.assertEqual(self.bom["specVersion"], "1.7")
        self.assertEqual(self.bom["bomFormat"], "CycloneDX")

    def test_the_document(self):
        metadata = self.bom["metadata"]
        self.assertEqual(metadata["timestamp"], time.strftime(
            "%Y-%m-%dT%H:%M:%SZ", time.gmtime(commit_time())))
        self.assertEqual(metadata["manufacturer"], {
            "name": "Mavo-Entwickler", "url": [HOMEPAGE],
            "contact": [{"email": EMAIL}]})

    def test_the_serial_number_is_that_of_the_bytes_described(self):
        # Equal bytes, equal serials (the reproducibility test); any other
        # byte, another serial: signed, or the other compiler.
        serials = {}
        for name, run in (("release", RELEASE), ("signed", SIGNED),
                          (OTHER_PRESET, OTHER)):
            with open(run.path(run.base + ".cdx.json"), encoding="utf-8") as f:
                serials[name] = json.load(f)["serialNumber"]
            self.assertRegex(serials[name], r"^urn:uuid:[0-9a-f-]{36}$")
        self.assertEqual(len(set(serials.values())), 3, serials)

    def test_the_tools_that_ran_with_their_debian_versions(self):
        def names(run):
            with open(run.path(run.base + ".cdx.json"), encoding="utf-8") as f:
                return {tool["name"]: tool for tool in json.load(f)[
                    "metadata"]["tools"]["components"]}
        tools = names(RELEASE)
        compiler = {"windows": ["g++-mingw-w64-x86-64-win32"],
                    "windows-clang": ["clang-14", "lld-14"]}[PRESET]
        expected = compiler + ["binutils-mingw-w64-x86-64", "cmake", "make",
                               "mingw-w64-x86-64-dev", "wixl", "msitools",
                               "gir1.2-libmsi-1.0", "faketime", "python3"]
        self.assertEqual(sorted(tools), sorted(expected))
        # osslsigncode ran only where the release was signed.
        self.assertEqual(sorted(set(names(SIGNED)) - set(tools)),
                         ["osslsigncode", "python3-cryptography"])
        versions = installed_versions(tools)
        for name, tool in tools.items():
            with self.subTest(tool=name):
                self.assertEqual(tool["version"], versions[name])
                self.assertTrue(tool["purl"].startswith(
                    "pkg:deb/debian/%s@" % name.replace("+", "%2B")))

    def component(self, ref):
        [found] = [c for c in [self.mavo] + self.bom["components"]
                   if c["bom-ref"] == ref]
        return found

    def sources(self):
        """The reference to the source archive."""
        return {"type": "source-distribution",
                "url": RELEASE_URL + "/mavo-1.12-src.tar.gz",
                "hashes": [{"alg": "SHA-512",
                            "content": self.sha512("mavo-1.12-src.tar.gz")}],
                "comment": "the sources of commit %s" % head_commit()}

    def test_mavo_the_product(self):
        mavo = self.mavo
        self.assertEqual((mavo["type"], mavo["name"], mavo["version"]),
                         ("application", "mavo", "1.12"))
        self.assertEqual(mavo["purl"], "pkg:generic/mavo@1.12")
        self.assertEqual(mavo["manufacturer"]["url"], [HOMEPAGE])
        self.assertAcknowledged(mavo, "MIT")
        self.assertEqual(mavo["externalReferences"][0], self.sources())
        self.assertEqual([(r["type"], r["url"], r.get("hashes"))
                          for r in mavo["externalReferences"][1:]], [
            ("security-contact", RELEASE_URL + "/SECURITY.md", None),
            ("website", HOMEPAGE, None)])
        # What it delivers: the ZIP and the MSI.
        graph = {d["ref"]: d["dependsOn"] for d in self.bom["dependencies"]}
        self.assertEqual(graph["mavo"], sorted([RELEASE.base + ".msi",
                                                RELEASE.base + ".zip"]))

    def test_the_zip_and_the_msi_hold_mavo_exe(self):
        graph = {d["ref"]: d["dependsOn"] for d in self.bom["dependencies"]}
        for kind in ("zip", "msi"):
            name = RELEASE.base + "." + kind
            with self.subTest(archive=name):
                archive = self.component(name)
                self.assertEqual((archive["type"], archive["name"],
                                  archive["version"]), ("file", name, "1.12"))
                self.assertEqual(archive["purl"],
                                 "pkg:generic/mavo@1.12?download_url="
                                 + RELEASE_URL.replace("%", "%25") + "/" + name)
                self.assertBsiProperties(archive, name, False, True, True,
                                         DELIVERED)
                self.assertAcknowledged(archive, "MIT", DELIVERED)
                self.assertEqual(archive["externalReferences"][0]["url"],
                                 RELEASE_URL + "/" + name)
                self.assertEqual(archive["externalReferences"][1:],
                                 [self.sources()])
                self.assertEqual(archive["hashes"], [
                    {"alg": "SHA-512", "content": self.sha512(name)}])
                self.assertEqual(graph[name], ["mavo.exe"])
        exe = self.component("mavo.exe")
        content = hashlib.sha512(RELEASE.member("mavo.exe")).hexdigest()
        self.assertEqual(exe["hashes"], [{"alg": "SHA-512",
                                          "content": content}])
        self.assertBsiProperties(exe, "mavo.exe", True, False, False,
                                 DELIVERED)
        self.assertAcknowledged(exe, "MIT", DELIVERED)
        deployed, sources = exe["externalReferences"]
        self.assertEqual(sources, self.sources())
        self.assertEqual((deployed["type"], deployed["url"]), (
            "distribution", "jar:%s/%s.zip!/mavo.exe" % (RELEASE_URL,
                                                         RELEASE.base)))
        self.assertEqual(deployed["hashes"], exe["hashes"])

    def test_every_field_at_the_place_the_tr_names(self):
        self.assertEqual(tr_faults(self.bom), [])

    def test_the_check_finds_each_field_removed(self):
        # One row for each field: the component it is taken from, and what
        # is done to it.
        library = next(c["bom-ref"] for c in self.bom["components"]
                       if c["name"] == "crtbegin.o")

        def without(kind):
            return lambda c: c.update(externalReferences=[
                r for r in c["externalReferences"] if r["type"] != kind])

        def declared_in_the_evidence(c):
            declared = c["licenses"].pop(0)
            c["evidence"] = {"licenses": [declared]}
        rows = [
            ("mavo.exe", "source code URI", without("source-distribution")),
            (self.bom["components"][0]["bom-ref"], "source code URI",
             without("source-distribution")),
            (self.bom["components"][1]["bom-ref"], "source code URI",
             without("source-distribution")),
            (library, "source code URI", without("source-distribution")),
            ("mavo.exe", "deployable hash",
             lambda c: c["externalReferences"][0].pop("hashes")),
            (library, "original licences", declared_in_the_evidence),
            ("mavo.exe", "distribution licences",
             lambda c: c["licenses"].pop()),
            (library, "name as its file",
             lambda c: c.update(name=c["name"].rsplit(".", 1)[0])),
            (library, "version of its creator",
             lambda c: c.update(version=c["purl"].split("@")[1]
                                .split("?")[0])),
            (library, "Package URL by code name",
             lambda c: c.update(purl=c["purl"].replace(
                 "distro=bookworm", "distro=debian-12"))),
            ("windows", "other unique identifiers", lambda c: c.pop("cpe")),
            ("mavo", "original licences", lambda c: c["licenses"].pop(0)),
        ]
        for ref, field, change in rows:
            with self.subTest(component=ref, field=field):
                broken = json.loads(json.dumps(self.bom))
                [component] = [c for c in [broken["metadata"]["component"]]
                               + broken["components"] if c["bom-ref"] == ref]
                change(component)
                self.assertEqual(tr_faults(broken), ["%s: %s" % (ref, field)])
        broken = json.loads(json.dumps(self.bom))
        broken["dependencies"].pop()
        self.assertEqual(tr_faults(broken), ["windows: dependencies"])

    def test_every_linked_library_with_its_file_and_debian_package(self):
        linked = {entry.path: entry for entry in notices.linked_files(BUILD_DIR)}
        components = [c for c in self.bom["components"]
                      if c["type"] == "library"]
        self.assertEqual(sorted(c["purl"].split("#", 1)[1] for c in components),
                         sorted(path.lstrip("/").replace("+", "%2B")
                                for path in linked))
        packages = debian_packages({entry.package.name
                                    for entry in linked.values()})
        for component in components:
            path = "/" + component["purl"].split("#", 1)[1].replace("%2B", "+")
            entry = linked[path]
            package = packages[entry.package.name]
            with self.subTest(path=path):
                # Named by its file; the upstream project's version, under
                # the upstream project as creator and Debian as supplier;
                # Debian's version in the Package URL, its distribution by
                # code name.
                self.assertEqual(component["name"], os.path.basename(path))
                self.assertEqual(component["version"], entry.upstream)
                self.assertEqual(component["manufacturer"]["name"],
                                 entry.project.creator)
                self.assertEqual(component["supplier"]["name"], "Debian")
                self.assertTrue(component["purl"].startswith(
                    "pkg:deb/debian/%s@%s?arch=%s&distro=bookworm#" % (
                        entry.package.name.replace("+", "%2B"),
                        package["Version"].replace("+", "%2B"),
                        package["Architecture"])))
                # The file that was linked.
                with open(path, "rb") as f:
                    self.assertEqual(component["hashes"], [{
                        "alg": "SHA-512",
                        "content": hashlib.sha512(f.read()).hexdigest()}])
                self.assertRegex(component["manufacturer"]["url"][0], "^https://")
                self.assertAcknowledged(component, entry.project.licence)
                filename = os.path.basename(path)
                archive = filename.endswith(".a")
                self.assertBsiProperties(component, filename, True, archive,
                                         archive, entry.project.licence)
                # The .deb at its permanent address, the snapshot archive's
                # of its bytes, with their SHA-512 and the index's SHA-256.
                deb = deb_file(entry.package.name, package)
                [reference] = [r for r in component["externalReferences"]
                               if r["type"] == "distribution"]
                self.assertEqual(reference["url"],
                                 "https://snapshot.debian.org/file/"
                                 + hashlib.sha1(deb).hexdigest())
                self.assertEqual(reference["hashes"], [
                    {"alg": "SHA-512", "content": hashlib.sha512(deb).hexdigest()},
                    {"alg": "SHA-256", "content": package["SHA256"]}])
                self.assertEqual(hashlib.sha256(deb).hexdigest(),
                                 package["SHA256"])
                # The source the code comes from: for GCC's libraries gcc-12,
                # which Built-Using names, not the packaging of the cross
                # compiler.
                built_using = re.match(r"([^ ]+) \(= ([^)]+)\)",
                                       package.get("Built-Using", ""))
                source, version = (built_using.groups() if built_using else
                                   (package.get("Source", entry.package.name)
                                    .split(" ")[0], package["Version"]))
                sources = [r["url"] for r in component["externalReferences"]
                           if r["type"] == "source-distribution"]
                self.assertEqual(sources[0],
                                 "https://snapshot.debian.org/package/%s/%s/"
                                 % (source, version))
                upstream = version.split(":")[-1].rsplit("-", 1)[0]
                vendor = {"gcc-12": "gnu:gcc", "mingw-w64": "mingw-w64:mingw-w64"}
                self.assertEqual(component["cpe"],
                                 "cpe:2.3:a:%s:%s:*:*:*:*:*:*:*"
                                 % (vendor[source], upstream))
                self.assertEqual(upstream, component["version"])
        names = {c["name"] for c in components}
        self.assertLessEqual({"libstdc++.a", "libgcc.a", "libmingw32.a",
                              "crt2u.o"}, names)

    def test_an_epoch_keeps_its_colon_in_a_package_url(self):
        # None of the libraries has an epoch today; binutils does.
        package = debian.Package("binutils-mingw-w64-x86-64", "1:2.40-2+b1",
                                 "amd64", "binutils-mingw-w64", "1:2.40-2",
                                 "")
        self.assertEqual(debian.purl(package, "/usr/bin/x86_64-w64-mingw32-ld"),
                         "pkg:deb/debian/binutils-mingw-w64-x86-64@1:2.40-2%2Bb1"
                         "?arch=amd64&distro=bookworm"
                         "#usr/bin/x86_64-w64-mingw32-ld")

    def test_windows_is_identified_with_the_libraries_mavo_exe_imports(self):
        exe = os.path.join(BUILD_DIR, "mavo.exe")
        imported = [e.dll.decode() for e in pefile.PE(exe).DIRECTORY_ENTRY_IMPORT]
        self.assertEqual(sorted(imported), ["KERNEL32.dll", "msvcrt.dll"])
        windows = self.component("windows")
        self.assertEqual({k: windows[k] for k in (
            "type", "name", "version", "cpe", "manufacturer")}, {
            "type": "operating-system", "name": "Windows", "version": "10.0",
            "cpe": "cpe:2.3:o:microsoft:windows:10.0:*:*:*:*:*:x64:*",
            "manufacturer": {"name": "Microsoft Corporation",
                             "url": ["https://www.microsoft.com/"]}})
        self.assertEqual([p["value"] for p in windows["properties"]
                          if p["name"] == "mavo:imported-library"], imported)
        # Not delivered: no distribution names it.
        self.assertNotIn("externalReferences", windows)

    def test_mavo_exe_lists_every_file_its_link_put_in_and_no_other(self):
        graph = {d["ref"]: set(d["dependsOn"]) for d in self.bom["dependencies"]}
        by_ref = {c["bom-ref"]: c["name"] for c in self.bom["components"]}
        listed = {by_ref[ref] for ref in graph["mavo.exe"]}
        # Both ways: each file of others that the link took is listed, and
        # each one listed was linked.
        linked = {os.path.basename(entry.path)
                  for entry in notices.linked_files(BUILD_DIR)}
        self.assertEqual(listed, linked | {"Windows"})
        if PRESET == "windows":
            # As GNU ld's map itself says it, read without the release's
            # code: the objects it loaded, the archives it took members of.
            self.assertEqual(linked, gnu_ld_inputs(BUILD_DIR))
        self.assertLessEqual({"libgcc.a", "libmingw32.a"}, listed)

    def test_the_dependency_graph_is_that_of_the_link(self):
        graph = {d["ref"]: set(d["dependsOn"]) for d in self.bom["dependencies"]}
        by_name = {c["bom-ref"]: os.path.basename(
            c["purl"].split("#", 1)[1].replace("%2B", "+"))
            for c in self.bom["components"] if c["type"] == "library"}
        names = {ref: by_name.get(ref, ref) for ref in
                 set(graph) | set().union(*graph.values())}
        named = {(names[a], names[b]) for a, targets in graph.items()
                 for b in targets}
        # Each import library needs the system, and mavo.exe does.
        self.assertLessEqual({("libkernel32.a", "windows"),
                              ("libmsvcrt.a", "windows"),
                              ("mavo.exe", "windows")}, named)
        # Every component is reached from mavo.
        reached, todo = set(), ["mavo"]
        while todo:
            ref = todo.pop()
            for target in graph.get(ref, ()):
                if target not in reached:
                    reached.add(target)
                    todo.append(target)
        self.assertEqual(reached | {"mavo"}, set(graph))
        if PRESET == "windows":
            # GNU ld's map: each member the link took, and what it was taken
            # for; every such edge is in the graph.
            edges = {(a.replace("mavo", "mavo.exe") if a == "mavo" else a, b)
                     for a, b in gnu_ld_edges(BUILD_DIR)}
            self.assertLessEqual(edges, named)
            self.assertIn(("libstdc++.a", "libgcc.a"), named)
            self.assertIn(("crt2u.o", "libmingwex.a"), named)

    def test_cycles_are_said_and_compositions_claim_only_what_holds(self):
        graph = {d["ref"]: set(d["dependsOn"]) for d in self.bom["dependencies"]}
        cycles = sorted((a, b) for a in graph for b in graph[a]
                        if a < b and a in graph.get(b, ()))
        if cycles:
            [annotation] = self.bom["annotations"]
            self.assertEqual(annotation["subjects"],
                             sorted({ref for pair in cycles for ref in pair}))
            self.assertIn("cycles, and they are real", annotation["text"])
        refs = [d["ref"] for d in self.bom["dependencies"]]
        archives = [c["bom-ref"] for c in self.bom["components"]
                    if c["type"] == "library" and c["name"].startswith("lib")]
        self.assertEqual(self.bom["compositions"], [
            {"aggregate": "complete",
             "dependencies": [r for r in refs if r != "windows"]},
            {"aggregate": "unknown", "dependencies": ["windows"]},
            {"aggregate": "incomplete", "assemblies": archives}])
        timestamp = [p["value"] for p in self.bom["metadata"]["properties"]
                     if p["name"] == "mavo:timestamp"]
        self.assertEqual(timestamp, ["the time of commit %s "
                                     "(SOURCE_DATE_EPOCH), not of the "
                                     "compilation of this document"
                                     % head_commit()[:12]])


def tr_faults(bom):
    """What the components of an SBOM lack of the fields that BSI
    TR-03183-2 (v2.1.0) marks MUST, read where its section 8.2 maps them to
    CycloneDX (Tables 8 to 11): the primary component is a logical one
    (section 3.2.2), a component outside the delivery is identified
    (3.2.4), and every other one is fully described (5.2.2, and 5.2.4
    where the field exists: the source code URI, since the sources are
    published).  Its creator and version agree (Table 3, 8.1.8): the CPE,
    the creator's name, gives the version; its name is its file's; a
    Debian Package URL names the distribution by code name, as Package
    URL's own deb examples do."""
    def props(c):
        return {p["name"]: p["value"] for p in c.get("properties", [])}

    def references(c, kind):
        return [r for r in c.get("externalReferences", []) if r["type"] == kind]

    def licences(c, acknowledgement):
        return [x for x in c.get("licenses", []) if (
            x.get("acknowledgement") or x.get("license", {}).get(
                "acknowledgement")) == acknowledgement]

    def distro(c):
        found = re.search(r"[?&]distro=([^&#]*)", c.get("purl", ""))
        return found.group(1) if found else None
    graph = {d["ref"]: d["dependsOn"] for d in bom["dependencies"]}
    fields = {
        "creator": lambda c: c.get("manufacturer", {}).get("url") or [
            x.get("email") for x in c.get("manufacturer", {}).get(
                "contact", []) if x.get("email")],
        "name": lambda c: c.get("name"),
        "version": lambda c: c.get("version"),
        "filename": lambda c: props(c).get("bsi:component:filename"),
        "dependencies": lambda c: c["bom-ref"] in graph,
        "distribution licences": lambda c: licences(c, "concluded"),
        "deployable hash": lambda c: any(
            h["alg"] == "SHA-512" for r in references(c, "distribution")
            for h in r.get("hashes", [])),
        "executable": lambda c: props(c).get("bsi:component:executable") in (
            "executable", "non-executable"),
        "archive": lambda c: props(c).get("bsi:component:archive") in (
            "archive", "no archive"),
        "structured": lambda c: props(c).get("bsi:component:structured") in (
            "structured", "unstructured"),
        "other unique identifiers": lambda c: c.get("cpe") or c.get(
            "purl") or c.get("swid"),
        "original licences": lambda c: licences(c, "declared"),
        "deployable URI": lambda c: references(c, "distribution"),
        "source code URI": lambda c: any(
            r.get("url") for r in references(c, "source-distribution")),
        "name as its file": lambda c: c.get("name") == props(c).get(
            "bsi:component:filename"),
        "version of its creator": lambda c: "cpe" not in c or
            c["cpe"].split(":")[5] == c.get("version"),
        "Package URL by code name": lambda c: not c.get(
            "purl", "").startswith("pkg:deb/") or re.fullmatch(
                "[a-z]+", distro(c) or ""),
    }
    identified = ["creator", "name", "version", "other unique identifiers",
                  "dependencies"]
    logical = identified + ["distribution licences", "original licences",
                            "source code URI"]
    full = list(fields)
    faults = []
    if not (bom["metadata"].get("manufacturer", {}).get("url")
            and bom["metadata"].get("timestamp")):
        faults.append("the SBOM: creator or timestamp")
    components = [(bom["metadata"]["component"], logical)] + [
        (c, identified if c["type"] == "operating-system" else full)
        for c in bom["components"]]
    for component, required in components:
        for field in required:
            if not fields[field](component):
                faults.append("%s: %s" % (component["bom-ref"], field))
    return faults


def deb_file(name, fields):
    """The bytes of the .deb of a package: from apt's cache, or fetched."""
    cached = os.path.join("/var/cache/apt/archives",
                          os.path.basename(fields["Filename"]))
    if not os.path.exists(cached):
        folder = os.path.join(WORK, "debs")
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["apt-get", "download", "-q", "%s=%s" % (
            name, fields["Version"])], cwd=folder, check=True,
            capture_output=True)
        cached = os.path.join(folder, os.path.basename(fields["Filename"]))
    with open(cached, "rb") as f:
        return f.read()


def debian_packages(names):
    """What dpkg and the package index say of installed packages, by
    name: their control fields."""
    result = {}
    for name, version in installed_versions(names).items():
        show = subprocess.run(["apt-cache", "show", "--no-all-versions",
                               "%s=%s" % (name, version)], capture_output=True,
                              text=True, check=True).stdout
        fields = dict(re.findall(r"^([A-Za-z0-9-]+): (.*)$", show, re.M))
        status = subprocess.run(["dpkg-query", "-s", name],
                                capture_output=True, text=True,
                                check=True).stdout
        fields.update((k, v) for k, v in re.findall(
            r"^(Built-Using|Source|Architecture): (.*)$", status, re.M))
        result[name] = fields
    return result


def gnu_ld_inputs(build_dir):
    """The files of others in the program by GNU ld's map: the objects of
    its LOAD lines, and the archives that "Archive member included" takes
    members of, by file names."""
    with open(os.path.join(build_dir, "mavo.map"), errors="replace") as f:
        text = f.read()
    own = {"libmavo_core.a", "libmavo_win32.a", "objects.a"}
    objects = {os.path.basename(path) for path in
               re.findall(r"^LOAD (/\S+\.o)$", text, re.M)}
    section = text[text.index("Archive member included"):
                   text.index("Discarded input sections")]
    archives = {os.path.basename(path) for path in
                re.findall(r"^(\S+\.a)\(", section, re.M)}
    return objects | (archives - own)


def gnu_ld_edges(build_dir):
    """The edges of GNU ld's "Archive member included to satisfy reference
    by file (symbol)": the file that referred, and the library of the
    member taken, by file names, the program's own as "mavo"."""
    with open(os.path.join(build_dir, "mavo.map"), errors="replace") as f:
        text = f.read()
    section = text[text.index("Archive member included"):
                   text.index("Discarded input sections")]
    own = {"libmavo_core.a", "libmavo_win32.a", "objects.a"}

    def name(text):
        found = re.match(r"^(.*)\((.*)\)$", text)
        base = os.path.basename(found.group(1) if found else text)
        return "mavo" if base in own else base
    edges = set()
    for member, by in re.findall(r"^(\S+\(.*?\))\s+(\S+?)(?: \(.*\))?$",
                                 section, re.M):
        if by != "(--whole-archive)" and name(by) != name(member):
            edges.add((name(by), name(member)))
    return edges


if __name__ == "__main__":
    harness.main()
