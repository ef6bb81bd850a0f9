"""The release of mavo: tools/release starts release/__main__.py in an
environment of its own, and it reads top-down as the steps a release
takes, each done by a module of this package: settings, source (the
commit's tree), outdir (the release folder), command (the tools and
their environment), build, sign, archive (ZIP and sources), msi (beside
mavo.wxs), linkmap, notices, debian, sbom, buildinfo, manifests and
sums."""
