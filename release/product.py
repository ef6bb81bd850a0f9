"""The facts of the product, read from their one home, src/product.h, and
the versions derived from them."""

import collections
import os
import re

from release import ROOT, ReleaseError


class ProductError(ReleaseError):
    pass


# A fact is a #define at the start of a line, its value up to a quote or
# the line's end: the same rule as CMakeLists.txt's.
DEFINE = re.compile(r'^#define (MAVO_\w+) "?([^"\n]*)', re.M)

FIELDS = ("version major minor year_range holder publisher description "
          "email homepage upgrade_code")


def _macros(text):
    """Each macro of the header: a text without its quotes, or a number;
    one defined twice (in a comment, say) is refused, since the compiler
    and a reader of the text could take different ones."""
    found = DEFINE.findall(text)
    names = [name for name, _ in found]
    twice = sorted({name for name in names if names.count(name) > 1})
    if twice:
        raise ProductError("src/product.h defines %s more than once"
                           % ", ".join(twice))
    return dict(found)


class Product(collections.namedtuple("Product", FIELDS)):
    """The facts of a product.h, and what the release derives from them."""

    __slots__ = ()

    @classmethod
    def parse(cls, text):
        """The facts of the text of a product.h."""
        macros = _macros(text)
        names = {field: "MAVO_" + field.upper() for field in cls._fields}
        names["version"] = "MAVO_VERSION_TEXT"
        names["major"] = "MAVO_VERSION_MAJOR"
        names["minor"] = "MAVO_VERSION_MINOR"
        missing = sorted(name for name in names.values() if name not in macros)
        if missing:
            raise ProductError("src/product.h: no %s" % ", ".join(missing))
        return cls(**{field: macros[name] for field, name in names.items()})

    @classmethod
    def read(cls, root=ROOT):
        """The facts of the product.h of the tree at root."""
        with open(os.path.join(root, "src", "product.h"),
                  encoding="utf-8") as f:
            return cls.parse(f.read())

    def copyright_line(self):
        return "Copyright (c) %s %s" % (self.year_range, self.holder)

    def file_version(self):
        """The version of mavo.exe's version resource."""
        return "%s.%s.0.0" % (self.major, self.minor)

    def msi_version(self):
        return self.version + ".0"
