# A micro:bit v2 (nRF52833) for the player and the tests: Unicorn runs the
# Cortex-M4's instructions, and nrf52.py's models stand for the chip around
# it. The same interface as board.py's QEMU board: breakpoints, running to
# the next one, a reset that keeps the flash, pins reported as they change,
# the serial console's bytes.
#
# Unicorn has the processor and nothing of the chip: no NVIC, no exception
# entry. So this file takes an interrupt the way the architecture says
# (the eight-word frame pushed, LR = EXC_RETURN, the handler from the vector
# table) and returns from it when the handler branches to EXC_RETURN, which
# Unicorn reports as an exception exit.
#
# Virtual time: instructions take none, except that a run of CHUNK of them
# with no sleep costs their cycles at 64 MHz (a loop that waits on a
# register still sees time pass). A WFI moves time on to the next event of
# any model that raises an interrupt; a flash write or erase moves it on by
# the flash's time, the processor stalled meanwhile. So a run repeats
# exactly, and the firmware's work of a tick is done within that tick.
#
# Needs Debian's python3-unicorn (Unicorn 2), which the system's own Python
# sees: /usr/bin/python3.

import ctypes
import struct
import time

from unicorn import (UC_ARCH_ARM, UC_HOOK_CODE, UC_HOOK_INTR, UC_HOOK_MEM_WRITE_PROT, UC_MODE_MCLASS,
                     UC_MODE_THUMB, UC_PROT_ALL, UC_PROT_EXEC, UC_PROT_READ, Uc, UcError)
from unicorn import arm_const as arm

import nrf52
from board import BoardError

# micro:bit v2: button A, and the pin the interface chip reads the serial
# console from (P0.06).
BUTTON = 14
SERIAL_PIN = 6

# Instructions run at most between two looks at the time.
CHUNK = 200_000
# What Unicorn (QEMU's translator) reports for a branch to EXC_RETURN.
_EXCEPTION_EXIT = 8
_EXC_RETURN_THREAD_MSP = 0xFFFF_FFF9
_WFI, _WFE, _CPSIE_I = 0xBF30, 0xBF20, 0xB662
_FRAME = (arm.UC_ARM_REG_R0, arm.UC_ARM_REG_R1, arm.UC_ARM_REG_R2, arm.UC_ARM_REG_R3,
          arm.UC_ARM_REG_R12, arm.UC_ARM_REG_LR, arm.UC_ARM_REG_PC, arm.UC_ARM_REG_XPSR)
_XPSR_THUMB, _XPSR_ALIGNED = 1 << 24, 1 << 9


def elf_segments(path):
    """(load address, bytes, executable) of each loadable segment, at the
    address the image goes to (its physical address)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'\x7fELF' or data[4] != 1 or data[5] != 1:
        raise BoardError('%s is not a 32-bit little-endian ELF file' % path)
    phoff, = struct.unpack_from('<I', data, 0x1c)
    phentsize, phnum = struct.unpack_from('<HH', data, 0x2a)
    segments = []
    for i in range(phnum):
        kind, offset, _, physical, size, _, flags, _ = struct.unpack_from('<8I', data, phoff + i * phentsize)
        if kind == 1 and size:
            segments.append((physical, data[offset:offset + size], bool(flags & 1)))
    return segments


def hex_segments(path):
    """(address, bytes) of each data record of an Intel HEX file."""
    segments, base = [], 0
    try:
        with open(path, encoding='ascii') as f:
            lines = f.read().split()
        for line in lines:
            if not line.startswith(':'):
                raise ValueError(line)
            record = bytes.fromhex(line[1:])
            if len(record) < 5 or len(record) != record[0] + 5 or sum(record) & 0xFF:
                raise ValueError(line)
            kind = record[3]
            if kind == 0:
                segments.append((base + int.from_bytes(record[1:3], 'big'), record[4:4 + record[0]]))
            elif kind in (2, 4):
                base = int.from_bytes(record[4:6], 'big') << (4 if kind == 2 else 16)
            elif kind == 1:
                break
    except (ValueError, UnicodeDecodeError):
        raise BoardError('%s is not an Intel HEX image' % path) from None
    return segments


class Board:
    """A micro:bit v2 stopped before its first instruction. kept, if given,
    is (first, end, data or None): the flash the board keeps its state in,
    and what it holds at start (None: erased, as on a new chip)."""

    def __init__(self, elf, hex_image=None, kept=None, seed=0):
        self.uc = Uc(UC_ARCH_ARM, UC_MODE_THUMB | UC_MODE_MCLASS)
        self.flash = nrf52.Flash(seed=seed)
        self.segments = elf_segments(elf)
        self.now = 0
        self.breakpoints = set()
        self.console_bytes = b''
        self.pin_log = []
        self.outside = {BUTTON: True}
        self._map()
        image = [(at, data) for at, data, _ in self.segments]
        if hex_image:
            image = hex_segments(hex_image)
        for at, data in image:
            if at + len(data) <= nrf52.FLASH_BYTES:
                if kept and at < kept[1] and kept[0] < at + len(data):
                    data = bytearray(data)
                    for n in range(max(at, kept[0]), min(at + len(data), kept[1])):
                        data[n - at] = self.flash.data[n]
                self.flash.load(at, bytes(data))
            elif hex_image:
                self.uc.mem_write(at, bytes(data))
        if kept and kept[2] is not None:
            self.flash.load(kept[0], kept[2])
        self._hook_instructions()
        self._power_on()

    # The memory map: the flash (read and run; a store is the NVMC's), RAM,
    # and the models.
    def _map(self):
        self.flash_buffer = (ctypes.c_char * nrf52.FLASH_BYTES).from_buffer(self.flash.data)
        self.uc.mem_map_ptr(0, nrf52.FLASH_BYTES, UC_PROT_READ | UC_PROT_EXEC, ctypes.addressof(self.flash_buffer))
        self.uc.mem_map(nrf52.RAM_START, nrf52.RAM_BYTES, UC_PROT_ALL)
        self.uc.hook_add(UC_HOOK_MEM_WRITE_PROT, self._flash_store, begin=0, end=nrf52.FLASH_BYTES - 1)
        self.uc.hook_add(UC_HOOK_INTR, self._exception)
        for base, size, model in ((nrf52.SCS_BASE, 0x1000, 'scs'), (nrf52.CLOCK_BASE, 0x1000, 'clock'),
                                  (nrf52.UART0_BASE, 0x1000, 'uart'), (nrf52.TIMER0_BASE, 0x1000, 'timer'),
                                  (nrf52.NVMC_BASE, 0x1000, 'nvmc'), (nrf52.GPIO_BASE, 0x1000, 'gpio')):
            self.uc.mmio_map(base, size, self._read, model, self._write, model)

    def _hook_instructions(self):
        """Stops before each WFI, WFE and CPSIE of the image: the halfwords
        that encode them are found in its executable segments (a match
        inside data or another instruction is never executed from)."""
        for at, data, executable in self.segments:
            if not executable:
                continue
            for n in range(0, len(data) - 1, 2):
                halfword = data[n] | data[n + 1] << 8
                if halfword in (_WFI, _WFE):
                    self.uc.hook_add(UC_HOOK_CODE, self._stop, 'sleep', begin=at + n, end=at + n)
                elif halfword == _CPSIE_I:
                    self.uc.hook_add(UC_HOOK_CODE, self._stop, 'unmask', begin=at + n, end=at + n)

    def _power_on(self):
        self.nvic = nrf52.Nvic()
        self.scs = nrf52.SystemControl(self.nvic)
        self.clock = nrf52.Clock()
        self.timer = nrf52.Timer()
        self.uart = nrf52.Uart()
        self.gpio = nrf52.Gpio()
        self.timer.seen = self.now
        for pin, level in self.outside.items():
            self.gpio.drive_from_outside(pin, level)
        self.nvic.connect(nrf52.TIMER0_IRQ, self.timer.line)
        self.nvic.connect(nrf52.UART0_IRQ, self.uart.line)
        self.flash.config = nrf52.Flash.READ_ONLY
        self.models = {'scs': self.scs, 'clock': self.clock, 'uart': self.uart, 'timer': self.timer,
                       'nvmc': self.flash}
        self.active = []  # the interrupts being handled, innermost last: (irq, priority)
        self.stop = None
        self.skip = None
        self.uc.mem_write(nrf52.RAM_START, bytes(nrf52.RAM_BYTES))
        for at, data, _ in self.segments:
            if at >= nrf52.RAM_START:
                self.uc.mem_write(at, data)
        for register in (*_FRAME[:6], arm.UC_ARM_REG_R4, arm.UC_ARM_REG_R5, arm.UC_ARM_REG_R6,
                         arm.UC_ARM_REG_R7, arm.UC_ARM_REG_R8, arm.UC_ARM_REG_R9, arm.UC_ARM_REG_R10,
                         arm.UC_ARM_REG_R11):
            self.uc.reg_write(register, 0)
        self.uc.reg_write(arm.UC_ARM_REG_LR, 0xFFFF_FFFF)
        self.uc.reg_write(arm.UC_ARM_REG_PRIMASK, 0)
        stack, reset = struct.unpack('<II', bytes(self.uc.mem_read(0, 8)))
        self.uc.reg_write(arm.UC_ARM_REG_SP, stack)
        self.uc.reg_write(arm.UC_ARM_REG_PC, reset & ~1)

    # Hooks, called by Unicorn as it runs.
    def _stop(self, uc, address, size, why):
        if self.skip == address:
            self.skip = None
            return
        self.stop = (why, address)
        uc.emu_stop()

    def _exception(self, uc, number, _):
        pc = uc.reg_read(arm.UC_ARM_REG_PC)
        self.stop = ('return', pc) if number == _EXCEPTION_EXIT and self.active else ('fault', (number, pc))
        uc.emu_stop()

    def _read(self, uc, offset, size, model):
        if size != 4:
            raise nrf52.ModelFault('a %d-byte read of a register at 0x%x' % (size, offset))
        if model == 'gpio':
            port = int(offset >= 0x800)
            return self.gpio.read(offset - port * nrf52.GPIO_PORT_STRIDE, port, self.now)
        return self.models[model].read(offset, self.now)

    def _write(self, uc, offset, size, value, model):
        if size != 4:
            raise nrf52.ModelFault('a %d-byte write of a register at 0x%x' % (size, offset))
        if model == 'gpio':
            port = int(offset >= 0x800)
            self.gpio.write(offset - port * nrf52.GPIO_PORT_STRIDE, value, port, self.now)
            self.pin_log += self.gpio.changes
            self.gpio.changes = []
        elif model == 'nvmc':
            self._stall(self.flash.write(offset, value, self.now))
        else:
            self.models[model].write(offset, value, self.now)

    def _flash_store(self, uc, access, address, size, value, _):
        if size != 4:
            raise nrf52.ModelFault('NVMC: a %d-byte write to the flash at 0x%x' % (size, address))
        self._stall(self.flash.store(address, value & 0xFFFF_FFFF, self.now))
        return True

    def _stall(self, until):
        self._advance(until)
        if self.flash.cut is not None:
            self.stop = ('power', self.flash.cut)
            self.uc.emu_stop()

    # Time.
    def _advance(self, to):
        for model in (self.clock, self.timer, self.uart):
            model.advance(to)
        self.now = max(self.now, to)

    def _next_event(self):
        times = [t for t in (self.clock.next_event(), self.timer.next_event(), self.uart.next_event())
                 if t is not None]
        return min(times) if times else None

    def _sleep(self):
        """WFI: time goes on to the next event until an interrupt is
        pending, which wakes it even with interrupts masked."""
        while not self.nvic.any_waiting():
            due = self._next_event()
            if due is None:
                raise BoardError('the firmware sleeps with nothing to wake it')
            if self.flash.power_cut_at is not None and self.flash.power_cut_at <= due:
                self._advance(self.flash.power_cut_at)
                return False
            self._advance(due)
        return True

    # Exceptions, as the architecture takes them (no floating-point frame:
    # the firmware's handlers leave the FPU alone, checked by CONTROL.FPCA).
    def _enter(self, irq):
        uc = self.uc
        if uc.reg_read(arm.UC_ARM_REG_CONTROL) & 4:
            raise BoardError('an interrupt with floating-point state to save, which the rig does not model')
        frame = [uc.reg_read(register) for register in _FRAME]
        sp = uc.reg_read(arm.UC_ARM_REG_SP) - 32
        if sp & 4:
            sp -= 4
            frame[7] |= _XPSR_ALIGNED
        try:
            uc.mem_write(sp, struct.pack('<8I', *frame))
        except UcError:
            raise BoardError('the stack ran out of RAM at 0x%x' % sp) from None
        self.nvic.enter(irq)
        self.active.append((irq, self.nvic.priority[irq]))
        handler, = struct.unpack('<I', bytes(uc.mem_read(4 * (16 + irq), 4)))
        uc.reg_write(arm.UC_ARM_REG_SP, sp)
        uc.reg_write(arm.UC_ARM_REG_LR, _EXC_RETURN_THREAD_MSP)
        uc.reg_write(arm.UC_ARM_REG_PC, handler & ~1)

    def _return(self):
        uc = self.uc
        sp = uc.reg_read(arm.UC_ARM_REG_SP)
        frame = struct.unpack('<8I', bytes(uc.mem_read(sp, 32)))
        self.active.pop()
        for register, value in zip(_FRAME[:6], frame[:6]):
            uc.reg_write(register, value)
        uc.reg_write(arm.UC_ARM_REG_XPSR, frame[7] & ~_XPSR_ALIGNED | _XPSR_THUMB)
        uc.reg_write(arm.UC_ARM_REG_SP, sp + 32 + (4 if frame[7] & _XPSR_ALIGNED else 0))
        uc.reg_write(arm.UC_ARM_REG_PC, frame[6] & ~1)

    def _take_interrupt(self):
        if self.uc.reg_read(arm.UC_ARM_REG_PRIMASK) & 1:
            return
        irq = self.nvic.next_irq(self.active[-1][1] if self.active else None)
        if irq is not None:
            self._enter(irq)

    def _go(self, deadline):
        """Runs until a breakpoint (its address) or a power cut (None)."""
        while True:
            if time.monotonic() > deadline:
                raise BoardError('the firmware did not come back to the debugger in time')
            self._take_interrupt()
            self.stop = None
            pc = self.uc.reg_read(arm.UC_ARM_REG_PC)
            try:
                self.uc.emu_start(pc | 1, 0xFFFF_FFFF, count=CHUNK)
            except nrf52.ModelFault as fault:
                raise BoardError('the firmware at 0x%x: %s' % (self.uc.reg_read(arm.UC_ARM_REG_PC), fault)) from None
            except UcError as error:
                raise BoardError('the firmware stopped unexpectedly at 0x%x (%s)' % (
                    self.uc.reg_read(arm.UC_ARM_REG_PC), error)) from None
            if self.stop is None:
                self._advance(self.now + CHUNK * nrf52.PS_PER_CYCLE)
                continue
            why, where = self.stop
            if why == 'breakpoint':
                return where
            if why == 'power':
                return None
            if why == 'sleep':
                if not self._sleep():
                    return None
                self.uc.reg_write(arm.UC_ARM_REG_PC, where + 2)
            elif why == 'unmask':
                self.uc.reg_write(arm.UC_ARM_REG_PRIMASK, 0)
                self.uc.reg_write(arm.UC_ARM_REG_PC, where + 2)
            elif why == 'return':
                self._return()
            else:
                number, pc = where
                raise BoardError('the firmware stopped unexpectedly at 0x%x (exception %d)' % (pc, number))

    # The interface the player uses.
    def set_breakpoints(self, addresses):
        for address in set(addresses) - self.breakpoints:
            self.uc.hook_add(UC_HOOK_CODE, self._stop, 'breakpoint', begin=address, end=address)
        self.breakpoints.update(addresses)

    def pc(self):
        return self.uc.reg_read(arm.UC_ARM_REG_PC)

    def run(self, timeout):
        """Runs on to the next breakpoint; returns the program counter there.
        A breakpoint the processor stands on is stepped over first."""
        pc = self.pc()
        self.skip = pc if pc in self.breakpoints else None
        stopped = self._go(time.monotonic() + timeout)
        if stopped is None:
            raise BoardError('the power was cut at %d ps' % self.now)
        return stopped

    def run_until_power_cut(self, at_ps, timeout=60):
        """Runs on as run() does, with the power going at at_ps (virtual
        time, from the first power on), in the middle of whatever the board
        does then. Returns what the flash was doing when it went, ('write'
        or 'erase', address), or None: doing nothing, or the power not gone
        before the next breakpoint. Then reset() gives the power back."""
        self.flash.power_cut_at = at_ps
        try:
            pc = self.pc()
            self.skip = pc if pc in self.breakpoints else None
            self._go(time.monotonic() + timeout)
            return self.flash.cut
        finally:
            self.flash.power_cut_at = None
            self.flash.cut = None

    def reset(self):
        """Cuts the power and gives it back: the processor stands before its
        first instruction, the peripherals as after power on, RAM lost; the
        flash keeps what was written. The pins the chip drove go low."""
        for pin, level in self.gpio.driven.items():
            if level:
                self.pin_log.append((pin, False))
        self.console_bytes += self.console()
        self._power_on()

    def read32(self, address):
        return struct.unpack('<I', self.read_bytes(address, 4))[0]

    def read_bytes(self, address, size):
        return bytes(self.uc.mem_read(address, size))

    def write32(self, address, value):
        self.uc.mem_write(address, struct.pack('<I', value))

    def button(self, pressed, pin=BUTTON):
        """Button A: its contacts pull the pin low while pressed; its
        pull-up, on the board, holds it high otherwise."""
        self.outside[pin] = not pressed
        self.gpio.drive_from_outside(pin, not pressed)

    def pin_changes(self):
        changes, self.pin_log = self.pin_log, []
        return changes

    def console(self):
        """What the serial console has sent since the last call: the bytes
        on their way on the interface chip's pin, from their start bit."""
        data = self.console_bytes + bytes(byte for byte, pin, _ in self.uart.sent if pin == SERIAL_PIN)
        self.console_bytes, self.uart.sent = b'', []
        return data

    def close(self):
        pass
