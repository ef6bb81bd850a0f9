"""Every test file of the repository is run by the ctest of some preset: a
test that is written but registered nowhere fails here, in the first
preset that tools/test runs.  A test file is a source named *_test.cc or
*_test.py, or a fuzz target fuzz/*_fuzz.cc; one that is deliberately no
test says so by its name (harness.py, releases.py, make_releases.py) or
its place (bench/).

What the presets run is read from the build's own CMake code, the files
that CMakeLists.txt includes, without their comments: each test file must
be named in a call that registers it, and a test program must be run by a
test.  The cross builds cannot be configured here to ask their ctest:
their compilers need not be installed for the native presets.

Usage: test_files_test.py [unittest arguments]
"""

import os
import re
import shutil
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The functions that register a script or a fuzz target, and the folder
# their file argument (the second) is relative to.
REGISTERING = {"mavo_python_test": "", "mavo_e2e_test": "tests/e2e",
               "mavo_release_test": "release/tests", "mavo_fuzz_target": ""}
# The functions that run a test program, and the argument that names it.
RUNNING = {"gtest_discover_tests": 0, "mavo_windows_test": 1}
TEST_FILE = re.compile(r"(_test\.(cc|py)|^fuzz/[^/]*_fuzz\.cc)$")


def test_files(root):
    """The test files of the tree at root, by their path in it."""
    found = []
    for parent, folders, names in os.walk(root):
        folders[:] = [f for f in folders
                      if f not in ("build", ".git", "__pycache__")]
        for name in names:
            path = os.path.relpath(os.path.join(parent, name), root)
            if TEST_FILE.search(path) and not path.startswith("bench/"):
                found.append(path)
    return sorted(found)


def without_comments(text):
    """CMake code without its line comments; quoted texts stay."""
    return re.sub(r'("(?:[^"\\]|\\.)*")|#[^\n]*',
                  lambda m: m.group(1) or "", text)


def calls(root, name="CMakeLists.txt"):
    """Every command call of the CMake file and of those it includes, as
    (command, arguments)."""
    with open(os.path.join(root, name)) as f:
        code = without_comments(f.read())
    found = []
    for command, arguments in re.findall(r"\b(\w+)\s*\(((?:[^()]|\([^()]*\))*)\)",
                                         code):
        words = re.findall(r'"[^"]*"|[^\s"]+', arguments)
        words = [word.strip('"') for word in words]
        found.append((command.lower(), words))
        if command.lower() == "include" and words and \
                words[0].endswith(".cmake") and "/" in words[0]:
            found += calls(root, words[0])
    return found


def registered(root):
    """The files that the build's tests run, by their path in the tree."""
    found = set()
    programs = {}
    run = set()
    for command, words in calls(root):
        # What a function passes on from its own parameters is no file.
        words = [word for word in words if "${" not in word or
                 word.startswith("${CMAKE_SOURCE_DIR}/")]
        if command in REGISTERING and len(words) >= 2:
            found.add(os.path.normpath(os.path.join(REGISTERING[command],
                                                    words[1])))
        elif command == "add_test":
            found |= {word[len("${CMAKE_SOURCE_DIR}/"):] for word in words
                      if word.startswith("${CMAKE_SOURCE_DIR}/")
                      and TEST_FILE.search(word)}
        elif command in ("add_executable", "target_sources") and words:
            programs.setdefault(words[0], set()).update(
                word for word in words[1:] if TEST_FILE.search(word)
                and "${" not in word)
        if command in RUNNING and len(words) > RUNNING[command]:
            run.add(words[RUNNING[command]])
    for program, sources in programs.items():
        if program in run:
            found |= sources
    return found


def faults(root):
    files = set(test_files(root))
    listed = {path for path in registered(root) if TEST_FILE.search(path)}
    return (["%s: no preset runs it" % path
             for path in sorted(files - listed)] +
            ["%s: registered, but there is no such file" % path
             for path in sorted(listed - files)])


class TestFiles(unittest.TestCase):
    def test_every_test_file_is_run_by_a_preset(self):
        self.assertEqual(faults(ROOT), [])
        # The check sees them all: the C++ tests, the Windows programs'
        # tests, the end-to-end, release and workflow tests, the fuzzers.
        self.assertLessEqual(
            {"src/mavo_test.cc", "src/platform_win32_test.cc",
             "tests/resource_win32_test.cc", "tests/e2e/mavo_e2e_test.py",
             "release/tests/sbom_test.py", "fuzz/mavo_main_fuzz.cc",
             ".github/workflows/windows/scripts_test.py"},
            registered(ROOT))

    def test_a_test_file_that_nothing_runs_fails(self):
        with tempfile.TemporaryDirectory() as folder:
            tree = os.path.join(folder, "tree")
            shutil.copytree(ROOT, tree, ignore=shutil.ignore_patterns(
                "build", ".git"))
            # Named in a comment and in a program that no test runs.
            for path in ("tests/e2e/orphan_e2e_test.py", "src/orphan_test.cc"):
                with open(os.path.join(tree, path), "w") as f:
                    f.write("\n")
            with open(os.path.join(tree, "tests", "tests.cmake"), "a") as f:
                f.write("# mavo_e2e_test(orphan orphan_e2e_test.py)\n"
                        "add_executable(orphans src/orphan_test.cc)\n")
            self.assertEqual(faults(tree), [
                "src/orphan_test.cc: no preset runs it",
                "tests/e2e/orphan_e2e_test.py: no preset runs it"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
