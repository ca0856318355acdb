#!/usr/bin/python3
"""The computer's hold as the system sees it: tarq-update --simulated against a logind modelled
by python3-dbusmock on a private bus of its own (given to the program as its system bus), no
root needed. From the first erase the mock lists exactly one inhibitor with the updater's words;
whatever the ending, none once it is over; none ever for an update that ends before the first
erase; with no bus at all the update completes and says once that it could not hold the computer.

    system_hold_end_to_end.py --program build/tarq-update --outdir DIR [unittest names...]

Runs with the system's Python (/usr/bin/python3): Debian's dbusmock and dbus modules live there.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

import dbus

ARGS = None

WHAT = "sleep:shutdown:idle:handle-lid-switch"
WHO = "TARQ Effector System Updater"
WHY = "writing the pedal's firmware: stopping now leaves the pedal unusable"
HELD = b"tarq-update: the computer is kept awake until the update ends"
NOT_HELD = b"tarq-update: the computer could not be kept awake ("
# Only a hang waits this long; every wait below ends on an event.
HANG = 120
# The pedal takes this long over the first erase: the update is still writing when the mock is
# asked, however slowly the machine runs the program up to there.
FIRST_ERASE_BUSY = ["--busy", "erase:1:4000"]


def outdir(name):
    path = os.path.join(ARGS.outdir, name)
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class PrivateLogind:
    """A bus of the test's own with dbusmock's logind on it."""

    def __init__(self, d):
        self.bus_process = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                            stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.address = self.bus_process.stdout.readline().decode().strip()
        if not self.address:
            raise RuntimeError("dbus-daemon gave no address")
        env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address)
        self.mock_log = os.path.join(d, "logind-mock.log")
        self.mock = subprocess.Popen([sys.executable, "-m", "dbusmock", "--template", "logind", "-l", self.mock_log],
                                     env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        self.bus = dbus.bus.BusConnection(self.address)
        deadline = time.time() + HANG
        while not self.bus.name_has_owner("org.freedesktop.login1"):
            if self.mock.poll() is not None or time.time() > deadline:
                raise RuntimeError("the logind mock did not come up")
            time.sleep(0.05)  # polled until the mock owns its name
        # The mock takes its name before it opens its log and loads the template; it answers a
        # call only once both are done.
        self.inhibitors()

    def inhibitors(self):
        manager = dbus.Interface(self.bus.get_object("org.freedesktop.login1", "/org/freedesktop/login1"),
                                 "org.freedesktop.login1.Manager")
        return [tuple(str(x) for x in i[:4]) for i in manager.ListInhibitors()]

    def inhibit_calls(self):
        with open(self.mock_log) as f:
            return sum(1 for line in f if " Inhibit " in line)

    def close(self):
        for p in (self.mock, self.bus_process):
            p.terminate()
            p.wait(timeout=HANG)
        self.bus_process.stdout.close()


def start(d, bus_address, extra=()):
    log = os.path.join(d, "update.log")
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(d, "state"))
    env.pop("DISPLAY", None)
    env["DBUS_SYSTEM_BUS_ADDRESS"] = bus_address
    p = subprocess.Popen([ARGS.program, "--simulated", "--in", "1", "--out", "1", "--log", log] + list(extra),
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
    return p, log


def read_until(p, wanted):
    """Standard output up to and including the first line that starts with wanted."""
    seen = b""
    while True:
        line = p.stdout.readline()
        if not line:
            raise AssertionError("the program's output ended before %r:\n%s" % (wanted, seen.decode(errors="replace")))
        seen += line
        if line.startswith(wanted):
            return seen


def read(path):
    with open(path, "rb") as f:
        return f.read()


class WithLogind(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.logind = PrivateLogind(outdir("logind"))

    @classmethod
    def tearDownClass(cls):
        cls.logind.close()

    def assertHeldOnce(self):
        self.assertEqual(self.logind.inhibitors(), [(WHAT, WHO, WHY, "block")])

    def test_a_completed_update_is_held_from_the_first_erase_and_let_go(self):
        d = outdir("completed")
        p, log = start(d, self.logind.address, FIRST_ERASE_BUSY)
        seen = read_until(p, HELD)
        self.assertIn(b"tarq-update: erasing the pedal's flash", seen)
        self.assertHeldOnce()
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 0, err)
        self.assertTrue(out.endswith(b"Firmware update completed!\n"), out[-300:])
        self.assertEqual(self.logind.inhibitors(), [])
        self.assertEqual((seen + out).count(HELD), 1)
        self.assertNotIn(NOT_HELD, seen + out)
        text = read(log)
        self.assertEqual(text.count(b"the computer is kept awake until the update ends"), 1)

    def test_a_failure_mid_write_lets_go(self):
        d = outdir("failed")
        # A packet never answered: seven sends, a second each, then "Time out error(4)".
        p, log = start(d, self.logind.address, ["--silent", "packet:5:7"])
        read_until(p, HELD)
        self.assertHeldOnce()
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 4, err)
        self.assertIn(b"ERROR: Time out error(4)", err)
        self.assertEqual(self.logind.inhibitors(), [])

    def test_a_ctrl_c_stop_lets_go(self):
        d = outdir("interrupted")
        p, log = start(d, self.logind.address, FIRST_ERASE_BUSY + ["--reply-delay", "4"])
        read_until(p, HELD)
        self.assertHeldOnce()
        p.send_signal(signal.SIGINT)
        line = p.stderr.readline()
        if line.startswith(b"JUCE v"):  # a debug build of JUCE names itself first
            line = p.stderr.readline()
        self.assertTrue(line.startswith(b"tarq-update: Ctrl-C: the update goes on."), line)
        self.assertHeldOnce()
        p.send_signal(signal.SIGINT)
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 130, err)
        self.assertEqual(self.logind.inhibitors(), [])

    def test_an_update_that_ends_before_the_first_erase_takes_nothing(self):
        for name, extra, code in (("refused", ["--status", "versionup:1:255"], 10),
                                  ("not-a-pedal", ["--model-code", "0x10"], 11)):
            with self.subTest(name):
                calls = self.logind.inhibit_calls()
                d = outdir("before-erase-" + name)
                p, log = start(d, self.logind.address, extra)
                out, err = p.communicate(timeout=HANG)
                self.assertEqual(p.returncode, code, err)
                self.assertNotIn(b"kept awake", out + err)
                self.assertEqual(self.logind.inhibit_calls(), calls, "no hold was asked for")
                self.assertEqual(self.logind.inhibitors(), [])

    def test_a_closed_terminal_while_writing_changes_nothing_and_the_log_says_so(self):
        d = outdir("hangup")
        p, log = start(d, self.logind.address, FIRST_ERASE_BUSY)
        read_until(p, HELD)
        # The terminal goes: the signal, and nothing reads what the program writes any more.
        p.send_signal(signal.SIGHUP)
        p.stdout.close()
        p.stderr.close()
        self.assertHeldOnce()
        self.assertEqual(p.wait(timeout=HANG), 0)
        self.assertEqual(self.logind.inhibitors(), [])
        text = read(log)
        self.assertIn(b"the terminal went away (SIGHUP) while the pedal was being written: the update goes on", text)
        self.assertIn(b"ended: completed", text)

    def test_a_closed_terminal_before_the_erasing_stops_the_update(self):
        d = outdir("hangup-early")
        calls = self.logind.inhibit_calls()
        # The identity request unanswered for its whole wait: the hang-up comes first.
        p, log = start(d, self.logind.address, ["--silent", "identity:1:1"])
        line = b""
        while b"identity" not in line.lower():
            line = p.stdout.readline()
            self.assertTrue(line, "the update never reached the identity request")
        p.send_signal(signal.SIGHUP)
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 130, err)
        self.assertEqual(self.logind.inhibit_calls(), calls)
        self.assertIn(b"the terminal went away (SIGHUP) before the pedal was written: the update stops", read(log))


class WithoutABus(unittest.TestCase):
    def test_without_a_system_bus_the_update_completes_and_says_so_once(self):
        d = outdir("no-bus")
        p, log = start(d, "unix:path=" + os.path.join(d, "no-bus-here"))
        out, err = p.communicate(timeout=HANG)
        self.assertEqual(p.returncode, 0, err)
        self.assertTrue(out.endswith(b"Firmware update completed!\n"), out[-300:])
        self.assertEqual(out.count(NOT_HELD), 1, out)
        self.assertEqual((out + err).count(b"could not be kept awake"), 1)
        self.assertEqual(read(log).count(b"the computer could not be kept awake (no system bus"), 1)

    def test_a_bus_without_logind_is_said_once_and_the_update_completes(self):
        d = outdir("no-logind")
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        try:
            address = bus.stdout.readline().decode().strip()
            p, log = start(d, address)
            out, err = p.communicate(timeout=HANG)
        finally:
            bus.terminate()
            bus.wait(timeout=HANG)
            bus.stdout.close()
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(out.count(NOT_HELD), 1, out)
        self.assertIn(b"the computer could not be kept awake (no logind on the system bus", read(log))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--outdir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
