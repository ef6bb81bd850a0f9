"""The settings of a release, from the environment, each checked before
anything is written.  A refusal names the variable and its value (the
password excepted), written as Python writes a text, so that no control
character of it reaches the terminal."""

import collections
import os
import re
import stat
import tempfile

from release.archive import ZIP_EPOCH
from release import ROOT, ReleaseError
from release.command import PASSWORD_DESCRIPTOR

# ZIP entries cannot be older; gzip and ZIP keep no later time.
EPOCH_LIMIT = 2 ** 32
EXAMPLE_URL = "https://downloads.example.net/mavo/{version}"

# pfx: a descriptor of the certificate's file, which osslsigncode reads as
# /dev/fd/N, and its path; password: bytes.
Signing = collections.namedtuple(
    "Signing", "pfx pfx_path password password_path timestamp_url")


def take_secret():
    """The certificate's password, which tools/release passed on a pipe
    rather than in the environment, where /proc would show it."""
    descriptor = os.environ.pop(PASSWORD_DESCRIPTOR, None)
    if descriptor is None:
        return None
    chunks = []
    with os.fdopen(int(descriptor), "rb") as f:
        for chunk in iter(lambda: f.read(4096), b""):
            chunks.append(chunk)
    return b"".join(chunks)


def refuse(variable, value, why):
    raise ReleaseError("%s=%r is refused: %s" % (variable, value, why))


# ------------------------------------------------------------ the base URL

HOST_LABEL = r"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
# What a path may hold (RFC 3986: unreserved, sub-delims, ":", "@", "/"
# and percent escapes).
URL_PATH = r"([A-Za-z0-9._~!$&'()*+,;=:@/-]|%[0-9A-Fa-f]{2})*"


def url_fault(url, schemes=("https",)):
    """Why url cannot be the base URL of a release (or, with schemes, a
    URL of such a scheme), or None."""
    if re.search(r"[^\x21-\x7e]", url):
        return "it holds a blank, a control character or a character " \
               "beyond ASCII"
    scheme = url.split("://", 1)[0] if "://" in url else ""
    if scheme not in schemes:
        return "it is not an %s URL" % " or ".join(schemes)
    if "?" in url or "#" in url:
        return "a query or a fragment would swallow the file names"
    authority, _, path = url[len(scheme) + 3:].partition("/")
    if "@" in authority:
        return "it holds a user name or password, which would be published"
    if "{version}" in authority:
        return "{version} may stand in the path only"
    host, colon, port = authority.partition(":")
    if not re.fullmatch(r"(%s)(\.%s)*" % (HOST_LABEL, HOST_LABEL), host) \
            or len(host) > 253:
        return "it has no valid host name"
    if colon and not (re.fullmatch(r"[1-9][0-9]{0,4}", port)
                      and int(port) <= 65535):
        return "its port is not a number from 1 to 65535"
    if not re.fullmatch(URL_PATH, path.replace("{version}", "")):
        return "its path holds characters that a URL must escape"
    return None


def base_url():
    """MAVO_RELEASE_BASE_URL, or None."""
    given = os.environ.get("MAVO_RELEASE_BASE_URL")
    if given is None:
        return None
    fault = url_fault(given)
    if fault:
        refuse("MAVO_RELEASE_BASE_URL", given,
               "it must be an https URL such as %s (%s)" % (EXAMPLE_URL, fault))
    return given


# ------------------------------------------------------------ the time

def epoch(given, variable="SOURCE_DATE_EPOCH"):
    """The seconds since 1970 of a text: digits only, within what ZIP and
    gzip can hold."""
    if not re.fullmatch(r"[0-9]{1,20}", given) or not (
            ZIP_EPOCH <= int(given) < EPOCH_LIMIT):
        refuse(variable, given, "it must be a number of seconds from %d "
               "(1980-01-01) to before %d (2^32), the times ZIP and gzip "
               "can hold" % (ZIP_EPOCH, EPOCH_LIMIT))
    return int(given)


def given_epoch():
    """SOURCE_DATE_EPOCH, or None."""
    given = os.environ.get("SOURCE_DATE_EPOCH")
    return None if given is None else epoch(given)


# ------------------------------------------------------------ the version

def check_version(product):
    """The version text of src/product.h is MAJOR.MINOR of its numbers: it
    goes into file names, the installer and the manifests."""
    expected = "%s.%s" % (product.major, product.minor)
    if not (re.fullmatch(r"[0-9]{1,5}\.[0-9]{1,5}", product.version)
            and re.fullmatch(r"[0-9]{1,5}", product.major)
            and re.fullmatch(r"[0-9]{1,5}", product.minor)
            and product.version == "%d.%d" % (int(product.major),
                                              int(product.minor))):
        refuse("MAVO_VERSION_TEXT", product.version,
               "src/product.h must give it as digits, a dot and digits, "
               "equal to its MAVO_VERSION_MAJOR and MAVO_VERSION_MINOR (%s)"
               % expected)


# ------------------------------------------------------------ the work folder

def folder_fault(path):
    """Why another user could change what lies at path, or None: a folder
    on its way, lexically or once links are followed, that belongs to
    someone but root and the releasing user, or that group or others may
    write to, but for a sticky one such as /tmp, where nobody may move
    another's entry.  Folders that do not exist yet are the release's."""
    path = os.path.abspath(path)
    for way in (path, os.path.realpath(path)):
        parts = way.split(os.sep)
        for end in range(1, len(parts)):
            folder = os.sep.join(parts[:end]) or os.sep
            try:
                st = os.lstat(folder) if way is path else os.stat(folder)
            except FileNotFoundError:
                break
            if st.st_uid not in (0, os.geteuid()):
                return "%s belongs to uid %d" % (folder, st.st_uid)
            if stat.S_ISDIR(st.st_mode) and st.st_mode & 0o022 and \
                    not st.st_mode & stat.S_ISVTX:
                return "group or others may change %s (mode %04o)" % (
                    folder, stat.S_IMODE(st.st_mode))
    return None


def temporary_folder():
    """The folder of the release's private work folder (TMPDIR, else
    /tmp): no one but root and the releasing user may change its path
    (folder_fault).  Otherwise another user could swap the build before
    it is signed."""
    given = tempfile.gettempdir()
    fault = folder_fault(os.path.join(given, "x"))
    if fault:
        refuse("TMPDIR", given, fault)
    return os.path.realpath(given)


def check_outdir(outdir):
    """OUTDIR's way, checked before the first folder of it is made: a
    folder of another user's above it could swap it, or take root's
    release into a folder of theirs."""
    fault = folder_fault(outdir)
    if fault:
        raise ReleaseError("%r cannot take the release: %s" % (outdir, fault))


# ------------------------------------------------------------ signing

def inside(path, folder):
    return os.path.realpath(path).startswith(os.path.realpath(folder) + os.sep)


def key_file(variable, outdir, others):
    """A descriptor of the file of a variable that names a key or a
    password: outside the repository and outside the release folder,
    which is published; a regular file, not a link, of the releasing user,
    that group and others have none of the rights in others."""
    path = os.environ[variable]
    fault = folder_fault(path)
    if fault:
        refuse(variable, path, "another user could swap it: %s" % fault)
    if inside(path, ROOT):
        refuse(variable, path, "it lies inside the repository; keep keys "
               "and passwords outside it")
    if inside(path, outdir):
        refuse(variable, path, "it lies inside the release folder, which is "
               "published")
    try:
        descriptor = os.open(path, os.O_RDONLY | os.O_NOFOLLOW)
    except OSError as error:
        refuse(variable, path, "it cannot be opened as a file of its own "
               "(%s)" % os.strerror(error.errno))
    st = os.fstat(descriptor)
    mode = stat.S_IMODE(st.st_mode)
    why = None
    if not stat.S_ISREG(st.st_mode):
        why = "it is not a regular file"
    elif st.st_uid != os.geteuid():
        why = "it belongs to uid %d, not to the releasing user (uid %d)" % (
            st.st_uid, os.geteuid())
    elif mode & others:
        why = "group or others may %s it (mode %04o)%s" % (
            "read or change" if others & 0o044 else "change", mode,
            ", as ssh refuses for keys: chmod 600 it" if others & 0o044
            else ": chmod go-w it")
    if why:
        os.close(descriptor)
        refuse(variable, path, why)
    return descriptor


def timestamp_url():
    """MAVO_SIGN_TIMESTAMP_URL, or None: http or https, since RFC 3161
    servers commonly answer on http; no credentials, blanks or control
    characters."""
    given = os.environ.get("MAVO_SIGN_TIMESTAMP_URL")
    if given is None:
        return None
    fault = url_fault(given, schemes=("http", "https"))
    if fault:
        refuse("MAVO_SIGN_TIMESTAMP_URL", given,
               "it must be the http or https URL of an RFC 3161 server (%s)"
               % fault)
    return given


def signing(outdir, password):
    """How to sign, or None for an unsigned release.  password: what
    take_secret() took."""
    if not os.environ.get("MAVO_SIGN_PFX"):
        return None
    pfx = key_file("MAVO_SIGN_PFX", outdir, 0o022)
    if os.environ.get("MAVO_SIGN_PASSWORD_FILE"):
        descriptor = key_file("MAVO_SIGN_PASSWORD_FILE", outdir, 0o077)
        with os.fdopen(descriptor, "rb") as f:
            # Its line end is none of the password, as osslsigncode reads it.
            password = f.read().rstrip(b"\r\n")
    if password is None:
        raise ReleaseError("MAVO_SIGN_PFX needs MAVO_SIGN_PASSWORD_FILE or "
                           "MAVO_SIGN_PASSWORD")
    return Signing(pfx, os.environ["MAVO_SIGN_PFX"], password,
                   os.environ.get("MAVO_SIGN_PASSWORD_FILE") or None,
                   timestamp_url())
