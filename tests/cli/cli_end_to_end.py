#!/usr/bin/env python3
"""tarq-update run as a script would run it, against its in-process simulated pedal
(--simulated): exit codes, what it prints, the pedal's flash and capture, and the log.

    cli_end_to_end.py --program build/tarq-update --resources DIR --outdir DIR
                      --readme README.md --manpage tarq-update.1 [unittest names...]
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from regions import REGIONS  # noqa: E402  (image name -> (address, size)), from the flash map

ARGS = None

# Every wait below is for the program's own line or its end; this limit only ends a hang, so
# a busy machine (or a sanitizer build) is slower, never red.
HANG = 300

CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]")


def outdir(name):
    path = os.path.join(ARGS.outdir, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


# A debug build of the framework (the sanitizer builds) announces its version on standard
# error as the program starts; it is not the program's own word.
JUCE_BANNER = re.compile(rb"^JUCE v[0-9][0-9.]*\r?\n", re.M)


def run(args, env_extra=None, timeout=HANG, program=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    env.setdefault("XDG_STATE_HOME", os.path.join(ARGS.outdir, "state"))
    env.update(env_extra or {})
    r = subprocess.run([program or ARGS.program] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, env=env, timeout=timeout)
    r.stderr = JUCE_BANNER.sub(b"", r.stderr)
    return r


def stderr_line(p):
    """The next line the program wrote on standard error, past the framework's banner."""
    line = p.stderr.readline()
    return p.stderr.readline() if JUCE_BANNER.match(line) else line


def read(path):
    with open(path, "rb") as f:
        return f.read()


def sysex_messages(path):
    with open(path, "rb") as f:
        data = f.read()
    messages, start = [], None
    for i, byte in enumerate(data):
        if byte == 0xF0:
            start = i
        elif byte == 0xF7 and start is not None:
            messages.append(data[start:i + 1])
            start = None
    return messages


def kind_of(message):
    if message[1:5] == bytes([0x7E, 0x00, 0x06, 0x01]):
        return "identity"
    return {0x01: "versionup", 0x02: "packet", 0x04: "processed", 0x0A: "erase"}.get(message[4], "unknown")


class LogFile:
    def __init__(self, path):
        with open(path) as f:
            self.text = f.read()
        self.lines = self.text.splitlines()

    def requests(self, kind):
        return [l for l in self.lines if re.search(r"\brequest=%s\b" % kind, l)]

    def regions(self):
        result = {}
        for l in self.lines:
            m = re.match(r"region=(\w+) packets=(\d+) bytes=(\d+) sends=(\d+) resends=(\d+)", l)
            if m:
                result[m.group(1)] = tuple(int(g) for g in m.groups()[1:])
        return result

    def ending(self):
        return self.lines[-1]


class Completion(unittest.TestCase):
    def test_a_whole_update_completes_writes_every_image_and_logs_every_request(self):
        d = outdir("completion")
        flash, capture, log = (os.path.join(d, n) for n in ("flash.bin", "capture.syx", "update.log"))
        r = run(["--simulated", "--in", "1", "--out", "1", "--flash-dump", flash, "--capture", capture, "--log", log])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines()[-1], "Firmware update completed!")
        # Output that is not a terminal: plain lines, no control characters.
        self.assertIsNone(CONTROL.search(r.stdout), r.stdout[-300:])
        self.assertIsNone(CONTROL.search(r.stderr), r.stderr)
        self.assertIn(b"writing FS", r.stdout)
        self.assertIn(b"100%", r.stdout)

        image = read(flash)
        for name, (address, size) in REGIONS.items():
            expected = read(os.path.join(ARGS.resources, name + ".BIN"))
            self.assertEqual(image[address:address + len(expected)], expected, name)

        sent = sysex_messages(capture)
        lg = LogFile(log)
        self.assertIn("summary requests=%d " % len(sent), lg.text)
        for kind, count in (("identity", 1), ("versionup", 1), ("erase", 5), ("processed", 1)):
            self.assertEqual(len(lg.requests(kind)), count, kind)
            self.assertEqual(sum(1 for m in sent if kind_of(m) == kind), count, kind)
        regions = lg.regions()
        self.assertEqual(sorted(regions), sorted(REGIONS))
        self.assertEqual(sum(r[2] for r in regions.values()), sum(1 for m in sent if kind_of(m) == "packet"))
        for name, (packets, size, sends, resends) in regions.items():
            image_size = os.path.getsize(os.path.join(ARGS.resources, name + ".BIN"))
            self.assertEqual(size, image_size, name)
            self.assertEqual(packets, max(1, -(-image_size // 4096)), name)
        self.assertIn('box icon=info title="" text="Firmware update completed!"', lg.text)
        self.assertEqual(lg.ending(), "ended: completed, exit code 0")
        self.assertRegex(lg.text, r"program: .*tarq-update version \d+\.\d+\S* md5 [0-9a-f]{32}")
        self.assertIn("images: the project's placeholders, not firmware", lg.text)
        # One line per step and per region's end, the log's path once.
        out = r.stdout.decode().splitlines()
        for name in REGIONS:
            writing = out.index("writing " + name)
            following = [l for l in out[writing + 1:] if not l.startswith("  ")][0]
            self.assertRegex(out[out.index(following) - 1], r"^  +\d+%  \d+/\d+ bytes", name)
        self.assertEqual(r.stderr.decode().count(os.path.abspath(log)), 1, r.stderr)
        self.assertIn('input port 1 "Simulated Pedal" opened', lg.text)

    def test_a_line_redrawn_in_place_when_asked_for(self):
        r = run(["--simulated", "--no-log", "--progress", "line"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(b"\r", r.stdout)
        self.assertTrue(r.stdout.endswith(b"Firmware update completed!\n"))


class Failures(unittest.TestCase):
    CASES = [
        # pedal options, exit code, the box line, the log's last request line, the log's ending,
        # the request the next lines name, and what they say of the pedal
        (["--normal-mode"], 12, "ERROR: Please set the Version-up mode.", r"request=versionup .* -> status=11",
         "failed: the pedal is not in its version-up mode",
         "the version-up request, answered with status 11: not in version-up mode", "nothing was erased yet"),
        (["--model-code", "0x10"], 11, "ERROR: Illegal device connected.", r"request=identity -> reply=identity model=0x10 refused",
         "failed: the device is not a pedal this updater knows",
         "the identity request, answered with model code 0x10: not a pedal this update is for",
         "nothing but the identity request was sent to it"),
        (["--status", "versionup:1:255"], 10, "ERROR: Transfer error occurred.", r"request=versionup .* -> status=255",
         "failed: the pedal refused a request",
         "the version-up request, refused by the pedal with status 255", "nothing was erased yet"),
        (["--status", "erase:2:255"], 10, "ERROR: Transfer error occurred.", r"request=erase .*region=BOOT -> status=255",
         "failed: the pedal refused a request",
         "the erase request of region BOOT, refused by the pedal with status 255", "erased, and nothing written yet"),
        (["--status", "packet:3:11"], 10, "ERROR: Transfer error occurred.", r"request=packet address=0x002000 .*send=1 -> status=11",
         "failed: the pedal refused a request",
         "the code packet of region BOOT at flash address 0x002000, refused by the pedal with status 11", "erased but not fully written"),
        (["--status", "processed:1:11"], 10, "ERROR: Transfer error occurred.", r"request=processed .* -> status=11",
         "failed: the pedal refused a request",
         "the processed notice, refused by the pedal with status 11", "every region was written"),
        # A real time-out: seven sends of one packet, a second each.
        (["--silent", "packet:5:7"], 4, "ERROR: Time out error(4)", r"request=packet address=0x004000 .*send=7 -> no answer",
         "failed: a code packet unanswered after seven sends",
         "the code packet of region BOOT at flash address 0x004000, sent seven times without an answer",
         "erased but not fully written"),
    ]

    def test_each_failure_ends_with_its_box_its_exit_code_and_its_log(self):
        d = outdir("failures")
        for n, (pedal, code, box, last_request, ending, request, state) in enumerate(self.CASES):
            with self.subTest(pedal=pedal):
                log = os.path.join(d, "%d.log" % n)
                capture = os.path.join(d, "%d.syx" % n)
                r = run(["--simulated", "--in", "1", "--out", "1", "--log", log, "--capture", capture] + pedal)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(box, r.stderr.decode().splitlines())
                self.assertNotIn(b"completed", r.stdout)
                self.assertIsNone(CONTROL.search(r.stdout))
                lg = LogFile(log)
                self.assertEqual(lg.ending(), "ended: %s, exit code %d" % (ending, code))
                requests = [l for l in lg.lines if "request=" in l]
                self.assertRegex(requests[-1], last_request)
                self.assertIn("summary requests=%d " % len(sysex_messages(capture)), lg.text)
                self.assertIn('box icon=warning title="ERROR" text="%s"' % box[len("ERROR: "):], lg.text)
                self.assertEqual(lg.requests("processed") != [], "processed" in pedal[-1])
                # After the box: which request failed, the pedal's state, what to do, the log.
                err = r.stderr.decode().splitlines()
                after = err[err.index(box) + 1:]
                kind = pedal[-1].split(":")[0]
                # Erased with nothing written is said once, by the pedal's line.
                written = {"packet": r"; \d+ of \d+ bytes written", "processed": r"; \d+ of \d+ bytes written",
                           "erase": ""}.get(kind, "; nothing written yet")
                self.assertRegex(after[0], r"^tarq-update: failed: %s%s$" % (re.escape(request), written))
                self.assertTrue(after[1].startswith("tarq-update: the pedal: " + state), after)
                self.assertTrue(after[2].startswith("tarq-update: next: "), after)
                log_line = "tarq-update: every request and answer is in the log: " + os.path.abspath(log)
                self.assertEqual(err.count(log_line), 1, err)
                self.assertEqual(err[-1], log_line, err)
                self.assertEqual(r.stderr.decode().count(os.path.abspath(log)), 1, err)
                # Each resend of a packet the pedal is silent to is a line as it happens.
                resends = [l.strip() for l in r.stdout.decode().splitlines() if "sent again" in l]
                if pedal[0] == "--silent":
                    self.assertEqual(resends, ["packet at 0x004000 sent again, %d of 7" % n for n in range(2, 8)])
                else:
                    self.assertEqual(resends, [])

    def test_a_damaged_image_stops_before_any_port_is_opened(self):
        d = outdir("damaged")
        program = os.path.join(d, "tarq-update")
        shutil.copy(ARGS.program, program)
        shutil.copytree(ARGS.resources, os.path.join(d, "resources"))
        with open(os.path.join(d, "resources", "BOOT.BIN"), "r+b") as f:
            f.write(b"\xff")
        log = os.path.join(d, "update.log")
        r = run(["--simulated", "--in", "1", "--out", "1", "--log", log], program=program)
        self.assertEqual(r.returncode, 20, r.stderr)
        boxes = [l for l in r.stderr.decode().splitlines() if l.startswith("ERROR")]
        self.assertEqual(boxes, ["ERROR: Invalid Boot file."])
        lg = LogFile(log)
        self.assertNotRegex(lg.text, r"(input|output) port \d")
        self.assertNotIn("request=", lg.text)
        self.assertEqual(lg.ending(), "ended: the images failed their check; no port was opened, exit code 20")
        self.assertIn("tarq-update: the pedal: nothing was sent to it", r.stderr.decode())
        # Without --in and --out the images are checked before the probe opens a port.
        capture = os.path.join(d, "probe.syx")
        r = run(["--simulated", "--no-log", "--capture", capture], program=program)
        self.assertEqual(r.returncode, 20, r.stderr)
        self.assertNotIn(b"looking for the pedal", r.stdout)
        self.assertEqual(sysex_messages(capture), [])


class Display(unittest.TestCase):
    def test_a_whole_update_never_connects_to_the_display(self):
        # A display server of our own (Xlib tries the abstract socket first): should the
        # program connect, the end of that server (a desktop session ending) would end it.
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for number in range(4000, 4100):
            try:
                server.bind("\0/tmp/.X11-unix/X%d" % number)
                break
            except OSError:
                continue
        server.listen(4)
        server.setblocking(False)
        try:
            r = run(["--simulated", "--in", "1", "--out", "1", "--no-log"], env_extra={"DISPLAY": ":%d" % number})
            self.assertEqual(r.returncode, 0, r.stderr)
            with self.assertRaises(BlockingIOError):
                server.accept()
        finally:
            server.close()


class Interrupt(unittest.TestCase):
    def start(self, d, extra=()):
        log, capture = os.path.join(d, "update.log"), os.path.join(d, "capture.syx")
        env = dict(os.environ, XDG_STATE_HOME=os.path.join(ARGS.outdir, "state"))
        env.pop("DISPLAY", None)
        p = subprocess.Popen([ARGS.program, "--simulated", "--in", "1", "--out", "1", "--log", log, "--capture", capture]
                             + list(extra), stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
        return p, log, capture

    def wait_for_writing(self, p):
        # Until packets are being acknowledged: the erasing has begun.
        seen = b""
        deadline = time.time() + HANG
        while b"%" not in seen and time.time() < deadline:
            line = p.stdout.readline()
            if not line:
                break
            seen += line
        self.assertIn(b"%", seen)
        self.assertIn(b"tarq-update: erasing the pedal's flash: keep the pedal connected and switched on until "
                      b"the update ends\n", seen)

    def test_ctrl_c_mid_update_stops_it_closes_the_ports_and_exits_130(self):
        d = outdir("interrupt")
        p, log, capture = self.start(d, ["--reply-delay", "4"])
        self.wait_for_writing(p)
        # The first Ctrl-C only warns; the second, within seconds of it, stops.
        p.send_signal(signal.SIGINT)
        self.assertTrue(stderr_line(p).startswith(b"tarq-update: Ctrl-C: the update goes on."))
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=HANG)
        # The update thread stopped within the panel's 2000 ms: one killed at the end would abort (-6).
        self.assertEqual(p.returncode, 130, err)
        # The stop lands wherever the update is: a region's packets or the erase after them.
        self.assertRegex(err, rb"tarq-update: interrupted; the update was stopped and the ports closed\n"
                              rb"tarq-update: stopped at: the (code packet|erase request) of region ")
        self.assertIn(b"tarq-update: the pedal: erased but not fully written", err)
        self.assertIn(b"tarq-update: next: ", err)
        self.assertNotIn(b"completed", out)
        self.assertNotIn(b"ERROR", err)
        kinds = [kind_of(m) for m in sysex_messages(capture)]
        self.assertIn("packet", kinds)
        self.assertNotIn("processed", kinds)
        lg = LogFile(log)
        self.assertEqual(lg.ending(),
                         "ended: interrupted during the update; the update thread was stopped and the ports closed, exit code 130")
        self.assertIn("summary requests=%d " % len(kinds), lg.text)

    def test_one_ctrl_c_while_the_pedal_is_written_warns_and_the_update_completes(self):
        d = outdir("interrupt-once")
        p, log, capture = self.start(d, ["--reply-delay", "2"])
        self.wait_for_writing(p)
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 0, err)
        self.assertTrue(out.endswith(b"Firmware update completed!\n"), out[-200:])
        self.assertIn(b"tarq-update: Ctrl-C: the update goes on. Stopping now: the pedal would be left erased but not "
                      b"fully written", err)
        self.assertIn("processed", [kind_of(m) for m in sysex_messages(capture)])

    def test_sigterm_while_the_pedal_is_written_stops_at_once(self):
        d = outdir("terminate")
        p, log, capture = self.start(d, ["--reply-delay", "4"])
        self.wait_for_writing(p)
        p.send_signal(signal.SIGTERM)
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 130, err)
        self.assertIn(b"tarq-update: interrupted; the update was stopped and the ports closed\n", err)
        self.assertNotIn(b"Ctrl-C:", err)

    def test_a_silent_identity_wait_says_what_it_waits_for(self):
        d = outdir("identity-wait")
        p, log, capture = self.start(d, ["--silent", "identity:1:1"])
        line = b""
        deadline = time.time() + HANG
        while b"waiting" not in line and time.time() < deadline:
            line = p.stdout.readline()
            if not line:
                break
        # Before the erasing one Ctrl-C stops at once.
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=HANG)
        self.assertRegex(line.decode(), r"^  waiting \d+ s for the pedal to answer the identity request "
                                        r"\(it may take up to 30 s\)$")
        self.assertEqual(p.returncode, 130, err)
        self.assertIn(b"tarq-update: the pedal: nothing was erased yet", err)
        self.assertNotIn(b"Ctrl-C:", err)


class CommandLine(unittest.TestCase):
    CASES = [
        (["--colour"], "unknown option '--colour'"),
        (["--in"], "--in needs a port name or number"),
        (["--probe"], "--probe goes with --list"),
        (["--simulated", "--link-speed", "3125"], "--link-speed does not apply to the simulated pedal inside "
                                                  "tarq-update, whose ports deliver at once (every packet would "
                                                  "time out); use --byte-link BYTES_PER_S"),
        (["--simulated", "--in", "nope"], "no MIDI input 'nope'; the MIDI inputs are:\n  1: Simulated Pedal"),
        (["--simulated", "--out", "9"], "no MIDI output '9'"),
        (["--simulated", "--model-code", "300"], "simulated pedal: --model-code must lie in 0..127"),
        (["--list", "--in", "1"], "--list takes no --in or --out"),
    ]

    def test_a_bad_command_line_exits_64_before_anything_is_sent_or_logged(self):
        state = outdir("bad-command-line-state")
        for args, message in self.CASES:
            with self.subTest(args=args):
                r = run(args, {"XDG_STATE_HOME": state})
                self.assertEqual(r.returncode, 64)
                self.assertIn(message, r.stderr.decode())
                self.assertIn("Try 'tarq-update --help'", r.stderr.decode())
                self.assertEqual(r.stdout, b"")
        self.assertEqual(os.listdir(state), [])

    def test_list_numbers_the_ports_as_in_and_out_take_them(self):
        r = run(["--simulated", "--list"])
        self.assertEqual(r.returncode, 0)
        self.assertEqual(r.stdout.decode(),
                         "MIDI inputs:\n  1: Simulated Pedal\nMIDI outputs:\n  1: Simulated Pedal\n")
        r = run(["--simulated", "--no-log", "--in", "1", "--out", "simulated ped"])
        self.assertEqual(r.returncode, 0, r.stderr)


class Log(unittest.TestCase):
    def test_an_unwritable_log_folder_is_said_at_the_start_and_the_update_goes_on(self):
        r = run(["--simulated"], {"XDG_STATE_HOME": "/dev/null/state"})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.decode().splitlines()[-1], "Firmware update completed!")
        err = r.stderr.decode().splitlines()
        self.assertTrue(err[0].startswith("tarq-update: the log could not be written: "), err)
        self.assertTrue(err[0].endswith("; the update goes on without a log"), err)
        self.assertEqual(sum("log could not be written" in l for l in err), 1, err)
        self.assertNotRegex(r.stderr.decode(), r"(?m)^log:")

    def test_a_log_file_that_cannot_be_written_is_refused_before_any_port_is_opened(self):
        d = outdir("unwritable-log")
        for path, reason in (("/nonexistent-folder/x/update.log", "No such file or directory"),
                             ("/dev/full", "No space left on device")):
            with self.subTest(path=path):
                capture = os.path.join(d, "capture.syx")
                r = run(["--simulated", "--log", path, "--capture", capture])
                self.assertEqual(r.returncode, 73, r.stderr)
                self.assertEqual(r.stdout, b"")
                self.assertEqual(r.stderr.decode(),
                                 "tarq-update: the log could not be written: cannot write %s: %s; nothing was opened "
                                 "or sent (give another --log FILE, or --no-log)\n" % (path, reason))
                self.assertFalse(os.path.exists(capture) and sysex_messages(capture))

    def test_the_state_folder_keeps_the_newest_20_logs(self):
        state = outdir("state-folder")
        folder = os.path.join(state, "tarq-updater")
        os.makedirs(folder)
        old = ["2020-01-01_00-00-%02d_tarq-updater.log" % i for i in range(25)]
        for name in old + ["notes.txt", "mine.log"]:
            open(os.path.join(folder, name), "w").close()
        r = run(["--simulated", "--normal-mode"], {"XDG_STATE_HOME": state})
        self.assertEqual(r.returncode, 12)
        files = sorted(os.listdir(folder))
        logs = [f for f in files if re.match(r"\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d_", f)]
        self.assertEqual(len(logs), 20)
        self.assertEqual(logs[:19], old[6:])
        self.assertTrue(logs[19].endswith("_tarq-update.log"))
        self.assertIn("notes.txt", files)
        self.assertIn("mine.log", files)
        self.assertIn(("log: " + os.path.join(folder, logs[19])).encode(), r.stderr)
        self.assertEqual(LogFile(os.path.join(folder, logs[19])).ending(), "ended: failed: the pedal is not in its version-up mode, exit code 12")


def placeholder_build():
    """Whether the images the build was configured with are the project's own placeholders."""
    project = os.path.join(os.path.dirname(os.path.abspath(ARGS.readme)), "resources")
    return all(os.path.exists(os.path.join(ARGS.resources, n)) and
               read(os.path.join(ARGS.resources, n)) == read(os.path.join(project, n))
               for n in (name + ".BIN" for name in REGIONS))


class Safety(unittest.TestCase):
    def test_placeholder_images_are_refused_for_a_real_port_before_any_port_is_opened(self):
        if not placeholder_build():
            self.skipTest("this build has a firmware set: it never asks")
        state = outdir("placeholder-state")
        for args in (["--in", "1", "--out", "1"], [], ["--progress", "plain"]):
            with self.subTest(args=args):
                r = run(args, {"XDG_STATE_HOME": state})
                self.assertEqual(r.returncode, 20, r.stderr)
                self.assertIn(b"placeholder images, not firmware", r.stderr)
                self.assertIn(b"would leave it unusable", r.stderr)
                self.assertIn(b"--placeholder-images", r.stderr)
                self.assertNotIn(b"ALSA lib", r.stderr)
                self.assertEqual(r.stdout, b"")
        self.assertEqual(os.listdir(state), [])
        # The simulated pedal needs no permission, and the log says which images were used.
        log = os.path.join(outdir("placeholder-simulated"), "update.log")
        r = run(["--simulated", "--in", "1", "--out", "1", "--log", log])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("images: the project's placeholders, not firmware", LogFile(log).text)

    def test_without_a_midi_service_one_line_says_so_and_alsa_stays_quiet(self):
        if os.path.exists("/dev/snd/seq"):
            self.skipTest("this machine has an ALSA sequencer")
        for args in (["--list"], ["--list", "--probe"], ["--in", "1", "--out", "1", "--placeholder-images"]):
            with self.subTest(args=args):
                r = run(args + ["--no-log"])
                self.assertEqual(r.returncode, 21, r.stderr)
                self.assertEqual(r.stdout, b"")
                lines = r.stderr.decode().splitlines()
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], r"^tarq-update: no MIDI service: the ALSA sequencer could not be opened "
                                           r"\(.*; is the snd-seq module loaded\?\)$")


class LostAnswers(unittest.TestCase):
    OWED = ("  an answer came after send 3 of the packet at 0x003000; waiting up to 4 s for the 2 answers the pedal may still "
            "send, so that a late one is not taken for the next packet's")
    QUIET = ("  the 2 answers still owed for the packet at 0x003000 did not come; waiting until the pedal has been "
             "quiet for 7 s (at most 14 s) before the next packet, so that a late one is not taken for its answer")

    def test_each_wait_after_a_resend_is_a_line_as_it_begins_in_both_modes_and_the_log(self):
        d = outdir("lost-answers")
        for progress in ("plain", "line"):
            with self.subTest(progress=progress):
                log = os.path.join(d, progress + ".log")
                r = run(["--simulated", "--in", "1", "--out", "1", "--log", log, "--progress", progress,
                         "--lose", "packet:4:2"])
                self.assertEqual(r.returncode, 0, r.stderr)
                lines = re.split(r"[\r\n]", r.stdout.decode().replace("\033[K", ""))
                waits = [l for l in lines if "waiting up to" in l or "quiet for" in l]
                self.assertEqual(waits, [self.OWED, self.QUIET])
                # After the resends they follow, each once. Plain lines give every resend; the
                # redrawn line shows the latest, and a send answered at once may never be drawn
                # before the wait that names it.
                resend = "packet at 0x003000 sent again, " + ("3 of 7" if progress == "plain" else "")
                resent = [n for n, l in enumerate(lines) if resend in l]
                self.assertTrue(resent, lines)
                self.assertLess(resent[-1], lines.index(self.OWED))
                self.assertLess(lines.index(self.OWED), lines.index(self.QUIET))
                lg = LogFile(log)
                told = [n for n, l in enumerate(lg.lines) if " wait: " in l]
                self.assertEqual([lg.lines[n].split(" wait: ", 1)[1] for n in told], [self.OWED.strip(), self.QUIET.strip()])
                answered = [n for n, l in enumerate(lg.lines) if re.search(r"address=0x003000 .*send=3 -> status=0", l)]
                self.assertEqual(len(answered), 1, lg.text)
                self.assertLess(answered[0], told[0])
                if progress == "plain":
                    # A line at each tenth of the whole, none passed over.
                    tenths = sorted({int(m.group(1)) // 10 for m in (re.match(r"^\s*(\d+)%  ", l) for l in lines) if m})
                    self.assertEqual(tenths, list(range(11)), lines)


class Probe(unittest.TestCase):
    def test_list_probe_marks_the_pedal_with_its_model_code_and_version(self):
        r = run(["--simulated", "--list", "--probe"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.decode().endswith(
            "Answers to the identity request:\n"
            '  input 1 "Simulated Pedal", output 1 "Simulated Pedal": model code 0x65, version 1.21\n'), r.stdout)

    def test_without_ports_the_one_pedal_found_is_updated(self):
        r = run(["--simulated", "--no-log"])
        self.assertEqual(r.returncode, 0, r.stderr)
        out = r.stdout.decode().splitlines()
        self.assertIn('tarq-update: found the pedal: input 1 "Simulated Pedal", output 1 "Simulated Pedal": '
                      "model code 0x65, version 1.21", out)
        self.assertEqual(out[-1], "Firmware update completed!")

    def test_without_a_device_that_answers_nothing_is_written_and_the_exit_is_64(self):
        d = outdir("probe-none")
        capture = os.path.join(d, "silent.syx")
        log = os.path.join(d, "silent.log")
        r = run(["--simulated", "--log", log, "--capture", capture, "--silent", "identity:*"])
        self.assertEqual(r.returncode, 64, r.stderr)
        self.assertIn(b"tarq-update: no pedal answered the identity request; nothing was written.", r.stderr)
        self.assertIn(b"MIDI outputs:\n  1: Simulated Pedal", r.stderr)
        self.assertEqual({kind_of(m) for m in sysex_messages(capture)}, {"identity"})
        # The log holds the requests the probe sent.
        lg = LogFile(log)
        self.assertIn("summary requests=%d " % len(sysex_messages(capture)), lg.text)
        self.assertEqual(lg.ending(), "ended: no single pedal to update; nothing was written, exit code 64")

    def test_the_only_device_that_answers_is_updated_and_refused_by_its_model_code(self):
        d = outdir("probe-other")
        capture = os.path.join(d, "other.syx")
        log = os.path.join(d, "other.log")
        r = run(["--simulated", "--log", log, "--capture", capture, "--model-code", "0x10"])
        self.assertEqual(r.returncode, 11, r.stderr)
        err = r.stderr.decode().splitlines()
        self.assertIn("ERROR: Illegal device connected.", err)
        self.assertIn("tarq-update: failed: the identity request, answered with model code 0x10: not a pedal this "
                      "update is for; nothing written yet", err)
        self.assertTrue(any(l.startswith("tarq-update: next: the device on these ports is not a pedal this update is "
                                         "for (it is for the pedals with model code 0x65 or 0x62)") for l in err), err)
        self.assertNotIn("--in and --out", r.stderr.decode())
        # The probe's identity request and the update's, both in the log.
        self.assertEqual([kind_of(m) for m in sysex_messages(capture)], ["identity", "identity"])
        lg = LogFile(log)
        self.assertIn("summary requests=2 ", lg.text)
        self.assertEqual(lg.ending(), "ended: failed: the device is not a pedal this updater knows, exit code 11")


class SimulatedLink(unittest.TestCase):
    def test_byte_link_carries_the_update_and_the_bridge_model_loses_the_tail(self):
        r = run(["--simulated", "--no-log", "--byte-link", "1000000"])
        self.assertEqual(r.returncode, 0, r.stderr)
        m = re.search(rb"byte link: (\d+) bytes sent, (\d+) crossed, (\d+) lost", r.stderr)
        self.assertIsNotNone(m, r.stderr)
        self.assertGreater(int(m.group(1)), sum(os.path.getsize(os.path.join(ARGS.resources, n + ".BIN")) for n in REGIONS))
        self.assertEqual(m.group(1), m.group(2))
        self.assertEqual(m.group(3), b"0")
        # One write per message into a 4096-byte buffer: every code packet loses its tail.
        r = run(["--simulated", "--no-log", "--byte-link", "1000000", "--bridge-model"])
        self.assertNotEqual(r.returncode, 0, r.stderr)
        m = re.search(rb"byte link: (\d+) bytes sent, (\d+) crossed, (\d+) lost", r.stderr)
        self.assertIsNotNone(m, r.stderr)
        self.assertGreater(int(m.group(3)), 0)


class Documentation(unittest.TestCase):
    def test_help_readme_and_manual_page_list_the_same_exit_codes(self):
        r = run(["--help"])
        self.assertEqual(r.returncode, 0)
        exit_codes = re.sub(r"\n {7}", " ", r.stdout.decode().split("Exit codes:")[1])  # meanings wrapped under themselves
        help_codes = re.findall(r"^\s+(\d+)  (.*)$", exit_codes, re.M)
        self.assertGreater(len(help_codes), 10)
        readme = read(ARGS.readme).decode().split("## Command-line updater")[1].split("\n## ")[0]
        readme_codes = re.findall(r"^\| (\d+) \| (.*) \|$", readme, re.M)
        manual = read(ARGS.manpage).decode().split(".SH EXIT STATUS")[1].split(".SH ")[0]
        manual_codes = [(code, meaning.replace("\\-", "-"))
                        for code, meaning in re.findall(r"^\.TP\n\.B (\d+)\n(.*)$", manual, re.M)]
        self.assertEqual(help_codes, readme_codes)
        self.assertEqual(help_codes, manual_codes)

    def test_help_and_manual_page_describe_the_same_options(self):
        r = run(["--help"])
        help_options = set(re.findall(r"^  (--[a-z-]+)", r.stdout.decode(), re.M))
        manual = read(ARGS.manpage).decode().split(".SH OPTIONS")[1].split(".SH ")[0]
        manual_options = {o.replace("\\-", "-") for o in re.findall(r"^\.TP\n\.B[IR]? ((?:\\-)+[a-z\\-]+)", manual, re.M)}
        self.assertGreater(len(help_options), 10)
        self.assertEqual(help_options, manual_options)
        readme = read(ARGS.readme).decode()
        for section in ("## Command-line updater", "## If an update fails"):
            self.assertIn(section, readme)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--outdir", required=True)
    parser.add_argument("--readme", required=True)
    parser.add_argument("--manpage", required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.outdir, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
