# The tests of the release tool, under Wine (tests/wine.cmake includes
# this file).  tools/release runs with the compiler of this build: four
# shared releases, made once per test run by the fixture release_runs,
# which the tests of the packages, manifests, SBOM, buildinfo, signatures,
# installer tables and installs read; and the release tool in a hostile
# environment, which does not depend on the compiler: the GCC build runs
# it.
set(MAVO_RELEASE_PRESET windows)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MAVO_RELEASE_PRESET windows-clang)
endif()

function(mavo_release_test Name Script)
  mavo_python_test(${Name} release/tests/${Script} ${CMAKE_BINARY_DIR}
                   ${MAVO_RELEASE_PRESET} ${ARGN})
  set_tests_properties(${Name} PROPERTIES TIMEOUT 1800)
endfunction()

mavo_release_test(release_runs make_releases.py)
mavo_release_test(release_runs_removed make_releases.py --remove)
set_tests_properties(release_runs PROPERTIES FIXTURES_SETUP release_runs)
set_tests_properties(release_runs_removed PROPERTIES
                     FIXTURES_CLEANUP release_runs)
mavo_release_test(release_packages packages_test.py)
mavo_release_test(release_manifests manifests_test.py)
mavo_release_test(release_sbom sbom_test.py)
mavo_release_test(release_buildinfo buildinfo_test.py)
mavo_release_test(release_signing signing_test.py)
mavo_release_test(release_msi msi_test.py)
mavo_release_test(release_installer installer_test.py)
set_tests_properties(release_packages release_manifests release_sbom
                     release_buildinfo release_signing release_msi
                     release_installer PROPERTIES
                     FIXTURES_REQUIRED release_runs)

# Runs as root, or where unprivileged user namespaces may mount tmpfs.
if(NOT MAVO_RELEASE_PRESET STREQUAL "windows-clang")
  mavo_release_test(release_safety safety_test.py)
endif()
