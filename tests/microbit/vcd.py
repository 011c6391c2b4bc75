# The dump of a played scenario, in the form `safe --play --vcd` writes it
# (waveform/vcd.cpp, waveform/dump_wires.cpp and program/scenario_run.cpp):
# the mark of a run played in virtual time, four one-bit wires, button, lamp,
# lock and power, in steps of one millisecond, and within a step only where
# each wire ends up. The power is low in the millisecond of each cut, where
# the safe starts again, and comes back in the next.

_WIRES = ('button', 'lamp', 'lock', 'power')
_CODES = ('!', '"', '#', '%')
VIRTUAL_TIME = 'played in virtual time: every pause exact'


class Writer:
    def __init__(self, out, version, button, lamp, lock):
        self.out = out
        self.step = 0
        self.value = [button, lamp, lock, True]
        self.written = list(self.value)
        self.time_written = 0
        out.write('$version %s $end\n$comment %s $end\n$timescale 1 ms $end\n$scope module safe $end\n'
                  % (version, VIRTUAL_TIME))
        for code, name in zip(_CODES, _WIRES):
            out.write('$var wire 1 %s %s $end\n' % (code, name))
        out.write('$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n')
        for code, value in zip(_CODES, self.value):
            out.write('%d%s\n' % (value, code))
        out.write('$end\n')

    def _close_step(self):
        for i, code in enumerate(_CODES):
            if self.value[i] == self.written[i]:
                continue
            if self.time_written != self.step:
                self.out.write('#%d\n' % self.step)
                self.time_written = self.step
            self.out.write('%d%s\n' % (self.value[i], code))
            self.written[i] = self.value[i]

    def set(self, at, wire, value):
        if at > self.step:
            self._close_step()
            self.step = at
        self.value[_WIRES.index(wire)] = value

    def end(self, at):
        self._close_step()
        if at > self.time_written:
            self.out.write('#%d\n' % at)
            self.time_written = at


class Dump:
    """The scenario's button edges, known before the run, go in before the
    first panel change after them; a lamp lit and put out within one
    millisecond shows one millisecond wide, as the timeline prints it."""

    def __init__(self, out, version, holds, lamp, lock):
        self.writer = Writer(out, version, False, lamp, lock)
        self.edges = [(at, down) for hold in holds for at, down in ((hold[0], True), (hold[1], False))]
        self.next_edge = 0
        self.last_lamp = -1
        self.power_back = -1
        self._button_until(0)

    def _power_back_by(self, at):
        if 0 <= self.power_back <= at:
            self.writer.set(self.power_back, 'power', True)
            self.power_back = -1

    def _button_until(self, at):
        while self.next_edge < len(self.edges) and self.edges[self.next_edge][0] <= at:
            edge, down = self.edges[self.next_edge]
            self._power_back_by(edge)
            self.writer.set(edge, 'button', down)
            self.next_edge += 1

    def change(self, at, wire, value):
        self._button_until(at)
        if wire == 'lamp':
            at = max(at, self.last_lamp + 1)
            self.last_lamp = at
        self._power_back_by(at)
        self.writer.set(at, wire, value)

    def cut(self, at):
        """The power is cut at `at`, after the button's edges there."""
        self._button_until(at)
        self._power_back_by(at)
        self.writer.set(at, 'power', False)
        self.power_back = self.writer.step + 1

    def end(self, at):
        self._button_until(at)
        back = self.power_back
        self._power_back_by(back)
        self.writer.end(max(at, self.last_lamp, back))
