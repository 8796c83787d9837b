#!/usr/bin/env python3
"""The fuzz build compiles the program's own file code, every source of the
library tessaly_app as the main build has it, instrumented for the fuzzer, and compiles the fuzz targets with the warning
flags of the main build. A source added to app/ is fuzzed without being
named again, and a warning flag added at the top reaches the targets.

Configures (does not build) a fuzz build in a scratch folder with
scripts/fuzz-configure, as scripts/fuzz does, and reads its compile commands.
Skipped (77) where clang is not installed."""
import glob
import json
import os
import shutil
import subprocess
import sys

source = os.environ["TESSALY_SOURCE"]
scratch = os.environ["TESSALY_SCRATCH"]

if shutil.which("clang++") is None:
    print("SKIP: no clang++")
    sys.exit(77)

shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(scratch)
build = os.path.join(scratch, "build")
configure = subprocess.run(
    ["bash", "-c", '. "$root/scripts/fuzz-configure" && configure_fuzz_build "$1" '
                   '-DCMAKE_EXPORT_COMPILE_COMMANDS=ON', "configure", build],
    env=dict(os.environ, root=source), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
    text=True)
if configure.returncode != 0:
    print(configure.stdout)
    print("FAIL: the fuzz build does not configure")
    sys.exit(1)

with open(os.path.join(build, "compile_commands.json")) as f:
    commands = {os.path.realpath(entry["file"]): entry["command"] for entry in json.load(f)}

def warnings(command):
    return {flag for flag in command.split() if flag.startswith("-W") and not flag.startswith("-Wno-")}

failures = []
# Named relative to app/, or absolute; what the main build generates (moc's
# output) is the main build's own.
main_build = os.path.realpath(os.environ["TESSALY_BUILD"]) + os.sep
app_sources = sorted(path for path in (os.path.join(source, "app", name)
                                       for name in os.environ["TESSALY_APP_SOURCES"].split(":"))
                     if path.endswith(".cpp") and not os.path.realpath(path).startswith(main_build))
if not app_sources:
    print("FAIL: no sources of tessaly_app given")
    sys.exit(1)
for path in app_sources:
    command = commands.get(os.path.realpath(path))
    name = os.path.relpath(path, source)
    if command is None:
        failures.append(f"{name} is not compiled in the fuzz build")
    elif "-fsanitize=fuzzer-no-link" not in command:
        failures.append(f"{name} is not instrumented for the fuzzer")

# The main build's warnings, as tessaly_warnings() gives them to app/.
app_commands = [commands[os.path.realpath(p)] for p in app_sources if os.path.realpath(p) in commands]
main_warnings = set.intersection(*map(warnings, app_commands)) if app_commands else set()
if "-Wconversion" not in main_warnings:
    failures.append("the app sources lack the main build's warning flags")
for path in sorted(glob.glob(os.path.join(source, "fuzz", "*.cpp"))):
    command = commands.get(os.path.realpath(path))
    name = os.path.relpath(path, source)
    if command is None:
        failures.append(f"{name} is not compiled in the fuzz build")
        continue
    missing = main_warnings - warnings(command)
    if missing:
        failures.append(f"{name} lacks the warning flags {' '.join(sorted(missing))}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    shutil.rmtree(scratch, ignore_errors=True)
sys.exit(1 if failures else 0)
