#!/usr/bin/python3
"""Reads what Windows shows of each installed program: the DLLs it imports (Windows's own
only: the runtime is linked in, and a DLL beside the program would be one Windows lacks), its
subsystem (a console program stays one), its version resource, its icon and its manifest.

Usage: windows_programs.py <version> <product name> <program.exe>:<console|window> ...
Prints one line per fault and exits 1 if there was any."""

import re
import subprocess
import sys

import pefile

# DLLs every 64-bit Windows 10 and 11 has in System32, and the C runtime MinGW links.
SYSTEM_DLLS = {
    "advapi32.dll", "bcrypt.dll", "comctl32.dll", "comdlg32.dll", "crypt32.dll", "dwmapi.dll",
    "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "oleaut32.dll",
    "rpcrt4.dll", "setupapi.dll", "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll",
    "version.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll", "wininet.dll", "winspool.drv", "iphlpapi.dll",
    "d2d1.dll", "dwrite.dll", "dxgi.dll", "d3d11.dll", "windowscodecs.dll", "userenv.dll",
}
SUBSYSTEMS = {"window": pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"],
              "console": pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]}
# What the manifest must say: no elevation, Windows 10/11, UTF-8 narrow strings, sharp at
# every monitor's scale.
MANIFEST_NEEDS = {
    "asInvoker": r'requestedExecutionLevel\s+level="asInvoker"',
    "Windows 10/11": r'supportedOS\s+Id="\{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a\}"',
    "UTF-8 code page": r"<activeCodePage[^>]*>UTF-8</activeCodePage>",
    "per-monitor v2": r"<dpiAwareness[^>]*>PerMonitorV2",
}

faults = []


def fault(program, what):
    faults.append(f"{program}: {what}")


def imported_dlls(path):
    dump = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                          capture_output=True, text=True).stdout
    return [line.split("DLL Name:", 1)[1].strip() for line in dump.splitlines() if "DLL Name:" in line]


def resources(pe, type_id):
    """The (name, language, bytes) of every resource of the type."""
    found = []
    if not hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"):
        return found
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            for language in name.directory.entries:
                data = language.data.struct
                found.append((name.id, language.id,
                              pe.get_memory_mapped_image()[data.OffsetToData:data.OffsetToData + data.Size]))
    return found


def check(path, kind, version, product):
    program = path.rsplit("/", 1)[-1]
    dlls = imported_dlls(path)
    if not dlls:
        fault(program, "objdump found no imported DLL")
    for dll in dlls:
        if dll.lower() not in SYSTEM_DLLS:
            fault(program, f"imports {dll}, which is not one of Windows's own")

    pe = pefile.PE(path)
    if pe.OPTIONAL_HEADER.Subsystem != SUBSYSTEMS[kind]:
        fault(program, f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not the {kind} one ({SUBSYSTEMS[kind]})")

    strings = {}
    fixed = None
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
    if getattr(pe, "VS_FIXEDFILEINFO", None):
        fixed = pe.VS_FIXEDFILEINFO[0]
    if fixed is None or not strings:
        fault(program, "no version resource")
    else:
        parts = [int(p) for p in version.split(".")] + [0] * 4
        quad = (parts[0] << 16 | parts[1], parts[2] << 16 | parts[3])
        if (fixed.FileVersionMS, fixed.FileVersionLS) != quad:
            fault(program, f"file version {fixed.FileVersionMS:#x}.{fixed.FileVersionLS:#x}, not {version}")
        wanted = {"ProductName": product, "FileVersion": version, "ProductVersion": version,
                  "OriginalFilename": program}
        for key, value in wanted.items():
            if strings.get(key) != value:
                fault(program, f"{key} is {strings.get(key)!r}, not {value!r}")
        for key in ("CompanyName", "FileDescription", "LegalCopyright"):
            if not strings.get(key):
                fault(program, f"no {key} in the version resource")
        print(f"{program}: {strings.get('FileDescription')!r} {strings.get('FileVersion')} "
              f"by {strings.get('CompanyName')!r}; imports {', '.join(dlls)}")

    icons = resources(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
    if not icons or not resources(pe, pefile.RESOURCE_TYPE["RT_ICON"]):
        fault(program, "no icon")
    manifests = [data for name, _, data in resources(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]) if name == 1]
    if len(manifests) != 1:
        fault(program, f"{len(manifests)} application manifests, not one")
    else:
        text = manifests[0].decode("utf-8")
        for what, pattern in MANIFEST_NEEDS.items():
            if not re.search(pattern, text):
                fault(program, f"the manifest does not ask for {what}")


def main():
    version, product, *programs = sys.argv[1:]
    for argument in programs:
        path, kind = argument.rsplit(":", 1)
        check(path, kind, version, product)
    for line in faults:
        print(f"windows programs: {line}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
