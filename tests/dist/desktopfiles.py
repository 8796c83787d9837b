#!/usr/bin/env python3
"""The files a Linux desktop and a software centre read, as cmake --install
puts them: the desktop entry and the metainfo pass the validators a
distribution runs (desktop-file-validate, appstreamcli validate), agree with
each other on the application id, the icon and the image types, and the icon
is there as SVG and at every hicolor PNG size."""
import os
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

build = os.environ["TESSALY_BUILD"]
scratch = os.environ["TESSALY_SCRATCH"]
app_id = os.environ["TESSALY_APP_ID"]
version = os.environ["TESSALY_VERSION"]

# The formats the program reads, by their content (README, "What it does").
READ_TYPES = {"image/jpeg", "image/png", "image/tiff", "image/bmp"}
ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command):
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return result.returncode, result.stdout


shutil.rmtree(scratch, ignore_errors=True)
prefix = os.path.join(scratch, "usr")
status, output = run(["cmake", "--install", build, "--component", "desktop", "--prefix", prefix])
if status != 0:
    print(output)
    print("FAIL: cmake --install of the desktop files failed")
    sys.exit(1)
share = os.path.join(prefix, "share")

desktop = os.path.join(share, "applications", app_id + ".desktop")
metainfo = os.path.join(share, "metainfo", app_id + ".metainfo.xml")
for path in (desktop, metainfo):
    check(os.path.isfile(path), f"not installed: {os.path.relpath(path, prefix)}")
if failures:
    print("\n".join("FAIL: " + f for f in failures))
    sys.exit(1)

status, output = run(["desktop-file-validate", desktop])
check(status == 0 and not output.strip(), f"desktop-file-validate says:\n{output}")
status, output = run(["appstreamcli", "validate", "--no-net", metainfo])
check(status == 0, f"appstreamcli validate says:\n{output}")

# The desktop entry.
entry = {}
with open(desktop, encoding="utf-8") as f:
    for line in f:
        if "=" in line and not line.startswith("#"):
            key, value = line.rstrip("\n").split("=", 1)
            entry[key] = value
check(entry.get("Icon") == app_id, f"the desktop entry's Icon is {entry.get('Icon')}, not {app_id}")
desktop_types = {t for t in entry.get("MimeType", "").split(";") if t}
check(desktop_types == READ_TYPES,
      f"the desktop entry's MimeType is {sorted(desktop_types)}, not {sorted(READ_TYPES)}")
check(entry.get("Exec", "").split()[0] == "tessaly", "the desktop entry does not start tessaly")

# The metainfo.
root = ET.parse(metainfo).getroot()
check(root.findtext("id") == app_id, f"the metainfo's id is {root.findtext('id')}")
check(root.findtext("launchable[@type='desktop-id']") == app_id + ".desktop",
      "the metainfo does not launch the desktop entry")
check(root.findtext("icon") == app_id, "the metainfo names another icon")
meta_types = {e.text for e in root.findall("provides/mediatype")}
check(meta_types == desktop_types,
      f"the metainfo provides {sorted(meta_types)}, the desktop entry {sorted(desktop_types)}")
binaries = {e.text for e in root.findall("provides/binary")}
check(binaries == {"tessaly", "tessaly-cli"}, f"the metainfo provides the binaries {sorted(binaries)}")
releases = root.findall("releases/release")
check(releases and releases[0].get("version") == version,
      f"the newest release is {releases[0].get('version') if releases else None}, not {version}")
check(root.find("content_rating") is not None, "the metainfo has no content rating")
check(root.find("screenshots/screenshot/image") is not None, "the metainfo has no screenshot")
for field in ("name", "summary", "description"):
    check(root.find(field) is not None, f"the metainfo has no {field}")

# The icon.
icons = os.path.join(share, "icons", "hicolor")
svg = os.path.join(icons, "scalable", "apps", app_id + ".svg")
check(os.path.isfile(svg), "no scalable icon")
for size in ICON_SIZES:
    png = os.path.join(icons, f"{size}x{size}", "apps", app_id + ".png")
    if not check(os.path.isfile(png), f"no {size} pixel icon"):
        continue
    with open(png, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"the {size} pixel icon is no PNG file")
    width, height = struct.unpack(">II", head[16:24])
    check((width, height) == (size, size), f"the {size} pixel icon is {width} by {height}")

for failure in failures:
    print("FAIL:", failure)
if not failures:
    shutil.rmtree(scratch, ignore_errors=True)
sys.exit(1 if failures else 0)
