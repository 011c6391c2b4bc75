// Reads a Value Change Dump back into each wire's changes, as [ms, value]
// pairs in time order, the $dumpvars values at time 0 first.

export function read_vcd(text) {
    const names = new Map();
    const wires = {};
    let time = 0;
    let end = 0;
    for (const line of text.split('\n')) {
        const declared = line.match(/^\$var wire 1 (\S+) (\S+) \$end$/);
        if (declared) {
            names.set(declared[1], declared[2]);
            wires[declared[2]] = [];
            continue;
        }
        const moment = line.match(/^#(\d+)$/);
        if (moment) {
            time = Number(moment[1]);
            end = time;
            continue;
        }
        const change = line.match(/^([01])(\S+)$/);
        if (change && names.has(change[2])) wires[names.get(change[2])].push([time, change[1] === '1']);
    }
    return { wires, end };
}
