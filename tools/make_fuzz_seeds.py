#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into fuzz/corpus/<target>/: small valid inputs of every
kind each reader takes, made here from scratch. Run from the repository root; the output is
committed. Needs sox for the FLAC and Ogg Vorbis songs."""

import os
import struct
import subprocess
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "corpus")


def write(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as file:
        file.write(data if isinstance(data, bytes) else data.encode())


# PNG ---------------------------------------------------------------------------------------------

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png(width, height, colour_type, depth, rows, interlace=0, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + extra + png_chunk(b"IDAT", zlib.compress(raw)) +
            png_chunk(b"IEND", b""))


def interlaced_rgb16(width, height):
    # Adam7: each pass's rows, filtered with filter 0, in one stream.
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        columns = len(range(x0, width, dx))
        for y in range(y0, height, dy):
            if columns:
                raw += b"\0" + b"".join(struct.pack(">HHH", x * 4000, y * 4000, 30000) for x in range(x0, width, dx))
    header = struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 1)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", zlib.compress(raw)) +
            png_chunk(b"IEND", b""))


def pictures():
    write("picture", "grey1x1.png", png(1, 1, 0, 8, [b"\x80"]))
    write("picture", "rgba2x2.png", png(2, 2, 6, 8, [bytes([255, 0, 0, 255, 0, 255, 0, 128])] * 2))
    palette = png_chunk(b"PLTE", bytes([0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255])) + png_chunk(b"tRNS", b"\x00\xff")
    write("picture", "palette4bit.png", png(4, 4, 3, 4, [bytes([0x01, 0x23])] * 4, extra=palette))
    write("picture", "greyalpha.png", png(3, 1, 4, 8, [bytes([10, 255, 20, 0, 30, 128])]))
    write("picture", "interlaced16.png", interlaced_rgb16(9, 9))
    write("picture", "grey1bit.png", png(16, 2, 0, 1, [b"\xaa\x55", b"\x0f\xf0"]))


def fonts():
    # A 10x10 grid of 3x2-pixel cells, each cell a different grey.
    rows = []
    for y in range(20):
        rows.append(bytes([((x // 3) * 10 + y // 2) * 2 for x in range(30)]))
    write("fontPicture", "grid30x20.png", png(30, 20, 0, 8, rows))
    row = b"".join(bytes([255, 255, 255, (x * 25) % 256]) for x in range(10))
    write("fontPicture", "rgba10x10.png", png(10, 10, 6, 8, [row] * 10))


# 3DS ---------------------------------------------------------------------------------------------

def chunk(kind, data=b"", *children):
    body = data + b"".join(children)
    return struct.pack("<HI", kind, 6 + len(body)) + body


def name(text):
    return text.encode() + b"\0"


def track(keys, value_format, flags=0):
    data = struct.pack("<HIIi", flags, 0, 0, len(keys))
    for frame, values in keys:
        data += struct.pack("<iH", frame, 0) + struct.pack(value_format, *values)
    return data


def mesh(points, faces, texels=None, material=None):
    parts = [chunk(0x4110, struct.pack("<H", len(points)) + b"".join(struct.pack("<3f", *p) for p in points))]
    if texels:
        parts.append(chunk(0x4140, struct.pack("<H", len(texels)) + b"".join(struct.pack("<2f", *t) for t in texels)))
    parts.append(chunk(0x4160, struct.pack("<12f", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0)))
    face_data = struct.pack("<H", len(faces)) + b"".join(struct.pack("<4H", a, b, c, 7) for a, b, c in faces)
    groups = [chunk(0x4150, b"".join(struct.pack("<I", 1) for _ in faces))]
    if material:
        groups.append(chunk(0x4130, name(material) + struct.pack("<H", len(faces)) +
                            b"".join(struct.pack("<H", i) for i in range(len(faces)))))
    parts.append(chunk(0x4120, face_data, *groups))
    return chunk(0x4100, b"", *parts)


def material(material_name, texture):
    colour = chunk(0x0011, bytes([200, 40, 40]))
    percent = chunk(0x0030, struct.pack("<h", 30))
    parts = [chunk(0xA000, name(material_name)), chunk(0xA010, b"", colour), chunk(0xA020, b"", colour),
             chunk(0xA030, b"", colour), chunk(0xA040, b"", percent), chunk(0xA050, b"", percent)]
    if texture:
        parts.append(chunk(0xA200, b"", chunk(0x0030, struct.pack("<h", 100)), chunk(0xA300, name(texture))))
    return chunk(0xAFFF, b"", *parts)


SQUARE = [(-1, 0, -1), (1, 0, -1), (1, 0, 1), (-1, 0, 1)]
SQUARE_FACES = [(0, 1, 2), (0, 2, 3)]


def object_node(node_id, node_name, parent, keys=True):
    parts = [chunk(0xB030, struct.pack("<H", node_id)),
             chunk(0xB010, name(node_name) + struct.pack("<HHH", 0x4000, 0, parent)),
             chunk(0xB013, struct.pack("<3f", 0, 0, 0))]
    if keys:
        parts += [chunk(0xB020, track([(0, (0, 0, 0)), (50, (1, 2, 3))], "<3f", flags=1)),
                  chunk(0xB021, track([(0, (0, 0, 0, 1)), (50, (1.5, 0, 0, 1))], "<4f")),
                  chunk(0xB022, track([(0, (1, 1, 1))], "<3f")),
                  chunk(0xB029, track([(10, ()), (20, ())], ""))]
    return chunk(0xB002, b"", *parts)


def models():
    plain = chunk(0x4D4D, b"", chunk(0x0002, struct.pack("<I", 3)),
                  chunk(0x3D3D, b"", chunk(0x3D3E, struct.pack("<I", 3)),
                        chunk(0x4000, name("Square"), mesh(SQUARE, SQUARE_FACES)),
                        chunk(0x4000, name("Tri"), mesh(SQUARE[:3], [(0, 1, 2)]))))
    write("model3ds", "meshesOnly.3ds", plain)

    camera = chunk(0x4700, struct.pack("<8f", 0, -4, 0, 0, 0, 0, 0, 50), chunk(0x4720, struct.pack("<2f", 1, 100)))
    light = chunk(0x4600, struct.pack("<3f", 2, -3, 4), chunk(0x0010, struct.pack("<3f", 1, 1, 0.5)),
                  chunk(0x4610, struct.pack("<5f", 0, 0, 0, 30, 40), chunk(0x4651, name("projector.png"))))
    scene = chunk(0x3D3D, b"", chunk(0x1200, b"", chunk(0x0010, struct.pack("<3f", 0.1, 0.2, 0.3))),
                  chunk(0x2100, b"", chunk(0x0010, struct.pack("<3f", 0.2, 0.2, 0.2))),
                  chunk(0x1300, struct.pack("<f", 0.5), chunk(0x0010, struct.pack("<3f", 1, 0, 0)),
                        chunk(0x0010, struct.pack("<3f", 0, 1, 0)), chunk(0x0010, struct.pack("<3f", 0, 0, 1))),
                  material("Red", "texture.png"), material("Plain", None),
                  chunk(0x4000, name("Square"), mesh(SQUARE, SQUARE_FACES, [(0, 0), (1, 0), (1, 1), (0, 1)], "Red")),
                  chunk(0x4000, name("Camera01"), camera), chunk(0x4000, name("Omni01"), light))
    keyframer = chunk(0xB000, b"", chunk(0xB00A, struct.pack("<H", 5) + name("MAXSCENE") + struct.pack("<i", 100)),
                      chunk(0xB008, struct.pack("<ii", 0, 100)),
                      object_node(0, "$$$DUMMY", 65535, keys=False), object_node(1, "Square", 0),
                      chunk(0xB003, b"", chunk(0xB030, struct.pack("<H", 2)),
                            chunk(0xB010, name("Camera01") + struct.pack("<HHH", 0, 0, 65535)),
                            chunk(0xB020, track([(0, (0, -4, 0))], "<3f")), chunk(0xB023, track([(0, (50,))], "<f")),
                            chunk(0xB024, track([(0, (0,))], "<f"))),
                      chunk(0xB004, b"", chunk(0xB030, struct.pack("<H", 3)),
                            chunk(0xB010, name("Camera01") + struct.pack("<HHH", 0, 0, 65535)),
                            chunk(0xB020, track([(0, (0, 0, 0))], "<3f"))),
                      chunk(0xB005, b"", chunk(0xB030, struct.pack("<H", 4)),
                            chunk(0xB010, name("Omni01") + struct.pack("<HHH", 0, 0, 65535)),
                            chunk(0xB020, track([(0, (2, -3, 4))], "<3f")),
                            chunk(0xB025, track([(0, (1, 1, 0.5))], "<3f"))))
    write("model3ds", "sceneWithKeyframer.3ds", chunk(0x4D4D, b"", scene, keyframer))
    write("model3ds", "mdataOnly.3ds", chunk(0x3D3D, b"", chunk(0x4000, name("Lone"), mesh(SQUARE, SQUARE_FACES))))


# Texts and streams -------------------------------------------------------------------------------

def texts():
    write("trackFile", "keys.track", "# velmora sync track camera:roll\n# row value interpolation\n"
                                     "0 0 linear\n64 15.5 smooth\n128 -3 step\n200 1e3 ramp\n")
    write("trackFile", "comments.track", "\n# nothing but comments\n\n")
    write("playlist", "demo.pls", "[playlist]\nFile1=intro.ogg\nTitle1=Intro\nLength1=95\nFile2=theme.ogg\n"
                                  "Title2=Main theme\nLength2=240\nNumberOfEntries=2\nVersion=2\n")
    write("playlist", "times.txt", "1:30\n0:05.25\nN/A\n12:00.5\n")
    write("commandLine", "tool.args", b"--tool\0--muteSound\0--changePosition\x000:10\0--noMenu")
    write("commandLine", "resolution.args", b"--resolution\x001280x720\0--fullscreen\x000\0--verbose")
    write("commandLine", "capture.args", b"--captureFps\x0030\0--captureLength\x000:05\0--syncEditor\0localhost:1338")
    write("menuLabel", "entry1.label", b"\x011280x720")
    write("menuLabel", "entry3.label", b"\x03800x600 (default)")


def rocket():
    def be(value):
        return struct.pack(">I", value)
    set_key = b"\0" + be(0) + be(16) + struct.pack(">f", 2.5) + b"\1"
    write("rocketStream", "keys.stream", set_key + b"\1" + be(0) + be(16) + b"\3" + be(32) + b"\4\1" + b"\4\0")
    write("rocketStream", "save.stream", set_key + b"\5")


# Songs -------------------------------------------------------------------------------------------

def wav(rate, bits, channels, samples):
    data = bytes((i * 37) % 256 for i in range(samples * channels * bits // 8))
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * channels * bits // 8, channels * bits // 8, bits)
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def songs():
    write("song", "mono8.wav", wav(8000, 8, 1, 400))
    write("song", "stereo16.wav", wav(22050, 16, 2, 300))
    with tempfile.TemporaryDirectory() as folder:
        for kind in ("flac", "ogg"):
            path = os.path.join(folder, "tone." + kind)
            subprocess.run(["sox", "-n", "-r", "8000", "-c", "1", path, "synth", "0.1", "sine", "440"], check=True)
            with open(path, "rb") as file:
                write("song", "tone." + kind, file.read())


# Shaders -----------------------------------------------------------------------------------------

def shaders():
    write("shader", "uniforms.fs", "uniform float time;\nuniform vec2 resolution;\nuniform sampler1D spectrum;\n"
                                   "void main() {\n  vec2 p = gl_FragCoord.xy / resolution;\n"
                                   "  float v = sin(p.x * 10.0 + time) + cos(p.y * 7.0 - time);\n"
                                   "  gl_FragColor = vec4(v, texture1D(spectrum, p.x).r, 0.5, 1.0);\n}\n")
    write("shader", "macros.fs", "#version 120\n#define PI 3.14159265\n#define ROT(a) mat2(cos(a), -sin(a), sin(a), cos(a))\n"
                                 "#define TWICE(x) ((x) + (x))\n#ifdef GL_ES\nprecision mediump float;\n#else\n"
                                 "#define lowp\n#endif\n#if __VERSION__ >= 120 && defined(PI)\n#define TONE 0.5\n#else\n"
                                 "#define TONE 1.0\n#endif\nvoid main() {\n  vec2 p = ROT(PI / 4.0) * gl_FragCoord.xy;\n"
                                 "  gl_FragColor = vec4(TWICE(p.x) * TONE, p.y, 0.0, 1.0);\n}\n")
    write("shader", "functions.fs", "#version 120\nstruct Ray { vec3 origin; vec3 direction; };\n"
                                    "float sphere(vec3 p, float r) { return length(p) - r; }\n"
                                    "float march(Ray ray) {\n  float t = 0.0;\n"
                                    "  for (int i = 0; i < 32; i++) {\n    float d = sphere(ray.origin + ray.direction * t, 1.0);\n"
                                    "    if (d < 0.001) break;\n    t += d;\n  }\n  return t;\n}\n"
                                    "const float weights[3] = float[](0.25, 0.5, 0.25);\n"
                                    "void main() {\n  Ray ray = Ray(vec3(0.0, 0.0, -3.0), normalize(vec3(gl_FragCoord.xy / 100.0 - 1.0, 1.0)));\n"
                                    "  float t = march(ray) * weights[1];\n  gl_FragColor = vec4(vec3(1.0 / (1.0 + t)), 1.0);\n}\n")
# Data paths --------------------------------------------------------------------------------------

def paths():
    for seed, text in (("bare.name", "inside.txt"), ("data.name", "data/inside.txt"), ("upper.name", "data/INSIDE.TXT"),
                       ("jpg.name", "data/picture.jpg"), ("absolute.name", "/etc/passwd"),
                       ("climb.name", "../../../../etc/passwd"), ("linkOut.name", "data/out/etc/passwd"),
                       ("linkUp.name", "data/up/../x"), ("linkFile.name", "passwd"), ("loop.name", "data/loop/x"),
                       ("backslash.name", "data\\inside.txt")):
        write("paths", seed, text)
# TrueType fonts ------------------------------------------------------------------------------------

def sfnt(tables):
    # The table directory sorted by tag, each table padded to four bytes with its checksum.
    tags = sorted(tables)
    count = len(tags)
    power = 1 << (count.bit_length() - 1)
    header = struct.pack(">IHHHH", 0x00010000, count, power * 16, power.bit_length() - 1, count * 16 - power * 16)
    offset = len(header) + 16 * count
    records, body = b"", b""
    for tag in tags:
        data = tables[tag] + b"\0" * (-len(tables[tag]) % 4)
        checksum = sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF
        records += struct.pack(">4sIII", tag, checksum, offset + len(body), len(tables[tag]))
        body += data
    return header + records + body


def simple_glyph(contours):
    # Every point on the curve, coordinates as words relative to the previous point.
    points = [point for contour in contours for point in contour]
    xs, ys = [x for x, _ in points], [y for _, y in points]
    ends, total = [], 0
    for contour in contours:
        total += len(contour)
        ends.append(total - 1)
    data = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    data += struct.pack(">%dH" % len(ends), *ends) + struct.pack(">H", 0) + b"\1" * len(points)
    previous = 0
    for x in xs:
        data += struct.pack(">h", x - previous)
        previous = x
    previous = 0
    for y in ys:
        data += struct.pack(">h", y - previous)
        previous = y
    return data + b"\0" * (len(data) % 2)


def true_type(long_offsets):
    # .notdef (empty), 'A' a square with a hole, 'B' a triangle.
    glyphs = [b"", simple_glyph([[(100, 0), (100, 700), (500, 700), (500, 0)], [(200, 100), (400, 100), (400, 600), (200, 600)]]),
              simple_glyph([[(50, 0), (300, 700), (550, 0)]])]
    offsets, glyf = [], b""
    for glyph in glyphs:
        offsets.append(len(glyf))
        glyf += glyph
    offsets.append(len(glyf))
    loca = struct.pack(">%dI" % len(offsets), *offsets) if long_offsets else \
        struct.pack(">%dH" % len(offsets), *[offset // 2 for offset in offsets])
    head = struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0, 1000, 0, 0, 0, 0, 600, 700, 0,
                       8, 2, 1 if long_offsets else 0, 0)
    hhea = struct.pack(">IhhhHhhhhhhhhhhhH", 0x00010000, 800, -200, 0, 600, 0, 0, 550, 1, 0, 0, 0, 0, 0, 0, 0,
                       len(glyphs))
    maxp = struct.pack(">IHHHHHHHHHHHHHH", 0x00010000, len(glyphs), 8, 2, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0)
    hmtx = b"".join(struct.pack(">Hh", 600, 50) for _ in glyphs)
    # Format 4: 'A' and 'B' to glyphs 1 and 2, and the closing segment.
    segments = [(0x41, 0x42, (1 - 0x41) & 0xFFFF), (0xFFFF, 0xFFFF, 1)]
    subtable = struct.pack(">HHHHHHH", 4, 16 + 8 * len(segments), 0, 2 * len(segments), 4, 1, 0)
    subtable += b"".join(struct.pack(">H", end) for _, end, _ in segments) + b"\0\0"
    subtable += b"".join(struct.pack(">H", start) for start, _, _ in segments)
    subtable += b"".join(struct.pack(">H", delta) for _, _, delta in segments) + b"\0\0" * len(segments)
    cmap = struct.pack(">HHHHI", 0, 1, 3, 1, 12) + subtable
    family = "Seed".encode("utf-16-be")
    name = struct.pack(">HHH", 0, 1, 18) + struct.pack(">HHHHHH", 3, 1, 0x409, 1, len(family), 0) + family
    post = struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0)
    return sfnt({b"head": head, b"hhea": hhea, b"maxp": maxp, b"hmtx": hmtx, b"cmap": cmap, b"loca": loca,
                 b"glyf": glyf, b"name": name, b"post": post})


def true_type_fonts():
    write("trueTypeFont", "twoGlyphs.ttf", true_type(False))
    write("trueTypeFont", "twoGlyphsLongOffsets.ttf", true_type(True))


# Scripts -------------------------------------------------------------------------------------------

def scripts():
    write("script", "scenes.js", "addPlayerEffect('Spin', 'data/js/spin.js');\n"
          "addPlayerScene(undefined, 'spin', 'Spin', '0:00', '0:01.5');\n"
          "getSceneName(); convertTimeToSeconds('1:02.5'); setResourceCount(3);\n")
    write("script", "drawing.js", "setClearColor(0, 0, 0, 1); glPushMatrix(); glBegin(GL_TRIANGLES);\n"
          "glColor4f(1, 0.5, 0, 1); glVertex3f(0, 0, 0); glVertex3f(1, 0, 0); glVertex3f(0, 1, 0);\n"
          "glEnd(); glPopMatrix(); var t = imageLoadImage('data/missing.png'); setTextSize(2, 2);\n")
    write("script", "values.js", "var c = getCamera(); debugPrint(c.position.x, interpolateLinear(0.25, 10, 20));\n"
          "syncGetValue('camera:x'); random(7); readFile('data/none.txt');\n")
    write("script", "endless.js", "var i = 0; try { while (true) { i++; } } finally { i = 0; }\n")
    write("script", "greedy.js", "var kept = []; for (;;) { kept.push(new Array(4096).join('x') + kept.length); }\n")


if __name__ == "__main__":
    pictures()
    fonts()
    models()
    texts()
    rocket()
    songs()
    shaders()
    paths()
    true_type_fonts()
    scripts()
