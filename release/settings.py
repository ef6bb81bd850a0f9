"""The settings of a release, from the environment, each checked before
anything is written.  A refusal names the variable and its value (the
password excepted), written as Python writes a text, so that no control
character of it reaches the terminal."""

import collections
import os
import re
import stat

from release.command import ReleaseError
from release.product import ROOT

# ZIP entries cannot be older; gzip and ZIP keep no later time.
EARLIEST_EPOCH = 315532800  # 1980-01-01
EPOCH_LIMIT = 2 ** 32
EXAMPLE_URL = "https://downloads.example.net/mavo/{version}"

Signing = collections.namedtuple("Signing", "pfx password timestamp_url")


def take_secret():
    """The certificate's password from the environment, which no child may
    see: taken out of it before any child starts."""
    password = os.environ.pop("MAVO_SIGN_PASSWORD", None)
    return None if password is None else password.encode("utf-8")


def refuse(variable, value, why):
    raise ReleaseError("%s=%r is refused: %s" % (variable, value, why))


# ------------------------------------------------------------ the base URL

HOST_LABEL = r"[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
# What a path may hold (RFC 3986: unreserved, sub-delims, ":", "@", "/"
# and percent escapes).
URL_PATH = r"([A-Za-z0-9._~!$&'()*+,;=:@/-]|%[0-9A-Fa-f]{2})*"


def url_fault(url):
    """Why url cannot be the base URL of a release, or None."""
    if re.search(r"[^\x21-\x7e]", url):
        return "it holds a blank, a control character or a character " \
               "beyond ASCII"
    if not url.startswith("https://"):
        return "it is not an https URL"
    if "?" in url or "#" in url:
        return "a query or a fragment would swallow the file names"
    authority, _, path = url[len("https://"):].partition("/")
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
            EARLIEST_EPOCH <= int(given) < EPOCH_LIMIT):
        refuse(variable, given, "it must be a number of seconds from %d "
               "(1980-01-01) to before %d (2^32), the times ZIP and gzip "
               "can hold" % (EARLIEST_EPOCH, EPOCH_LIMIT))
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


# ------------------------------------------------------------ signing

def inside(path, folder):
    return os.path.realpath(path).startswith(os.path.realpath(folder) + os.sep)


def key_file(variable, outdir):
    """The path of a file that holds a key or a password: outside the
    repository and outside the release folder, which is published."""
    path = os.environ[variable]
    if inside(path, ROOT):
        refuse(variable, path, "it lies inside the repository; keep keys "
               "and passwords outside it")
    if inside(path, outdir):
        refuse(variable, path, "it lies inside the release folder, which is "
               "published")
    if not os.path.isfile(path):
        refuse(variable, path, "no such file")
    return path


def signing(outdir, password):
    """How to sign, or None for an unsigned release.  password: what
    take_secret() took."""
    if not os.environ.get("MAVO_SIGN_PFX"):
        return None
    pfx = key_file("MAVO_SIGN_PFX", outdir)
    if os.environ.get("MAVO_SIGN_PASSWORD_FILE"):
        path = key_file("MAVO_SIGN_PASSWORD_FILE", outdir)
        mode = stat.S_IMODE(os.stat(path).st_mode)
        if mode & 0o077:
            refuse("MAVO_SIGN_PASSWORD_FILE", path,
                   "group or others may read or change it (mode %04o), as "
                   "ssh refuses for keys: chmod 600 it" % mode)
        with open(path, "rb") as f:
            # Its line end is none of the password, as osslsigncode reads it.
            password = f.read().rstrip(b"\r\n")
    if password is None:
        raise ReleaseError("MAVO_SIGN_PFX needs MAVO_SIGN_PASSWORD_FILE or "
                           "MAVO_SIGN_PASSWORD")
    return Signing(pfx, password, os.environ.get("MAVO_SIGN_TIMESTAMP_URL"))
