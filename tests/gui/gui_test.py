#!/usr/bin/python3
"""End-to-end tests of the real program in a real X server.

Run by run_gui_test, which provides the X server (DISPLAY) and a D-Bus session
for the accessibility bus. The tests read the windows through AT-SPI and act
with real input from xdotool: a control that opens a modal box must get a real
click, since an AT-SPI action would wait for the box to close. Every test runs
the program in fresh state and runtime folders.
"""
import contextlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

import gi

gi.require_version("Pango", "1.0")
gi.require_version("PangoCairo", "1.0")
import pyatspi  # noqa: E402
from gi.repository import Pango, PangoCairo  # noqa: E402
# Roles are compared as values: the names AT-SPI gives them for display
# changed between releases ("push button" became "button"), as a screen
# reader speaks them (BUTTON).
from pyatspi import (  # noqa: E402
    ROLE_ALERT, ROLE_CHECK_BOX, ROLE_COMBO_BOX, ROLE_DIALOG, ROLE_FILLER, ROLE_FRAME,
    ROLE_LABEL, ROLE_MENU_ITEM, ROLE_PANEL, ROLE_PUSH_BUTTON,
    ROLE_RADIO_BUTTON, ROLE_SLIDER, ROLE_SPIN_BUTTON, ROLE_TEXT,
)

BUILD_DIR = os.environ["KORVAN_BUILD_DIR"]
KORVAN = os.path.join(BUILD_DIR, "korvan")
PROBE = os.path.join(BUILD_DIR, "clocksim_probe")
TITLE = "Korvan - Tavo"
BUILT_IN_DEVICES = ["Tavo Vireo 7950 XT", "Tavo Aster 760M Integrated", "Tavo Corsa 5300"]
CLOCK = re.compile(r"^\d+\.\d\d$")
BUTTON = "(push )?button"
VOLTS = re.compile(r"^\d+\.\d\d\d$")

# The main dialog's template: what each control is called through the
# accessibility interface (a field after the label before it on its line,
# else its group box; a spin after the field it steps), its role, and its
# rectangle in dialog units. The
# device list's rectangle is its closed height, as an edit field's.
MAIN_DIALOG = [
    (ROLE_PUSH_BUTTON, "Set Clocks", 143, 127, 132, 15),
    (ROLE_PUSH_BUTTON, "Restore Default Clocks", 143, 144, 132, 15),
    (ROLE_SPIN_BUTTON, "Core Clock", 58, 36, 55, 15),
    (ROLE_SPIN_BUTTON, "Core Clock", 194, 51, 55, 15),
    (ROLE_COMBO_BOX, "Device:", 40, 7, 235, 14),
    (ROLE_CHECK_BOX, "Same Clock Settings for All Devices", 11, 200, 126, 11),
    (ROLE_RADIO_BUTTON, "2D Clocks", 11, 214, 49, 10),
    (ROLE_RADIO_BUTTON, "3D Clocks", 11, 226, 49, 10),
    (ROLE_CHECK_BOX, "Manual Fan Speed Control", 23, 150, 99, 10),
    (ROLE_SLIDER, "Fan Speed Settings", 11, 162, 124, 19),
    (ROLE_TEXT, "RPM", 39, 130, 92, 14),
    (ROLE_PANEL, "Engine Settings", 7, 24, 132, 89),
    (ROLE_PANEL, "Memory Settings", 143, 24, 132, 101),
    (ROLE_LABEL, "Core Clock", 12, 39, 41, 8),
    (ROLE_LABEL, "Core Voltage", 12, 59, 41, 8),
    (ROLE_TEXT, "Core Voltage", 58, 56, 55, 15),
    (ROLE_LABEL, "Core Clock", 148, 54, 41, 8),
    (ROLE_LABEL, "Core Voltage", 148, 74, 41, 8),
    (ROLE_TEXT, "Core Voltage", 194, 71, 55, 15),
    (ROLE_LABEL, "I/O Voltage", 148, 94, 41, 8),
    (ROLE_TEXT, "I/O Voltage", 194, 91, 55, 15),
    (ROLE_PANEL, "Fan Speed Settings", 7, 116, 132, 70),
    (ROLE_LABEL, "RPM", 17, 132, 17, 8),
    (ROLE_PANEL, "Core Clock", 122, 36, 10, 14),
    (ROLE_PANEL, "Core Voltage", 122, 56, 11, 14),
    (ROLE_PANEL, "Core Clock", 258, 51, 11, 14),
    (ROLE_PANEL, "Core Voltage", 258, 71, 11, 14),
    (ROLE_PANEL, "I/O Voltage", 258, 91, 11, 14),
    (ROLE_LABEL, "Device:", 13, 9, 26, 8),
    (ROLE_PUSH_BUTTON, "Restore Default Memory Clock", 150, 108, 119, 12),
    (ROLE_PUSH_BUTTON, "Restore Default Engine Clock", 14, 96, 119, 12),
    (ROLE_PUSH_BUTTON, "Get Clock Info", 143, 161, 132, 15),
    (ROLE_FILLER, "", 155, 179, 109, 58),
    (ROLE_PANEL, "Options", 7, 187, 132, 51),
    (ROLE_CHECK_BOX, "Auto Update", 73, 214, 55, 10),
    (ROLE_LABEL, "Core VDDCI", 12, 79, 41, 8),
    (ROLE_TEXT, "Core VDDCI", 58, 76, 55, 15),
    (ROLE_PANEL, "Core VDDCI", 122, 76, 11, 14),
    (ROLE_TEXT, "Memory Settings", 149, 34, 119, 13),
]
MAIN_DIALOG_SIZE = (281, 247)
# A group box is a panel, the container a reader names as the focus enters it.
GROUP_BOXES = ["Engine Settings", "Fan Speed Settings", "Memory Settings", "Options"]


def wait_for(condition, what, timeout=10.0):
    """Polls `condition` until it gives a true value, which it returns."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # an accessible object that went away mid-read
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(0.05)


def base_units(points=8.0):
    """The dialog font's base units, measured as the front end measures them."""
    layout = Pango.Layout.new(PangoCairo.FontMap.get_default().create_context())
    font = Pango.FontDescription.from_string("Sans")
    font.set_size(round(points * Pango.SCALE))
    layout.set_font_description(font)
    layout.set_text("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", -1)
    width, height = layout.get_pixel_size()
    return width / 52.0, float(height)


def to_pixels(x, y, cx, cy, points=8.0):
    unit_x, unit_y = base_units(points)
    left, top = round(x * unit_x / 4), round(y * unit_y / 8)
    return left, top, round((x + cx) * unit_x / 4) - left, round((y + cy) * unit_y / 8) - top


def descendants(root, role=None, name=None):
    found = pyatspi.findAllDescendants(
        root,
        lambda node: (role is None or node.getRole() == role)
        and (name is None or node.name == name),
    )
    return list(found)


def text_of(node):
    return node.queryText().getText(0, -1)


def extents(node, coords=pyatspi.DESKTOP_COORDS):
    box = node.queryComponent().getExtents(coords)
    return box.x, box.y, box.width, box.height


def xdotool(*args):
    return subprocess.run(
        ["xdotool", *args], check=True, capture_output=True, text=True, timeout=10
    ).stdout


def click(node, button=1):
    """A real mouse click in the middle of the node."""
    x, y, width, height = extents(node)
    xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", str(button))


def xprop(window, *properties):
    return subprocess.run(["xprop", "-id", window, *properties], check=True,
                          capture_output=True, text=True, timeout=10).stdout


def x_geometry(window):
    """Where an X window's inside is on the screen: x, y, width, height."""
    info = subprocess.run(["xwininfo", "-id", window], check=True, capture_output=True,
                          text=True, timeout=10).stdout
    fields = dict(line.strip().split(": ", 1) for line in info.splitlines() if ": " in line)
    return tuple(int(fields[name]) for name in
                 ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def focused(window):
    """The accessible that has the keyboard focus in the window, if any."""
    return pyatspi.findDescendant(
        window, lambda node: node.getState().contains(pyatspi.STATE_FOCUSED))


def tab_on(window):
    """Presses Tab and waits until the focus has left the control it was on:
    on a busy machine the next look could otherwise still find it there."""
    before = focused(window)
    xdotool("key", "--clearmodifiers", "Tab")
    wait_for(lambda: (lambda now: now is not None and now != before)(focused(window)),
             "the focus to move on")


def labelled_by(node):
    return [target.name
            for relation in node.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY
            for target in (relation.getTarget(i) for i in range(relation.getNTargets()))]


def pixel(x, y):
    """The brightness (0 to 1) of one pixel of the screen."""
    out = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8",
                          "txt:-"], check=True, capture_output=True, text=True, timeout=20).stdout
    colour = out.splitlines()[-1].split()[2]  # #RRGGBB
    return sum(int(colour[i:i + 2], 16) for i in (1, 3, 5)) / (3 * 255)


def generated_locale_dir(name):
    """A folder holding the locale `name` (de_DE, ar_EG) generated in UTF-8."""
    folder = tempfile.mkdtemp(prefix="korvan-locale-")
    subprocess.run(
        ["localedef", "-i", name, "-f", "UTF-8", os.path.join(folder, f"{name}.UTF-8")],
        check=False,
        capture_output=True,
    )
    return folder


class Korvan:
    """One run of the program with its own state folders."""

    def __init__(self, folders, args=(), display=True, extra_env=None):
        self.env = dict(os.environ)
        self.env["TAVOCLOCK_STATE_DIR"] = folders["state"]
        self.env["XDG_RUNTIME_DIR"] = folders["runtime"]
        self.env.pop("TAVOCLOCK_DEVICES", None)
        if not display:
            self.env.pop("DISPLAY", None)
        self.env.update(extra_env or {})
        self.process = subprocess.Popen(
            [KORVAN, *args],
            env=self.env,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )

    def application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for app in desktop:
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def window(self, title, role=None):
        """The top-level window of that title, once it is shown."""

        def shown():
            app = self.application()
            if app is None:
                return None
            for child in app:
                if child is not None and child.name == title and (
                    role is None or child.getRole() == role
                ):
                    if child.getState().contains(pyatspi.STATE_SHOWING):
                        return child
            return None

        return wait_for(shown, f"the window '{title}'")

    def gone(self, title):
        def closed():
            app = self.application()
            return app is None or all(
                child is None
                or child.name != title
                or not child.getState().contains(pyatspi.STATE_SHOWING)
                for child in app
            )

        wait_for(closed, f"the window '{title}' to close")

    def x_window(self, title):
        ids = wait_for(
            lambda: xdotool("search", "--onlyvisible", "--pid", str(self.process.pid), "--name", f"^{title}$")
            .split(),
            f"the X window '{title}'",
        )
        return ids[-1]

    def press(self, title, *keys):
        """Real key presses in the window of that title."""
        window = self.x_window(title)
        xdotool("windowfocus", "--sync", window)
        xdotool("key", "--clearmodifiers", *keys)

    def finish(self, timeout=10.0):
        try:
            out, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            out, err = self.process.communicate()
            raise AssertionError(f"korvan did not end; stderr: {err}")
        return self.process.returncode, out, err

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


class ScreenReader:
    """Orca, headless, speaking through a speech server that writes each
    utterance to a file instead of a sound device.

    Orca will not start beside another process called orca, whoever runs it,
    and its --replace would end the other one: it runs alone in a PID
    namespace of its own, which ends with it."""

    def __init__(self, folder):
        self.folder = folder
        self.spoken = os.path.join(folder, "spoken")
        speechd = os.path.join(folder, "speechd")
        os.makedirs(os.path.join(speechd, "modules"))
        home = os.path.join(folder, "home")
        os.makedirs(home)
        # The speech modules open a sound device even when they play nothing:
        # libao's null device is one that every machine has.
        with open(os.path.join(home, ".libao"), "w") as libao:
            libao.write("default_driver=null\n")
        with open(os.path.join(speechd, "speechd.conf"), "w") as conf:
            conf.write('AddModule "generic" "sd_generic" "generic.conf"\n'
                       'DefaultModule generic\nDefaultLanguage "en"\n'
                       'AudioOutputMethod "libao"\n')
        with open(os.path.join(speechd, "modules", "generic.conf"), "w") as conf:
            conf.write(f"GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> {self.spoken}\"\n"
                       'AddVoice "en" "MALE1" "default"\n'
                       'GenericLanguage "en" "en" "utf-8"\n')
        socket = os.path.join(folder, "speechd.sock")
        env = dict(os.environ, HOME=home)
        self.server = subprocess.Popen(
            ["speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", speechd,
             "--communication-method", "unix_socket", "--socket-path", socket,
             "--log-dir", folder],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: os.path.exists(socket), "the speech server's socket")
        env["SPEECHD_ADDRESS"] = f"unix_socket:{socket}"
        # /proc is mounted afresh for the namespace, over a copy made private
        # first, so that the new mount never reaches the machine's own /proc.
        # (unshare's --mount-proc would make / private, which fails where / is
        # no mount point: in a chroot such as the fresh-machine test's.)
        self.orca = subprocess.Popen(
            ["unshare", "--pid", "--fork", "--mount", "--propagation", "unchanged",
             "sh", "-c", 'mount --make-private /proc && mount -t proc proc /proc && exec "$@"',
             "sh", "orca", "--disable", "braille",
             "--user-prefs", os.path.join(folder, "orca"),
             "--debug-file", os.path.join(folder, "orca-debug.out")],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "Screen reader on." in self.said(), "Orca to start", timeout=30)

    def utterances(self):
        if not os.path.exists(self.spoken):
            return []
        with open(self.spoken) as spoken:
            return spoken.readlines()

    def said(self, since=0):
        """What was spoken, from the utterance `since` on, as one text."""
        return " ".join(line.strip() for line in self.utterances()[since:] if line.strip())

    def mark(self):
        """Where what is spoken next begins, for said()."""
        return len(self.utterances())

    def hear(self, expected, since, what, timeout=10.0):
        """Waits until `expected` (a pattern) was spoken after `since`."""
        pattern = re.compile(expected)
        try:
            return wait_for(lambda: pattern.search(self.said(since)), what, timeout)
        except AssertionError:
            raise AssertionError(f"{what}: {expected!r} not in {self.said(since)!r}") from None

    def stop(self):
        for process in (self.orca, self.server):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


class GuiTest(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="korvan-gui-")
        self.folders = {
            "state": os.path.join(self.root, "state"),
            "runtime": os.path.join(self.root, "runtime"),
        }
        for folder in self.folders.values():
            os.makedirs(folder, mode=0o700)
        self.runs = []

    def tearDown(self):
        for run in self.runs:
            run.stop()
        shutil.rmtree(self.root, ignore_errors=True)

    def start(self, args=(), **options):
        run = Korvan(self.folders, args, **options)
        self.runs.append(run)
        return run

    @contextlib.contextmanager
    def running(self, args=(), **options):
        """A Korvan that is gone when the block ends, however it ends: in a
        subtest, the next subtest's start would otherwise meet it, end at
        once, and fail for a reason of this one's."""
        run = self.start(args, **options)
        try:
            yield run
        finally:
            run.stop()

    def control(self, window, role, name):
        return wait_for(lambda: descendants(window, role, name), f"the {role} '{name}'")[0]

    def by_id(self, window, control_id):
        """The control of that id, whatever its accessible name."""
        return wait_for(
            lambda: pyatspi.findDescendant(
                window, lambda node: node.get_accessible_id() == str(control_id)),
            f"the control {control_id}",
        )

    def field(self, window, control_id):
        node = self.by_id(window, control_id)
        # The device list's text is the field inside it.
        return node if node.getRole() in (ROLE_TEXT, ROLE_SPIN_BUTTON) else descendants(
            node, ROLE_TEXT)[0]

    def field_text(self, window, control_id, pattern=CLOCK):
        node = self.field(window, control_id)
        return wait_for(
            lambda: pattern.match(text_of(node)) and text_of(node),
            f"a value in field {control_id}",
        )

    def screenshot(self, run, name):
        """The main dialog's part of the screen, into a PNG beside the build."""
        x, y, width, height = extents(run.window(TITLE, ROLE_FRAME))
        path = os.path.join(BUILD_DIR, name)
        subprocess.run(
            ["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
            check=True,
            timeout=20,
        )
        return path

    def probe(self, *args):
        env = dict(os.environ, TAVOCLOCK_STATE_DIR=self.folders["state"],
                   XDG_RUNTIME_DIR=self.folders["runtime"])
        env.pop("TAVOCLOCK_DEVICES", None)
        return subprocess.run([PROBE, *args], env=env, check=True, capture_output=True,
                              text=True, timeout=10).stdout

    def choose_from_context_menu(self, run, window, entry):
        """Right click on the dialog's own background, left of the device list's label."""
        x, y, _, _ = extents(self.control(window, ROLE_LABEL, "Device:"))
        xdotool("mousemove", "--sync", str(x - 8), str(y - 4), "click", "3")
        click(wait_for(lambda: [item for item in descendants(run.application(), ROLE_MENU_ITEM,
                                                             entry)
                                if item.getState().contains(pyatspi.STATE_SHOWING)],
                       f"the context menu's entry '{entry}'")[0])

    def report(self):
        """The clock report of a terminal batch run in the same state."""
        code, out, err = self.start(["-viewclkinfo"], display=False).finish()
        self.assertEqual(code, 0, err)
        return out

    # ---- The main dialog ----

    def test_window_shows_its_title_and_the_devices_in_order(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        combo = self.by_id(window, 1031)
        items = wait_for(
            lambda: [item.name for item in descendants(combo, ROLE_MENU_ITEM)],
            "the device list's items",
        )
        self.assertEqual(items, BUILT_IN_DEVICES)
        self.assertEqual(text_of(self.field(window, 1031)), BUILT_IN_DEVICES[0])
        self.assertRegex(self.field_text(window, 1001), CLOCK)
        self.assertEqual(text_of(self.field(window, 1057)), "Graphics Memory")

    def test_every_control_is_at_its_place_and_inside_the_window(self):
        # The desktop's larger text (here 14 points where GTK's default is
        # 10) makes the dialog font and, through dialog units, the whole
        # dialog grow in proportion.
        for desktop_font, points, shot in ((None, 8.0, "gui-main-dialog.png"),
                                           ("Sans 14", 8.0 * 14 / 10, "gui-main-dialog-14pt.png")):
            with self.subTest(desktop_font=desktop_font):
                config = os.path.join(self.root, f"config-{points}")
                os.makedirs(os.path.join(config, "gtk-3.0"))
                if desktop_font:
                    with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as settings:
                        settings.write(f"[Settings]\ngtk-font-name={desktop_font}\n")
                with self.running(extra_env={"XDG_CONFIG_HOME": config}) as run:
                    self.assert_laid_out(run, points, shot)

    def assert_laid_out(self, run, points, shot):
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)
        self.assertGreater(os.path.getsize(self.screenshot(run, shot)), 0)

        _, _, window_width, window_height = extents(window, pyatspi.WINDOW_COORDS)
        _, _, width, height = to_pixels(0, 0, *MAIN_DIALOG_SIZE, points)
        self.assertEqual((window_width, window_height), (width, height))
        placed = {}
        for role, name, *rect in MAIN_DIALOG:
            expected = to_pixels(*rect, points)
            candidates = [
                extents(node, pyatspi.WINDOW_COORDS)
                for node in descendants(window, role, name)
                if node.getState().contains(pyatspi.STATE_SHOWING)
            ]
            # A label's text may run a pixel or two past its frame, as text
            # of another font than the template's does.
            slack = 4 if role == ROLE_LABEL else 2
            matching = [
                box
                for box in candidates
                if box not in placed.values()
                and all(abs(a - b) <= 2 for a, b in zip(box[:2], expected[:2]))
                and all(0 <= a - b <= slack or abs(a - b) <= 2 for a, b in zip(box[2:], expected[2:]))
            ]
            self.assertTrue(matching, f"{role} '{name}' at {expected}: found {candidates}")
            box = matching[0]
            placed[(role, name, *rect)] = box
            x, y, w, h = box
            self.assertTrue(
                x >= 0 and y >= 0 and x + w <= window_width and y + h <= window_height,
                f"{role} '{name}' {box} is cut off by the window",
            )
        self.assertEqual(len(placed), len(MAIN_DIALOG))

    def test_engine_clock_typed_and_entered_is_set(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field(window, 1001)
        before = self.field_text(window, 1001)
        click(engine)
        run.press(TITLE, "ctrl+a")
        xdotool("type", "--delay", "20", "675")
        wait_for(lambda: text_of(engine) == "675", "the typed clock")
        run.press(TITLE, "Return")
        # Set, then shown as the library reports it back: a multiple of 6.75 MHz.
        wait_for(lambda: text_of(engine) == "675.00", "the engine clock that was set")
        self.assertNotEqual(before, "675.00")

        run.press(TITLE, "Escape")
        code, _, err = run.finish()
        self.assertEqual(code, 0, err)
        self.assertIn("675.00", self.report())

    def test_get_clock_info_shows_its_box_until_ok(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field_text(window, 1001)
        click(self.control(window, ROLE_PUSH_BUTTON, "Get Clock Info"))
        box = run.window("Clock Info", ROLE_ALERT)
        self.assertTrue(any(engine in label.name for label in descendants(box, ROLE_LABEL)))
        click(self.control(box, ROLE_PUSH_BUTTON, "OK"))
        run.gone("Clock Info")
        self.assertIsNone(run.process.poll())
        run.window(TITLE, ROLE_FRAME)

    def test_auto_update_shows_a_clock_changed_by_another_process(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field(window, 1001)
        before = self.field_text(window, 1001)
        auto_update = self.control(window, ROLE_CHECK_BOX, "Auto Update")
        click(auto_update)
        wait_for(lambda: auto_update.getState().contains(pyatspi.STATE_CHECKED),
                 "Auto Update to be checked")

        self.probe("set", "0", "67500", "0")
        self.assertNotEqual(before, "675.00")
        # The refresh timer runs every five seconds.
        wait_for(lambda: text_of(engine) == "675.00", "the outside change", timeout=8)

    def test_escape_ends_the_program_and_a_second_start_ends_at_once(self):
        first = self.start()
        first.window(TITLE, ROLE_FRAME)
        second = self.start()
        code, _, err = second.finish(timeout=5)
        self.assertEqual(code, 0, err)
        self.assertIsNone(first.process.poll())

        first.press(TITLE, "Escape")
        code, _, err = first.finish()
        self.assertEqual(code, 0, err)

    def test_about_box_opens_from_the_context_menu(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        x, y, _, _ = extents(window)
        # The dialog's own background, right of the device list's label.
        xdotool("mousemove", "--sync", str(x + 3), str(y + 3), "click", "3")
        about_item = wait_for(
            lambda: [item for app in [run.application()] for item in
                     descendants(app, ROLE_MENU_ITEM, "About Korvan...")
                     if item.getState().contains(pyatspi.STATE_SHOWING)],
            "the system menu's About entry",
        )[0]
        help_items = descendants(run.application(), ROLE_MENU_ITEM, "Help")
        self.assertTrue(help_items, "the system menu's Help entry")
        click(about_item)
        about = run.window("About Korvan")
        self.assertTrue(descendants(about, ROLE_LABEL, "Tavo Korvan Version 5.22"))
        # A dialog, whose texts a reader reads as it opens; its icon is not read.
        self.assertEqual(about.getRole(), ROLE_DIALOG)
        self.assertEqual(descendants(about, "image"), [])
        self.screenshot(run, "gui-about-box.png")
        click(self.control(about, ROLE_PUSH_BUTTON, "OK"))
        run.gone("About Korvan")
        run.press(TITLE, "Escape")
        self.assertEqual(run.finish()[0], 0)

    def test_numbers_keep_a_point_under_a_comma_locale(self):
        locales = generated_locale_dir("de_DE")
        self.addCleanup(shutil.rmtree, locales, True)
        env = {"LOCPATH": locales, "LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8"}
        separator = subprocess.run(
            ["/usr/bin/python3", "-c",
             "import locale; locale.setlocale(locale.LC_ALL, ''); "
             "print(locale.localeconv()['decimal_point'])"],
            env=dict(os.environ, **env), capture_output=True, text=True,
        ).stdout.strip()
        if separator != ",":
            self.skipTest("no comma locale could be generated (localedef)")

        run = self.start(extra_env=env)
        window = run.window(TITLE, ROLE_FRAME)
        self.assertRegex(self.field_text(window, 1001), CLOCK)
        self.assertRegex(self.field_text(window, 1042, VOLTS), VOLTS)
        self.field_text(window, 1000)

    # ---- The desktop: window manager, keyboard, screen readers, help ----

    def start_window_manager(self):
        manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (manager.kill(), manager.wait()))
        wait_for(lambda: "window id" in subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
            text=True).stdout, "openbox to manage the screen")

    @staticmethod
    def settle_window_manager():
        """Returns once the window manager has handled all input sent before.

        It handles its X events in order, so its answer to a request sent now
        (a change of the number of desktops, undone) comes after them."""
        def desktops():
            return int(subprocess.run(["xprop", "-root", "_NET_NUMBER_OF_DESKTOPS"], check=True,
                                      capture_output=True, text=True,
                                      timeout=10).stdout.split("=")[1])

        count = desktops()
        for wanted in (count + 1, count):
            xdotool("set_num_desktops", str(wanted))
            wait_for(lambda: desktops() == wanted, f"{wanted} desktops")

    def assert_neither_minimised_nor_maximised(self, run, title):
        window = run.x_window(title)
        actions = wait_for(lambda: "_NET_WM_ACTION_MOVE" in xprop(window, "_NET_WM_ALLOWED_ACTIONS")
                           and xprop(window, "_NET_WM_ALLOWED_ACTIONS"), f"{title}'s actions")
        self.assertNotIn("_NET_WM_ACTION_MAXIMIZE", actions, title)
        # Motif hints: flags, functions (8 minimise, 16 maximise), decorations.
        hints = xprop(window, "_MOTIF_WM_HINTS").split("=")[1].split(",")
        self.assertEqual(int(hints[1], 16) & (8 | 16), 0, title)
        self.assertEqual(int(hints[2], 16) & (32 | 64), 0, title)
        # openbox draws a maximise button on every title bar whatever the
        # hints say, and maximises on a double click on the title: neither
        # changes a window of a fixed size.
        geometry = x_geometry(window)
        title_bar = int(xprop(window, "_NET_FRAME_EXTENTS").split("=")[1].split(",")[2])
        x, y, width, _ = geometry
        xdotool("mousemove", "--sync", str(x + width // 3), str(y - title_bar // 2),
                "click", "--repeat", "2", "--delay", "80", "1")
        self.settle_window_manager()
        self.assertEqual(x_geometry(window), geometry, title)
        self.assertNotIn("MAXIMIZED", xprop(window, "_NET_WM_STATE"), title)
        # It offers minimise too, whatever the hints say: the window comes
        # straight back.
        xdotool("windowminimize", window)
        self.settle_window_manager()
        wait_for(lambda: "Normal" in xprop(window, "WM_STATE"), f"{title} to come back")
        run.window(title)

    def use_small_screen(self, width, height):
        """An X server of that size, with a window manager, for the rest of the test."""
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.addCleanup(lambda: (server.kill(), server.wait()))
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        self.assertTrue(number, "the small X server did not start")
        self.addCleanup(os.environ.__setitem__, "DISPLAY", os.environ["DISPLAY"])
        os.environ["DISPLAY"] = f":{number}"
        self.start_window_manager()

    def test_a_dialog_larger_than_the_screen_keeps_every_control_reachable(self):
        # 800 x 600 with a 16-point desktop font, or with every pixel doubled:
        # the dialog is larger than the screen either way.
        width, height = 800, 600
        self.use_small_screen(width, height)
        config = os.path.join(self.root, "config")
        os.makedirs(os.path.join(config, "gtk-3.0"))
        with open(os.path.join(config, "gtk-3.0", "settings.ini"), "w") as settings:
            settings.write("[Settings]\ngtk-font-name=Sans 16\n")
        for case, env in (("16pt", {"XDG_CONFIG_HOME": config}), ("scale2", {"GDK_SCALE": "2"})):
            with self.subTest(case=case):
                with self.running(extra_env=env) as run:
                    window = run.window(TITLE, ROLE_FRAME)
                    self.field_text(window, 1042, VOLTS)
                    x_window = run.x_window(TITLE)
                    extents_attr = wait_for(lambda: "=" in xprop(x_window, "_NET_FRAME_EXTENTS")
                                            and xprop(x_window, "_NET_FRAME_EXTENTS"),
                                            "the window manager's frame")
                    left, right, top, bottom = (int(part) for part in
                                                extents_attr.split("=")[1].split(","))
                    self.settle_window_manager()
                    x, y, inner_width, inner_height = x_geometry(x_window)
                    subprocess.run(["import", "-window", "root", os.path.join(
                        BUILD_DIR, f"gui-small-screen-{case}.png")], check=True, timeout=20)
                    # The whole window, title bar and all, is on the screen.
                    self.assertTrue(x - left >= 0 and y - top >= 0
                                    and x + inner_width + right <= width
                                    and y + inner_height + bottom <= height,
                                    (x, y, inner_width, inner_height, left, right, top, bottom))
                    # Each stop of the Tab ring is brought into the window's view.
                    view_x, view_y, view_width, view_height = extents(window)
                    run.press(TITLE, "Tab")
                    stops = set()
                    for _ in range(18):
                        node = wait_for(lambda: focused(window), "the focus")
                        stops.add(node.get_accessible_id() or node.name)
                        wait_for(
                            lambda: (lambda box: box[0] >= view_x and box[1] >= view_y
                                     and box[0] + box[2] <= view_x + view_width
                                     and box[1] + box[3] <= view_y + view_height
                                     and box)(extents(focused(window))),
                            f"'{node.name}' to be scrolled into view")
                        tab_on(window)
                    self.assertGreaterEqual(len(stops), 17, stops)

    def test_under_a_window_manager_no_window_can_be_minimised_or_maximised(self):
        self.start_window_manager()
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)
        self.assert_neither_minimised_nor_maximised(run, TITLE)
        # With the window manager's frame around it.
        subprocess.run(["import", "-frame", "-window", run.x_window(TITLE),
                        os.path.join(BUILD_DIR, "gui-main-dialog-window-manager.png")],
                       check=True, timeout=20)

        click(self.control(window, ROLE_PUSH_BUTTON, "Get Clock Info"))
        run.window("Clock Info", ROLE_ALERT)
        self.assert_neither_minimised_nor_maximised(run, "Clock Info")
        run.press("Clock Info", "Return")
        run.gone("Clock Info")

        self.choose_from_context_menu(run, window, "About Korvan...")
        run.window("About Korvan")
        self.assert_neither_minimised_nor_maximised(run, "About Korvan")
        # Minimising the modal box took the dialog below it along; both are back.
        self.assertIn("Normal", xprop(run.x_window(TITLE), "WM_STATE"))
        run.press("About Korvan", "Escape")
        run.gone("About Korvan")
        run.press(TITLE, "Escape")
        self.assertEqual(run.finish()[0], 0)

    def test_tab_and_shift_tab_read_the_named_controls_in_opposite_orders(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)
        # Named after the label before them on their line, linked to it.
        for control_id, name in [(1001, "Core Clock"), (1000, "Core Clock"), (1031, "Device:"),
                                 (1042, "Core Voltage"), (1045, "I/O Voltage"),
                                 (1043, "Core VDDCI"), (1037, "RPM"),
                                 (1035, "Fan Speed Settings"), (1057, "Memory Settings")]:
            node = self.by_id(window, control_id)
            self.assertEqual((node.name, labelled_by(node)), (name, [name]), control_id)
        spin = self.by_id(window, 1048)
        self.assertEqual(spin.name, "Core Clock")
        self.assertEqual([arrow.name for arrow in descendants(spin, ROLE_PUSH_BUTTON)],
                         ["Core Clock up, Memory Settings", "Core Clock down, Memory Settings"])
        for group in GROUP_BOXES:
            self.control(window, ROLE_PANEL, group)

        def where(node):
            # The device list's field is read with the combo box's name around it.
            name = node.name or (node.parent.getRole() == ROLE_COMBO_BOX and node.parent.name)
            return name, extents(node)

        def read_ring(key):
            """What a screen reader says at each stop, once round the ring."""
            heard = []
            start = where(wait_for(lambda: focused(window), "the focus"))
            stop = start
            for _ in range(40):
                heard.append(stop[0])
                previous = stop
                xdotool("key", "--clearmodifiers", key)
                stop = wait_for(lambda: (lambda node: node is not None and where(node) != previous
                                         and where(node))(focused(window)),
                                f"{key} to move the focus")
                if stop == start:
                    return heard
            self.fail(f"{key} did not come round: {heard}")

        run.press(TITLE, "Tab")
        run.press(TITLE, "shift+Tab")
        forward = read_ring("Tab")
        backward = read_ring("shift+Tab")
        self.assertEqual(forward, [
            "Set Clocks", "Restore Default Clocks", "Core Clock", "Core Clock", "Device:",
            "Same Clock Settings for All Devices", "2D Clocks", "Manual Fan Speed Control",
            "RPM", "Core Voltage", "Core Voltage", "I/O Voltage",
            "Restore Default Memory Clock", "Restore Default Engine Clock", "Get Clock Info",
            "Auto Update", "Core VDDCI", "Memory Settings"])
        self.assertEqual(backward, forward[:1] + forward[:0:-1])

        # The arrow keys move the check within the radio group, as the focus.
        for _ in range(forward.index("2D Clocks")):
            xdotool("key", "--clearmodifiers", "Tab")
        wait_for(lambda: focused(window).name == "2D Clocks", "the focus on 2D Clocks")
        xdotool("key", "--clearmodifiers", "Down")
        three_d = self.control(window, ROLE_RADIO_BUTTON, "3D Clocks")
        wait_for(lambda: three_d.getState().contains(pyatspi.STATE_FOCUSED)
                 and three_d.getState().contains(pyatspi.STATE_CHECKED), "3D Clocks")

    def test_a_held_spin_arrow_repeats_and_a_click_steps_once(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        before = float(self.field_text(window, 1001))
        up = self.control(self.by_id(window, 1040), ROLE_PUSH_BUTTON,
                          "Core Clock up, Engine Settings")
        x, y, width, height = extents(up)
        xdotool("mousemove", "--sync", str(x + width // 2), str(y + height // 2))
        xdotool("click", "1")
        wait_for(lambda: float(text_of(self.field(window, 1001))) == before + 1, "one step")
        xdotool("mousedown", "1")
        time.sleep(1.5)
        xdotool("mouseup", "1")
        # Held for 1.5 s: well more than the one step a press alone gives.
        held = wait_for(lambda: float(text_of(self.field(window, 1001))) - before - 1,
                        "the held arrow's steps")
        self.assertGreaterEqual(held, 4, held)

    def test_help_without_a_viewer_opens_its_topic_in_the_browser(self):
        home = os.path.join(self.root, "home")
        apps = os.path.join(home, "data", "applications")
        os.makedirs(apps)
        os.makedirs(os.path.join(home, "config"))
        opened = os.path.join(self.root, "opened")
        browser = os.path.join(self.root, "browser")
        with open(browser, "w") as script:
            script.write(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> '{opened}'\n")
        os.chmod(browser, 0o755)
        with open(os.path.join(apps, "korvan-test-browser.desktop"), "w") as entry:
            entry.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                        f"Exec={browser} %u\nMimeType=text/html;\n")
        with open(os.path.join(home, "config", "mimeapps.list"), "w") as defaults:
            defaults.write("[Default Applications]\ntext/html=korvan-test-browser.desktop\n")
        env = {"XDG_DATA_HOME": os.path.join(home, "data"),
               "XDG_CONFIG_HOME": os.path.join(home, "config"),
               "XDG_CACHE_HOME": os.path.join(home, "cache"),
               "PATH": "/usr/bin:/bin"}
        if shutil.which("xchm", path=env["PATH"]) or shutil.which("kchmviewer", path=env["PATH"]):
            self.skipTest("a viewer of compiled help is installed")

        run = self.start(extra_env=env)
        window = run.window(TITLE, ROLE_FRAME)
        self.choose_from_context_menu(run, window, "Help")
        uri = wait_for(lambda: os.path.exists(opened) and open(opened).read().strip(),
                       "the browser to be asked")
        # A handler of local files may be given the page's path rather than its URI.
        page_path = uri[len("file://"):] if uri.startswith("file://") else uri
        self.assertRegex(page_path, r"^/.*/cache/korvan/help/[0-9a-f]+/index\.html$")
        with open(page_path) as page:
            self.assertIn("<title>Korvan</title>", page.read())
        self.assertIsNone(run.process.poll())
        self.assertEqual(descendants(run.application(), ROLE_ALERT), [])
        run.press(TITLE, "Escape")
        self.assertEqual(run.finish()[0], 0)

    def test_read_only_fields_and_the_default_button_stand_out_in_every_theme(self):
        for theme, shot in (("Adwaita", None), ("Adwaita:dark", "gui-main-dialog-dark.png"),
                            ("HighContrast", "gui-main-dialog-high-contrast.png")):
            with self.subTest(theme=theme):
                with self.running(extra_env={"GTK_THEME": theme}) as run:
                    window = run.window(TITLE, ROLE_FRAME)
                    self.field_text(window, 1042, VOLTS)
                    # The focus away from the buttons, whose focus ring would be compared too.
                    run.press(TITLE, "Tab", "Tab")
                    wait_for(lambda: self.field(window, 1001).getState().contains(
                        pyatspi.STATE_FOCUSED), "the focus in a field")

                    def inside(control_id):
                        x, y, width, height = extents(self.field(window, control_id))
                        return pixel(x + width - 5, y + height // 2)

                    def edge(name):
                        x, y, _, height = extents(self.control(window, ROLE_PUSH_BUTTON, name))
                        return pixel(x + 1, y + height // 2)

                    # A read-only field stands out from an editable one; where the
                    # theme's background differs from its fields', it has the
                    # dialog's own background, left of the device list's label.
                    label_x, label_y, _, _ = extents(self.control(window, ROLE_LABEL, "Device:"))
                    background = pixel(label_x - 8, label_y - 4)
                    editable = inside(1001)
                    for read_only in (1042, 1057, 1037):
                        self.assertGreater(abs(inside(read_only) - editable), 0.02, read_only)
                        if abs(editable - background) > 0.02:
                            self.assertAlmostEqual(inside(read_only), background, delta=0.02)
                    # The default button's frame is in the text's colour, far from the others'.
                    self.assertGreater(abs(edge("Set Clocks") - edge("Restore Default Clocks")), 0.25)
                    if shot:
                        self.screenshot(run, shot)
                    run.press(TITLE, "Escape")
                    self.assertEqual(run.finish()[0], 0)

    def test_checked_marks_are_drawn_without_an_svg_renderer(self):
        for theme in ("Adwaita", "Adwaita:dark"):
            with self.subTest(theme=theme):
                maps_file = os.path.join(self.root, "maps-" + theme.replace(":", "-"))
                with self.running(extra_env={
                    "GTK_THEME": theme,
                    "LD_PRELOAD": os.environ["KORVAN_MAPS_AT_EXIT"],
                    "KORVAN_MAPS_OUT": maps_file,
                }) as run:
                    window = run.window(TITLE, ROLE_FRAME)
                    # A checked radio button and a checked check box are drawn.
                    wait_for(lambda: self.control(window, ROLE_RADIO_BUTTON, "2D Clocks")
                             .getState().contains(pyatspi.STATE_CHECKED), "the 2D radio checked")
                    # Through its accessible action: the pointer may already be where
                    # a click would go, from the subtest before.
                    self.control(window, ROLE_CHECK_BOX, "Auto Update").queryAction().doAction(0)
                    wait_for(lambda: self.control(window, ROLE_CHECK_BOX, "Auto Update")
                             .getState().contains(pyatspi.STATE_CHECKED), "Auto Update checked")
                    run.press(TITLE, "Escape")
                    code, _, err = run.finish()
                    self.assertEqual(code, 0, err)
                    # Marks that could not be loaded would be reported here.
                    self.assertEqual(err, "")
                    with open(maps_file) as maps:
                        self.assertFalse("librsvg" in maps.read(), "the SVG renderer was loaded")

    def test_a_refresh_leaves_the_focus_where_the_user_moved_it(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field(window, 1001)
        self.field_text(window, 1001)
        auto_update = self.control(window, ROLE_CHECK_BOX, "Auto Update")
        click(auto_update)
        wait_for(lambda: auto_update.getState().contains(pyatspi.STATE_CHECKED)
                 and auto_update.getState().contains(pyatspi.STATE_FOCUSED), "Auto Update on")
        # GTK moves the focus from a check box with an arrow key itself.
        run.press(TITLE, "Up")
        moved = wait_for(lambda: (lambda node: node is not None and node.name != "Auto Update"
                                  and node.name)(focused(window)), "Up to move the focus")
        self.probe("set", "0", "67500", "0")
        wait_for(lambda: text_of(engine) == "675.00", "a refresh", timeout=8)
        self.assertEqual(focused(window).name, moved)

    def test_up_and_down_step_a_field_as_its_arrows_do_and_repeat_when_held(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        voltage = self.field(window, 1042)
        before = float(self.field_text(window, 1042, VOLTS))
        click(voltage)
        wait_for(lambda: voltage.getState().contains(pyatspi.STATE_FOCUSED), "the voltage field")
        run.press(TITLE, "Up")
        wait_for(lambda: float(text_of(voltage)) > before, "one step up")
        run.press(TITLE, "Down")
        wait_for(lambda: float(text_of(voltage)) == before, "one step down")

        engine = self.field(window, 1001)
        clock = float(self.field_text(window, 1001))
        click(engine)
        xdotool("keydown", "Down")
        time.sleep(1.5)
        xdotool("keyup", "Down")
        # Held for 1.5 s: the keyboard repeats the step, as a held arrow does.
        held = wait_for(lambda: clock - float(text_of(engine)), "the held key's steps")
        self.assertGreaterEqual(held, 4, held)
        self.assertTrue(engine.getState().contains(pyatspi.STATE_FOCUSED))

    def traced_start(self):
        """A run whose clock reads and changes go to a trace: the run and the trace's lines."""
        trace = os.path.join(self.root, "clock-calls")
        run = self.start(extra_env={"LD_PRELOAD": os.environ["KORVAN_CLOCK_CALL_TRACE"],
                                    "KORVAN_CLOCK_TRACE": trace})

        def lines():
            try:
                with open(trace, encoding="utf-8") as calls:
                    return calls.read().splitlines()
            except FileNotFoundError:
                return []

        return run, trace, lines

    def test_a_stepped_clock_stays_with_the_card_it_was_stepped_on(self):
        run, _, calls = self.traced_start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field(window, 1001)
        before = float(self.field_text(window, 1001))
        click(self.control(self.by_id(window, 1040), ROLE_PUSH_BUTTON, "Core Clock up, Engine Settings"))
        wait_for(lambda: float(text_of(engine)) == before + 1, "one step")
        # The up-down takes no focus; choosing another card ends the entry all the same.
        self.by_id(window, 1031).querySelection().selectChild(BUILT_IN_DEVICES.index(
            "Tavo Corsa 5300"))
        wait_for(lambda: "GetClocks Tavo Corsa 5300 2D" in calls(), "the Corsa's clocks read")
        corsa = self.field_text(window, 1001)
        self.assertNotEqual(float(corsa), before + 1)
        click(self.control(window, ROLE_PUSH_BUTTON, "Set Clocks"))
        box = run.window("Clock Settings", ROLE_ALERT)
        click(self.control(box, ROLE_PUSH_BUTTON, "OK"))
        run.gone("Clock Settings")
        self.assertEqual([call for call in calls() if call.startswith("SetClocks")], [])
        self.assertEqual(text_of(engine), corsa)

    def test_a_click_on_a_clock_set_button_reads_only_that_set(self):
        run, trace, calls = self.traced_start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1001)
        wait_for(lambda: calls(), "the first reading")
        for name, read in (("3D Clocks", "3D"), ("2D Clocks", "2D")):
            os.truncate(trace, 0)
            click(self.control(window, ROLE_RADIO_BUTTON, name))
            wait_for(lambda: calls(), f"the {read} set read")
            # Every read of the refresh is in before its paint ends; give a
            # stray second refresh the time to show.
            time.sleep(0.5)
            self.assertEqual([call for call in calls() if call.startswith("GetClocks")],
                             [f"GetClocks Tavo Vireo 7950 XT {read}"])

    def test_keypad_arrows_step_and_up_down_never_leave_a_field(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field(window, 1001)
        before = float(self.field_text(window, 1001))
        click(engine)
        wait_for(lambda: engine.getState().contains(pyatspi.STATE_FOCUSED), "the engine field")
        run.press(TITLE, "KP_Up", "KP_Up", "KP_Down")
        wait_for(lambda: float(text_of(engine)) == before + 1, "two steps up and one down")
        self.assertTrue(engine.getState().contains(pyatspi.STATE_FOCUSED))

        # A field without an up-down keeps the focus, as an edit control does:
        # Tab then goes on from it, to the next field in the tab order.
        rpm = self.field(window, 1037)
        click(rpm)
        wait_for(lambda: rpm.getState().contains(pyatspi.STATE_FOCUSED), "the RPM field")
        run.press(TITLE, "Up", "Down", "KP_Down", "Tab")
        voltage = self.field(window, 1042)
        wait_for(lambda: voltage.getState().contains(pyatspi.STATE_FOCUSED),
                 "the focus on the field after RPM")

    def test_a_reader_hears_each_control_in_its_group_and_no_picture_number(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)

        def member_of(node):
            return sorted(target.name
                          for relation in node.getRelationSet()
                          if relation.getRelationType() == pyatspi.RELATION_MEMBER_OF
                          for target in (relation.getTarget(i)
                                         for i in range(relation.getNTargets())))

        def groups_around(node):
            """The titled containers a reader speaks as the focus enters the node."""
            found = []
            while node is not None and node.getRole() != ROLE_FRAME:
                node = node.parent
                if node is not None and node.getRole() == ROLE_PANEL and node.name:
                    found.append(node.name)
            return found

        for control_id, group in [(1001, "Engine Settings"), (1000, "Memory Settings"),
                                  (1042, "Engine Settings"), (1045, "Memory Settings"),
                                  (1040, "Engine Settings"), (1037, "Fan Speed Settings"),
                                  (1030, "Options"), (1057, "Memory Settings")]:
            node = self.by_id(window, control_id)
            self.assertEqual((member_of(node), groups_around(node)), ([group], [group]),
                             control_id)
        self.assertEqual(groups_around(self.by_id(window, 1031)), [])
        # 2D and 3D Clocks are one radio group, with no hidden member, in Options.
        radios = descendants(window, ROLE_RADIO_BUTTON)
        self.assertEqual(sorted(radio.name for radio in radios), ["2D Clocks", "3D Clocks"])
        for radio in radios:
            self.assertEqual(member_of(radio), ["2D Clocks", "3D Clocks"])
            self.assertEqual(groups_around(radio), ["Options"])
        # Each arrow says which field of which group it steps.
        arrows = [arrow.name for spin_id in (1040, 1047, 1048, 1049, 1050, 1052)
                  for arrow in descendants(self.by_id(window, spin_id), ROLE_PUSH_BUTTON)]
        self.assertEqual(len(arrows), 12)
        self.assertEqual(len(set(arrows)), len(arrows), arrows)
        self.assertIn("Core Clock up, Memory Settings", arrows)
        self.assertEqual(descendants(window, "image"), [])

    def test_a_pasted_line_break_is_dropped(self):
        gi.require_version("Gdk", "3.0")
        gi.require_version("Gtk", "3.0")
        from gi.repository import Gdk, Gtk

        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        engine = self.field(window, 1001)
        self.field_text(window, 1001)
        # This process offers the text; its events are handled while waiting.
        clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)
        clipboard.set_text("877.50\n900.00\n", -1)

        def pasted():
            while Gtk.events_pending():
                Gtk.main_iteration()
            return text_of(engine)

        click(engine)
        run.press(TITLE, "ctrl+a", "ctrl+v")
        wait_for(lambda: pasted() == "877.50", "the first line of the paste")
        run.press(TITLE, "Return")
        # 877.50 MHz is a whole number of engine steps: set as it is, no box.
        wait_for(lambda: self.probe("get", "0").split()[0] == "87750", "the pasted clock set")
        self.assertEqual(text_of(engine), "877.50")
        self.assertEqual(descendants(run.application(), ROLE_ALERT), [])

    def test_keyboard_menus_preselect_nothing_that_ends_the_program(self):
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)

        def showing_items():
            return {item.name: item for item in descendants(run.application(), ROLE_MENU_ITEM)
                    if item.getState().contains(pyatspi.STATE_SHOWING)}

        # On a button: the dialog's menu, with its harmless first item selected.
        run.press(TITLE, "shift+F10")
        items = wait_for(lambda: "Close" in showing_items() and showing_items(), "the menu")
        self.assertFalse(items["Close"].getState().contains(pyatspi.STATE_SELECTED))
        wait_for(lambda: showing_items()["About Korvan..."].getState().contains(
            pyatspi.STATE_SELECTED), "About selected")
        xdotool("key", "Return")
        run.window("About Korvan")
        run.press("About Korvan", "Escape")
        run.gone("About Korvan")

        # In a clock field: the field's own menu, without emoji.
        click(self.field(window, 1001))
        for key in ("shift+F10", "Menu"):
            run.press(TITLE, key)
            items = wait_for(lambda: "Paste" in showing_items() and showing_items(),
                             f"the field's menu from {key}")
            self.assertTrue({"Cut", "Copy", "Paste"} <= set(items), items)
            self.assertFalse({"Insert Emoji", "Close", "About Korvan..."} & set(items), items)
            xdotool("key", "Escape")
            wait_for(lambda: not showing_items(), "the menu to close")
        self.assertIsNone(run.process.poll())

    def test_a_right_to_left_locale_keeps_the_dialog_left_to_right(self):
        locales = generated_locale_dir("ar_EG")
        self.addCleanup(shutil.rmtree, locales, True)
        if not os.path.isdir(os.path.join(locales, "ar_EG.UTF-8")):
            self.skipTest("no ar_EG locale could be generated (localedef)")
        run = self.start(extra_env={"LOCPATH": locales, "LC_ALL": "ar_EG.UTF-8",
                                    "LANG": "ar_EG.UTF-8"})
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)
        self.screenshot(run, "gui-main-dialog-ar_EG.png")
        # Group titles stay at their frames' left, as the layout around them is.
        for group in (self.control(window, ROLE_PANEL, name) for name in GROUP_BOXES):
            group_x, _, group_width, _ = extents(group)
            title_x = extents(self.control(group, ROLE_LABEL, group.name))[0]
            self.assertLess(title_x - group_x, group_width // 4, group.name)

    # ---- What a screen reader says ----

    def screen_reader(self):
        reader = ScreenReader(os.path.join(self.root, "reader"))
        self.addCleanup(reader.stop)
        return reader

    def test_a_screen_reader_says_each_stop_of_the_tab_ring_with_its_group(self):
        reader = self.screen_reader()
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1042, VOLTS)
        volts, clock = r"\d\.\d{3}", r"\d+\.\d\d"
        # What is heard after Tab at each stop, from Set Clocks on: the group as
        # the focus enters it, and the control's name, role and value. Orca's
        # releases order and punctuate these differently, so each is looked
        # for on its own.
        ring = [
            ("Restore Default Clocks", BUTTON),
            ("Engine Settings panel", "Core Clock", "spin button", clock),
            ("Memory Settings panel", "Core Clock", "spin button", clock),
            ("Device", "editable combo box", "Tavo Vireo 7950 XT"),
            ("Options panel", "Same Clock Settings for All Devices", "check box not checked"),
            ("2D Clocks", "selected", "radio button"),
            ("Fan Speed Settings panel", "Manual Fan Speed Control", "check box not checked"),
            ("RPM", "read only text"),
            ("Engine Settings panel", "Core Voltage", "read only text", volts),
            ("Memory Settings panel", "Core Voltage", "read only text", volts),
            ("I/O Voltage", "read only text", volts),
            ("Restore Default Memory Clock", BUTTON),
            ("Engine Settings panel", "Restore Default Engine Clock", BUTTON),
            ("Get Clock Info", BUTTON),
            ("Options panel", "Auto Update", "check box not checked"),
            ("Engine Settings panel", "Core VDDCI", "read only text", volts),
            ("panel", "Memory Settings", "read only text", "Graphics Memory"),
            ("Set Clocks", BUTTON),
        ]
        run.press(TITLE, "Tab", "shift+Tab")
        wait_for(lambda: focused(window).name == "Set Clocks", "the focus on Set Clocks")
        # Once round first, seen through AT-SPI: the toolkit may lose a name on
        # the first pass.
        for _ in ring:
            tab_on(window)
            time.sleep(0.3)
        transcript = []
        for expected in ring:
            time.sleep(0.3)
            mark = reader.mark()
            xdotool("key", "--clearmodifiers", "Tab")
            reader.hear("(?s)^" + "".join(f"(?=.*{part})" for part in expected), mark,
                        "the stop after Tab")
            transcript.append(reader.said(mark))
        with open(os.path.join(BUILD_DIR, "gui-orca-tab-ring.txt"), "w") as out:
            out.write("\n".join(transcript) + "\n")
        # The device list is named once, not once for the box and once for its field.
        self.assertEqual(transcript[3].count("Device"), 1, transcript[3])

    def test_a_screen_reader_speaks_each_step_of_a_voltage_and_a_clock(self):
        self.start_window_manager()
        reader = self.screen_reader()
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        reader.hear(f"Set Clocks {BUTTON}", 0, "the window opened")
        for control_id, pattern, spin_id in ((1042, VOLTS, 1047), (1001, CLOCK, 1040)):
            field = self.field(window, control_id)
            self.field_text(window, control_id, pattern)
            click(field)
            wait_for(lambda: field.getState().contains(pyatspi.STATE_FOCUSED), "the field focused")
            # Out and back in: a reader may miss a field's first focus (see
            # the README), and speaks steps only of the field it knows focused.
            # On a busy machine it may miss the second too, so up to three times.
            for attempt in range(3):
                time.sleep(0.3)
                mark = reader.mark()
                xdotool("key", "--clearmodifiers", "shift+Tab", "Tab")
                try:
                    reader.hear(re.escape(field.name) + ".*" + re.escape(text_of(field)), mark,
                                "the field focused again", timeout=5.0)
                    break
                except AssertionError:
                    if attempt == 2:
                        # The toolkit's doubled focus events, which Orca may
                        # drop (see the README): without the focus it speaks
                        # no step, and this test cannot tell about steps.
                        self.skipTest("Orca never heard the field take the focus")
            up = descendants(self.by_id(window, spin_id), ROLE_PUSH_BUTTON)[0]
            for step in ("Up", "Up", "Down", up):
                time.sleep(0.3)
                before = text_of(field)
                mark = reader.mark()
                if step == up:
                    click(up)
                else:
                    xdotool("key", step)
                value = wait_for(lambda: text_of(field) != before and text_of(field),
                                 f"a step with {step}")
                reader.hear(re.escape(value), mark, f"the step to {value}")

    def test_a_screen_reader_reads_the_about_box_whole(self):
        self.start_window_manager()
        reader = self.screen_reader()
        run = self.start()
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1001)
        reader.hear(f"Set Clocks {BUTTON}", 0, "the window opened")
        # A dialog is read whole as its window becomes active: Orca is given
        # time to finish with the main dialog's own activation first.
        time.sleep(1.0)
        mark = reader.mark()
        run.press(TITLE, "shift+F10")
        reader.hear("About Korvan", mark, "the menu's first item")
        xdotool("key", "Return")
        run.window("About Korvan")
        reader.hear(rf"About Korvan dialog.*Tavo Korvan Version 5\.22.*OK {BUTTON}", mark,
                    "the About box")
        run.press("About Korvan", "Escape")
        run.gone("About Korvan")

    # ---- Batch runs ----

    def test_batch_run_with_a_display_shows_its_box_and_ends_with_it(self):
        run = self.start(["-viewclkinfo"])
        box = run.window("Clock Info", ROLE_ALERT)
        clocks = re.compile(r"\d+\.\d\d")
        self.assertTrue(any(clocks.search(label.name) for label in descendants(box, ROLE_LABEL)))
        run.press("Clock Info", "Return")
        code, _, err = run.finish()
        self.assertEqual(code, 0, err)

    def test_under_wayland_without_a_keyboard_the_dialog_and_a_batch_box_work(self):
        socket = "wayland-korvan"
        runtime = self.folders["runtime"]
        compositor = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--idle-time=0",
             "--no-config"],
            env=dict(os.environ, XDG_RUNTIME_DIR=runtime), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (compositor.kill(), compositor.wait()))
        wait_for(lambda: os.path.exists(os.path.join(runtime, socket)), "weston's socket")
        wayland = {"WAYLAND_DISPLAY": socket, "GDK_BACKEND": "wayland"}

        def do(node, action="click"):
            actions = node.queryAction()
            names = [actions.getName(i) for i in range(actions.nActions)]
            actions.doAction(names.index(action))

        # Nobody can type here: the dialog shows its values, and a box and the
        # dialog itself answer to a screen reader's click.
        run = self.start(display=False, extra_env=wayland)
        window = run.window(TITLE, ROLE_FRAME)
        self.field_text(window, 1001)
        self.assertEqual(text_of(self.field(window, 1031)), BUILT_IN_DEVICES[0])
        do(self.control(window, ROLE_PUSH_BUTTON, "Get Clock Info"))
        do(self.control(run.window("Clock Info", ROLE_ALERT), ROLE_PUSH_BUTTON, "OK"))
        run.gone("Clock Info")
        # Without a decorating compositor GTK draws the title bar itself; its
        # close button asks the model to close the dialog, as Escape would.
        close = self.control(window, ROLE_PUSH_BUTTON, "Close")
        self.assertEqual(close.get_accessible_id(), "", "a title bar button, not a control")
        do(close)
        code, _, err = run.finish()
        self.assertEqual((code, err), (0, ""))

        batch = self.start(["-viewclkinfo"], display=False, extra_env=wayland)
        do(self.control(batch.window("Clock Info", ROLE_ALERT), ROLE_PUSH_BUTTON, "OK"))
        code, _, err = batch.finish()
        self.assertEqual((code, err), (0, ""))

    def test_terminal_run_neither_loads_gtk_nor_the_front_end(self):
        for display in (False, True):
            with self.subTest(display=display):
                maps_file = os.path.join(self.root, f"maps-{display}")
                with self.running(["-viewclkinfo"], display=display, extra_env={
                    "LD_PRELOAD": os.environ["KORVAN_MAPS_AT_EXIT"],
                    "KORVAN_MAPS_OUT": maps_file,
                }) as run:
                    if display:
                        run.window("Clock Info", ROLE_ALERT)
                        run.press("Clock Info", "Return")
                    code, out, err = run.finish()
                    self.assertEqual(code, 0, err)
                    # The report is shown either way: on the terminal, or in a box.
                    self.assertEqual("Clock" in out, not display)
                    with open(maps_file) as maps:
                        loaded = maps.read()
                    for library in ("libgtk-3.so", "libkorvan-gtk.so"):
                        self.assertEqual(library in loaded, display, library)


if __name__ == "__main__":
    unittest.main(verbosity=2)
