#!/usr/bin/env python3
"""Writes the seed inputs in fuzz/corpus/<target>/: small valid files of each format, so
that the fuzzers start from inputs that reach deep into the readers, and inputs that once
broke a reader. The output is checked in; run this again only to change the seeds."""
import base64
import io
import os
import struct
import subprocess
import tempfile
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())


def zip_bytes(entries, method):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", method) as archive:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            archive.writestr(info, data)
    return buffer.getvalue()


def png(width, height, colour_type, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def bmp(width, height, pixel):
    row = pixel * width
    row += b"\x00" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(pixels), 0, 0, 14 + len(header)) + header + pixels


def tga(width, height, pixel):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    return header + pixel * (width * height)


def gif(indices, width, height):
    """A GIF with a two-colour table whose LZW stream holds every pixel as a literal code."""
    codes, sizes, size, next_code = [4], [3], 3, 6
    for k, index in enumerate(indices):
        codes.append(index)
        sizes.append(size)
        if k > 0:
            next_code += 1
            if next_code == 1 << size:
                size += 1
    codes.append(5)
    sizes.append(size)
    bits, count, stream = 0, 0, bytearray()
    for code, width_bits in zip(codes, sizes):
        bits |= code << count
        count += width_bits
        while count >= 8:
            stream.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        stream.append(bits & 0xFF)
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + bytes.fromhex("ff000000ff00")
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x02"
            + bytes([len(stream)]) + bytes(stream) + b"\x00\x3b")


zips = [
    ("stored", zip_bytes([("project.json", '{"formatVersion": 3}'), ("images/", "")], zipfile.ZIP_STORED)),
    ("deflated", zip_bytes([("project.json", '{"a": [1, 2, 3]}' * 20), ("images/a.png", png(1, 1, 2, [b"\xff\x00\x00"]))],
                           zipfile.ZIP_DEFLATED)),
]
for name, data in zips:
    write("ZipArchiveReaderFuzz", name + ".zip", data)

write("ImageIoFuzz", "rgb.png", png(2, 2, 2, [b"\xff\x00\x00\x00\xff\x00", b"\x00\x00\xff\xff\xff\xff"]))
write("ImageIoFuzz", "grey-alpha.png", png(2, 1, 4, [b"\x80\xff\x10\x00"]))
write("ImageIoFuzz", "rgb.bmp", bmp(3, 2, b"\x10\x20\x30"))
write("ImageIoFuzz", "rgb.tga", tga(2, 2, b"\x00\x80\xff"))
write("ImageIoFuzz", "two.gif", gif([0, 1, 1, 0], 2, 2))
# Headers that claim far more pixels than their data holds (stb would decode the rest as
# zeros): each must be refused at once.
def tga_header(kind, width, height):
    return struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, width, height, 24, 0)


write("ImageIoFuzz", "short-rle.tga", tga_header(10, 54526, 767) + bytes(14))
write("ImageIoFuzz", "header-only.tga", tga_header(2, 16384, 8192))
# A JPEG whose scan uses a Huffman table it never defined (found by the fuzzer): stb used to
# read that table from uninitialised memory.
write("ImageIoFuzz", "undefined-huffman.jpg", base64.b64decode(
    "/9j/4AAQSkZJzwABAgAAAQABAAD/2wBDAAgQEBMQExYWFhYWFhoYGhsbGxoaGs8AAAAAAAAAIiIfHR0dGxsNICAgIiUmJSMjIiMmJigoKDAwLi44ODpFRVP/xABMAAEBAAAAAAA3AAAAAAAAAAAIBgExAAAAAAA3AADPAAAAAA"
    "AAACIiHx0dHRsbDSAgIiIlJiUjIyIjJiYoKCgwMAAAAAAAAAAGBxABAAAAAAAAAOXi4t/oIiIlJiUjIyIjJiYoKCgxNS4uODggov/AABEIAAgACAMBIgACEQADEQD/2gAMAwEAAhEDEQA/AIsAUX//////////xMTE////IP/Z"))
# PNGs with a data chunk claiming far more bytes than the file holds (found by the fuzzer):
# stb grew its buffer to gigabytes before reading the chunk.
write("ImageIoFuzz", "idat-claims-gigabytes.png", base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAQAAABeK7cBAAAADUlEQVR6nGNo+C"
    "/AAAEFAAAAXiu3AWAAAA1JREFUeJxjaPgvIgGQ5LXUeQAAAABJRU5ErkJggg=="))
write("ImageIoFuzz", "idat-claims-gigabytes-2.png", base64.b64decode(
    "iVBORw0KGgoAAAANSUhEUgAABAIAAAABCAQAAABeK7cJTgAADUlEQVR4nGNo+C/AAAAAAAAAAAAA"
    "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAQUiAUlIRFIAAAAAAElFTkSuQmCC"))
# Cut inside its header (stb reads the missing bytes as zeros): 4353 x 7682 grey, run-length.
write("ImageIoFuzz", "cut-header.tga", bytes.fromhex("00000b08fe40df02000000ff0111021e18"))
write("ImageIoFuzz", "header-only.bmp", bmp(16384, 8192, b"")[:54])
write("ImageIoFuzz", "header-only.png", png(16384, 8192, 6, [])[:33])
write("ImageIoFuzz", "header-only.jpg", b"\xff\xd8\xff\xc0\x00\x0b\x08" + struct.pack(">HH", 8192, 16384) + b"\x01\x01\x11\x00")
write("ImageIoFuzz", "header-only.gif", b"GIF89a" + struct.pack("<HHBBB", 16384, 8192, 0x80, 0, 0) + bytes.fromhex("ff000000ff00")
      + b"\x2c" + struct.pack("<HHHHB", 0, 0, 16384, 8192, 0) + b"\x02\x00\x3b")
with tempfile.TemporaryDirectory() as folder:
    # ffmpeg draws the JPEG; bitexact keeps its version text out of the file.
    path = os.path.join(folder, "red.jpg")
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "color=red:s=8x8", "-frames:v", "1",
                    "-fflags", "+bitexact", "-flags", "+bitexact", "-q:v", "8", path], check=True)
    with open(path, "rb") as f:
        write("ImageIoFuzz", "red.jpg", f.read())

jsons = {
    "object.json": '{"name": "Show", "count": 3, "ratio": 0.25, "on": true, "none": null, "list": [1, -2, 3.5e3]}',
    "nested.json": '[{"a": {"b": [[], {}, "x\\u00e9\\n"]}}, 18446744073709551615, -9223372036854775808]',
    # Deeper than the reader's nesting limit: parse() must refuse it with its own error.
    "too-deep.json": "[" * 1100 + "]" * 1100,
    # Dense values: the reader counts what it builds against its limits.
    "dense.json": "[" + ",".join(["0"] * 20000) + "]",
    "comments.json": '// a comment\n{"visualization": {"type": 7, /* inline */ "pivotDistance": 50.5}}',
}
for name, text in jsons.items():
    write("JsonTreeFuzz", name, text)

configs = {
    "current.json": '{"formatVersion": 3, "type": 11, "visualization": {"type": 7, "pivotDistance": 40}, '
                    '"hardware": {"scaleOne": 2000.0, "limitMicroS": 1000.0, "ledDensity": 60.0, "hwType": 3}, '
                    '"segments": [{"resolution": 70}, {"resolution": 70}]}',
    "version1.json": '{"device": 136, "deviceResolution": 64, "customScaleOne": 1500, "ledDensity": 30, '
                     '"pivotDistance": 20, "customVisualization": 2}',
    "plain.json": '{"formatVersion": 3, "type": 80}',
}
for name, text in configs.items():
    write("DeviceConfigFuzz", name, text)

qsf = {
    "show.txt": "Show1\n0ms: setrgb ab 0ms > 0, 0, 0\n1000ms: setrgb a 500ms > 255, 0, 0\n2000ms: end\n",
    "loops.txt": "# by hand\r\nLoops\r\n0ms: loop 2s\r\n0ms: loop 1s\r\n0ms: setrgb b 10ms > 1,2,3\r\n"
                 "1s: end\r\n2s: end\r\n",
    "sections.txt": "Forks\n@start\n0: fork next\n100ms: setrgb a 0ms > 9,8,7\n1m: end\n@next\n"
                    "0: setch 1\n1h: setrgb ab 0 > 300,-1,5\n2h: end\n",
}
for name, text in qsf.items():
    write("QsfCommandListFuzz", name, text)

kpoi = {
    "image.txt": "*X3\n*Z2\n*3,0xFF0000\n*3,0xFF0000\n*K\n*E\n",
    "flat.txt": "*X1\n*p100\n*Z0\n*1,0xFF0000\n*S0x10\n*K\n*Z0\n*1,0xFF0000\n*1,0xFF0000\n*K\n*E\n",
    "runs.txt": "*G1\n*L2\n*J5\n*X5\n*P500\n*Z1\n*2,0xFF0000\n*2,0x0000FF\n*1,0x00FF00\n*K\n*1,0x010203\n*E\n",
}
for name, text in kpoi.items():
    write("KpoiBinaryFuzz", name, text)

kpp = {
    "full.kpp": '{"soundLoaded": true, "music": "song.mp3", "buff": ["a.png", "gone.png", "a.png"], "devType": 136, '
                '"compo": {"sourceId": [0, 1, 2, -1], "startTime": [0, 1000.5, 2000, 3000], '
                '"endTime": [1000, 2000, 3000, 4000], "scale": [1, 2.5, 0.5, 1], "spacing": [0, 2.9, 3, 0], '
                '"lock": [false, true, false, true]}, "timeActive": 90000.7, "timeActiveStart": 1500.9}',
    "plain.kpp": '{"soundLoaded": false, "buff": ["../a.png"], "devType": 2, '
                 '"compo": {"sourceId": [0], "startTime": ["x"], "endTime": [1e300], "scale": [null], '
                 '"spacing": [0]}, "timeActive": 10, "timeActiveStart": 0}',
    "short.kpp": '{"soundLoaded": false, "buff": ["a.png"], "devType": 4242, '
                 '"compo": {"sourceId": [0, 0], "startTime": [0, 5], "endTime": [5], "scale": [1, 1], '
                 '"spacing": [0, 0]}}',
}
for name, text in kpp.items():
    write("LegacyProjectTreeFuzz", name, text)
PROJECT_DOC = """{"formatVersion": 5, "appVersion": "4.0dav14", "music": {"filename": "song.mp3"},
 "images": [{"name": "p.png", "id": 1}], "markers": [{"time": 1200}],
 "filters": [{"name": "first", "groups": [{"id": 0}]}],
 "solution": {"start": 10, "end": 3000, "repeat": true, "realtimePreview": 1, "trackView": 2,
   "userCustomDevice": {"formatVersion": 3, "type": 3}},
 "trackGroups": [{"name": "Poi", "deviceConfig": {"formatVersion": 3, "type": 136},
   "tracks": [{"elements": [
     {"type": 2, "startTime": 0, "endTime": 10, "color": {"r": 1, "g": 0, "b": 0}},
     {"type": 4, "startTime": 10, "endTime": 90, "colorA": {"r": 1, "g": 0, "b": 0},
      "colorB": {"r": 0, "g": 0, "b": 1}, "duty": 50, "period": 100},
     {"type": 1, "startTime": 90, "endTime": 200, "id": 1, "scale": 1, "spacing": 0, "lockSizing": false},
     {"type": 0, "startTime": 200, "endTime": 400, "elements": [
       {"type": 7, "startTime": 0, "endTime": 100, "color": {"r": 0, "g": 1, "b": 0}, "period": 50}]}]}]}]}"""
LEGACY_DOC = """{"formatVersion": 4, "music": {}, "images": [], "markers": [],
 "solution": {"start": 0, "end": 0, "repeat": false},
 "tracks": [{"name": "Old", "newGroup": true, "device": 3, "deviceResolution": 16,
   "elements": [{"type": 5, "startTime": 0, "endTime": 100, "color": {"r": 1, "g": 1, "b": 0}, "period": 200}]},
  {"newGroup": false, "elements": []}]}"""
write("ProjectDocumentFuzz", "current.json", PROJECT_DOC)
write("ProjectDocumentFuzz", "legacy.json", LEGACY_DOC)
# Every element kind, a crossfade between two of them and a grouped element with its layers.
SEGMENT = ('{"resolution": %d, "hardware": {"hwType": 1, "scaleOne": 1000, "defaultLimitMicroS": 500, '
           '"limitMicroS": -1, "ledDensity": 60}}')
RECORDS_DOC = """{"formatVersion": 5, "music": {}, "images": [], "markers": [], "filters": [],
 "solution": {"start": 0, "end": 4000, "repeat": false},
 "trackGroups": [{"name": "Kinds", "deviceConfig": {"formatVersion": 3, "type": 136},
   "tracks": [{"elements": [
     {"type": 3, "startTime": 0, "endTime": 100, "colorStart": {"r": 1, "g": 0, "b": 0},
      "colorEnd": {"r": 0, "g": 0, "b": 1}},
     {"type": 8, "startTime": 100, "endTime": 200, "hardLimit": 400},
     {"type": 4, "startTime": 200, "endTime": 300, "colorStart": {"r": 1, "g": 0, "b": 0},
      "colorEnd": {"r": 0, "g": 0, "b": 1}, "ratio": 50, "period": 100},
     {"type": 6, "startTime": 300, "endTime": 400, "color": {"r": 1, "g": 1, "b": 1}, "spacing": 2},
     {"type": 0, "startTime": 400, "endTime": 900, "forExport": false, "layers": [
       {"segment": %s, "element": {"type": 7, "startTime": 400, "endTime": 900,
        "color": {"r": 0, "g": 1, "b": 0}, "period": 50}},
       {"segment": %s}]}]}]}]}""" % (SEGMENT % 4, SEGMENT % 2)
write("ProjectDocumentFuzz", "records.json", RECORDS_DOC)
# A lane whose records are a dense list of numbers, as a crafted archive would hold.
write("ProjectDocumentFuzz", "dense.json", PROJECT_DOC.replace('"elements": [', '"elements": [' + "0," * 20000, 1))
write("ProjectArchiveFuzz", "project.gmp",
      zip_bytes([("project.gm3", PROJECT_DOC), ("song.mp3", "ID3 music"),
                 ("images/p.png", png(2, 1, 2, [b"\xff\x00\x00\x00\xff\x00"]))], zipfile.ZIP_DEFLATED))
write("ProjectArchiveFuzz", "legacy.gmp", zip_bytes([("project.gm3", LEGACY_DOC)], zipfile.ZIP_STORED))
write("ProjectArchiveFuzz", "names.gmp",
      zip_bytes([("project.gm3", "{}"), ("../up.txt", "x"), ("images/a/b.png", "x"), ("images/ok.png", "x")],
                zipfile.ZIP_STORED))


def patched(data, how):
    """An archive of a.bin and b.bin whose directory lies in the way how names."""
    data = bytearray(data)
    archive = zipfile.ZipFile(io.BytesIO(bytes(data)))
    a, b = archive.getinfo("a.bin"), archive.getinfo("b.bin")
    first = data.find(b"PK\x01\x02")
    second = data.find(b"PK\x01\x02", first + 1)
    if how == "same-header":
        # b's directory record points at a's local header: one block, two names.
        struct.pack_into("<I", data, second + 42, a.header_offset)
        struct.pack_into("<I", data, second + 20, a.compress_size)
    elif how == "covering":
        # a's data reaches over b's local header and data, in both of a's headers.
        size = b.header_offset + 30 + len("b.bin") + b.compress_size - (a.header_offset + 30 + len("a.bin"))
        struct.pack_into("<I", data, first + 20, size)
        struct.pack_into("<I", data, a.header_offset + 18, size)
    elif how == "lying-size":
        # a declares 10 bytes and unpacks to more.
        struct.pack_into("<I", data, first + 24, 10)
        struct.pack_into("<I", data, a.header_offset + 22, 10)
    return bytes(data)


def with_duplicates(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        import warnings
        warnings.simplefilter("ignore")
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0)), data)
    return buffer.getvalue()


# Archives that must be refused or bounded: every reader of ours starts from these too.
pair = zip_bytes([("a.bin", bytes(1000)), ("b.bin", bytes(1000))], zipfile.ZIP_DEFLATED)
hostile = [
    ("overlap-same-header", patched(pair, "same-header")),
    ("overlap-covering", patched(pair, "covering")),
    ("lying-size", patched(pair, "lying-size")),
    ("duplicate-names", with_duplicates([("project.gm3", "{}"), ("project.gm3", '{"formatVersion": 5}')])),
    ("case-twins", zip_bytes([("PROJECT.GM3", "{}"), ("project.gm3", PROJECT_DOC)], zipfile.ZIP_DEFLATED)),
    ("long-names", zip_bytes([("project.gm3", "{}"), ("images/" + "x" * 300 + ".png", "x"),
                              ("images/" + "y" * 244 + ".png", "y"), ("images/line\nfeed.png", "z")],
                             zipfile.ZIP_STORED)),
    ("zeros", zip_bytes([("project.gm3", "{}"), ("big.mp3", bytes(1 << 20))], zipfile.ZIP_DEFLATED)),
]
for name, data in hostile:
    write("ZipArchiveReaderFuzz", name + ".zip", data)
    write("ProjectArchiveFuzz", name + ".gmp", data)

# Radio remote replies: the command on the first line, the reply after it (a first reply byte
# with its low bit set means the command is not echoed).
remote_replies = {
    "minfo.txt": "minfo\nminfo\r\nINF>HW:VUZ-2;DT:20210803_1200;NS:3;M:G;SB:7;ST:run;VC:3.9\r\nCMD>OK\r\n",
    "glist.txt": "glist\nglist\r\nGRP>n:2\r\nDEV>R:slave;U:1A2B;N:Poi 1\r\nDEV>R:s;U:3C4D\r\nCMD>Error 1\r\n",
    "cfg.txt": "gsfcfg 1\ngsfcfg 1\r\nX>a:1;;b:2:3\r\nCFG>ls0-sz:60;ustr:Poi\r\n",
    "hft.txt": "hswr 1,0\nhswr 1,0\r\nHFT>timeout\r\n",
    "noecho.txt": "lstop 0\nCMD>OK\r\n",
}
for name, text in remote_replies.items():
    write("RemoteCmdListFuzz", name, text)

# Parameter dumps of a full and of an older parameter set, and a product date reply.
param_dumps = {
    "full.txt": "\x01ustr:Poi \u00e4\nbuf-sz:0x00000400\npfwv:0x00000200\nvmin:3.30\nvmax:4.20\nbrcfg:0x000064C9\n"
                "ab-pos:0x00010002\nls0-sz:60\nls0-tp:0x00020001\nls0-cfg:0x00000201\nls0-vmn.0:30\nls0-vmf.0:0\n"
                "ls0-vmt.0:29\nls1-sz:0\n",
    "older.txt": "\x00ustr:Old\ntmax:70\nvoff:3.05\nvmin:3.25\nvmax:4.15\nls0-sz:144\nfoo:30\n",
    "date.txt": "\x010x18030500\n",
}
for name, text in param_dumps.items():
    write("ZoFactoryParamsFuzz", name, text)

fcfg_texts = {
    "saved.fcfg": "ab-pos:0x00010002\nbrcfg:0x000064C9\nbuf-sz:1024\nls0-sz:60\nustr:Poi\nvmax:4.2\nvmin:3.3\n",
    "mixed.fcfg": "ustr:Ab\r\nbuf-sz:0x00000400\nfoo:1\nbad line\nx:y:z\nvmin: 3.349\n\n::b\n",
}
for name, text in fcfg_texts.items():
    write("FcfgTextFuzz", name, text)

# Configuration files as the configurator reads them: a saved one, and lines it refuses.
config_files = {
    "saved.fcfg": "ab-pos:0x0000003C\nbrcfg:0x00007FFF\nbuf-sz:120\nls0-sz:120\nls0-vmn.0:120\n"
                  "ls0-vmt.0:119\nustr:Poi\nvmax:4.2\nvmin:3.3\n",
    "refused.fcfg": "ustr:A\tb\nbuf-sz:12a\nvmin:3.3v\nustr:" + "n" * 33 + "\nbrcfg:0x123456789\nls1-sz:-7\n",
}
for name, text in config_files.items():
    write("ConfigFileFuzz", name, text)

# Kpoi poi answers: identity lines, a bank list and memory answers.
kpoi_answers = {
    "identity.txt": "KPOI5_160_v0.44_A\r\n",
    "spaces.txt": "KPOI4 136 v0.36 B\r\n",
    "banks.txt": "1:Fire show\r\n3:Water\r\n4\r\n5:x\r\nERR - Bad cmd\r\n",
    "memory.txt": "MEM[kB]: 4096,128,0,x,-5,99\r\n",
}
for name, text in kpoi_answers.items():
    write("KpoiAnswersFuzz", name, text)

# ZO2 answers: identity, bank lines (one with ':' in its name) and memory figures.
zo2_replies = {
    "identity.txt": "HW:ZO2;PID:F001;DT:2021020512\r\nOK\r\n",
    "banks.txt": "1:7 100 1 [Show]\r\n2: 7 15360 3 [Fire show]\r\n3:8 10 1 [a:b]\r\n5:1 1 1[x]\r\nOK\r\n",
    "memory.txt": "1048576\r\nOK\r\n",
}
for name, text in zo2_replies.items():
    write("Zo2RepliesFuzz", name, text)

# Firmware library documents: the shipped one, one of every kind of key, and values the
# readers must refuse.
firmware_configs = {
    "shipped.cfg": open(os.path.join(os.path.dirname(ROOT), "..", "assets", "firmware", "firmware.cfg")).read(),
    "kinds.cfg": '{"timestamp": 1700, "zo2firmware": 20240101, "zo2bootloader": "0x2A25", "kpoiBootloader": 2924,'
                 ' "kpoiFirmware": 0.41, "remoteFile": "ctrl-app-v", "kpoi5Firmware": "0.09"}',
    "refused.cfg": '{"zo2bootloader": "1234567890123456789012345", "zo1bootloader": "zz", "zo2firmware": "abc",'
                   ' "kpoiFirmware": [1], "remoteFile": {"a": 1}, "newRemoteFile": null, "timestamp": -3}',
    "array.cfg": '[{"timestamp": 1}]',
}
for name, text in firmware_configs.items():
    write("FirmwareConfigFuzz", name, text)

# Firmware update replies: each record (split at NUL) answers the command the updater queued
# last; its first byte picks a step when none is queued (high bit: no echo).
ok = "CMD>OK\r\n"
prop_update = {
    "whole-update.bin": "\0".join(["\x01UFW>1A2B3C4D\r\n" + ok, "\x00" + ok, "\x00UFW>13000001\r\n" + ok,
                                   "\x00UFW>8000\r\n" + ok, "\x00" + ok, "\x00UFW>0\r\n" + ok, "\x00UFW>0\r\n" + ok,
                                   "\x00UFW>0\r\n" + ok, "\x00" + ok, "\x00UFW>0x90\r\n" + ok]),
    "odd-values.bin": "\0".join(["\x01UFW>zz\r\n" + ok, "\x01UFW>FFFFFFFF\r\n" + ok, "\x01UFW>1A2B\r\n" + ok,
                                 "\x00CMD>Error 3\r\n", "\x87UFW>0x\r\n", "\x00UFW>0\r\n"]),
}
for name, text in prop_update.items():
    write("PropUpdateRepliesFuzz", name, text)
remote_pro_update = {
    "nordic.bin": "\x00" + "\0".join(["\x00" + ok] * 6 + ["\x0090 00\r\n" + ok, "\x00" + ok]),
    "cypress.bin": "\x01" + "\0".join(["\x00" + ok] * 3 + ["\x00UFW>T:200;W:100\r\n" + ok, "\x00" + ok]),
    "refusals.bin": "\x00" + "\0".join(["\x00" + ok, "\x00" + ok, "\x00CMD>Error 5\r\n", "\x0091\r\n" + ok,
                                        "\x00>\r\n", "\x8aUFW>T:0;W:5\r\n"]),
}
for name, text in remote_pro_update.items():
    write("RemoteProUpdateRepliesFuzz", name, text)

# The remote Pro's listings: each record (split at NUL) is a "pflist" or "pslist" reply (first
# byte: low bit bank links, high bit no echo), its second byte moving the selection.
remote_pro_store = {
    "listing.bin": "\0".join(["\x00\x00LST>F:song.mp3;S:4096\r\nLST>F:a.wav;S:7\r\nLST>F:song.mp3;S:1\r\n" + ok,
                               "\x01\x01LST>F:song.mp3;ID:1\r\nLST>F:song.mp3;ID:3\r\nLST>F:gone;ID:2\r\n" + ok,
                               "\x02\x81LST>F:new.mp3;S:12\r\nLST>F:song.mp3;S:4096\r\n" + ok]),
    "odd-names.bin": "\0".join(["\x00\x00LST>F:a,b;c.mp3;S:-4\r\nLST>F:;S:9\r\nLST>F:mp3\r\nLST>S:1\r\n" + ok,
                                 "\x81\x00LST>F:mp3;ID:x\r\nCMD>Error 5\r\n", "\x00\x00LST>\r\n",
                                 "\x00\x03" + ok]),
}
for name, text in remote_pro_store.items():
    write("RemoteProStoreListingFuzz", name, text)

# OSC datagrams: messages with every argument type, the address table, inline addresses and a
# bundle.
def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_message(address, *args):
    tags, payload = ",", b""
    for tag, value in args:
        tags += tag
        if tag == "i":
            payload += struct.pack(">i", value)
        elif tag == "f":
            payload += struct.pack(">f", value)
        elif tag == "d":
            payload += struct.pack(">d", value)
        elif tag in "ht":
            payload += struct.pack(">q", value)
        elif tag == "s":
            payload += osc_string(value)
        elif tag == "b":
            payload += struct.pack(">i", len(value)) + value + b"\0" * (-len(value) % 4)
    return osc_string(address) + osc_string(tags) + payload


def osc_bundle(*elements):
    return osc_string("#bundle") + struct.pack(">q", 1) + b"".join(struct.pack(">i", len(e)) + e for e in elements)


osc = {
    "start.bin": osc_message("/glimra/start", ("i", 2), ("i", 2000), ("i", 0), ("i", 1)),
    "seconds.bin": osc_message("/glimra/start/seconds", ("i", 1), ("f", 1.5), ("s", "x")),
    "inline.bin": osc_message("/glimra/start/seconds/2/timeseconds/2.5/delay/1.5/brightness/7"),
    "types.bin": osc_message("/any", ("d", 0.5), ("h", -9), ("t", 1), ("b", b"abc"), ("T", None), ("N", None)),
    "direct.bin": osc_message("/glimra/direct", ("s", "gping 0")),
    "bundle.bin": osc_bundle(osc_message("/glimra/stop"), osc_bundle(osc_message("/glimra/brightness", ("i", 3)))),
}
for name, data in osc.items():
    write("OscDatagramFuzz", name, data)
