"""Small glTF 2.0 writer used by the asset generators (standard library only).

Floats are rounded to single precision before anything else sees them, so the
min/max written for an accessor equal the stored values exactly.
"""

import json
import math
import struct
import zlib

FLOAT = 5126
UNSIGNED_BYTE = 5121
UNSIGNED_SHORT = 5123
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963

_COMPONENTS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
_FORMATS = {FLOAT: "f", UNSIGNED_BYTE: "B", UNSIGNED_SHORT: "H"}


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def quat_axis_angle(axis, degrees):
    """Unit quaternion (x, y, z, w) for a rotation about a unit axis."""
    half = math.radians(degrees) / 2.0
    s = math.sin(half)
    return (axis[0] * s, axis[1] * s, axis[2] * s, math.cos(half))


class Builder:
    """Collects one binary buffer with one buffer view per accessor or image."""

    def __init__(self):
        self.bin = bytearray()
        self.buffer_views = []
        self.accessors = []
        self.images = []

    def _view(self, data, target=None):
        while len(self.bin) % 4:
            self.bin.append(0)
        view = {"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)}
        if target is not None:
            view["target"] = target
        self.bin.extend(data)
        self.buffer_views.append(view)
        return len(self.buffer_views) - 1

    def accessor(self, rows, type_, component=FLOAT, target=None, bounds=False):
        """Stores rows (tuples of the type's width, or plain numbers for SCALAR)."""
        width = _COMPONENTS[type_]
        flat = []
        for row in rows:
            values = (row,) if width == 1 and not isinstance(row, (tuple, list)) else tuple(row)
            if len(values) != width:
                raise ValueError("row of %d values for %s" % (len(values), type_))
            flat.extend(f32(v) if component == FLOAT else int(v) for v in values)
        data = struct.pack("<%d%s" % (len(flat), _FORMATS[component]), *flat)
        acc = {
            "bufferView": self._view(data, target),
            "componentType": component,
            "count": len(flat) // width,
            "type": type_,
        }
        if bounds:
            columns = [flat[i::width] for i in range(width)]
            acc["min"] = [min(c) for c in columns]
            acc["max"] = [max(c) for c in columns]
        self.accessors.append(acc)
        return len(self.accessors) - 1

    def positions(self, rows):
        return self.accessor(rows, "VEC3", target=ARRAY_BUFFER, bounds=True)

    def vertex(self, rows, type_, component=FLOAT):
        return self.accessor(rows, type_, component, target=ARRAY_BUFFER)

    def indices(self, triangles):
        flat = [i for tri in triangles for i in tri]
        return self.accessor(flat, "SCALAR", UNSIGNED_SHORT, target=ELEMENT_ARRAY_BUFFER)

    def times(self, seconds):
        return self.accessor(seconds, "SCALAR", bounds=True)

    def embedded_image(self, png, name):
        self.images.append({"name": name, "bufferView": self._view(png), "mimeType": "image/png"})
        return len(self.images) - 1

    def padded_bin(self):
        data = bytes(self.bin)
        return data + b"\0" * (-len(data) % 4)


def orient(triangles, positions, normals):
    """Winds every triangle counter-clockwise as seen from the side its vertex normals face."""
    out = []
    for a, b, c in triangles:
        pa, pb, pc = positions[a], positions[b], positions[c]
        u = [pb[i] - pa[i] for i in range(3)]
        v = [pc[i] - pa[i] for i in range(3)]
        face = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        n = [normals[a][i] + normals[b][i] + normals[c][i] for i in range(3)]
        out.append((a, b, c) if sum(face[i] * n[i] for i in range(3)) >= 0 else (a, c, b))
    return out


def box(half):
    """Axis-aligned cube: 24 vertices (four per face) with face normals and texture coordinates."""
    pos, nrm, uv, tris = [], [], [], []
    faces = [((1, 0, 0), (0, 0, -1), (0, 1, 0)), ((-1, 0, 0), (0, 0, 1), (0, 1, 0)),
             ((0, 1, 0), (1, 0, 0), (0, 0, -1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    for n, u, v in faces:
        base = len(pos)
        for su, sv in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            pos.append(tuple(half * (n[i] + su * u[i] + sv * v[i]) for i in range(3)))
            nrm.append(tuple(float(c) for c in n))
            uv.append(((su + 1) / 2.0, (1 - sv) / 2.0))
        tris += [(base, base + 1, base + 2), (base, base + 2, base + 3)]
    return pos, nrm, uv, orient(tris, pos, nrm)


def png_rgba(width, height, pixel):
    """Encodes a PNG (8-bit RGBA, no interlace); pixel(x, y) gives an (r, g, b, a) tuple."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # filter type None
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def glb_bytes(document, binary):
    text = json.dumps(document, separators=(",", ":"), sort_keys=False).encode("utf-8")
    text += b" " * (-len(text) % 4)
    total = 12 + 8 + len(text) + 8 + len(binary)
    return (struct.pack("<4sII", b"glTF", 2, total)
            + struct.pack("<I4s", len(text), b"JSON") + text
            + struct.pack("<I4s", len(binary), b"BIN\0") + binary)


def gltf_text(document):
    return json.dumps(document, indent=1) + "\n"
