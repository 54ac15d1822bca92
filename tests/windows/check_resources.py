#!/usr/bin/python3
"""Reads a Windows executable's resources back and checks them.

usage: check_resources.py <executable> <product name> <version>

The executable must be a 64-bit GUI program with one icon group of seven 32-bit
images (16, 24, 32, 48, 64, 128 and 256 pixels), a language-neutral version resource
(code page 1200) naming the product and the version, with the fixed versions
<version>.0, and a manifest asking for common controls 6.0.0.0, per-monitor-v2 DPI
awareness and UTF-8 as the active code page. Prints each finding; exits 1 on any.
"""

import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ICON, GROUP_ICON, VERSION, MANIFEST = 3, 14, 16, 24
findings = []


def check(condition, text):
    if not condition:
        findings.append(text)


def resources(pe, kind):
    """{id: data} of the resources of one type, each of which must be language neutral."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for entry in directory.entries if directory else []:
        if entry.id != kind:
            continue
        for name in entry.directory.entries:
            languages = [language.id for language in name.directory.entries]
            check(languages == [0], f"resource {kind}/{name.id} has the languages {languages}, not neutral")
            language = name.directory.entries[0]
            found[name.id] = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
    return found


def check_icons(pe):
    groups = resources(pe, GROUP_ICON)
    icons = resources(pe, ICON)
    check(len(groups) == 1, f"{len(groups)} icon groups, not 1")
    if not groups:
        return
    data = next(iter(groups.values()))
    _, kind, count = struct.unpack_from("<HHH", data)
    check(kind == 1, "the icon group is not of icons")
    sizes = []
    for index in range(count):
        width, height, _, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * index)
        size = width or 256
        sizes.append(size)
        check(width == height, f"icon {icon_id} is not square")
        check(bits == 32, f"the {size}-pixel icon's entry has {bits} bits per pixel")
        image = icons.get(icon_id, b"")
        if image.startswith(b"\x89PNG"):
            image_size, depth, colour = struct.unpack_from(">I", image, 16)[0], image[24], image[25]
            check(depth == 8 and colour == 6, f"the {size}-pixel PNG image is not 8-bit RGBA")
        elif len(image) >= 16:
            image_size, image_bits = struct.unpack_from("<i", image, 4)[0], struct.unpack_from("<H", image, 14)[0]
            check(image_bits == 32, f"the {size}-pixel image has {image_bits} bits per pixel")
        else:
            check(False, f"the {size}-pixel icon {icon_id} has no image")
            continue
        check(image_size == size, f"the {size}-pixel entry holds a {image_size}-pixel image")
    check(sizes == [16, 24, 32, 48, 64, 128, 256], f"icon sizes {sizes}")


def check_version(pe, product, version):
    check(list(resources(pe, VERSION)) == [1], "not one version resource")
    if not hasattr(pe, "FileInfo"):
        return
    major, minor, patch = (int(part) for part in version.split("-")[0].split(".")[:3])
    fixed = pe.VS_FIXEDFILEINFO[0]
    for which in ("File", "Product"):
        got = (getattr(fixed, f"{which}VersionMS"), getattr(fixed, f"{which}VersionLS"))
        check(got == (major << 16 | minor, patch << 16), f"fixed {which.lower()} version {got}")
    strings, translations = {}, []
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                strings[table.LangID] = {key.decode(): value.decode() for key, value in table.entries.items()}
        elif info.Key == b"VarFileInfo":
            translations = [var.entry for var in info.Var]
    check(list(strings) == [b"000004b0"], f"string tables {list(strings)}, not one of 000004b0")
    table = strings.get(b"000004b0", {})
    for key, wanted in (("ProductName", product), ("ProductVersion", version), ("FileVersion", version)):
        check(table.get(key) == wanted, f"{key} is {table.get(key)!r}, not {wanted!r}")
    check(translations == [{b"Translation": "0x0000 0x04b0"}], f"translations {translations}")


def check_manifest(pe):
    manifests = resources(pe, MANIFEST)
    check(list(manifests) == [1], f"manifests {list(manifests)}, not one of id 1")
    if 1 not in manifests:
        return
    root = ElementTree.fromstring(manifests[1])
    ids = [element.attrib for element in root.iter("{urn:schemas-microsoft-com:asm.v1}assemblyIdentity")]
    check(any(attributes.get("name") == "Microsoft.Windows.Common-Controls"
              and attributes.get("version") == "6.0.0.0" for attributes in ids),
          "the manifest does not ask for common controls 6.0.0.0")
    settings = {element.tag.split("}")[1]: (element.text or "").strip() for element in root.iter()
                if element.tag.endswith(("}dpiAwareness", "}activeCodePage"))}
    check(settings.get("dpiAwareness", "").split(",")[0].strip() == "PerMonitorV2",
          f"DPI awareness {settings.get('dpiAwareness')!r}")
    check(settings.get("activeCodePage") == "UTF-8", f"active code page {settings.get('activeCodePage')!r}")


def main():
    path, product, version = sys.argv[1:4]
    pe = pefile.PE(path)
    check(pe.FILE_HEADER.Machine == pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"], "not a 64-bit program")
    check(pe.OPTIONAL_HEADER.Subsystem == pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
          "not a GUI program")
    check_icons(pe)
    check_version(pe, product, version)
    check_manifest(pe)
    for finding in findings:
        print(f"{path}: {finding}")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
