# A scenario as `safe --play` reads it, and its expectations held against
# what a panel showed: the same rules and the same words, so that the player
# of the firmware answers a scenario as the program does (program/
# scenario_script.cpp and program/scenario_check.cpp say it first).
#
# Times are milliseconds from the start screen. Pure code: no file, no board.

from dataclasses import dataclass, field

TAP_MS = 50
RUN_ON_MS = 60_000
LATEST_MS = 1_000_000_000
MAX_BYTES = 32 * 1024 * 1024
MAX_BLINKS = 1_000_000

_MAX_DECIMALS = 3
# What a message quotes of a word: enough to recognise it.
_QUOTED_BYTES = 32
_ACTIONS = ('press', 'release', 'tap', 'reset', 'end', 'expect')
_ACTION_LIST = 'press, release, tap, reset, end or expect'
_BLANKS = b' \t\r'
# How many of the times the lamp lit a failed blink count lists.
_LISTED_BLINKS = 10


@dataclass
class Expectation:
    line: int
    what: str = 'state'  # 'state', 'held' or 'blinks'
    wire: str = 'lamp'   # 'lamp' or 'lock'
    value: bool = False  # lit or closed
    blinks: int = 0
    start: int = 0
    until: int = 0


@dataclass
class Script:
    holds: list = field(default_factory=list)  # [from, to): the button down
    hold_lines: list = field(default_factory=list)  # [press's line, release's line] of each hold
    expectations: list = field(default_factory=list)
    resets: list = field(default_factory=list)  # when the power is cut, and back at once
    end: int = 0


class Fault(Exception):
    """A scenario refused: line 0 for the whole text."""

    def __init__(self, line, what):
        super().__init__(what)
        self.line = line
        self.what = what


def seconds_text(at):
    """"12.500": a time as the scenario and the messages write it."""
    return '%d.%03d' % (at // 1000, at % 1000)


def _quoted(word):
    # Every byte outside printable ASCII as \xHH, so that an escape sequence,
    # a NUL or a byte-order mark shows as what it is.
    out = []
    for byte in word[:_QUOTED_BYTES]:
        if byte == 0x5c:
            out.append('\\\\')
        elif 0x20 <= byte < 0x7f:
            out.append(chr(byte))
        else:
            out.append('\\x%02x' % byte)
    return "'" + ''.join(out) + ('...' if len(word) > _QUOTED_BYTES else '') + "'"


class _Words:
    def __init__(self, text):
        self.text = text
        self.pos = 0

    def next(self):
        text, pos = self.text, self.pos
        while pos < len(text) and text[pos] in _BLANKS:
            pos += 1
        start = pos
        while pos < len(text) and text[pos] not in _BLANKS:
            pos += 1
        self.pos = pos
        return text[start:pos]


def _read_time(word):
    seconds = 0
    i = 0
    while i < len(word) and 0x30 <= word[i] <= 0x39:
        seconds = seconds * 10 + word[i] - 0x30
        if seconds * 1000 > LATEST_MS:
            return None
        i += 1
    if i == 0:
        return None
    fraction = 0
    decimals = 0
    if i < len(word) and word[i] == 0x2e:
        i += 1
        while i < len(word) and 0x30 <= word[i] <= 0x39:
            decimals += 1
            if decimals > _MAX_DECIMALS:
                return None
            fraction = fraction * 10 + word[i] - 0x30
            i += 1
        if decimals == 0:
            return None
    if i != len(word):
        return None
    fraction *= 10 ** (_MAX_DECIMALS - decimals)
    at = seconds * 1000 + fraction
    return at if at <= LATEST_MS else None


def _not_a_time(word):
    return (_quoted(word) + ' is not a time in seconds with up to three decimals, at most '
            + seconds_text(LATEST_MS))


def _read_count(word):
    if not word:
        return None
    count = 0
    for byte in word:
        if not 0x30 <= byte <= 0x39:
            return None
        count = count * 10 + byte - 0x30
        if count > MAX_BLINKS:
            return None
    return count


class _Reading:
    """What the lines read so far have left."""

    def __init__(self):
        self.down = False
        self.down_since_line = 0
        self.last_at = -1
        self.last_line = 0
        self.ended = False
        self.end_line = 0
        self.tap_until = -1
        self.tap_line = 0
        self.latest_expected = -1


def _take(r, script, line, at, action):
    if r.ended:
        raise Fault(line, 'an event after the end on line %d' % r.end_line)
    if at <= r.last_at:
        raise Fault(line, '%s is not after %s on line %d'
                    % (seconds_text(at), seconds_text(r.last_at), r.last_line))
    if at < r.tap_until:
        raise Fault(line, 'the tap on line %d holds the button down until %s'
                    % (r.tap_line, seconds_text(r.tap_until)))
    since = ' (pressed on line %d)' % r.down_since_line
    if action == 'press':
        if r.down:
            raise Fault(line, 'a press while the button is down' + since)
        r.down = True
        r.down_since_line = line
        script.holds.append([at, -1])
        script.hold_lines.append([line, 0])
    elif action == 'release':
        if not r.down:
            raise Fault(line, 'a release while the button is up')
        r.down = False
        script.holds[-1][1] = at
        script.hold_lines[-1][1] = line
    elif action == 'tap':
        if r.down:
            raise Fault(line, 'a tap while the button is down' + since)
        script.holds.append([at, at + TAP_MS])
        script.hold_lines.append([line, line])
        r.tap_until = at + TAP_MS
        r.tap_line = line
    elif action == 'reset':
        # The button is as it was: a hold goes on across the cut.
        script.resets.append(at)
    elif action == 'end':
        r.ended = True
        r.end_line = line
        script.end = at
    r.last_at = at
    r.last_line = line


def _read_expectation(words, e):
    wire = words.next()
    if wire in (b'lamp', b'lock'):
        e.wire = wire.decode()
    else:
        raise Fault(e.line, ('no wire' if not wire else _quoted(wire) + ' is not a wire')
                    + ' after expect: lamp or lock')
    value = words.next()
    lamp = e.wire == 'lamp'
    on, off = (b'lit', b'dark') if lamp else (b'closed', b'open')
    e.what = 'state'
    if lamp and value == b'blinks':
        e.what = 'blinks'
        count = words.next()
        e.blinks = _read_count(count)
        if e.blinks is None:
            raise Fault(e.line, ('no count' if not count else _quoted(count) + ' is not a count')
                        + ' after blinks: 0 to %d' % MAX_BLINKS)
    elif value in (on, off):
        e.value = value == on
    else:
        shown = 'lit, dark or blinks' if lamp else 'open or closed'
        if not value:
            raise Fault(e.line, 'expect %s needs %s' % (e.wire, shown))
        raise Fault(e.line, '%s is not what the %s shows: %s' % (_quoted(value), e.wire, shown))
    until = words.next()
    if not until and e.what == 'blinks':
        raise Fault(e.line, 'blinks needs a span: until and a time')
    if not until:
        return
    if until != b'until':
        raise Fault(e.line, _quoted(until) + ' after the expectation')
    to = words.next()
    if not to:
        raise Fault(e.line, 'no time after until')
    e.until = _read_time(to)
    if e.until is None:
        raise Fault(e.line, _not_a_time(to))
    if e.until <= e.start:
        raise Fault(e.line, 'until %s is not after %s' % (seconds_text(e.until), seconds_text(e.start)))
    if e.what == 'state':
        e.what = 'held'


def _read_line(text, r, script, line):
    comment = text.find(b'#')
    if comment >= 0:
        text = text[:comment]
    words = _Words(text)
    time_word = words.next()
    if not time_word:
        return
    event_word = words.next()
    at = _read_time(time_word)
    if at is None:
        raise Fault(line, _not_a_time(time_word))
    if not event_word:
        raise Fault(line, 'nothing after the time: ' + _ACTION_LIST)
    action = event_word.decode('latin-1')
    if action not in _ACTIONS:
        raise Fault(line, _quoted(event_word) + ' is not ' + _ACTION_LIST)
    if action == 'expect':
        e = Expectation(line=line, start=at, until=at)
        _read_expectation(words, e)
        extra = words.next()
        if extra:
            raise Fault(line, _quoted(extra) + ' after the expectation')
        r.latest_expected = max(r.latest_expected, e.until)
        script.expectations.append(e)
        return
    extra = words.next()
    if extra:
        raise Fault(line, _quoted(extra) + ' after the event')
    _take(r, script, line, at, action)


def read_scenario(text):
    """A whole scenario's bytes as a Script; raises Fault at the first fault."""
    script = Script()
    if len(text) > MAX_BYTES:
        raise Fault(0, 'larger than %d MiB, the most a scenario may hold' % (MAX_BYTES // (1024 * 1024)))
    r = _Reading()
    lines = text.split(b'\n')
    if lines and lines[-1] == b'':
        lines.pop()
    for number, line in enumerate(lines, 1):
        _read_line(line, r, script, number)
    if not r.ended:
        script.end = max(max(r.last_at, 0) + RUN_ON_MS, r.latest_expected)
    for e in script.expectations:
        if e.until > script.end:
            raise Fault(e.line, '%s is after the end at %s on line %d'
                        % (seconds_text(e.until), seconds_text(script.end), r.end_line))
    # Held on past the end: the release comes after it, where no one sees it.
    if r.down:
        script.holds[-1][1] = script.end + 1
    return script


class Wire:
    """One wire of the panel from the start screen on: its value there, then
    each change as (at, value), a change and its undoing within one
    millisecond both kept."""

    def __init__(self, initial=False):
        self.initial = initial
        self.changes = []

    def now(self):
        return self.changes[-1][1] if self.changes else self.initial

    def note(self, at, value):
        if value != self.now():
            self.changes.append((at, value))

    def _first_after(self, at):
        return next((i for i, (t, _) in enumerate(self.changes) if t > at), len(self.changes))

    def value_at(self, at):
        """The value once the changes at `at` are done, and since when."""
        i = self._first_after(at)
        return (self.initial, 0) if i == 0 else (self.changes[i - 1][1], self.changes[i - 1][0])


def _value_word(wire, value):
    if wire == 'lamp':
        return 'lit' if value else 'dark'
    return 'closed' if value else 'open'


def _at_text(at):
    return seconds_text(at) + ' s'


def _was(wire, value, since, at=''):
    word = _value_word(wire, value)
    return 'was %s%s (%s since %s)' % (word, at, word, _at_text(since))


def unmet(e, panel):
    """'' when the panel (a dict of Wire by name) met the expectation; else
    what it showed instead, in the program's words."""
    wire = panel[e.wire]
    if e.what == 'state':
        value, since = wire.value_at(e.start)
        if value == e.value:
            return ''
        return 'expected %s %s at %s, %s' % (e.wire, _value_word(e.wire, e.value), _at_text(e.start),
                                             _was(e.wire, value, since))
    if e.what == 'held':
        expected = 'expected %s %s from %s until %s, ' % (e.wire, _value_word(e.wire, e.value),
                                                           _at_text(e.start), _at_text(e.until))
        value, since = wire.value_at(e.start)
        if value != e.value:
            return expected + _was(e.wire, value, since, ' at ' + _at_text(e.start))
        i = wire._first_after(e.start)
        if i == len(wire.changes) or wire.changes[i][0] >= e.until:
            return ''
        at, value = wire.changes[i]
        return expected + 'was %s at %s' % (_value_word(e.wire, value), _at_text(at))
    lit = [t for t, v in wire.changes if e.start <= t < e.until and v]
    if len(lit) == e.blinks:
        return ''
    out = 'expected lamp blinks %d from %s until %s, blinked %d' % (
        e.blinks, _at_text(e.start), _at_text(e.until), len(lit))
    if not lit:
        return out
    listed = ', '.join(seconds_text(t) for t in lit[:_LISTED_BLINKS])
    return out + ' (lit at ' + listed + (', ... s)' if len(lit) > _LISTED_BLINKS else ' s)')
