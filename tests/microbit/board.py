# A micro:bit in QEMU's `microbit` machine, held at exact points of virtual
# time: QEMU counts time by the instructions run (-icount, with no sleeping
# and no alignment to the real clock, so a run repeats exactly), its gdb stub
# stops the processor at breakpoints, and its qtest protocol drives the
# button's pin and reports every output pin as it changes.
#
# One thing to keep in mind everywhere: with the processor stopped and a timer
# armed, QEMU moves virtual time on to that timer's deadline (it takes the
# stopped processor for an idle one). A stop is harmless only where the
# processor would idle until that deadline anyway, or where no timer is armed.

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

# Button A and what qtest calls the chip's pins.
_SOC = '/machine/nrf51'
# The warning QEMU gives once when it stops with no timer armed: expected
# here, since the player stops the board in the tick's handler.
_NO_TIMERS = 'icount sleep disabled and no active timers'
# How long QEMU may take to start and open its sockets.
_START_S = 10
# Bytes a debugger's write packet carries, well within the stub's packet.
_WRITE_CHUNK = 512


class BoardError(Exception):
    pass


class _Gdb:
    """The remote serial protocol, as QEMU's stub speaks it: every packet
    acknowledged with '+'."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b''

    def _fill(self):
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            raise BoardError('the firmware did not come back to the debugger in time') from None
        if not data:
            raise BoardError('QEMU closed the debugger connection')
        self.buffer += data

    def send(self, packet):
        body = packet.encode()
        frame = b'$%s#%02x' % (body, sum(body) & 0xff)
        self.sock.sendall(frame)
        while True:
            while not self.buffer:
                self._fill()
            ack, self.buffer = self.buffer[:1], self.buffer[1:]
            if ack == b'+':
                return
            if ack == b'-':
                self.sock.sendall(frame)

    def receive(self, timeout=None):
        self.sock.settimeout(timeout)
        while True:
            start = self.buffer.find(b'$')
            end = self.buffer.find(b'#', start)
            if start >= 0 and end >= 0 and len(self.buffer) >= end + 3:
                packet = self.buffer[start + 1:end]
                self.buffer = self.buffer[end + 3:]
                self.sock.sendall(b'+')
                return packet.decode('latin-1')
            self._fill()

    def command(self, packet, timeout=None):
        self.send(packet)
        return self.receive(timeout)


class _Qtest:
    """qtest's line protocol. Lines "IRQ raise N" and "IRQ lower N" come
    unasked whenever an intercepted output changes; every one sent before a
    command's answer is read before that answer."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b''
        self.changes = []  # (pin, level) in the order they came

    def _line(self):
        while b'\n' not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise BoardError('QEMU closed the qtest connection')
            self.buffer += data
        line, self.buffer = self.buffer.split(b'\n', 1)
        return line.decode('latin-1')

    def command(self, text):
        self.sock.sendall(text.encode() + b'\n')
        while True:
            line = self._line()
            words = line.split()
            if words[:1] == ['IRQ']:
                self.changes.append((int(words[2]), words[1] == 'raise'))
                continue
            if words[:1] != ['OK']:
                raise BoardError('qtest refused %r: %s' % (text, line))
            return words[1:]


def _without(hex_text, first, end):
    """An Intel HEX image without its data in [first, end): QEMU's loader
    writes its image again at every reset, which would wipe the flash the
    board keeps its state in (the HEX holds it erased)."""
    kept, base = [], 0
    for line in hex_text.splitlines():
        record = bytes.fromhex(line[1:]) if line.startswith(':') else b''
        if len(record) >= 4 and record[3] in (2, 4):
            base = int.from_bytes(record[4:6], 'big') << (4 if record[3] == 2 else 16)
        elif len(record) >= 4 and record[3] == 0:
            at = base + int.from_bytes(record[1:3], 'big')
            if first <= at and at + record[0] <= end:
                continue
            if at < end and first < at + record[0]:
                raise BoardError('the HEX image has a record across the kept flash at 0x%x' % at)
        kept.append(line)
    return '\n'.join(kept) + '\n'


class Board:
    """QEMU running firmware (an ELF, or an Intel HEX through QEMU's loader),
    stopped before its first instruction. kept, if given, is (first, end,
    data or None): the flash the board keeps its state in, and what it holds
    at start (None: what QEMU leaves where no image was loaded)."""

    def __init__(self, elf, hex_image=None, qemu='qemu-system-arm', kept=None):
        self.folder = tempfile.mkdtemp(prefix='microbit-')
        self.console_path = os.path.join(self.folder, 'console')
        self.console_read = 0
        self.process = None
        self.errors = None
        self.breakpoints = set()
        self.loaded_kept = None  # (first, end) of the kept flash QEMU's loader writes
        try:
            self._start(qemu, elf, hex_image, kept)
        except BaseException:
            self.close()
            raise

    def _start(self, qemu, elf, hex_image, kept):
        gdb_path = os.path.join(self.folder, 'gdb')
        qtest_path = os.path.join(self.folder, 'qtest')
        listener = socket.socket(socket.AF_UNIX)
        listener.bind(qtest_path)
        listener.listen(1)
        listener.settimeout(_START_S)
        if hex_image and kept:
            with open(hex_image, encoding='ascii', errors='replace') as f:
                text = f.read()
            hex_image = os.path.join(self.folder, 'image.hex')
            with open(hex_image, 'w', encoding='ascii') as f:
                f.write(_without(text, kept[0], kept[1]))
        image = ['-device', 'loader,file=' + hex_image] if hex_image else ['-kernel', elf]
        if kept and kept[2] is not None:
            pages = os.path.join(self.folder, 'kept.bin')
            with open(pages, 'wb') as f:
                f.write(kept[2])
            image += ['-device', 'loader,file=%s,addr=0x%x,force-raw=on' % (pages, kept[0])]
            self.loaded_kept = kept[0], kept[1]
        self.errors = open(os.path.join(self.folder, 'qemu.err'), 'w+')
        self.process = subprocess.Popen(
            [qemu, '-M', 'microbit', '-accel', 'tcg', '-nodefaults', '-display', 'none',
             '-icount', 'shift=6,align=off,sleep=off', '-S',
             '-gdb', 'unix:%s,server=on,wait=off' % gdb_path,
             '-qtest', 'unix:' + qtest_path, '-qtest-log', 'none',
             '-chardev', 'file,id=console,path=' + self.console_path, '-serial', 'chardev:console',
             *image],
            stdin=subprocess.DEVNULL, stdout=self.errors, stderr=self.errors)
        try:
            qtest_socket, _ = listener.accept()
        except socket.timeout:
            raise BoardError(self._why('QEMU did not start')) from None
        finally:
            listener.close()
        self.qtest = _Qtest(qtest_socket)
        gdb_socket = socket.socket(socket.AF_UNIX)
        deadline = time.monotonic() + _START_S
        while True:
            try:
                gdb_socket.connect(gdb_path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise BoardError(self._why('QEMU opened no debugger socket')) from None
                time.sleep(0.01)
        self.gdb = _Gdb(gdb_socket)
        self.gdb.command('?')
        # Outputs are reported as they change; button A starts up (its pull-up).
        self.qtest.command('irq_intercept_out ' + _SOC)
        self.button(False)

    def _why(self, what):
        self.errors.seek(0)
        said = [line for line in self.errors.read().splitlines() if _NO_TIMERS not in line]
        return what + (': ' + ' '.join(said) if said else '')

    def set_breakpoints(self, addresses):
        for address in addresses:
            self.gdb.command('Z0,%x,2' % address)
        self.breakpoints.update(addresses)

    def pc(self):
        registers = self.gdb.command('g')
        return int.from_bytes(bytes.fromhex(registers[15 * 8:16 * 8]), 'little')

    def run(self, timeout):
        """Runs on to the next breakpoint; returns the program counter there.
        A breakpoint the processor stands on is stepped over first."""
        pc = self.pc()
        if pc in self.breakpoints:
            self.gdb.command('z0,%x,2' % pc)
            self.gdb.command('s', timeout)
            self.gdb.command('Z0,%x,2' % pc)
        reply = self.gdb.command('c', timeout)
        if not reply.startswith(('T05', 'S05')):
            raise BoardError(self._why('the firmware stopped unexpectedly (%s)' % reply))
        return self.pc()

    def reset(self):
        """Cuts the power and gives it back, the monitor's system_reset: the
        processor, stopped, stands before its first instruction again, and
        the flash keeps what the firmware wrote into it. QEMU's loader
        writes its files again at a reset, the kept flash given at the start
        among them: what the run left there is put back, as the board's
        flash keeps it."""
        kept = self.read_bytes(self.loaded_kept[0], self.loaded_kept[1] - self.loaded_kept[0]) \
            if self.loaded_kept else None
        command = 'system_reset'.encode().hex()
        reply = self.gdb.command('qRcmd,' + command)
        while reply != 'OK':
            if not reply.startswith('O'):
                raise BoardError('QEMU refused to reset the board (%s)' % reply)
            reply = self.gdb.receive(_START_S)
        if kept is not None:
            self._write_memory(self.loaded_kept[0], kept)

    def _write_memory(self, address, data):
        """Through the debugger, which writes flash as the firmware cannot:
        whatever the bytes, as a loader does."""
        for at in range(0, len(data), _WRITE_CHUNK):
            chunk = data[at:at + _WRITE_CHUNK]
            reply = self.gdb.command('M%x,%x:%s' % (address + at, len(chunk), chunk.hex()))
            if reply != 'OK':
                raise BoardError('QEMU refused to write the kept flash back (%s)' % reply)

    def read32(self, address):
        return int(self.qtest.command('readl 0x%x' % address)[0], 16)

    def read_bytes(self, address, size):
        return bytes.fromhex(self.qtest.command('read 0x%x 0x%x' % (address, size))[0][2:])

    def write32(self, address, value):
        self.qtest.command('writel 0x%x 0x%x' % (address, value))

    def button(self, pressed, pin=17):
        """Button A: its contacts pull the pin low while pressed."""
        self.qtest.command('set_irq_in %s unnamed-gpio-in %d %d' % (_SOC, pin, 0 if pressed else 1))

    def pin_changes(self):
        """The output pins' changes reported since the last call, in order."""
        changes, self.qtest.changes = self.qtest.changes, []
        return changes

    def console(self):
        """What the serial console has sent since the last call."""
        with open(self.console_path, 'rb') as f:
            f.seek(self.console_read)
            data = f.read()
        self.console_read += len(data)
        return data

    def close(self):
        # QEMU outlives its qtest connection: it is ended by its own id.
        if self.process is not None and self.process.poll() is None:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
        if self.errors is not None:
            self.errors.close()
        shutil.rmtree(self.folder, ignore_errors=True)
