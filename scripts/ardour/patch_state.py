#!/usr/bin/env python3
# Sets the "path" of every KESTRAVEL module of one kind in an Ardour session file.
# usage: patch_state.py SESSION.ardour "KESTRAVEL PLAYER" /path/file.wav [param=value ...]
import base64, json, re, struct, sys

session, name, path = sys.argv[1], sys.argv[2], sys.argv[3]
params = {int(k): float(v) for k, v in (a.split('=') for a in sys.argv[4:])}
xml = open(session).read()

def patch(m):
    proc = m.group(0)
    if f'name="{name}"' not in proc:
        return proc
    def chunk(cm):
        raw = base64.b64decode(cm.group(1))
        assert raw[:4] == b'VST3'
        class_id = raw[8:40]
        n = struct.unpack_from('<I', raw, 48)[0]
        doc = json.loads(raw[52:52 + n])
        doc['path'] = path
        for k, v in params.items():
            doc['parameters'][k] = v
        text = json.dumps(doc, separators=(',', ':')).encode()
        comp = struct.pack('<I', len(text)) + text
        out = b'VST3' + struct.pack('<I', 1) + class_id + struct.pack('<Q', 48 + len(comp)) + comp
        out += b'List' + struct.pack('<I', 1) + b'Comp' + struct.pack('<QQ', 48, len(comp))
        return '<chunk>' + base64.b64encode(out).decode() + '</chunk>'
    return re.sub(r'<chunk>(.*?)</chunk>', chunk, proc, flags=re.S)

xml = re.sub(r'<Processor [^>]*type="vst3".*?</Processor>', patch, xml, flags=re.S)
open(session, 'w').write(xml)
