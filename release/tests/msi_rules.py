"""Windows Installer's validation rules (ICEs), checked over the tables of
a package as msiinfo exports them: no ICE validator runs on Debian, so
these checks are the guard.  Each rule returns the faults it finds, as
texts that name the ICE; none means it passes.

Tables are read as {name: Table}; a row is a dict of its columns' texts,
"" for null.
"""

import collections
import os
import re
import subprocess
import tempfile

Table = collections.namedtuple("Table", "columns types keys rows")

IDENTIFIER = r"[A-Za-z_][A-Za-z0-9_.]*"
GUID = r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}"
# What an 8.3 name may not hold, and a long name.
SHORT_NAME = r"[^\\?|><:/*\"+,;=\[\] .]{1,8}(\.[^\\?|><:/*\"+,;=\[\] .]{1,3})?"
LONG_NAME = r"[^\\?|><:/*\"]+"
CONDITION_WORDS = {"AND", "OR", "NOT", "XOR", "EQV", "IMP"}


def read(package):
    """Every table of the package, by name."""
    package = os.path.abspath(package)
    names = subprocess.run(["msiinfo", "tables", package], check=True,
                           capture_output=True, text=True).stdout.split()
    tables = {}
    for name in names:
        if name in ("_SummaryInformation", "_ForceCodepage"):
            continue
        # msiinfo writes the streams of binary columns into a folder of the
        # current one.
        with tempfile.TemporaryDirectory() as folder:
            text = subprocess.run(["msiinfo", "export", package, name],
                                  check=True, capture_output=True, text=True,
                                  cwd=folder).stdout
        lines = text.split("\r\n") if "\r\n" in text else text.split("\n")
        columns, types = lines[0].split("\t"), lines[1].split("\t")
        keys = lines[2].split("\t")[1:]
        rows = [dict(zip(columns, line.split("\t"))) for line in lines[3:]
                if line]
        tables[name] = Table(columns, types, keys, rows)
    return tables


def rows(tables, name):
    return tables[name].rows if name in tables else []


# ------------------------------------------------------------ ICE03

def _short_and_long(text):
    short, bar, long = text.partition("|")
    return re.fullmatch(SHORT_NAME, short) and (
        not bar or re.fullmatch(LONG_NAME, long))


def _default_dir(text):
    return all(part in (".", "SourceDir") or _short_and_long(part)
               for part in text.split(":"))


def _version(text):
    parts = text.split(".")
    return 1 <= len(parts) <= 4 and all(
        re.fullmatch(r"[0-9]{1,5}", p) and int(p) <= 65535 for p in parts)


CATEGORIES = {
    "Identifier": lambda v: re.fullmatch(IDENTIFIER, v),
    "Property": lambda v: re.fullmatch(r"%?" + IDENTIFIER, v),
    "UpperCase": lambda v: v == v.upper(),
    "Guid": lambda v: re.fullmatch(GUID, v),
    "Filename": _short_and_long,
    "DefaultDir": _default_dir,
    "Language": lambda v: re.fullmatch(r"[0-9]+(,[0-9]+)*", v),
    "RegPath": lambda v: not v.startswith("\\") and not v.endswith("\\"),
    "Cabinet": lambda v: v.startswith("#") or _short_and_long(v),
    "Formatted": lambda v: v.count("[") == v.count("]"),
    "FormattedSDDLText": lambda v: re.match(r"[OGDS]:", v),
    "CustomSource": lambda v: re.fullmatch(IDENTIFIER, v),
}


def ice03(tables):
    """Every column of every table has its row in _Validation, and every
    value keeps it: null only where allowed, numbers within their range,
    foreign keys that exist, texts of their category and set."""
    faults = []
    rules = {(r["Table"], r["Column"]): r for r in rows(tables, "_Validation")}
    if not rules:
        return ["ICE03: the package has no _Validation table"]
    for name, table in tables.items():
        for column in table.columns:
            if (name, column) not in rules:
                faults.append("ICE03: no _Validation row for %s.%s"
                              % (name, column))
    for (name, column) in rules:
        if name not in tables or column not in tables[name].columns:
            faults.append("ICE03: _Validation describes %s.%s, which the "
                          "package does not have" % (name, column))
    for name, table in tables.items():
        for row in table.rows:
            for column, kind in zip(table.columns, table.types):
                rule = rules.get((name, column))
                if rule:
                    faults += _value_faults(tables, name, column, kind,
                                            row[column], rule)
    return faults


def _value_faults(tables, name, column, kind, value, rule):
    where = "ICE03: %s.%s %r" % (name, column, value)
    if value == "":
        return [] if rule["Nullable"] == "Y" else [where + ": null"]
    faults = []
    if kind[0] in "iI":
        number = int(value)
        if rule["MinValue"] and number < int(rule["MinValue"]):
            faults.append(where + ": below %s" % rule["MinValue"])
        if rule["MaxValue"] and number > int(rule["MaxValue"]):
            faults.append(where + ": above %s" % rule["MaxValue"])
    category = rule["Category"]
    # The KeyTable of _Validation lists tables, separated by semicolons.
    values = value.split(";") if (name, column) == ("_Validation",
                                                    "KeyTable") else [value]
    if category == "Version" and _version(value):
        # A version, or else a companion file, the key of another.
        return faults
    if category in CATEGORIES and not kind.startswith("v") and \
            not all(CATEGORIES[category](v) for v in values):
        faults.append(where + ": not of category %s" % category)
    if rule["Set"] and value not in rule["Set"].split(";"):
        faults.append(where + ": not one of %s" % rule["Set"])
    if rule["KeyTable"]:
        number = int(rule["KeyColumn"] or 1)
        present = [t for t in rule["KeyTable"].split(";") if t in tables]
        if not any(value == r[tables[t].columns[number - 1]]
                   for t in present for r in tables[t].rows):
            faults.append(where + ": in none of %s" % rule["KeyTable"])
    return faults


# ------------------------------------------------------------ components

def ice18(tables):
    """A component without a key path must have its folder in
    CreateFolder."""
    created = {(r["Directory_"], r["Component_"])
               for r in rows(tables, "CreateFolder")}
    return ["ICE18: %s has no key path and its folder %s is not created "
            "for it" % (r["Component"], r["Directory_"])
            for r in rows(tables, "Component")
            if r["KeyPath"] == "" and
            (r["Directory_"], r["Component"]) not in created]


def ice21(tables):
    """Every component belongs to a feature."""
    used = {r["Component_"] for r in rows(tables, "FeatureComponents")}
    return ["ICE21: %s belongs to no feature" % r["Component"]
            for r in rows(tables, "Component") if r["Component"] not in used]


def ice80(tables):
    """The components of 64-bit folders are 64-bit."""
    parents = {r["Directory"]: r["Directory_Parent"]
               for r in rows(tables, "Directory")}

    def in_64_bit_folder(folder):
        while folder:
            if folder.endswith("64Folder"):
                return True
            folder = parents.get(folder, "")
        return False
    return ["ICE80: %s is in a 64-bit folder but not 64-bit" % r["Component"]
            for r in rows(tables, "Component")
            if in_64_bit_folder(r["Directory_"])
            and not int(r["Attributes"]) & 256]


def ice60(tables):
    """A versioned file has a language."""
    files = {r["File"] for r in rows(tables, "File")}
    return ["ICE60: %s has a version and no language" % r["File"]
            for r in rows(tables, "File")
            if r["Version"] and r["Version"] not in files
            and not r["Language"]]


# ------------------------------------------------------------ actions

def sequence(tables, name):
    return {r["Action"]: int(r["Sequence"]) for r in rows(tables, name)
            if r["Sequence"]}


def ice12(tables):
    """A type-51 action that sets a folder's property runs before
    CostFinalize; a type-35 action after it."""
    folders = {r["Directory"] for r in rows(tables, "Directory")}
    faults = []
    for table in ("InstallUISequence", "InstallExecuteSequence"):
        order = sequence(tables, table)
        finalize = order.get("CostFinalize")
        for action in rows(tables, "CustomAction"):
            at = order.get(action["Action"])
            kind = int(action["Type"]) & 0x3F
            if at is None or finalize is None:
                continue
            if kind == 51 and action["Source"] in folders and at > finalize:
                faults.append("ICE12: %s sets folder %s after CostFinalize "
                              "in %s" % (action["Action"], action["Source"],
                                         table))
            if kind == 35 and at < finalize:
                faults.append("ICE12: %s, type 35, before CostFinalize in %s"
                              % (action["Action"], table))
    return faults


def ice68(tables):
    """A custom action's type is valid: no-impersonate (0x800) only on an
    action that runs in the script (0x400)."""
    return ["ICE68: %s has type %s" % (r["Action"], r["Type"])
            for r in rows(tables, "CustomAction")
            if int(r["Type"]) & 0x800 and not int(r["Type"]) & 0x400]


# Standard actions that must come in this order where both appear.
ORDER = [
    ("AppSearch", "LaunchConditions"), ("LaunchConditions", "CostInitialize"),
    ("CostInitialize", "FileCost"), ("FileCost", "CostFinalize"),
    ("CostFinalize", "MigrateFeatureStates"),
    ("FindRelatedProducts", "MigrateFeatureStates"),
    ("CostFinalize", "InstallValidate"),
    ("InstallValidate", "InstallInitialize"),
    ("InstallInitialize", "ProcessComponents"),
    ("InstallInitialize", "UnpublishFeatures"),
    ("RemoveRegistryValues", "WriteRegistryValues"),
    ("RemoveEnvironmentStrings", "WriteEnvironmentStrings"),
    ("RemoveFiles", "InstallFiles"), ("RemoveFolders", "CreateFolders"),
    ("CreateFolders", "InstallFiles"), ("RegisterProduct", "PublishFeatures"),
    ("PublishFeatures", "PublishProduct"), ("InstallValidate", "InstallFiles"),
]
EXECUTED = ["ProcessComponents", "UnpublishFeatures", "RemoveRegistryValues",
            "RemoveEnvironmentStrings", "RemoveFiles", "RemoveFolders",
            "CreateFolders", "InstallFiles", "WriteRegistryValues",
            "WriteEnvironmentStrings", "RegisterUser", "RegisterProduct",
            "PublishFeatures", "PublishProduct"]
SEQUENCES = ["AdminExecuteSequence", "AdminUISequence", "AdvtExecuteSequence",
             "InstallExecuteSequence", "InstallUISequence"]


def ice27(tables):
    """The standard actions stand in their order, and those that change
    the machine between InstallInitialize and InstallFinalize."""
    faults = []
    for table in SEQUENCES:
        order = sequence(tables, table)
        for first, then in ORDER:
            if first in order and then in order and order[first] >= order[then]:
                faults.append("ICE27: %s comes before %s in %s"
                              % (then, first, table))
        if "InstallInitialize" in order and "InstallFinalize" in order:
            for action in EXECUTED:
                if action in order and not (order["InstallInitialize"] <
                                            order[action] <
                                            order["InstallFinalize"]):
                    faults.append("ICE27: %s outside the script in %s"
                                  % (action, table))
    return faults


def ice63(tables):
    """RemoveExistingProducts inside the transaction: right after
    InstallInitialize, with no action between, so that a failed upgrade
    rolls back to the older version."""
    order = sequence(tables, "InstallExecuteSequence")
    remove, start = order.get("RemoveExistingProducts"), order.get(
        "InstallInitialize")
    if remove is None:
        return []
    between = [a for a, at in order.items()
               if start is not None and start < at < remove]
    if start is None or remove < start or between:
        return ["ICE63: RemoveExistingProducts at %s is not right after "
                "InstallInitialize at %s (between: %s)"
                % (remove, start, ", ".join(between) or "none")]
    return []


def ice82(tables):
    """No two actions of a sequence share a number."""
    faults = []
    for table in SEQUENCES:
        seen = collections.defaultdict(list)
        for action, at in sequence(tables, table).items():
            seen[at].append(action)
        faults += ["ICE82: %s share %d in %s" % (", ".join(sorted(a)), at,
                                                  table)
                   for at, a in seen.items() if len(a) > 1]
    return faults


# ------------------------------------------------------------ properties

def properties(tables):
    return {r["Property"]: r["Value"] for r in rows(tables, "Property")}


def ice24(tables):
    """ProductCode an uppercase GUID, ProductVersion major.minor.build
    within 255.255.65535, ProductLanguage a number."""
    given = properties(tables)
    faults = []
    if not re.fullmatch(GUID, given.get("ProductCode", "")):
        faults.append("ICE24: ProductCode %r" % given.get("ProductCode"))
    version = given.get("ProductVersion", "").split(".")
    limits = (255, 255, 65535, 65535)
    if not (2 <= len(version) <= 4 and all(
            re.fullmatch(r"[0-9]+", p) and int(p) <= limit
            for p, limit in zip(version, limits))):
        faults.append("ICE24: ProductVersion %r"
                      % given.get("ProductVersion"))
    if not re.fullmatch(r"[0-9]+", given.get("ProductLanguage", "")):
        faults.append("ICE24: ProductLanguage %r"
                      % given.get("ProductLanguage"))
    return faults


def ice40(tables):
    """REINSTALLMODE is not set in the Property table."""
    return ["ICE40: the Property table sets REINSTALLMODE"] \
        if "REINSTALLMODE" in properties(tables) else []


def defined_properties(tables):
    names = set(properties(tables))
    names |= {r["Source"] for r in rows(tables, "CustomAction")}
    names |= {r["Property"] for r in rows(tables, "AppSearch")}
    names |= {r["Directory"] for r in rows(tables, "Directory")}
    names |= {r["ActionProperty"] for r in rows(tables, "Upgrade")}
    return names


def conditions(tables):
    found = [r["Condition"] for table in SEQUENCES
             for r in rows(tables, table)]
    found += [r["Condition"] for r in rows(tables, "Component")]
    found += [r["Condition"] for r in rows(tables, "LaunchCondition")]
    return [c for c in found if c]


def ice46(tables):
    """A property in a condition is spelt as it is defined."""
    defined = defined_properties(tables)
    lowered = {name.upper(): name for name in defined}
    faults = []
    for condition in conditions(tables):
        for word in re.findall(IDENTIFIER, re.sub(r'"[^"]*"', "", condition)):
            if word.upper() in CONDITION_WORDS or word in defined:
                continue
            if word.upper() in lowered:
                faults.append("ICE46: %s in %r is defined as %s"
                              % (word, condition, lowered[word.upper()]))
    return faults


def ice61(tables):
    """Each Upgrade row's ActionProperty is public and secure, and its
    versions are in order."""
    secure = properties(tables).get("SecureCustomProperties", "").split(";")
    faults = []
    for r in rows(tables, "Upgrade"):
        if r["ActionProperty"] not in secure:
            faults.append("ICE61: %s is not in SecureCustomProperties"
                          % r["ActionProperty"])
        if r["VersionMin"] and r["VersionMax"] and \
                [int(p) for p in r["VersionMin"].split(".")] > \
                [int(p) for p in r["VersionMax"].split(".")]:
            faults.append("ICE61: versions out of order for %s"
                          % r["ActionProperty"])
    return faults


# Public properties of Windows Installer that a folder must not be named.
INSTALLER_PROPERTIES = {"ALLUSERS", "ARPINSTALLLOCATION", "INSTALLLEVEL",
                        "PRIMARYFOLDER", "REINSTALL", "REINSTALLMODE",
                        "ROOTDRIVE", "TARGETDIR", "ProductName",
                        "ProductVersion", "Manufacturer"}


def ice99(tables):
    """No folder is named as a public property of the installer."""
    names = (INSTALLER_PROPERTIES - {"TARGETDIR"}) | set(properties(tables))
    return ["ICE99: folder %s is named as a property" % r["Directory"]
            for r in rows(tables, "Directory") if r["Directory"] in names]


# ------------------------------------------------------------ locks

def locks(tables):
    """Each lock names an owner and a group before its DACL, which is
    protected: whoever owns a folder may always rewrite its permissions,
    and whoever creates a folder owns it (Windows' "Owner of a New
    Object"), so a lock without an owner leaves a folder that a user made
    first in that user's hands.  No ICE checks this."""
    faults = []
    for r in rows(tables, "MsiLockPermissionsEx"):
        sddl = r["SDDLText"]
        if not re.match(r"O:[A-Z]{2}G:[A-Z]{2}D:P\(", sddl):
            faults.append("LOCK: %s sets %r, not an owner, a group and a "
                          "protected DACL" % (r["MsiLockPermissionsEx"], sddl))
    return faults


RULES = [ice03, ice12, ice18, ice21, ice24, ice27, ice40, ice46, ice60,
         ice61, ice63, ice68, ice80, ice82, ice99, locks]


def faults(tables):
    return [fault for rule in RULES for fault in rule(tables)]


# ------------------------------------------------------------ summary

def summary_texts(stream):
    """The text properties (VT_LPSTR) of a summary information stream, by
    property id, as the bytes it holds."""
    section = int.from_bytes(stream[44:48], "little")
    count = int.from_bytes(stream[section + 4:section + 8], "little")
    texts = {}
    for n in range(count):
        entry = section + 8 + 8 * n
        pid = int.from_bytes(stream[entry:entry + 4], "little")
        at = section + int.from_bytes(stream[entry + 4:entry + 8], "little")
        if int.from_bytes(stream[at:at + 4], "little") == 30:
            size = int.from_bytes(stream[at + 4:at + 8], "little")
            texts[pid] = stream[at + 8:at + 8 + size].rstrip(b"\0")
    return texts
