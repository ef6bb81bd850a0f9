"""The installer under Windows Installer, on a Windows machine, as an
administrator: a first install in reduced UI, where a refusal would show
a dialog (so it runs with a time-out); PATH in the registry and in a new
process, where mavo runs by name; the folder's owner and DACL, which must
be the lock's; a second package of one version gives 1638; a reinstall
with ADDTOPATH=0 takes mavo off PATH; an upgrade into another folder that
exists already is refused and leaves the installed version as it was; the
upgrade keeps the choices, the downgrade gives 1603; a custom INSTALLDIR
that another local account created first is refused, a new one is
locked; an installation for one account is refused; the uninstall leaves
no file, key or PATH entry.  Then the
package is validated with Windows Installer's ICE rules (the WiX
toolset's validator): no error and exit code 0, warnings listed.

Every msiexec call is one command line, as msiexec parses it (the C
runtime's quoting is not msiexec's), and writes a log of its own into the
folder MSIEXEC_LOGS names (default: the temporary folder), which the
workflow keeps when the job fails.

The comparisons (of SDDL, PATH, exit codes, the command lines, the
validator's output) run in the project's tests against recorded inputs;
only the calls into Windows are not run there.

Usage: installer_check.py PACKAGE UPGRADE SAME_VERSION
  PACKAGE       the release's MSI
  UPGRADE       the MSI of the next version, of the same commit
  SAME_VERSION  another package of PACKAGE's version (the clang build)
"""

import itertools
import ntpath
import os
import re
import subprocess
import sys
import tempfile

# The lock of packaging/msi/tables/MsiLockPermissionsEx.idt: Administrators own
# the folder, SYSTEM and Administrators have full control, Users and ALL
# APPLICATION PACKAGES read and execute, files and folders below inherit,
# nothing comes from above.
OWNER, GROUP = "BA", "SY"
ACES = {("A", "OICI", "FA", "SY"), ("A", "OICI", "FA", "BA"),
        ("A", "OICI", "FRFX", "BU"), ("A", "OICI", "FRFX", "AC")}
# What Windows writes for the rights of the lock's SDDL.
RIGHTS = {"FA": "FA", "0X1F01FF": "FA", "FRFX": "FRFX", "0X1200A9": "FRFX"}
DEFAULT_FOLDER = r"C:\Program Files\mavo"
SETTINGS_KEY = r"SOFTWARE\Mavo-Entwickler\Mavo"
UNINSTALL_KEY = r"SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall"
ENVIRONMENT_KEY = r"SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
OTHER_ACCOUNT = "mavoprobe"
# How long a call may take: in reduced UI a refusal waits for a click.
MSIEXEC_TIMEOUT = 600


def lock_faults(sddl):
    """How the security descriptor of a folder, as SDDL, differs from the
    lock's."""
    found = re.fullmatch(r"O:([\w-]+)G:([\w-]+)D:([A-Z]*)((?:\([^)]*\))*)", sddl)
    if not found:
        return ["not a security descriptor with an owner, a group and a "
                "DACL: %r" % sddl]
    owner, group, flags, aces = found.groups()
    faults = []
    if owner != OWNER:
        faults.append("owner %s, not %s" % (owner, OWNER))
    if group != GROUP:
        faults.append("group %s, not %s" % (group, GROUP))
    if "P" not in flags:
        faults.append("the DACL is not protected: it inherits from above")
    given = set()
    for ace in re.findall(r"\(([^)]*)\)", aces):
        kind, ace_flags, rights, _, _, sid = (ace.split(";") + [""] * 6)[:6]
        given.add((kind, ace_flags, RIGHTS.get(rights.upper(), rights), sid))
    if given != ACES:
        faults.append("the DACL grants %s, not %s" % (sorted(given),
                                                      sorted(ACES)))
    return faults


def path_entries(value):
    """The folders of a PATH value, as Windows compares them."""
    return [entry.rstrip("\\").lower() for entry in value.split(";") if entry]


def path_faults(value, folder, present):
    on = folder.rstrip("\\").lower() in path_entries(value)
    if on == present:
        return []
    return ["%s is %s PATH" % (folder, "not on" if present else "still on")]


def code_faults(step, code, expected):
    if code == expected:
        return []
    if code is None:
        return ["%s: no end within %d seconds (a dialog?)"
                % (step, MSIEXEC_TIMEOUT)]
    return ["%s: exit code %d, not %d" % (step, code, expected)]


def ice_faults(output, code):
    """The errors in the ICE validator's output, and its exit code, which
    is not 0 on any error, also one that names no ICE (a missing cube, an
    exception); its warnings are only listed."""
    errors = [line for line in output.splitlines()
              if re.search(r"\berror\b[^:]*:", line, re.I)]
    faults = ["ICE: " + line.strip() for line in errors]
    if code != 0:
        faults.append("the validator exited with %d" % code)
    return faults


def quoted(text):
    """A value in double quotes, as msiexec reads it; a quote inside would
    end it."""
    if '"' in text:
        raise ValueError("a double quote in %r" % text)
    return '"%s"' % text


def msiexec_command(action, package, properties, ui, log):
    """The command line of one msiexec call: the package and the log by
    absolute paths with backslashes, each property as PROPERTY="value"."""
    for path in (package, log):
        if not ntpath.isabs(path) or "/" in path:
            raise ValueError("not an absolute Windows path: %r" % path)
    return " ".join(["msiexec", action, quoted(package)] +
                    ["%s=%s" % (name, quoted(value))
                     for name, value in properties] +
                    [ui, "/norestart", "/l*v", quoted(log)])


# ------------------------------------------------------------ Windows

CALLS = itertools.count(1)


def msiexec(action, package, *properties, ui="/qn"):
    """Runs one msiexec call with its own log; its exit code, or None when
    it did not end in time."""
    folder = os.environ.get("MSIEXEC_LOGS") or tempfile.gettempdir()
    os.makedirs(folder, exist_ok=True)
    log = os.path.join(os.path.abspath(folder), "%02d-msiexec%s.log"
                       % (next(CALLS), action.replace("/", "-")))
    command = msiexec_command(action, os.path.abspath(package),
                              [p.split("=", 1) for p in properties], ui, log)
    try:
        code = subprocess.run(command, timeout=MSIEXEC_TIMEOUT).returncode
    except subprocess.TimeoutExpired:
        code = None
    print("%s: %s" % (command, code))
    return code


def machine_path():
    import winreg
    with winreg.OpenKey(winreg.HKEY_LOCAL_MACHINE, ENVIRONMENT_KEY) as key:
        return winreg.QueryValueEx(key, "Path")[0]


def settings():
    import winreg
    try:
        with winreg.OpenKey(winreg.HKEY_LOCAL_MACHINE, SETTINGS_KEY, 0,
                            winreg.KEY_READ | winreg.KEY_WOW64_64KEY) as key:
            return {name: winreg.QueryValueEx(key, name)[0]
                    for name in ("InstallDir", "AddToPath")}
    except OSError:
        return None


def sddl(folder):
    return subprocess.run(
        ["powershell", "-NoProfile", "-Command",
         "(Get-Acl -LiteralPath '%s').Sddl" % folder],
        capture_output=True, text=True).stdout.strip()


def runs_by_name():
    """mavo in a new process that takes PATH from the registry."""
    env = dict(os.environ, PATH=os.path.expandvars(machine_path()))
    done = subprocess.run(["cmd", "/c", "mavo", "/?"], env=env,
                          capture_output=True)
    return done.returncode == 0 and b"Syntax: mavo.exe" in done.stdout


def installed(folder):
    return os.path.exists(os.path.join(folder, "mavo.exe"))


def check(package, upgrade, same_version):
    faults = []
    faults += code_faults("install in reduced UI",
                          msiexec("/i", package, ui="/qr"), 0)
    faults += path_faults(machine_path(), DEFAULT_FOLDER, True)
    if not runs_by_name():
        faults.append("mavo does not run by name in a new process")
    faults += ["%s: %s" % (DEFAULT_FOLDER, f)
               for f in lock_faults(sddl(DEFAULT_FOLDER))]
    faults += code_faults("second package of one version",
                          msiexec("/i", same_version), 1638)
    faults += code_faults("reinstall ADDTOPATH=0", msiexec(
        "/i", package, "REINSTALL=ALL", "REINSTALLMODE=omus",
        "ADDTOPATH=0"), 0)
    faults += path_faults(machine_path(), DEFAULT_FOLDER, False)
    faults += check_upgrade_into_another_folder(upgrade)
    faults += code_faults("upgrade", msiexec("/i", upgrade), 0)
    if settings() != {"InstallDir": DEFAULT_FOLDER + "\\", "AddToPath": "0"}:
        faults.append("the upgrade did not keep the choices: %r"
                      % settings())
    faults += code_faults("downgrade", msiexec("/i", package), 1603)
    faults += code_faults("uninstall", msiexec("/x", upgrade), 0)
    faults += check_removed(DEFAULT_FOLDER)
    faults += check_custom_folder(package)
    faults += code_faults("install for one account", msiexec(
        "/i", package, "ALLUSERS="), 1603)
    faults += check_removed(DEFAULT_FOLDER)
    return faults


def check_removed(folder):
    faults = []
    if os.path.exists(folder):
        faults.append("%s is still there" % folder)
    if settings() is not None:
        faults.append("HKLM\\%s is still there" % SETTINGS_KEY)
    faults += path_faults(machine_path(), folder, False)
    return faults


def check_upgrade_into_another_folder(upgrade):
    """An upgrade into a folder that exists already, holding a file of
    someone else's, is refused, and the installed version stays."""
    folder = r"C:\Program Files\Werkzeuge\Fremd"
    os.makedirs(folder)
    planted = os.path.join(folder, "version.dll")
    with open(planted, "wb") as f:
        f.write(b"planted")
    faults = code_faults("upgrade into another folder", msiexec(
        "/i", upgrade, "INSTALLDIR=" + folder), 1603)
    if os.listdir(folder) != ["version.dll"]:
        faults.append("the upgrade changed %s: %s" % (folder,
                                                      os.listdir(folder)))
    if settings() != {"InstallDir": DEFAULT_FOLDER + "\\", "AddToPath": "0"}:
        faults.append("the refused upgrade changed the installation: %r"
                      % settings())
    if not installed(DEFAULT_FOLDER):
        faults.append("the refused upgrade removed %s" % DEFAULT_FOLDER)
    faults += path_faults(machine_path(), folder, False)
    subprocess.run(["cmd", "/c", "rmdir", "/s", "/q", folder], check=True)
    return faults


def check_custom_folder(package):
    """A folder that another account made first is refused; a new one is
    made and locked."""
    folder = r"C:\Program Files\Werkzeuge\Mavo"
    os.makedirs(folder)
    subprocess.run(["net", "user", OTHER_ACCOUNT, "Pr0be-%d!" % os.getpid(),
                    "/add"], check=True)
    subprocess.run(["icacls", folder, "/setowner", OTHER_ACCOUNT], check=True)
    subprocess.run(["icacls", folder, "/grant", OTHER_ACCOUNT + ":(OI)(CI)F"],
                   check=True)
    faults = code_faults("install into a folder of another account's",
                         msiexec("/i", package, "INSTALLDIR=" + folder), 1603)
    if installed(folder):
        faults.append("mavo was installed into the folder of another account")
    subprocess.run(["cmd", "/c", "rmdir", "/s", "/q", folder], check=True)
    faults += code_faults("install into a new folder",
                          msiexec("/i", package, "INSTALLDIR=" + folder), 0)
    faults += ["%s: %s" % (folder, f) for f in lock_faults(sddl(folder))]
    faults += path_faults(machine_path(), folder, True)
    faults += code_faults("uninstall", msiexec("/x", package), 0)
    faults += check_removed(folder)
    return faults


def validate(package):
    """The ICE validators of the WiX toolset, installed as a .NET tool."""
    done = subprocess.run(["wix", "msi", "validate", package],
                          capture_output=True, text=True)
    print(done.stdout + done.stderr)
    return ice_faults(done.stdout + done.stderr, done.returncode)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    faults = check(*sys.argv[1:]) + validate(sys.argv[1])
    for fault in faults:
        print("fault: " + fault)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
