"""The tools a release runs."""

import subprocess


class ReleaseError(Exception):
    pass


def run(*command, **options):
    """Runs a command quietly; on failure its output becomes the error."""
    done = subprocess.run(command, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **options)
    if done.returncode != 0:
        raise ReleaseError("%s failed:\n%s" % (command[0], done.stdout))
    return done.stdout


def output(*command, **options):
    """The standard output of a command, as bytes; it must succeed."""
    return subprocess.run(command, stdin=subprocess.DEVNULL,
                          capture_output=True, check=True, **options).stdout
