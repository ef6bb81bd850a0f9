"""The release of mavo: tools/release runs release/__main__.py, which
reads top-down as the steps a release takes, each done by a module of
this package: build, sign, archive (ZIP and sources), msi (beside
mavo.wxs), linkmap, notices, sbom, manifests and sums."""
