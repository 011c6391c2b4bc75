#!/usr/bin/env python3
"""Draws the README's moving picture, doc/animation.svg, from a played run.

doc/animation.scenario is played with `safe --play --vcd`; the dump's button,
lamp and lock drive an SVG that repeats in real time: the header and status
line as the terminal shows them, the space bar, a caption taken from the
scenario's "# @TIME text" comments, and the run's waveform with a cursor.
SMIL's discrete animations carry the changes, so the picture needs no script
and stays small: it is text, and the same run always draws the same bytes.

Usage: doc/animation.py [--check] [SAFE_BINARY [OUTPUT_SVG]]
(by default build/safe and doc/animation.svg of this tree). With --check it
writes nothing and fails when OUTPUT_SVG is not what the run draws, so that
the picture cannot fall behind the safe.
"""
import html
import os
import re
import subprocess
import sys
import tempfile

TREE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENARIO = os.path.join(TREE, 'doc', 'animation.scenario')

WIDTH = 720
CELL = 12            # one terminal column, in pixels
FONT = 20            # a column is half the font's em, as in a terminal
TERM_X = 24          # where column 0 of the terminal starts
STRIP_X0 = 96        # the waveform's first millisecond
STRIP_X1 = WIDTH - 24
LAMP_LIT = '#ffb000'
INK = '#d8d8d8'
DIM = '#6c6c6c'


def read_dump(path):
    """Each wire's starting value and its changes, in ms, from our own dump:
    one-bit wires, '#T' for the time, '0X' or '1X' for a wire's new value."""
    names = {}
    start = {}
    edges = {}
    now = None
    with open(path, encoding='utf-8') as dump:
        for line in dump:
            words = line.split()
            if not words:
                continue
            if words[0] == '$var':
                names[words[3]] = words[4]
                edges[words[4]] = []
            elif words[0].startswith('#'):
                now = int(words[0][1:])
            elif words[0][0] in '01' and words[0][1:] in names:
                wire = names[words[0][1:]]
                value = words[0][0] == '1'
                if now in (None, 0) and not edges[wire]:
                    start[wire] = value
                else:
                    edges[wire].append((now, value))
    end = now
    return {wire: (start.get(wire, False), edges[wire]) for wire in edges}, end


def read_captions(path):
    captions = []
    with open(path, encoding='utf-8') as scenario:
        for line in scenario:
            found = re.match(r'#\s*@(\d+\.\d{3})\s+(.*\S)', line.strip())
            if found:
                captions.append((round(float(found.group(1)) * 1000), found.group(2)))
    return captions


def key_time(ms, end):
    return '%.5f' % (ms / end)


def shown_while(intervals, end):
    """A discrete animation of visibility: shown in each [from, to) interval."""
    values = ['hidden']
    times = ['0']
    for begin, until in intervals:
        if begin == 0:
            values[0] = 'visible'
        else:
            values.append('visible')
            times.append(key_time(begin, end))
        if until < end:
            values.append('hidden')
            times.append(key_time(until, end))
    return ('<animate attributeName="visibility" calcMode="discrete" dur="%.3fs" '
            'repeatCount="indefinite" values="%s" keyTimes="%s"/>'
            % (end / 1000, ';'.join(values), ';'.join(times)))


def intervals(wire, value, end):
    """Where a wire holds value, as [from, to) intervals."""
    first, edges = wire
    result = []
    since = 0 if first == value else None
    for at, now in edges:
        if now == value and since is None:
            since = at
        elif now != value and since is not None:
            if at > since:
                result.append((since, at))
            since = None
    if since is not None:
        result.append((since, end))
    return result


def cell_text(column, text, colour, end=None, shown=None, wide=False):
    """One character in its terminal cell: a wide one across two columns."""
    x = TERM_X + column * CELL + (CELL if wide else CELL / 2)
    animation = shown_while(shown, end) if shown is not None else ''
    return ('<text x="%g" y="%d" fill="%s" text-anchor="middle">%s%s</text>'
            % (x, 0, colour, html.escape(text), animation))


def terminal_row(y, pieces, end=None, shown=None, colour=INK):
    """A row of (column, text) pieces; a character above U+00FF is wide."""
    out = ['<g transform="translate(0 %d)">' % y]
    for column, text in pieces:
        for ch in text:
            wide = ord(ch) > 0xff
            if ch != ' ':
                out.append(cell_text(column, ch, colour, end, shown, wide))
            column += 2 if wide else 1
    out.append('</g>')
    return ''.join(out)


def waveform(wire, row_y, end):
    """The wire as a line across the strip: high when set."""
    first, edges = wire
    span = STRIP_X1 - STRIP_X0

    def x(ms):
        return '%.1f' % (STRIP_X0 + span * ms / end)

    def y(value):
        return row_y - 12 if value else row_y
    points = ['%s,%d' % (x(0), y(first))]
    for at, value in edges:
        points.append('%s,%d' % (x(at), y(not value)))
        points.append('%s,%d' % (x(at), y(value)))
    last = edges[-1][1] if edges else first
    points.append('%s,%d' % (x(end), y(last)))
    return '<polyline points="%s" fill="none" stroke="%s" stroke-width="1.5"/>' % (' '.join(points), LAMP_LIT)


def draw(wires, end, captions):
    button, lamp, lock = wires['button'], wires['lamp'], wires['lock']
    height = 262
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
           'font-family="DejaVu Sans Mono, Noto Sans Mono CJK JP, monospace" font-size="%d">'
           % (WIDTH, height, WIDTH, height, FONT),
           '<title>The safe registering the code 213 and opening with it, in real time</title>',
           '<rect width="100%" height="100%" rx="8" fill="#1c1c1c"/>']
    # The terminal's last rows: the header and the status line.
    out.append(terminal_row(40, [(2, 'ランプ'), (12, '鍵')]))
    out.append(terminal_row(72, [(4, '●')], end, intervals(lamp, True, end), LAMP_LIT))
    out.append(terminal_row(72, [(4, '－')], end, intervals(lamp, False, end), DIM))
    out.append(terminal_row(72, [(10, ' [閉] ')], end, intervals(lock, True, end)))
    out.append(terminal_row(72, [(10, '[ 開 ]')], end, intervals(lock, False, end)))
    # The space bar, lit while held.
    out.append('<g font-size="14" font-family="sans-serif">')
    out.append('<rect x="300" y="44" width="180" height="36" rx="6" fill="#2a2a2a" stroke="%s"/>' % DIM)
    out.append('<rect x="300" y="44" width="180" height="36" rx="6" fill="#5a4a1a" stroke="%s">%s</rect>'
               % (LAMP_LIT, shown_while(intervals(button, True, end), end)))
    out.append('<text x="390" y="67" fill="%s" text-anchor="middle">space bar</text>' % INK)
    out.append('<text x="500" y="40" fill="%s">lamp ● lit, － dark</text>' % DIM)
    out.append('<text x="500" y="60" fill="%s">lock 閉 closed, 開 open</text>' % DIM)
    # The caption of the moment.
    for i, (at, text) in enumerate(captions):
        until = captions[i + 1][0] if i + 1 < len(captions) else end
        out.append('<text x="%d" y="118" fill="%s">%s%s</text>'
                   % (TERM_X, INK, html.escape(text), shown_while([(at, until)], end)))
    out.append('</g>')
    # The whole run's waveform, and where the picture is in it.
    out.append('<g font-size="13" font-family="sans-serif" fill="%s">' % DIM)
    for name, wire, row_y in (('button', button, 166), ('lamp', lamp, 196), ('lock', lock, 226)):
        out.append('<text x="%d" y="%d">%s</text>' % (TERM_X, row_y, name))
        out.append(waveform(wire, row_y, end))
    out.append('<text x="%d" y="250">0 s</text>' % STRIP_X0)
    out.append('<text x="%d" y="250" text-anchor="end">%d s</text>' % (STRIP_X1, end // 1000))
    out.append('</g>')
    out.append('<line x1="%d" y1="144" x2="%d" y2="232" stroke="%s" stroke-width="1.5">'
               '<animateTransform attributeName="transform" type="translate" from="0 0" to="%d 0" '
               'dur="%.3fs" repeatCount="indefinite"/></line>'
               % (STRIP_X0, STRIP_X0, INK, STRIP_X1 - STRIP_X0, end / 1000))
    out.append('</svg>')
    return '\n'.join(out) + '\n'


def main():
    args = sys.argv[1:]
    check = args[:1] == ['--check']
    if check:
        args = args[1:]
    safe = os.path.abspath(args[0] if len(args) > 0 else os.path.join(TREE, 'build', 'safe'))
    output = os.path.abspath(args[1] if len(args) > 1 else os.path.join(TREE, 'doc', 'animation.svg'))
    with tempfile.TemporaryDirectory() as work:
        dump = os.path.join(work, 'run.vcd')
        subprocess.run([safe, '--play', SCENARIO, '--vcd', dump], check=True, stdout=subprocess.DEVNULL)
        wires, end = read_dump(dump)
    svg = draw(wires, end, read_captions(SCENARIO))
    if check:
        with open(output, encoding='utf-8') as drawn:
            if drawn.read() != svg:
                sys.exit('%s is not what the run draws now: run doc/animation.py' % output)
        return
    with open(output, 'w', encoding='utf-8', newline='\n') as out:
        out.write(svg)


if __name__ == '__main__':
    main()
