"""The inside of an isolated build (release/isolation.py starts it): in new
mount, pid, network, IPC and UTS namespaces that util-linux's unshare has
made, it builds a root of its own, pivots into it and runs the command as
a user without privileges, with a home and a temporary folder of its own.

The new root is a tmpfs that holds only the system's /usr and /etc, read
only (and the links of a merged /usr), a /dev of the harmless devices, a
/proc of the new pid namespace, a private /tmp and /dev/shm, and the
folders of the spec at their own paths: those the build may change, and
those it may read.  Everything else of the machine is gone after the
pivot: the caller's home, the release tool's work folder, the keys.  Files
that the spec hides (a key under /etc, say) are covered.  Then setpriv
runs the command with no capability, no new privileges and no
supplementary group; as root, as the spec's uid and gid besides.

This script runs as root in those namespaces (as the caller's root in a
user namespace, where the caller is no root) and reads nothing of the
commit's: it is started with python3 -I -S and uses the standard library
alone.

Usage: python3 -I -S jail.py SPEC COMMAND...   (SPEC: JSON, isolation.py)
"""

import json
import os
import subprocess
import sys

DEVICES = ("null", "zero", "full", "random", "urandom")
MERGED = ("bin", "sbin", "lib", "lib32", "lib64", "libx32")


def mount(*arguments):
    subprocess.run(["/usr/bin/mount", *arguments], check=True)


def bind(source, target, writable):
    if os.path.isdir(source):
        os.makedirs(target, exist_ok=True)
    else:
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with open(target, "a"):
            pass
    mount("--rbind", source, target)
    if not writable:
        mount("-o", "remount,bind,ro", target)


def inside(root, path):
    return os.path.join(root, path.lstrip("/"))


def build_root(root, spec):
    mount("-t", "tmpfs", "-o", "mode=0755", "jail", root)
    for folder in ("usr", "etc"):
        bind("/" + folder, inside(root, folder), False)
    for name in MERGED:
        path = "/" + name
        if os.path.islink(path):
            os.symlink(os.readlink(path), inside(root, name))
        elif os.path.isdir(path):
            bind(path, inside(root, name), False)
    dev = inside(root, "dev")
    os.makedirs(dev)
    mount("-t", "tmpfs", "-o", "mode=0755,nosuid", "dev", dev)
    for device in DEVICES:
        bind("/dev/" + device, os.path.join(dev, device), True)
    for number, name in enumerate(("stdin", "stdout", "stderr")):
        os.symlink("/proc/self/fd/%d" % number, os.path.join(dev, name))
    os.symlink("/proc/self/fd", os.path.join(dev, "fd"))
    os.makedirs(os.path.join(dev, "shm"))
    mount("-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "shm",
          os.path.join(dev, "shm"))
    os.makedirs(inside(root, "proc"))
    mount("-t", "proc", "-o", "nosuid,nodev,noexec", "proc",
          inside(root, "proc"))
    os.makedirs(inside(root, "tmp"))
    mount("-t", "tmpfs", "-o", "mode=1777,nosuid,nodev", "tmp",
          inside(root, "tmp"))
    for path in spec["writable"]:
        bind(path, inside(root, path), True)
    for path in spec["readable"]:
        bind(path, inside(root, path), False)
    for path in spec["hidden"]:
        covered = inside(root, path)
        if os.path.lexists(covered):
            mount("--bind", "/dev/null" if not os.path.isdir(covered)
                  else dev, covered)


def main():
    spec = json.loads(sys.argv[1])
    command = sys.argv[2:]
    root = spec["root"]
    build_root(root, spec)
    old = os.path.join(root, ".old")
    os.mkdir(old)
    subprocess.run(["/usr/sbin/pivot_root", root, old], check=True)
    os.chdir("/")
    subprocess.run(["/usr/bin/umount", "-l", "/.old"], check=True)
    os.rmdir("/.old")
    os.chdir(spec["cwd"])
    drop = ["/usr/bin/setpriv", "--no-new-privs", "--inh-caps=-all",
            "--ambient-caps=-all", "--bounding-set=-all"]
    if spec["uid"] is not None:
        drop += ["--reuid=%d" % spec["uid"], "--regid=%d" % spec["uid"],
                 "--clear-groups"]
    os.execve(drop[0], drop + ["--"] + command,
              dict(os.environ, **spec["environment"]))


if __name__ == "__main__":
    main()
