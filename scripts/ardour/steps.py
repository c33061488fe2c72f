#!/usr/bin/env python3
# Each take's frames, peak, time reference and largest step between two samples (from and to
# silence at its ends); --limit F fails when a step passes F times a 0.5 1 kHz tone's own.
import struct, sys
def read(path):
    b = open(path, 'rb').read()
    at, fmt, data, tref = 12, None, None, None
    while at + 8 <= len(b):
        cid, size = b[at:at+4], struct.unpack_from('<I', b, at+4)[0]
        body = b[at+8:at+8+size]
        if cid == b'fmt ': fmt = struct.unpack_from('<HHIIHH', body)
        if cid == b'bext': tref = struct.unpack_from('<Q', body, 338)[0]
        if cid == b'data': data = body; break
        at += 8 + size + (size & 1)
    ch = fmt[1]
    n = len(data) // (4 * ch)
    s = struct.unpack_from('<%df' % (n * ch), data)
    return ch, n, s, tref
args = sys.argv[1:]
limit = None
if args[:1] == ['--limit']:
    limit, args = float(args[1]), args[2:]
worst = 0.0
for p in args:
    ch, n, s, tref = read(p)
    step = 0.0
    for c in range(ch):
        prev = 0.0  # a take starts from silence
        for i in range(n):
            v = s[i*ch + c]
            step = max(step, abs(v - prev)); prev = v
        step = max(step, abs(prev))  # and ends in it
    peak = max(abs(v) for v in s) if s else 0
    worst = max(worst, step)
    if n == 0:
        sys.exit(f"FAILED: {p} is empty")
    print(f"{p.split('/')[-1]}: {n} frames, peak {peak:.3f}, largest step {step:.4f}, time reference {tref}")
tone = 0.5 * 2 * 3.14159265 * 1000 / 48000
print(f"largest step over all: {worst:.4f} (the tone's own: {tone:.4f})")
if limit is not None and worst > tone * limit:
    sys.exit("FAILED: a step larger than the tone's own")
