# What the firmware's debouncer (platform/cortex_m/debounce.cpp) makes of a
# scenario's presses, worked out from the scenario alone, so that the player
# can say before a run which of them the board will not see where
# `safe --play` sees every one.
#
# The rule, sample by sample: the button is sampled once a millisecond, the
# tick at t seeing the scenario's edges at t; a change of level is taken at
# once, and the samples of the next CHATTER_MS - 1 ticks are ignored. A blip
# (a press, or a release between two presses) that is over before the
# debouncer looks again is a bounce: the board never sees it. The test
# `debouncer_model` holds this module against debounce.cpp itself, compiled
# for the computer. Pure code: no file, no board.

# debounce.h's chatter_ms: the ticks from a taken edge to the next sample
# looked at.
CHATTER_MS = 10


def _level_changes(holds):
    """(at, down) where the button's level changes: a release and a press in
    the same millisecond change nothing a sample can see."""
    changes = []
    for start, stop in holds:
        if changes and changes[-1] == (start, False):
            changes.pop()
        else:
            changes.append((start, True))
        changes.append((stop, False))
    return changes


def taken_edges(holds):
    """(at, down) for each edge the debouncer takes, in order."""
    changes = _level_changes(holds)
    taken = []
    pressed, ready, level, i = False, 0, False, 0
    while True:
        while i < len(changes) and changes[i][0] <= ready:
            level = changes[i][1]
            i += 1
        if level != pressed:
            at = ready
        elif i < len(changes):
            at, level = changes[i]
            i += 1
        else:
            return taken
        pressed = level
        taken.append((at, pressed))
        ready = at + CHATTER_MS


def _blips(script):
    """(down, from, to, line, the blip before's length) for each press and
    each release between two presses, in order."""
    blips = []
    for n, (start, stop) in enumerate(script.holds):
        if n > 0:
            before = script.holds[n - 1]
            blips.append((False, before[1], start, script.hold_lines[n - 1][1], before[1] - before[0]))
        blips.append((True, start, stop, script.hold_lines[n][0], start - before[1] if n > 0 else None))
    return blips


def unseen(script):
    """(line, text) for each press or release of the scenario that the board
    will not see. A blip none of whose own edges is taken, while the board
    still holds the level before it, is lost; one that merely continues the
    level the board holds (the press after a lost release) is not said
    again."""
    taken = taken_edges(script.holds)
    said = []
    board, t = False, 0
    for down, start, stop, line, before in _blips(script):
        while t < len(taken) and taken[t][0] < start:
            t += 1
        if t < len(taken) and taken[t][0] < stop and taken[t][1] == down:
            board = down
            continue
        if board == down:
            continue
        what = ('a press of %d ms, %d ms after a release' if down
                else 'a release of %d ms, %d ms after a press') % (stop - start, before)
        why = ('falls between two of the board\'s samples' if stop == start
               else 'is a bounce to the board')
        said.append((line, '%s, %s: it will not see it' % (what, why)))
    return said
