#!/usr/bin/env python3
"""The simulated-pedal updater driven as a person would: real clicks and key presses on a
(virtual) display, screenshots of each state, and the pedal's flash and capture checked at the
end. Run under Xvfb: on_virtual_display.sh e2e_update.py SCENARIO ...; --launcher runs the
program through another (Wine's runner, for the Windows build).

Every step waits for the program's own sign (a line it prints, a window or box that appears or
goes) before it acts; the limits are only there to end a hang, so a busy machine is slower,
never red."""

import argparse
import os
import re
import shlex
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from regions import REGIONS  # noqa: E402  (image name -> (address, size)), from the flash map

TITLE = "Tarq R3ux System v1.21 Updater"
# Only a hang takes this long.
HANG = 120
TITLE_BAR = 26
BORDER = 1
# Panel coordinates of what a person clicks.
EXECUTE = (390, 182)
EXIT = (450, 182)
# The framework-drawn close button, in window coordinates.
CLOSE_BUTTON = (490, 13)


LAUNCHER = []  # the words before the program's own, from --launcher


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Updater:
    def __init__(self, binary, outdir, name, options, state_home=None, env_extra=None):
        self.outdir = outdir
        self.name = name
        self.capture = os.path.join(outdir, name + ".syx")
        self.flash = os.path.join(outdir, name + "-flash.bin")
        self.log_path = os.path.join(outdir, name + ".log")
        for path in (self.capture, self.flash):
            if os.path.exists(path):
                os.remove(path)
        self.log_file = open(self.log_path, "w")
        args = LAUNCHER + [binary, "--capture", self.capture, "--flash-dump", self.flash] + options
        # The update logs go under the test's own folder, never the user's.
        env = dict(os.environ, XDG_STATE_HOME=state_home or os.path.join(outdir, "state"))
        env.update(env_extra or {})
        self.process = subprocess.Popen(args, stdout=self.log_file, stderr=subprocess.STDOUT, env=env)
        self.window = None
        self.others = set()  # the windows on screen before the updater's, none of them a box of its
        self.box = None  # the box on screen, and the name it was found by
        self.box_name = None
        self.origin = (0, 0)

    def log(self):
        with open(self.log_path) as f:
            return f.read()

    def wait_window(self, timeout=HANG):
        end = time.time() + timeout
        while time.time() < end:
            check(self.process.poll() is None, "the updater exited before its window appeared:\n" + self.log())
            found = visible_windows("^" + TITLE + "$")
            if found:
                self.window = found[0]
                self.others = set(visible_windows("")) - {self.window}
                self.origin = geometry(self.window)[:2]
                return
            time.sleep(0.1)
        raise Failure("no window titled '%s' appeared" % TITLE)

    def wait_box(self, title, timeout=HANG):
        """The geometry (x, y, width, height) of the box with that title, once it is on screen."""
        end = time.time() + timeout
        while time.time() < end:
            name = "^" + re.escape(title) + "$"
            found = [w for w in visible_windows(name) if w != self.window and w not in self.others]
            if found:
                self.box, self.box_name = found[0], name
                return geometry(self.box)
            check(self.process.poll() is None, "the updater exited before the box %r appeared:\n%s" % (title, self.log()))
            time.sleep(0.1)
        raise Failure("no box titled %r appeared" % title)

    def wait_box_gone(self, timeout=HANG):
        end = time.time() + timeout
        while time.time() < end:
            if self.box not in visible_windows(self.box_name):
                self.box = None
                return
            time.sleep(0.1)
        raise Failure("the box did not go")

    def execute(self):
        """Presses "Execute" until the update says it has begun. A press that came before the
        window could take it is pressed again; once the update runs, the button is disabled."""
        end = time.time() + HANG
        while time.time() < end:
            self.click_panel(EXECUTE)
            try:
                self.wait_log(r"^phase: identity\r?$", timeout=5)
                return
            except Failure:
                check(self.process.poll() is None, "the updater exited:\n" + self.log())
        raise Failure("the update did not begin:\n" + self.log())

    def click_until_exit(self, click):
        """Clicks (Exit, or the close button) until the program ends, and returns its exit code:
        the button is enabled by a message the update thread posts as it ends, which may come
        after its box has gone."""
        end = time.time() + HANG
        while time.time() < end:
            click()
            try:
                code = self.process.wait(timeout=1)
                self.log_file.close()
                return code
            except subprocess.TimeoutExpired:
                pass
        self.process.kill()
        raise Failure("the updater did not quit")

    def click_window(self, x, y):
        subprocess.run(["xdotool", "mousemove", str(self.origin[0] + x), str(self.origin[1] + y), "click", "1"],
                       check=True)

    def click_panel(self, point):
        self.click_window(BORDER + point[0], BORDER + TITLE_BAR + point[1])

    def press_return(self):
        subprocess.run(["xdotool", "key", "Return"], check=True)
    def screenshot(self, label, area=None):
        """The window and whatever box is over it, or the area (x, y, width, height) of the screen."""
        path = os.path.join(self.outdir, "%s-%s.png" % (self.name, label))
        whole = path + ".root.png"
        subprocess.run(["import", "-window", "root", whole], check=True)
        x, y, width, height = area or (self.origin[0], self.origin[1], 502, 238)
        subprocess.run(["convert", whole, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage", path], check=True)
        os.remove(whole)
        return path

    def wait_log(self, pattern, timeout=HANG):
        end = time.time() + timeout
        while time.time() < end:
            match = re.search(pattern, self.log(), re.M)
            if match:
                return match
            check(self.process.poll() is None, "the updater exited while waiting for %r:\n%s" % (pattern, self.log()))
            time.sleep(0.05)
        raise Failure("waited %ds for %r; log:\n%s" % (timeout, pattern, self.log()))

    def wait_exit(self, timeout):
        try:
            code = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise Failure("the updater did not quit within %ss" % timeout)
        self.log_file.close()
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def messages(self):
        """The .syx capture split into messages."""
        with open(self.capture, "rb") as f:
            data = f.read()
        out, start = [], None
        for i, byte in enumerate(data):
            if byte == 0xF0:
                start = i
            elif byte == 0xF7 and start is not None:
                out.append(data[start:i + 1])
                start = None
        return out


def visible_windows(name):
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                          capture_output=True, text=True).stdout.split()


def geometry(window):
    shell = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True).stdout
    values = dict(line.split("=") for line in shell.split())
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def function_of(message):
    return message[4] if message[1] == 0x52 and len(message) > 4 else message[1]


def local_path(printed):
    """A path the program printed, as this script can open it: under Wine a Windows path."""
    if LAUNCHER and re.match(r"^[A-Za-z]:\\", printed):
        return subprocess.run(LAUNCHER + ["winepath", "-u", printed], capture_output=True, text=True,
                              check=True).stdout.strip()
    return printed


def ending(log):
    """How the program said the update ended: the outcome in the log's words, the bytes acknowledged and their total."""
    match = re.search(r"^end: (.*); (\d+) of (\d+) bytes acknowledged\r?$", log, re.M)
    check(match, "no end line in the output:\n" + log)
    return match.group(1), int(match.group(2)), int(match.group(3))


def scenario_full_update(binary, resources, outdir):
    images = {name: open(os.path.join(resources, name + ".BIN"), "rb").read() for name in REGIONS}
    total = sum(len(data) for data in images.values())

    updater = Updater(binary, outdir, "full-update", ["--reply-delay", "3"])
    try:
        updater.wait_window()
        shots = [updater.screenshot("before")]
        updater.execute()
        # MAIN, the largest image, is written last: the bar is well under way.
        updater.wait_log(r"^phase: writing MAIN\r?$")
        shots.append(updater.screenshot("during"))
        if "box:" in updater.log():
            print("note: the update ended before the 'during' screenshot was taken")
        updater.wait_log(r'box: info "" "Firmware update completed!"')
        updater.wait_box("")
        shots.append(updater.screenshot("completed-box"))
        updater.press_return()
        updater.wait_box_gone()
        shots.append(updater.screenshot("after"))
        # "Execute" is disabled now: pressing it must start nothing (the capture below shows
        # one identity request), and "Exit" then quits.
        updater.click_panel(EXECUTE)
        code = updater.click_until_exit(lambda: updater.click_panel(EXIT))
    finally:
        updater.kill()

    log = updater.log()
    check(code == 0, "exit code %d" % code)
    check(log.count("box:") == 1, "expected exactly one box:\n" + log)
    check(ending(log) == ("completed", total, total), "the update must end completed with %d/%d bytes: %s" % (total, total, ending(log)))

    # The window's update log, where the program said it went.
    match = re.search(r"^log: (.*_tarq-updater-simulated(?:-\d+)?\.log)\r?$", log, re.M)
    check(match, "no log file named:\n" + log)
    with open(local_path(match.group(1))) as f:
        update_log = f.read()
    for expected in ('reply=identity model=0x65 accepted version="1.21"', 'box icon=info title="" text="Firmware update completed!"',
                     "\nended: completed\n"):
        check(expected in update_log, "the update log lacks %r:\n%s" % (expected, update_log))
    acknowledged = sum(int(n) for n in re.findall(r"^region=\w+ packets=\d+ bytes=(\d+)", update_log, re.M))
    check(acknowledged == total, "the log's regions count %d bytes, not %d" % (acknowledged, total))

    with open(updater.flash, "rb") as f:
        flash = f.read()
    check(len(flash) == 0x400000, "flash dump is %d bytes" % len(flash))
    for name, (address, size) in REGIONS.items():
        data = images[name]
        check(flash[address:address + len(data)] == data, "%s is not in its region" % name)
        check(flash[address + len(data):address + size] == b"\xff" * (size - len(data)),
              "%s's region is not erased after the image" % name)

    messages = updater.messages()
    functions = [function_of(m) for m in messages]
    check(messages[0] == bytes([0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7]), "the first message is not the identity request")
    check(functions.count(0x7E) == 1, "Execute after the update must send nothing")
    check(functions.count(0x0A) == 5 and functions[-1] == 0x04, "five erases and the processed notice last")
    print("full update: %d bytes written, %d messages; screenshots: %s" % (total, len(messages), ", ".join(shots)))


def scenario_normal_mode(binary, resources, outdir):
    # A state folder that cannot be made (a file is in its way): the run goes on, and says so.
    blocked = os.path.join(outdir, "state-is-a-file")
    open(blocked, "w").close()
    updater = Updater(binary, outdir, "normal-mode", ["--normal-mode"], state_home=blocked)
    try:
        updater.wait_window()
        updater.execute()
        updater.wait_log(r'box: warning "ERROR" "Please set the Version-up mode\."')
        updater.wait_box("ERROR")
        shot = updater.screenshot("box")
        updater.press_return()
        updater.wait_box_gone()
        code = updater.click_until_exit(lambda: updater.click_panel(EXIT))
    finally:
        updater.kill()

    check(code == 0, "exit code %d" % code)
    functions = [function_of(m) for m in updater.messages()]
    check(functions == [0x7E, 0x01], "only the identity and version-up requests may be sent, got %s" % functions)
    # The total stays the images' total though nothing was written.
    total = sum(os.path.getsize(os.path.join(resources, name + ".BIN")) for name in REGIONS)
    check(ending(updater.log()) == ("failed: the pedal is not in its version-up mode", 0, total),
          "the update must end in normal mode with no byte written: %s" % (ending(updater.log()),))
    check(re.search(r"^log: not written: cannot make the folder %s/tarq-updater: " % re.escape(blocked), updater.log(), re.M),
          "the log's failure must be reported:\n" + updater.log())
    print("normal mode: the update stopped before any erase; screenshot: " + shot)


def scenario_packet_time_out(binary, resources, outdir):
    # The pedal never answers its fifth code packet, after four were written: the time-out box,
    # then the box that says what the pedal now holds, what to do and where the log is.
    total = sum(os.path.getsize(os.path.join(resources, name + ".BIN")) for name in REGIONS)
    updater = Updater(binary, outdir, "packet-time-out", ["--silent", "packet:5:7"])
    try:
        updater.wait_window()
        updater.execute()
        updater.wait_box("ERROR")
        shots = [updater.screenshot("error-box")]
        updater.press_return()
        updater.wait_box_gone()
        area = updater.wait_box("The pedal after this error")
        shots.append(updater.screenshot("next-step-box", area))
        updater.press_return()
        updater.wait_box_gone()
        code = updater.click_until_exit(lambda: updater.click_panel(EXIT))
    finally:
        updater.kill()

    check(code == 0, "exit code %d" % code)
    out = updater.log()
    check(re.search(r'^box: warning "ERROR" "Time out error\(4\)"', out, re.M), "no time-out box:\n" + out)
    follow_up = re.search(r'^box: info "The pedal after this error" "(.*?)"\r?$', out, re.M | re.S)
    check(follow_up, "no second box:\n" + out)
    said = follow_up.group(1)
    for part in ("The pedal: erased but not fully written",
                 "Next: check the MIDI cable and the ports chosen, leave the pedal switched on",
                 "Failed: the code packet of region BOOT at flash address 0x004000, sent seven times without an answer",
                 "Every request and answer is in the log:"):
        check(part in said, "the second box does not say %r:\n%s" % (part, said))
    check(ending(out) == ("failed: a code packet unanswered after seven sends", 4 * 4096, total),
          "the update must end at the fifth packet with four written: %s" % (ending(out),))
    functions = [function_of(m) for m in updater.messages()]
    check(functions.count(0x02) == 4 + 7 and 0x04 not in functions,
          "four packets written, the fifth sent seven times, and no processed notice: %d packets sent" % functions.count(0x02))
    print("packet time-out: both boxes shown; screenshots: " + ", ".join(shots))


def quit_during_box(binary, outdir, name, options, wait_pattern, close):
    updater = Updater(binary, outdir, name, options)
    try:
        updater.wait_window()
        updater.execute()
        updater.wait_log(wait_pattern)
        updater.wait_box("ERROR")
        check(updater.process.poll() is None, "the updater quit by itself")
        close(updater)
        started = time.time()
        code = updater.wait_exit(HANG)
        took = time.time() - started
    finally:
        updater.kill()
    # Exit code 0 also says the update thread stopped within the panel's 2000 ms: one that JUCE
    # has to kill at shut-down aborts the process.
    check(code == 0, "exit code %d (a thread killed at shut-down aborts the process):\n%s" % (code, updater.log()))
    print("%s: quit in %.2fs" % (name, took))


def wm_close(tool):
    return lambda updater: subprocess.run([tool, updater.window], check=True)


QUESTION = 'question: "Update in progress" "An update is running. Closing now stops it with the pedal\'s firmware ' \
           'half written, and the pedal cannot be used until a new update completes." ["Close anyway" / "Keep updating"]'


def click_close_anyway(box):
    """The box's buttons sit side by side, centred near its foot: "Close anyway" is the left one."""
    x, y, width, height = box
    subprocess.run(["xdotool", "mousemove", str(x + width // 2 - 50), str(y + height - 28), "click", "1"], check=True)


def ask_mid_update(binary, outdir, name, close):
    """Starts an update, closes the window mid-way and waits for the question.

    The close comes once the version-up phase has begun: the window's watch has then heard the
    update start (the phase lines are printed by a follower ahead of it). The first erase takes
    10 s, so the update is still under way whenever the close arrives."""
    updater = Updater(binary, outdir, name, ["--reply-delay", "3", "--busy", "erase:1:10000"])
    updater.wait_window()
    updater.execute()
    updater.wait_log(r"^phase: version-up\r?$")
    close(updater)
    updater.wait_log(re.escape(QUESTION))
    box = updater.wait_box("Update in progress")
    check(updater.process.poll() is None, "the updater quit without waiting for the answer")
    return updater, box


def scenario_close_during_update(binary, resources, outdir, tool):
    for name, close in (("close-button-during-update", lambda updater: updater.click_window(*CLOSE_BUTTON)),
                        ("window-manager-close-during-update", wm_close(tool))):
        # "Close anyway": the update stops and the program ends at once.
        updater, box = ask_mid_update(binary, outdir, name, close)
        try:
            shot = updater.screenshot("question", box)
            click_close_anyway(box)
            started = time.time()
            code = updater.wait_exit(HANG)
            took = time.time() - started
        finally:
            updater.kill()
        log = updater.log()
        check('answer: "Close anyway"' in log, "the answer was not \"Close anyway\":\n" + log)
        check("box:" not in log, "no box may follow:\n" + log)
        # Exit code 0 also says the update thread stopped within the panel's 2000 ms.
        check(code == 0, "exit code %d (a thread killed at shut-down aborts the process):\n%s" % (code, log))
        # The end line keeps the images' total; the log, read once the window has gone, names
        # no exit code (the program's is 0) and no "Exit" to press.
        everything = sum(os.path.getsize(os.path.join(resources, n + ".BIN")) for n in REGIONS)
        check(ending(log)[2] == everything, "the end line's total is not the images' %d: %s" % (everything, ending(log)))
        match = re.search(r"^log: (.*_tarq-updater-simulated(?:-\d+)?\.log)\r?$", log, re.M)
        check(match, "no log file named:\n" + log)
        with open(local_path(match.group(1))) as f:
            last = f.read().splitlines()[-2:]
        check(last[1] == "ended: interrupted during the update; the update thread was stopped and the ports closed"
              and last[0].startswith("next: ") and "start the updater again" in last[0] and '"Exit"' not in last[0],
              "the log's last lines:\n" + "\n".join(last))
        print("%s: asked (screenshot %s), closed anyway in %.2fs" % (name, shot, took))

    # "Keep updating", the default a Return key takes: the update goes on to the end, and the
    # close button then quits at once.
    images = [open(os.path.join(resources, name + ".BIN"), "rb").read() for name in REGIONS]
    total = sum(len(data) for data in images)
    updater, _ = ask_mid_update(binary, outdir, "keep-updating", lambda updater: updater.click_window(*CLOSE_BUTTON))
    try:
        updater.press_return()
        updater.wait_log(r'answer: "Keep updating"')
        updater.wait_box_gone()
        updater.wait_log(r'box: info "" "Firmware update completed!"')
        updater.wait_box("")
        shot = updater.screenshot("completed")
        updater.press_return()
        updater.wait_box_gone()
        code = updater.click_until_exit(lambda: updater.click_window(*CLOSE_BUTTON))
    finally:
        updater.kill()
    log = updater.log()
    check(code == 0, "exit code %d" % code)
    check(log.count("question:") == 1, "closing after the update must not ask:\n" + log)
    check(ending(log) == ("completed", total, total), "the update did not complete: %s" % (ending(log),))
    with open(updater.flash, "rb") as f:
        flash = f.read()
    for name, data in zip(REGIONS, images):
        address = REGIONS[name][0]
        check(flash[address:address + len(data)] == data, "%s is not in its region" % name)
    print("keep updating: the update completed (screenshot %s), then the close button quit at once" % shot)


def scenario_close_during_box(binary, resources, outdir, tool):
    quit_during_box(binary, outdir, "window-manager-close-during-box", ["--status", "erase:2:255"],
                r'box: warning "ERROR" "Transfer error occurred\."', wm_close(tool))


class PrivateLogind:
    """A bus of the test's own with python3-dbusmock's logind on it, for the program as its
    system bus (no root, no system bus needed)."""

    def __init__(self, system_python, outdir):
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
        self.address = self.bus.stdout.readline().decode().strip()
        check(self.address, "dbus-daemon gave no address")
        self.mock = subprocess.Popen([system_python, "-m", "dbusmock", "--template", "logind",
                                      "-l", os.path.join(outdir, "logind-mock.log")],
                                     env=dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=self.address),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL)
        end = time.time() + 60
        while self.inhibitors() is None:
            check(self.mock.poll() is None and time.time() < end, "the logind mock did not come up")
            time.sleep(0.1)

    def inhibitors(self):
        """What the mock lists as (what, who, why, mode); None while it does not answer."""
        r = subprocess.run(["dbus-send", "--bus=" + self.address, "--print-reply", "--dest=org.freedesktop.login1",
                            "/org/freedesktop/login1", "org.freedesktop.login1.Manager.ListInhibitors"],
                           capture_output=True, text=True)
        if r.returncode != 0:
            return None
        return [tuple(re.findall(r'string "(.*)"', block)[:4]) for block in re.findall(r"struct \{(.*?)\}", r.stdout, re.S)]

    def wait_inhibitors(self, wanted, updater, timeout=HANG):
        end = time.time() + timeout
        while True:
            found = self.inhibitors()
            if found == wanted:
                return
            check(time.time() < end, "the mock lists %r, not %r; log:\n%s" % (found, wanted, updater.log()))
            time.sleep(0.05)

    def close(self):
        for p in (self.mock, self.bus):
            p.terminate()
            p.wait()
        self.bus.stdout.close()


HOLD = [("sleep:shutdown:idle:handle-lid-switch", "TARQ Effector System Updater",
         "writing the pedal's firmware: stopping now leaves the pedal unusable", "block")]


def scenario_system_hold(binary, outdir, system_python):
    """The window holds the computer from the first erase; "Close anyway" lets go as the program
    ends, and an update kept to its end lets go while its completion box is still up."""
    logind = PrivateLogind(system_python, outdir)
    bus = {"DBUS_SYSTEM_BUS_ADDRESS": logind.address}

    def held_and_asked(updater):
        """Begins the update, sees the computer held, and presses the close button: the question's box."""
        updater.wait_window()
        updater.execute()
        updater.wait_log(r"hold: the computer is kept awake until the update ends")
        logind.wait_inhibitors(HOLD, updater)
        updater.click_window(*CLOSE_BUTTON)
        updater.wait_log(re.escape(QUESTION))
        return updater.wait_box("Update in progress")

    try:
        updater = Updater(binary, outdir, "hold-close-anyway", ["--reply-delay", "3"], env_extra=bus)
        try:
            box = held_and_asked(updater)
            logind.wait_inhibitors(HOLD, updater)
            click_close_anyway(box)
            code = updater.wait_exit(HANG)
        finally:
            updater.kill()
        check(code == 0, "exit code %d" % code)
        check(logind.inhibitors() == [], "a hold outlived the program: %r" % logind.inhibitors())
        print("hold-close-anyway: one inhibitor while writing, none after \"Close anyway\"")

        updater = Updater(binary, outdir, "hold-keep-updating", ["--reply-delay", "3"], env_extra=bus)
        try:
            held_and_asked(updater)
            updater.press_return()
            updater.wait_log(r'answer: "Keep updating"')
            updater.wait_log(r'box: info "" "Firmware update completed!"')
            logind.wait_inhibitors([], updater)
            check(updater.process.poll() is None, "the program ended before its completion box was answered")
            updater.wait_box("")
            updater.press_return()
            updater.wait_box_gone()
            code = updater.click_until_exit(lambda: updater.click_panel(EXIT))
        finally:
            updater.kill()
        check(code == 0, "exit code %d" % code)
        log = updater.log()
        check(log.count("hold: ") == 1, "the hold is said once:\n" + log)
        print("hold-keep-updating: let go at the completion, the box still up")
    finally:
        logind.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=["full-update", "normal-mode", "packet-time-out", "close-during-update",
                                             "close-during-box", "system-hold"])
    parser.add_argument("--updater", required=True)
    parser.add_argument("--resources", required=True)
    parser.add_argument("--outdir", required=True)
    parser.add_argument("--wm-close", default="")
    parser.add_argument("--launcher", default="")
    parser.add_argument("--system-python", default="/usr/bin/python3", help="a Python with python3-dbusmock")
    args = parser.parse_args()
    LAUNCHER.extend(shlex.split(args.launcher))
    os.makedirs(args.outdir, exist_ok=True)
    if args.wm_close:
        subprocess.run([args.wm_close, "--prepare"], check=True)

    try:
        if args.scenario == "full-update":
            scenario_full_update(args.updater, args.resources, args.outdir)
        elif args.scenario == "normal-mode":
            scenario_normal_mode(args.updater, args.resources, args.outdir)
        elif args.scenario == "packet-time-out":
            scenario_packet_time_out(args.updater, args.resources, args.outdir)
        elif args.scenario == "system-hold":
            scenario_system_hold(args.updater, args.outdir, args.system_python)
        elif args.scenario == "close-during-update":
            scenario_close_during_update(args.updater, args.resources, args.outdir, args.wm_close)
        else:
            scenario_close_during_box(args.updater, args.resources, args.outdir, args.wm_close)
    except Failure as failure:
        print("FAIL: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
