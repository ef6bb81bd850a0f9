"""The version of src/product.h and the next minor one, for the workflow's
upgrade: the release of the commit and one of the next version, made from
the same commit.

  versions.py            prints "version=1.12" and "next=1.13", the lines
                         of $GITHUB_OUTPUT, for the product.h of the tree
  versions.py --next F   rewrites the product.h F to the next minor version

The facts are read by the release tool's own rule (release/product.py).
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
sys.path.insert(0, ROOT)
from release.product import Product  # noqa: E402


def next_minor(text):
    """The text of a product.h with its minor version one higher."""
    product = Product.parse(text)
    minor = int(product.minor) + 1
    version = "%s.%d" % (product.major, minor)
    text = re.sub(r"^#define MAVO_VERSION_MINOR %s$" % product.minor,
                  "#define MAVO_VERSION_MINOR %d" % minor, text, flags=re.M)
    text = re.sub(r'^#define MAVO_VERSION_TEXT "%s"$' % re.escape(
        product.version), '#define MAVO_VERSION_TEXT "%s"' % version, text,
        flags=re.M)
    if Product.parse(text).version != version:
        raise ValueError("product.h does not give its version as expected")
    return text


def outputs(text):
    return "version=%s\nnext=%s\n" % (Product.parse(text).version,
                                      Product.parse(next_minor(text)).version)


def main():
    if sys.argv[1:2] == ["--next"] and len(sys.argv) == 3:
        with open(sys.argv[2], encoding="utf-8") as f:
            text = next_minor(f.read())
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    elif len(sys.argv) == 1:
        with open(os.path.join(ROOT, "src", "product.h"),
                  encoding="utf-8") as f:
            sys.stdout.write(outputs(f.read()))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
