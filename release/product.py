"""The facts of the product, read from their one home, src/product.h, and
the place of the sources."""

import collections
import os
import re

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEADER = os.path.join(ROOT, "src", "product.h")

Product = collections.namedtuple(
    "Product", "version major minor year_range holder publisher description "
               "email homepage upgrade_code")


class ProductError(Exception):
    pass


def _macros(text):
    """Each macro of the header: a text without its quotes, or a number."""
    return {name: value for name, _, value in re.findall(
        r'^#define (MAVO_\w+) ("?)([^"\n]*)\2$', text, re.M)}


def read():
    with open(HEADER, encoding="utf-8") as f:
        macros = _macros(f.read())
    names = {field: "MAVO_" + field.upper() for field in Product._fields}
    names["version"] = "MAVO_VERSION_TEXT"
    names["major"], names["minor"] = "MAVO_VERSION_MAJOR", "MAVO_VERSION_MINOR"
    missing = sorted(name for name in names.values() if name not in macros)
    if missing:
        raise ProductError("src/product.h: no %s" % ", ".join(missing))
    return Product(**{field: macros[name] for field, name in names.items()})


def copyright_line(product):
    return "Copyright (c) %s %s" % (product.year_range, product.holder)


def file_version(product):
    """The version of mavo.exe's version resource."""
    return "%s.%s.0.0" % (product.major, product.minor)


def msi_version(product):
    return product.version + ".0"
