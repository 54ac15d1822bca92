#!/usr/bin/env python3
"""Starts the real Windows program under wine64 and checks how its start ends.

Wine has no WebView2 runtime, so every start of a good build stops once the shell
looks for it; what comes before (the documents, the data dir) runs for real.

  program_test.py WINE64 data-dir PROGRAM
      A first start creates <roaming application data>\\Corvana, a second one creates
      nothing, and a file in its place counts as present; each start stops with the
      missing runtime's message and a non-zero status.
  program_test.py WINE64 fatal-stop PROGRAM REGEX MAKES_DATA_DIR
      The start stops with exactly one line on standard error that matches REGEX (as
      the Linux program's does), with status 1, and creates the data dir or not.
  program_test.py WINE64 command-line PROGRAM
      --help and --version answer on the standard output the starter gave and end
      with 0; an unknown option shows the usage on standard error and ends with 2;
      --autostart says that this system does not offer it and ends with 1; none of
      them creates the data dir.
"""
import glob
import os
import re
import shutil
import subprocess
import sys

PRODUCT = "Corvana"
RUNTIME_MISSING = (
    r"An error occurred while running the application: Corvana needs the Microsoft Edge WebView2 Runtime, "
    r"which is not installed: install the WebView2 Runtime \(Evergreen\) and start Corvana again"
)


def roaming_folder():
    prefix = os.environ["WINEPREFIX"]
    found = [path for path in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming"))
             if os.sep + "Public" + os.sep not in path]
    if len(found) != 1:
        sys.exit(f"no single roaming application data folder in {prefix}: {found}")
    return found[0]


def start(wine, program):
    run = subprocess.run([wine, program], stdin=subprocess.DEVNULL, capture_output=True, timeout=90)
    return run.returncode, run.stderr.decode("utf-8")


def expect_stop(wine, program, pattern):
    status, error = start(wine, program)
    lines = error.splitlines()
    if status != 1 or len(lines) != 1 or not re.fullmatch(pattern, lines[0]):
        sys.exit(f"{program}: expected status 1 and one line matching {pattern!r}; "
                 f"got status {status} and {error!r}")


def tree(folder):
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)


def data_dir(wine, program):
    roaming = roaming_folder()
    data = os.path.join(roaming, PRODUCT)
    remove(data)

    expect_stop(wine, program, RUNTIME_MISSING)
    if not os.path.isdir(data):
        sys.exit(f"the first start did not create {data}")
    before = tree(roaming)
    expect_stop(wine, program, RUNTIME_MISSING)
    if tree(roaming) != before:
        sys.exit(f"the second start changed {roaming}: {before} -> {tree(roaming)}")

    # A file in the data dir's place is left alone, and the start goes on.
    remove(data)
    with open(data, "w") as file:
        file.write("not a folder\n")
    expect_stop(wine, program, RUNTIME_MISSING)
    with open(data) as file:
        if not os.path.isfile(data) or file.read() != "not a folder\n":
            sys.exit(f"the start changed the file {data}")
    remove(data)


def fatal_stop(wine, program, pattern, makes_data_dir):
    data = os.path.join(roaming_folder(), PRODUCT)
    remove(data)
    expect_stop(wine, program, pattern)
    if os.path.isdir(data) != (makes_data_dir == "1"):
        sys.exit(f"{data} is {'there' if os.path.isdir(data) else 'missing'} after the stop")
    remove(data)


def command_line(wine, program):
    data = os.path.join(roaming_folder(), PRODUCT)
    remove(data)
    name = os.path.splitext(os.path.basename(program))[0]
    usage = f"Usage: {name} [OPTION]\r\nShows {PRODUCT} in a window of its own"
    cases = [
        (["--help"], 0, usage, ""),
        (["--version"], 0, f"{PRODUCT} 1.0.0\r\n", ""),
        (["--bogus"], 2, "", f"{name}: unknown option `--bogus`\r\n{usage}"),
        (["/?"], 2, "", f"{name}: unknown option `/?`\r\n{usage}"),
        (["--autostart", "on"], 1, "", f"{name}: --autostart: starting at login is not available on this system\r\n"),
        (["--autostart", "off"], 1, "", f"{name}: --autostart: starting at login is not available on this system\r\n"),
    ]
    for arguments, status, output, error in cases:
        run = subprocess.run([wine, program, *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                             timeout=90)
        got_output, got_error = run.stdout.decode("utf-8"), run.stderr.decode("utf-8")
        if run.returncode != status or not got_output.startswith(output) or not got_error.startswith(error) \
                or bool(output) != bool(got_output) or bool(error) != bool(got_error):
            sys.exit(f"{arguments}: expected status {status}, {output!r} and {error!r}; "
                     f"got status {run.returncode}, {got_output!r} and {got_error!r}")
        if "--help" in arguments and "--forget-site-permissions" not in got_output:
            sys.exit(f"the usage names no --forget-site-permissions: {got_output!r}")
    if os.path.lexists(data):
        sys.exit(f"an option created {data}")


def main():
    wine, scenario, *arguments = sys.argv[1:]
    {"data-dir": data_dir, "fatal-stop": fatal_stop, "command-line": command_line}[scenario](wine, *arguments)


if __name__ == "__main__":
    main()
