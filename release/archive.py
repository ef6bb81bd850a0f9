"""The ZIP of what users get, and the archive of the sources."""

import gzip
import os
import time
import zipfile

# ZIP entries cannot be older: 1980-01-01.
ZIP_EPOCH = 315532800


def write_zip(path, stage, names, epoch):
    """Entries in the given order, with the same time and attributes and
    no extra fields, so that the same files give the same bytes."""
    when = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(path, "w") as archive:
        for name in names:
            info = zipfile.ZipInfo(name, date_time=when)
            info.compress_type = zipfile.ZIP_DEFLATED
            # Made on MS-DOS, an archive: no Unix permissions, whose
            # default would follow the builder's umask.
            info.create_system = 0
            info.external_attr = 0x20
            with open(os.path.join(stage, name), "rb") as f:
                archive.writestr(info, f.read(), compresslevel=9)


def write_source(path, tar, epoch):
    """The sources of the commit as git archives them (source.archive),
    compressed with no name and no time of its own."""
    with open(path, "wb") as f:
        with gzip.GzipFile(filename="", mode="wb", fileobj=f, mtime=epoch,
                           compresslevel=9) as archive:
            archive.write(tar)
