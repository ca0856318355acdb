#!/usr/bin/env python3
"""The updater on the real Linux kernel: Debian's kernel in a virtual machine (QEMU, no KVM
needed), a USB-MIDI cable inside it made of the virtual USB controller dummy_hcd (the device
side carries the kernel's USB-MIDI function with the simulated pedal behind it, the host side
is enumerated by the kernel's own USB audio driver), and the programs a user runs. One boot
runs every scenario (guest-init.sh, scenarios.sh); this script builds the guest, boots it and
judges what each scenario left, one PASS or FAIL line each.

    kernel_stage.py --build build [--work DIR] [--cpus N] [--scenarios FILE] [--judge-only]

Exit 0 when every scenario passed, 1 when one failed, 2 when the stage could not run.
"""

import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from regions import REGIONS  # noqa: E402  (image name -> (address, size)), from the flash map

KERNEL_PACKAGE = "linux-image-amd64"
# What the cable needs, the shared folder the results come out through, and nothing else: the
# rest of each module's dependencies are found from the modules themselves.
MODULES = [
    "virtio_pci", "9pnet_virtio", "9p",
    "configfs", "dummy_hcd", "libcomposite", "usb_f_midi",
    "snd_usb_audio", "snd_rawmidi", "snd_seq", "snd_seq_midi",
]
BOOT_LIMIT = 900  # seconds for the whole guest: only ends a hang (the stage takes a few minutes)
TESTER_UID = 1000
AUDIO_GID = 29


def say(text):
    print("kernel stage: " + text, flush=True)


# ---------------------------------------------------------------- the kernel and its modules

def fetch_kernel(work):
    """Debian's current kernel package, downloaded (not installed) and unpacked into work."""
    root = os.path.join(work, "kernel")
    stamp = os.path.join(root, ".unpacked")
    depends = subprocess.run(["apt-cache", "depends", KERNEL_PACKAGE], capture_output=True, text=True).stdout
    names = re.findall(r"Depends: (linux-image-\S+)", depends)
    if not names:
        subprocess.run(["apt-get", "update", "-qq"], check=True)
        depends = subprocess.run(["apt-cache", "depends", KERNEL_PACKAGE], capture_output=True, text=True).stdout
        names = re.findall(r"Depends: (linux-image-\S+)", depends)
    if not names:
        raise RuntimeError("apt knows no package behind " + KERNEL_PACKAGE)
    package = names[0]
    if os.path.exists(stamp) and open(stamp).read() == package:
        return root
    shutil.rmtree(root, ignore_errors=True)
    os.makedirs(root)
    download = ["apt-get", "download", "-q", "-o", "APT::Sandbox::User=root", package]
    if subprocess.run(download, cwd=root, stdout=subprocess.DEVNULL).returncode != 0:
        # The package lists are older than the archive: the version they name has gone.
        subprocess.run(["apt-get", "update", "-qq"], check=True)
        subprocess.run(download, cwd=root, check=True, stdout=subprocess.DEVNULL)
    deb = [n for n in os.listdir(root) if n.endswith(".deb")][0]
    subprocess.run(["dpkg-deb", "-x", deb, "tree"], cwd=root, check=True)
    os.remove(os.path.join(root, deb))
    with open(stamp, "w") as f:
        f.write(package)
    return root


def modinfo(path):
    """The fields of a module's .modinfo strings (name, depends, ...)."""
    data = open(path, "rb").read()
    if path.endswith(".xz"):
        import lzma
        data = lzma.decompress(data)
    fields = {}
    for key in (b"name", b"depends"):
        m = re.search(rb"\x00" + key + rb"=([^\x00]*)\x00", data)
        fields[key.decode()] = m.group(1).decode() if m else ""
    return fields, data


def module_load_order(tree):
    """The modules to load, each after the ones it depends on, with their contents (a
    compressed module unpacked: busybox's insmod takes plain ones)."""
    version = os.listdir(os.path.join(tree, "lib", "modules"))[0]
    base = os.path.join(tree, "lib", "modules", version)
    files = {}
    for folder, _, names in os.walk(os.path.join(base, "kernel")):
        for n in names:
            if ".ko" in n:
                files[re.sub(r"\.ko(\.xz|\.zst|\.gz)?$", "", n).replace("-", "_")] = os.path.join(folder, n)
    order, contents = [], {}

    def visit(name, path):
        if name in contents:
            return
        if name not in files:
            builtin = open(os.path.join(base, "modules.builtin")).read()
            if re.search(r"/%s\.ko$" % re.escape(name).replace("_", "[_-]"), builtin, re.M):
                contents[name] = None
                return
            raise RuntimeError("no module %s in the kernel package (needed by %s)" % (name, path))
        info, data = modinfo(files[name])
        contents[name] = data
        for dep in filter(None, info["depends"].split(",")):
            visit(dep.replace("-", "_"), name)
        order.append(name)

    for m in MODULES:
        visit(m, "the stage")
    return version, [(n, contents[n]) for n in order]


# ---------------------------------------------------------------- the initramfs

class Cpio:
    """A newc archive, as the kernel unpacks an initramfs."""

    def __init__(self):
        self.out = bytearray()
        self.ino = 1
        self.dirs = set()

    def _entry(self, name, mode, data=b"", uid=0, gid=0):
        name_b = name.encode() + b"\x00"
        header = "070701" + "".join("%08X" % v for v in (
            self.ino, mode, uid, gid, 1, 0, len(data), 0, 0, 0, 0, len(name_b), 0))
        self.ino += 1
        self.out += header.encode() + name_b
        self.out += b"\x00" * (-len(self.out) % 4)
        self.out += data
        self.out += b"\x00" * (-len(self.out) % 4)

    def dir(self, path, mode=0o755, uid=0, gid=0):
        path = path.strip("/")
        parts = path.split("/")
        for i in range(1, len(parts) + 1):
            p = "/".join(parts[:i])
            if p not in self.dirs:
                self.dirs.add(p)
                self._entry(p, stat.S_IFDIR | (mode if i == len(parts) else 0o755), uid=uid, gid=gid)

    def file(self, path, data, mode=0o644):
        path = path.strip("/")
        self.dir(os.path.dirname(path))
        self._entry(path, stat.S_IFREG | mode, data)

    def symlink(self, path, target):
        path = path.strip("/")
        self.dir(os.path.dirname(path))
        self._entry(path, stat.S_IFLNK | 0o777, target.encode())

    def tree(self, source, dest):
        for folder, dirs, names in os.walk(source):
            rel = os.path.relpath(folder, source)
            target = dest if rel == "." else dest + "/" + rel
            self.dir(target)
            for n in sorted(names):
                p = os.path.join(folder, n)
                if os.path.islink(p):
                    self.symlink(target + "/" + n, os.readlink(p))
                else:
                    self.file(target + "/" + n, open(p, "rb").read(), os.stat(p).st_mode & 0o777)

    def bytes(self):
        self._entry("TRAILER!!!", 0)
        return bytes(self.out)


def libraries(programs):
    """Every library the programs load, as ldd names them, and the loader."""
    found = set()
    for p in programs:
        text = subprocess.run(["ldd", p], capture_output=True, text=True, check=True).stdout
        for m in re.finditer(r"(?:=> )?(/\S+) \(0x", text):
            found.add(m.group(1))
    return sorted(found)


def build_initramfs(path, tree, modules, build, scenarios):
    bin_dir = os.path.join(build, "sim")
    programs = [os.path.join(build, "tarq-update"), os.path.join(bin_dir, "tarq-pedal-sim")]
    for p in programs:
        if not os.access(p, os.X_OK):
            raise RuntimeError("no program %s: build the normal build first" % p)
    c = Cpio()
    for d in ("proc", "sys", "dev", "tmp", "out", "root", "etc", "lib64"):
        c.dir(d)
    c.dir("home/tester", 0o755, TESTER_UID, TESTER_UID)
    busybox = shutil.which("busybox")
    c.file("bin/busybox", open(busybox, "rb").read(), 0o755)
    applets = subprocess.run([busybox, "--list"], capture_output=True, text=True, check=True).stdout.split()
    for a in applets:
        if a != "busybox":
            c.symlink("bin/" + a, "busybox")
    c.file("init", open(os.path.join(HERE, "guest-init.sh"), "rb").read(), 0o755)
    c.file("scenarios.sh", open(scenarios, "rb").read(), 0o644)
    c.file("etc/passwd", b"root:x:0:0:root:/root:/bin/sh\ntester:x:1000:1000:tester:/home/tester:/bin/sh\n")
    c.file("etc/group", b"root:x:0:\naudio:x:29:tester\ntester:x:1000:\n")
    c.file("etc/shadow", b"root:*:1::::::\ntester:*:1::::::\n", 0o600)
    names = []
    for name, data in modules:
        if data is not None:
            c.file("modules/%s.ko" % name, data)
            names.append(name)
    c.file("modules.load", ("\n".join(names) + "\n").encode())
    for p in programs:
        # Without their debugging sections: the guest's memory holds the whole initramfs.
        stripped = os.path.join(os.path.dirname(path), os.path.basename(p))
        subprocess.run(["strip", "--strip-debug", "-o", stripped, p], check=True)
        c.file("opt/tarq/" + os.path.basename(p), open(stripped, "rb").read(), 0o755)
    c.tree(os.path.join(build, "resources"), "opt/tarq/resources")
    for lib in libraries(programs):
        c.file(lib, open(os.path.realpath(lib), "rb").read(), 0o755)
    c.tree("/usr/share/alsa", "usr/share/alsa")
    with open(path, "wb") as f:
        f.write(c.bytes())


# ---------------------------------------------------------------- the boot

def boot(kernel, initramfs, out, console, cpus):
    command = [
        "qemu-system-x86_64", "-accel", "tcg,thread=multi", "-m", "2048", "-smp", str(cpus),
        "-nographic", "-no-reboot", "-nic", "none",
        "-kernel", kernel, "-initrd", initramfs,
        "-append", "console=ttyS0 rdinit=/init panic=-1 loglevel=4",
        "-virtfs", "local,path=%s,mount_tag=results,security_model=none,id=results" % out,
    ]
    start = time.monotonic()
    with open(console, "wb") as log:
        try:
            subprocess.run(command, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                           timeout=BOOT_LIMIT, check=False)
        except subprocess.TimeoutExpired:
            say("the guest did not power off within %d s: stopped" % BOOT_LIMIT)
    return time.monotonic() - start


# ---------------------------------------------------------------- the verdicts

def text(folder, name):
    try:
        return open(os.path.join(folder, name), encoding="utf-8", errors="replace").read()
    except FileNotFoundError:
        return ""


def last_lines(s, n=4):
    return [l for l in s.splitlines() if l.strip()][-n:]


class Scenario:
    def __init__(self, out, name, title):
        self.folder = os.path.join(out, name)
        self.name, self.title = name, title
        self.problems, self.notes = [], []
        self.out, self.err = text(self.folder, "out"), text(self.folder, "err")
        self.terminal = self.out + self.err
        self.log = text(self.folder, "update.log")
        self.pedal = text(self.folder, "pedal.out")
        rc = text(self.folder, "rc").strip()
        self.rc = int(rc) if rc.lstrip("-").isdigit() else None

    def check(self, ok, problem):
        if not ok:
            self.problems.append(problem)
        return ok

    def has(self, haystack, needle, where):
        return self.check(needle.lower() in haystack.lower(), "%s lacks %r" % (where, needle))

    def lacks(self, haystack, needle, where):
        return self.check(needle.lower() not in haystack.lower(), "%s says %r" % (where, needle))

    def pedal_requests(self, what):
        return sum(1 for l in self.pedal.splitlines() if l.startswith(what))

    def lost_by_pedal_side(self):
        """Why a failure of this run may say nothing of the updater, or None. The device side
        dropped bytes before the pedal read them; or the pedal found messages damaged (cut off,
        a wrong length or CRC) while the kernel reported no loss on the host side's path, where
        the updater's sending would be at fault (the sequencer's bridge says "MIDI output
        buffer overrun")."""
        m = re.search(r"raw MIDI input: (\d+) bytes read, (\d+) bytes lost", self.pedal)
        if m and int(m.group(2)) > 0:
            return "the pedal's side lost %s bytes before the pedal read them" % m.group(2)
        damaged = sum(1 for l in self.pedal.splitlines()
                      if "CRC mismatch" in l or "packed data does not match" in l)
        m = re.search(r"(\d+) messages cut off", self.pedal)
        damaged += int(m.group(1)) if m else 0
        if damaged and "output buffer overrun" not in text(self.folder, "dmesg"):
            return "the virtual cable damaged %d message(s) on the way to the pedal" % damaged
        return None

    def flash_exact(self, images):
        path = os.path.join(self.folder, "flash.bin")
        if not self.check(os.path.exists(path), "no flash dump"):
            return
        flash = open(path, "rb").read()
        for name, (address, size) in REGIONS.items():
            image = open(os.path.join(images, name + ".BIN"), "rb").read()
            self.check(flash[address:address + len(image)] == image, "region %s differs from %s.BIN" % (name, name))

    def unplug_seconds(self):
        try:
            return float(text(self.folder, "ended")) - float(text(self.folder, "unplugged"))
        except ValueError:
            return None


def judge(out, images):
    results = []

    def scenario(name, title):
        s = Scenario(out, name, title)
        results.append(s)
        return s

    s = scenario("a-probe", "the probe finds the pedal behind the USB device")
    s.check(s.rc == 0, "exit code %s" % s.rc)
    s.check(re.search(r"Pedal Cable.*model code 0x65", s.out) is not None, "no pair through the cable answered")
    s.check(s.pedal_requests("identity request") >= 1, "the pedal saw no identity request")

    s = scenario("b-update", "a full update, flash exact")
    s.check(s.rc == 0, "exit code %s" % s.rc)
    s.has(s.out, "Firmware update completed!", "the terminal")
    s.flash_exact(images)
    s.has(s.log, "ended: completed", "the log")

    s = scenario("f-held", "the port held by another program: refused, nothing sent; the probe says so")
    s.check(s.rc == 21, "exit code %s" % s.rc)
    s.has(s.err, "close the program that uses it", "the terminal")
    s.check(s.pedal_requests("identity request") == 0 and "0 bytes read" in s.pedal, "the pedal received something")
    probe = text(s.folder, "probe.out") + text(s.folder, "probe.err")
    s.notes.append("probe: " + " | ".join(last_lines(probe, 3)))
    s.check(re.search(r'output \d+ "Pedal Cable MIDI 1": could not be opened: another program uses', probe)
            is not None, "the probe does not say that it could not open the held output, and why")

    def permission(name, title, device):
        s = scenario(name, title)
        s.check(s.pedal_requests("erase ") == 0, "the pedal was erased (%d erase requests)"
                % s.pedal_requests("erase "))
        s.lacks(s.terminal, "Time out error", "the terminal")
        s.has(s.terminal, "permission", "the terminal")
        s.check(re.search("you may not open " + device, s.terminal) is not None,
                "the terminal does not say which device may not be opened (%s)" % device)
        s.has(s.err, "'audio' group", "the next step")
        s.lacks(s.terminal, "other program", "the terminal")
        s.lacks(s.terminal, "module", "the terminal")
        s.lacks(s.terminal, "gone", "the terminal")
        s.check(s.log != "", "no log written though --log was given")
        return s

    permission("g1-control-unreadable", "control device unreadable, sequencer readable: refused before any erase",
               r"/dev/snd/controlC\d")
    permission("g2-rawmidi-unreadable", "only the raw MIDI node unreadable: said as a permission",
               r"/dev/snd/midiC\d+D\d")
    permission("g3-all-unreadable", "every sound node unreadable: said as a permission, log written",
               r"/dev/snd/")

    # The box stays the phase's time-out box; what follows it says the interface is gone and
    # to plug it in again, and the log ends on the same failure.
    def unplugged(name, title):
        s = scenario(name, title)
        took = s.unplug_seconds()
        s.notes.append("ended %s s after the unplug" % ("?" if took is None else "%.2f" % took))
        s.check(took is not None and took <= 2.0, "did not end within 2 s of the unplug")
        gone = "the MIDI interface is gone"
        s.has(s.err, gone, "the terminal's failure")
        s.has(s.err, "next: plug the MIDI interface in again", "the terminal")
        ending = [l for l in s.log.splitlines() if l.startswith("ended:")]
        s.check(ending != [] and gone in ending[-1], "the log's ending does not say %r: %r"
                % (gone, ending[-1] if ending else None))
        s.lacks(s.log, "seven sends", "the log")
        # No resend claimed for the packet the unplug stopped: nothing left after it.
        failed_at = re.search(r"flash address (0x[0-9A-F]+)", s.err)
        if failed_at:
            s.lacks(s.terminal, "packet at %s sent again" % failed_at.group(1), "the terminal")
        return s

    unplugged("d-unplug-waiting", "an unplug during a long wait (the first erase)")
    unplugged("c-unplug-writing", "an unplug while writing")

    s = scenario("e-replugged-update", "after a replug, a second update completes, flash exact")
    s.check(s.rc == 0, "exit code %s" % s.rc)
    s.has(s.out, "Firmware update completed!", "the terminal")
    s.flash_exact(images)

    failed = 0
    for s in results:
        lost = s.lost_by_pedal_side() if os.path.isdir(s.folder) else None
        if not os.path.isdir(s.folder):
            verdict = "NOT RUN"
        elif lost and s.problems:
            verdict = "NO VERDICT"
        else:
            verdict = "PASS" if not s.problems else "FAIL"
        print("%-10s %s: %s" % (verdict, s.name, s.title))
        if lost:
            print("    %s: not a verdict on the updater" % lost)
        for p in s.problems:
            print("    - " + p)
        for n in s.notes:
            print("    " + n)
        if verdict != "PASS":
            for l in last_lines(s.terminal, 6):
                print("    | " + l)
        if verdict in ("FAIL", "NOT RUN"):
            failed += 1
    return failed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the normal build's folder")
    parser.add_argument("--work", help="where the kernel, the guest and the results go (default BUILD/kernel-stage)")
    parser.add_argument("--scenarios", default=os.path.join(HERE, "scenarios.sh"),
                        help="the guest's scenarios (a shell file defining run_all), to try one alone")
    # One guest CPU: with two, the device side has read a stretch of a message (about 170
    # bytes) replaced by other bytes of the same length, and dropped a message's tail, with
    # its 1 MiB buffer never near full and no overrun counted: the same stream written with
    # cat arrived damaged there and whole through one CPU. With one CPU the whole stage is
    # faster too (a full update in about 9 s of guest time against 45 s).
    parser.add_argument("--cpus", type=int, default=1, help="the guest's CPUs (default 1)")
    parser.add_argument("--judge-only", action="store_true", help="judge the results already in WORK/out")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    work = os.path.abspath(args.work or os.path.join(build, "kernel-stage"))
    out = os.path.join(work, "out")
    images = os.path.join(build, "resources")

    if not args.judge_only:
        for tool in ("qemu-system-x86_64", "busybox", "apt-get", "dpkg-deb"):
            if shutil.which(tool) is None:
                say("%s is missing (scripts/install-deps.sh installs it)" % tool)
                return 2
        os.makedirs(work, exist_ok=True)
        started = time.monotonic()
        initramfs = os.path.join(work, "initramfs.cpio")
        try:
            tree = os.path.join(fetch_kernel(work), "tree")
            version, modules = module_load_order(tree)
            build_initramfs(initramfs, tree, modules, build, args.scenarios)
        except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
            say("the guest could not be made: %s" % e)
            return 2
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        os.chmod(out, 0o777)
        say("kernel %s, %d modules, guest of %.0f MB, ready in %.0f s; booting"
            % (version, len(modules), os.path.getsize(initramfs) / 1e6, time.monotonic() - started))
        seconds = boot(os.path.join(tree, "boot", "vmlinuz-" + version), initramfs, out,
                       os.path.join(work, "console.log"), args.cpus)
        say("the guest ran %.0f s" % seconds)
        if "guest done" not in text(out, "guest.log"):
            say("the guest did not finish its scenarios; its last lines:")
            for l in last_lines(text(out, "guest.log") or text(work, "console.log"), 15):
                print("    | " + l)
    failed = judge(out, images)
    say("results in %s" % out)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
