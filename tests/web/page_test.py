"""The page in headless Chromium: its window, a round played with the
browser's own input events, the keyboard, "Выход" and the ended page, a
reload, and the error before the event loop.

The clock is frozen from outside, as the Linux end-to-end tests freeze it:
the page's Date.now (which the program's clock reads) answers 12:00:00.000
UTC, so every jump puts the horse on cell 7 and the jumping button on
cell 3.  Positions are the game window's client coordinates, as in
tests/e2e/places.h.
"""

import os
import shutil
import sys
import tempfile
import urllib.request

import pytest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.environ.get("MELTESHOK_SOURCE", ""), "tools", "web"))

from browser import Browser  # noqa: E402
import serve  # noqa: E402

PAGE = os.environ.get("MELTESHOK_WEB_PAGE", "")
SOURCE = os.environ.get("MELTESHOK_SOURCE", "")

# 12:00:00.000 UTC on the first day of 2025.  The page also notes when
# the clock is read (a tick reads it once for each jumping control) and when
# the player's clicks and keys arrive, on the page's own monotonic clock.
FROZEN_CLOCK = """
(() => {
  const frozen = Date.UTC(2025, 0, 1, 12, 0, 0, 0);
  window.clockReads = [];
  window.inputs = [];
  Date.now = () => { window.clockReads.push(performance.now()); return frozen; };
  for (const kind of ['pointerup', 'keyup'])
    addEventListener(kind, () => window.inputs.push(performance.now()), true);
})();
"""

START = (92, 404)
CLOSE = (436, 404)
HORSE_ON_CELL_7 = (225 + 36, 225 + 28)
HORSE_AT_REST = (200, 176, 73, 57)
PAUSE = (228, 404)
START_FACE = (52, 388, 81, 33)
PAUSE_TEXT = (196, 388, 65, 33)
JUMPER_AT_REST = (68, 132, 73, 49)
JUMPER_ON_CELL_3 = (19, 119, 73, 49)
JUMPER_ON_CELL_3_ONLY = (19, 119, 40, 49)
DRAWN_ALIKE = 4.0  # most a drawn horse may differ from the decoded file, on average

# The page's Qt windows live in a shadow root inside #screen.
WINDOWS_JS = """
(() => {
  const host = [...document.querySelectorAll('#screen *')].find(e => e.shadowRoot);
  if (!host) return [];
  return [...host.shadowRoot.querySelectorAll('.qt-window')]
    .filter(w => w.offsetParent !== null && getComputedStyle(w).visibility !== 'hidden')
    .map(w => {
      const frame = w.getBoundingClientRect();
      const contents = w.querySelector('.qt-window-contents').getBoundingClientRect();
      const name = w.querySelector('.window-name');
      return {frame: [frame.left, frame.top, frame.width, frame.height],
              contents: [contents.left, contents.top, contents.width, contents.height],
              caption: name ? name.textContent : null};
    });
})()
"""


def horse_picture():
    from PIL import Image  # python3-pil: the test's own decoder of the file

    image = Image.open(os.path.join(SOURCE, "assets", "horse.jpg")).convert("L")
    return image


def runs(values, gap):
    """Rising `values` cut into runs wherever two neighbours lie more than
    `gap` apart."""
    cut = []
    for value in values:
        if cut and value - cut[-1][-1] <= gap:
            cut[-1].append(value)
        else:
            cut.append([value])
    return cut


def luminance(pixel):
    r, g, b = pixel
    return (r * 299 + g * 587 + b * 114) // 1000


class Game:
    """The page with the game, opened in a browser: where its window's
    client area is, and the player's clicks and keys on it."""

    def __init__(self, browser, url):
        self.browser, self.url = browser, url
        self.origin = None  # the client area's top-left corner in the page

    def open(self, clock=FROZEN_CLOCK):
        self.browser.open(self.url, before_load=clock)
        self.wait_until_shown()

    def windows(self):
        return self.browser.evaluate(WINDOWS_JS) or []

    def wait_until_shown(self):
        b = self.browser
        b.wait_for(lambda: b.evaluate("document.body && document.body.dataset.state") == "running",
                   "the page never said the game is running (state %r)"
                   % b.evaluate("document.body && document.body.dataset.state"))
        b.wait_for(self.windows, "no game window in the page")
        horse = horse_picture()
        closest = [255.0]

        def found():
            window = self.windows()[0]
            left, top = (round(v) for v in window["contents"][:2])
            shot = b.screenshot()
            for menu in range(0, 40):
                difference = self.difference(shot, left + HORSE_AT_REST[0],
                                             top + menu + HORSE_AT_REST[1], horse)
                closest[0] = min(closest[0], difference)
                if difference <= DRAWN_ALIKE:
                    self.origin = (left, top + menu)
                    self.menu_height = menu
                    return True
            return False

        b.wait_for(found, "the horse was not seen at its place in the layout (closest: %.1f apart)"
                   % closest[0])

    @staticmethod
    def difference(shot, x0, y0, picture):
        total = 0
        for y in range(picture.height):
            for x in range(picture.width):
                if x0 + x >= shot.width or y0 + y >= shot.height:
                    return 255.0
                total += abs(shot.grey(x0 + x, y0 + y) - picture.getpixel((x, y)))
        return total / (picture.width * picture.height)

    def area(self, rect, shot=None):
        shot = shot or self.browser.screenshot()
        x0, y0, w, h = rect
        ox, oy = self.origin
        return [[shot.pixel(ox + x0 + x, oy + y0 + y) for x in range(w)] for y in range(h)]

    def is_button_face(self, rect, shot=None):
        pixels = [p for row in self.area(rect, shot) for p in row]
        face = sum(1 for p in pixels if abs(p[0] - p[2]) < 24 and 0xC0 <= luminance(p) <= 0xFE)
        return face * 4 >= len(pixels) * 3

    def text_width(self, rect, shot=None):
        rows = self.area(rect, shot)
        columns = [x for x in range(len(rows[0])) if any(luminance(row[x]) < 0xD8 for row in rows)]
        return columns[-1] - columns[0] + 1 if columns else 0

    def darkest(self, rect, shot=None):
        return min(luminance(p) for row in self.area(rect, shot) for p in row)

    def click(self, point):
        self.browser.click(self.origin[0] + point[0], self.origin[1] + point[1])

    def wait(self, condition, what):
        self.browser.wait_for(condition, what)

    def wait_for_first_jump(self):
        self.wait(lambda: self.is_button_face(JUMPER_ON_CELL_3_ONLY), "the first jump never came")

    def ended(self):
        return self.browser.evaluate("document.body && document.body.dataset.state") == "ended"

    def last_input(self):
        """When the page got the player's last click or key."""
        return self.browser.evaluate("window.inputs[window.inputs.length - 1]")

    def ticks_since(self, moment):
        """When the ticks after `moment` came: the clock's reads, those
        within a few milliseconds of each other being one tick's."""
        reads = self.browser.evaluate("window.clockReads.filter(t => t > %r)" % moment)
        return [tick[0] for tick in runs(reads, 20)]

    def wait_for_ticks(self, moment, count):
        self.wait(lambda: len(self.ticks_since(moment)) >= count,
                  "%d ticks did not come" % count)
        return self.ticks_since(moment)[:count]

    def let_time_pass(self, milliseconds):
        """Waits in the page until its own clock has moved on that far."""
        self.browser.evaluate("new Promise(done => setTimeout(done, %d))" % milliseconds)

    def menu_commands(self, shot=None):
        """The centres of the menu bar's commands, as they stand from left
        to right, in client coordinates (the bar lies above the origin)."""
        shot = shot or self.browser.screenshot()
        ox, oy = self.origin
        inked = [x for x in range(0, 688)
                 if any(luminance(shot.pixel(ox + x, y)) < 0x80
                        for y in range(oy - self.menu_height, oy))]
        middle = -(self.menu_height // 2)
        return [((word[0] + word[-1]) // 2, middle) for word in runs(inked, 8)]


@pytest.fixture(scope="module")
def server():
    if not os.path.isfile(os.path.join(PAGE, "index.html")):
        pytest.fail("no page in %r (MELTESHOK_WEB_PAGE; make web builds it)" % PAGE)
    running = serve.start(PAGE)
    yield running
    running.shutdown()


@pytest.fixture
def browser():
    with Browser() as running:
        yield running


@pytest.fixture
def game(browser, server):
    return Game(browser, server.url)


def test_window_stands_at_its_place_with_its_caption_title_and_horse(game, browser, server):
    requests = []
    browser.send("Network.enable")
    game.open()
    assert browser.evaluate("document.title") == "Мельтешок v 1.0"
    windows = game.windows()
    assert len(windows) == 1, windows  # the author window is never shown
    window = windows[0]
    assert window["caption"] == "Мельтешок"
    # The window's client area (the menu bar and below) at the layout's
    # 192, 114 of the page's screen area, Qt's frame around it.
    assert [round(v) for v in window["contents"][:2]] == [192, 114]
    frame, contents = window["frame"], window["contents"]
    assert frame[0] < contents[0] and frame[1] < contents[1], window
    width, height = (round(v) for v in window["contents"][2:])
    assert (width, height - game.menu_height) == (688, 426)
    assert 15 <= game.menu_height <= 30, game.menu_height
    # At rest: "Старт" enabled, the jumping button where the layout puts it.
    assert game.is_button_face(START_FACE)
    assert game.is_button_face(JUMPER_AT_REST)
    assert not game.is_button_face(JUMPER_ON_CELL_3_ONLY)
    # The icon is the horse, beside the page.
    with urllib.request.urlopen(server.url + "horse.ico") as answer:
        with open(os.path.join(SOURCE, "assets", "horse.ico"), "rb") as icon:
            assert answer.read() == icon.read()
    # Nothing was asked of any other place than the page's own folder.
    while not browser.events.empty():
        event = browser.events.get()
        if event.get("method") == "Network.requestWillBeSent":
            requests.append(event["params"]["request"]["url"])
    assert requests, "no request seen"
    strangers = [u for u in requests if not u.startswith((server.url, "blob:", "data:"))]
    assert not strangers, strangers


def test_a_round_is_played_ended_and_played_again(game, browser):
    game.open()
    game.click(START)
    game.wait_for_first_jump()

    resting_width = game.text_width(JUMPER_ON_CELL_3)
    assert resting_width > 20
    assert game.darkest(JUMPER_ON_CELL_3) < 0x90  # "Мельтешок", enabled

    # The horse is caught: the button, disabled, reads "Браво!", a word two
    # thirds as wide as "Мельтешок".
    game.click(HORSE_ON_CELL_7)

    def caught():
        shot = browser.screenshot()
        ratio = game.text_width(JUMPER_ON_CELL_3, shot) / resting_width
        return game.darkest(JUMPER_ON_CELL_3, shot) >= 0x60 and 0.45 < ratio < 0.85

    game.wait(caught, "the button does not read Браво!")

    # "Выход": the program ends with exit code 0 and the page says so.
    game.click(CLOSE)
    game.wait(game.ended, "the page did not say the game has ended")
    assert browser.evaluate("document.body.dataset.exitCode") == "0"
    assert any("exit code 0" in line for line in browser.console), browser.console
    assert browser.evaluate("document.getElementById('screen').hidden") is True
    assert "окончена" in browser.evaluate("document.getElementById('ended-text').textContent")

    # "Играть снова" reloads the page: a new game, played as before.
    browser.evaluate("document.getElementById('again').click()")
    game.wait_until_shown()
    assert game.is_button_face(JUMPER_AT_REST)
    game.click(START)
    game.wait_for_first_jump()


def test_keyboard_starts_the_game_and_reaches_exit(game, browser):
    game.open()
    # Enter right after start-up presses "Старт" (the focus is on it).
    game.click((600, 60))  # the bare client area: the window takes the keyboard
    browser.key("Enter")
    game.wait_for_first_jump()
    # Running: Tab from "Старт" reaches "Пауза", the jumping button, "Выход";
    # Space presses "Выход".
    for _ in range(3):
        browser.key("Tab")
    browser.key("Space")
    game.wait(game.ended, "Tab, Tab, Tab, Space did not press \"Выход\"")
    assert browser.evaluate("document.body.dataset.exitCode") == "0"


def test_pause_stops_the_jumps_and_resumes_them_an_interval_later(game, browser):
    game.open()
    game.click(START)
    game.wait_for_first_jump()
    resting_width = game.text_width(JUMPER_ON_CELL_3)

    # Paused: the jumping button, disabled, reads "Пауза" as the pause
    # button does, and no tick comes however long one waits.
    game.click(PAUSE)
    paused = game.last_input()

    def reads_pause():
        shot = browser.screenshot()
        return (game.darkest(JUMPER_ON_CELL_3, shot) >= 0x60
                and abs(game.text_width(JUMPER_ON_CELL_3, shot)
                        - game.text_width(PAUSE_TEXT, shot)) <= 2)

    game.wait(reads_pause, "the jumping button does not read Пауза, greyed")
    game.click(HORSE_ON_CELL_7)  # the horse is disabled too: nothing happens
    game.let_time_pass(3500)
    assert game.ticks_since(paused) == []
    assert reads_pause()

    # Resumed: "Мельтешок" again, enabled, and the next tick a whole
    # interval after the click.
    game.click(PAUSE)
    resumed = game.last_input()
    assert resumed > paused
    game.wait(lambda: game.darkest(JUMPER_ON_CELL_3) < 0x90
              and abs(game.text_width(JUMPER_ON_CELL_3) - resting_width) <= 2,
              "the jumping button does not read Мельтешок again")
    first, = game.wait_for_ticks(resumed, 1)
    assert first - resumed >= 1000 - 1, (first - resumed)


# How a difficulty command is chosen (the commands as they stand on the bar:
# "Легко", "Средне", "Сложно"), and the time between jumps it leaves.
CHOICES = [
    ("none: Легко from the start", None, 1000),
    ("Сложно with the mouse", ("click", 2), 300),
    ("Средне with F10, Right, Enter", ("keys", ["F10", "Right", "Enter"]), 600),
    ("Сложно with Alt, Left, Space", ("keys", ["Alt", "Left", "Space"]), 300),
    ("Средне with the mouse, then Легко with it", ("clicks", [1, 0]), 1000),
]


@pytest.mark.parametrize("choice, interval", [c[1:] for c in CHOICES], ids=[c[0] for c in CHOICES])
def test_the_menu_sets_the_time_between_jumps(game, browser, choice, interval):
    game.open()
    commands = game.menu_commands()
    assert len(commands) == 3, commands
    if choice:
        how, what = choice
        if how == "click":
            game.click(commands[what])
        elif how == "clicks":
            for which in what:
                game.click(commands[which])
        else:
            game.click((600, 60))  # the bare client area: the window takes the keyboard
            for key in what:
                browser.key(key)
    # A command changes nothing else: "Старт" still starts the game, by
    # the mouse; the first jump comes a whole interval after it, and the
    # next ones an interval apart (each due an interval after the one
    # before was due, so one may come a little sooner after a late one).
    game.click(START)
    started = game.last_input()
    ticks = game.wait_for_ticks(started, 5)
    assert ticks[0] - started >= interval - 1, (ticks[0] - started)
    assert_period(ticks, interval)


def assert_period(ticks, interval):
    gaps = sorted(b - a for a, b in zip(ticks, ticks[1:]))
    middle = gaps[len(gaps) // 2]
    # The median within what no neighbouring interval could give.
    assert interval * 0.9 <= middle < interval * 1.4, (interval, gaps)


def test_a_command_while_running_restarts_the_wait_with_its_interval(game, browser):
    game.open()
    game.click(START)
    started = game.last_input()
    game.wait_for_ticks(started, 1)
    game.click(game.menu_commands()[2])  # "Сложно"
    chosen = game.last_input()
    ticks = game.wait_for_ticks(chosen, 4)
    # The old wait of 1000 ms was dropped: a new one of 300 began with the
    # command.
    assert 300 - 1 <= ticks[0] - chosen < 1000 - 1, (ticks[0] - chosen)
    assert_period(ticks, 300)


def test_error_before_the_event_loop_shows_the_box_then_the_ended_page(browser):
    refusing = os.environ.get("MELTESHOK_WEB_REFUSING", "")
    if not os.path.isfile(refusing + ".wasm"):
        pytest.fail("no refusing program at %r (MELTESHOK_WEB_REFUSING)" % refusing)
    folder = tempfile.mkdtemp(prefix="melteshok-refusing-")
    try:
        for name in ("index.html", "page.js", "qtloader.js", "horse.ico"):
            shutil.copy(os.path.join(PAGE, name), folder)
        # The page loads melteshok.js, which fetches the .wasm it was
        # linked with by that one's own name.
        shutil.copy(refusing + ".js", os.path.join(folder, "melteshok.js"))
        shutil.copy(refusing + ".wasm", folder)
        running = serve.start(folder)
        try:
            browser.open(running.url)
            browser.wait_for(lambda: browser.dialogs, "no box was shown")
            dialog = browser.dialogs[0]
            assert dialog["type"] == "alert"
            message = dialog["message"]
            assert message.startswith("Application Error\n\nException EReadError in module "), message
            assert message.endswith("Error reading Timer1.OnTimer: Not enough timers available."), \
                message
            # (The page's scripts stand still while the box is open.)  After
            # OK the page says the game has ended, exit code 1, and no game
            # window was ever shown.
            browser.send("Page.handleJavaScriptDialog", accept=True)
            browser.wait_for(lambda: browser.evaluate("document.body.dataset.state") == "ended",
                             "the page did not say the game has ended after the box")
            assert browser.evaluate("document.body.dataset.exitCode") == "1"
            assert any("exit code 1" in line for line in browser.console), browser.console
            assert not browser.evaluate(WINDOWS_JS)
        finally:
            running.shutdown()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(pytest.main([__file__, "-v"]))
