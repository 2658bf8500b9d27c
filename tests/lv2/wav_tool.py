#!/usr/bin/env python3
"""Float WAV helpers for the Ardour render test (standard library only).

  wav_tool.py join LEFT RIGHT PAD OUT      two mono files as one stereo file,
                                           after PAD frames of silence
  wav_tool.py same A B FROM                the sample data equal from frame
                                           FROM on (exit 1 otherwise)
"""
import struct
import sys


def samples(path):
    b = open(path, 'rb').read()
    channels, rate, i = 0, 0, 12
    while i + 8 <= len(b):
        tag, size = b[i:i + 4], struct.unpack('<I', b[i + 4:i + 8])[0]
        if tag == b'fmt ':
            _, channels, rate = struct.unpack('<HHI', b[i + 8:i + 16])
        if tag == b'data':
            return channels, rate, b[i + 8:i + 8 + size]
        i += 8 + size + (size & 1)
    sys.exit('no sample data in ' + path)


def join(left, right, pad, out):
    _, rate, l = samples(left)
    _, _, r = samples(right)
    data = bytearray(8 * pad)
    for k in range(0, min(len(l), len(r)), 4):
        data += l[k:k + 4] + r[k:k + 4]
    fmt = struct.pack('<HHIIHH', 3, 2, rate, rate * 8, 8, 32)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    open(out, 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)


def same(a, b, start):
    ca, _, x = samples(a)
    cb, _, y = samples(b)
    if ca != cb:
        print('  %d and %d channels' % (ca, cb))
        return 1
    first = 4 * ca * start
    x, y = x[first:], y[first:]
    n = min(len(x), len(y))
    if n == 0 or x[:n] != y[:n]:
        k = next((k for k in range(0, n, 4) if x[k:k + 4] != y[k:k + 4]), n)
        print('  the first difference at frame %d' % (start + k // (4 * ca)))
        return 1
    return 0


if __name__ == '__main__':
    if sys.argv[1] == 'join':
        join(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    elif sys.argv[1] == 'same':
        sys.exit(same(sys.argv[2], sys.argv[3], int(sys.argv[4])))
