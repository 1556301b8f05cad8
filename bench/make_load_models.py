#!/usr/bin/env python3
"""Writes the two GLB files the load benchmark reads, into OUTPUT_DIR (default: this folder).

heavy.glb  one 1000 x 1000 vertex grid over a wavy height field: POSITION, NORMAL and
           TEXCOORD_0 as floats, 5 988 006 uint32 indices (about 56 MB).
wide.glb   5000 named nodes with translations, rotations and scales, 50 root nodes of 99
           children each, placing 50 small meshes (a box each, 24 vertices, 36 indices).

The files are not kept in the repository; the benchmark runs this script when they are absent.
Usage: python3 bench/make_load_models.py [OUTPUT_DIR]
"""

import json
import math
import os
import struct
import sys
from array import array

FLOAT, UINT16, UINT32 = 5126, 5123, 5125
ARRAY_BUFFER, ELEMENT_ARRAY_BUFFER = 34962, 34963


def pad4(data, fill=b"\0"):
    return data + fill * (-len(data) % 4)


def glb(document, binary):
    js = pad4(json.dumps(document, separators=(",", ":")).encode(), b" ")
    binary = pad4(binary)
    total = 12 + 8 + len(js) + 8 + len(binary)
    return b"".join([struct.pack("<III", 0x46546C67, 2, total),
                     struct.pack("<II", len(js), 0x4E4F534A), js,
                     struct.pack("<II", len(binary), 0x004E4942), binary])


class Blob:
    """The BIN chunk with its views and accessors."""

    def __init__(self):
        self.parts, self.size, self.views, self.accessors = [], 0, [], []

    def add(self, data, target, component, kind, count, bounds=None):
        self.views.append({"buffer": 0, "byteOffset": self.size, "byteLength": len(data),
                           "target": target})
        self.parts.append(data)
        self.size += len(data)
        accessor = {"bufferView": len(self.views) - 1, "componentType": component,
                    "count": count, "type": kind}
        if bounds:
            accessor["min"], accessor["max"] = bounds
        self.accessors.append(accessor)
        return len(self.accessors) - 1

    def bytes(self):
        return b"".join(self.parts)


def heavy():
    side = 1000
    positions, normals, uvs = array("f"), array("f"), array("f")
    lo, hi = [math.inf] * 3, [-math.inf] * 3
    for j in range(side):
        y = j / (side - 1) * 10.0 - 5.0
        for i in range(side):
            x = i / (side - 1) * 10.0 - 5.0
            z = 0.3 * math.sin(x) * math.cos(y)
            # The height field's normal: (-dz/dx, -dz/dy, 1), normalised.
            nx, ny = -0.3 * math.cos(x) * math.cos(y), 0.3 * math.sin(x) * math.sin(y)
            inv = 1.0 / math.sqrt(nx * nx + ny * ny + 1.0)
            positions.extend((x, y, z))
            normals.extend((nx * inv, ny * inv, inv))
            uvs.extend((i / (side - 1), j / (side - 1)))
            for k, v in enumerate((x, y, z)):
                lo[k], hi[k] = min(lo[k], v), max(hi[k], v)
    lo = [float(v) for v in array("f", lo)]
    hi = [float(v) for v in array("f", hi)]
    indices = array("I")
    for j in range(side - 1):
        row = j * side
        for i in range(side - 1):
            a = row + i
            indices.extend((a, a + 1, a + side + 1, a, a + side + 1, a + side))
    blob = Blob()
    count = side * side
    p = blob.add(positions.tobytes(), ARRAY_BUFFER, FLOAT, "VEC3", count, (lo, hi))
    n = blob.add(normals.tobytes(), ARRAY_BUFFER, FLOAT, "VEC3", count)
    t = blob.add(uvs.tobytes(), ARRAY_BUFFER, FLOAT, "VEC2", count)
    e = blob.add(indices.tobytes(), ELEMENT_ARRAY_BUFFER, UINT32, "SCALAR", len(indices))
    document = {
        "asset": {"version": "2.0", "generator": "make_load_models.py"},
        "scene": 0, "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "grid", "mesh": 0}],
        "meshes": [{"name": "grid", "primitives": [
            {"attributes": {"POSITION": p, "NORMAL": n, "TEXCOORD_0": t}, "indices": e}]}],
        "accessors": blob.accessors, "bufferViews": blob.views,
        "buffers": [{"byteLength": blob.size}],
    }
    return glb(document, blob.bytes())


def box_mesh(blob, size):
    h = size / 2.0
    positions, normals, indices = array("f"), array("f"), array("H")
    for axis in range(3):
        for sign in (-1.0, 1.0):
            normal = [0.0, 0.0, 0.0]
            normal[axis] = sign
            u, v = (axis + 1) % 3, (axis + 2) % 3
            base = len(positions) // 3
            for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
                p = [0.0, 0.0, 0.0]
                p[axis], p[u], p[v] = sign * h, a * h, b * h
                positions.extend(p)
                normals.extend(normal)
            quad = (0, 1, 2, 0, 2, 3) if sign > 0 else (0, 2, 1, 0, 3, 2)
            indices.extend(base + q for q in quad)
    bounds = ([-h] * 3, [h] * 3)
    p = blob.add(positions.tobytes(), ARRAY_BUFFER, FLOAT, "VEC3", 24, bounds)
    n = blob.add(normals.tobytes(), ARRAY_BUFFER, FLOAT, "VEC3", 24)
    e = blob.add(pad4(indices.tobytes()), ELEMENT_ARRAY_BUFFER, UINT16, "SCALAR", 36)
    return {"attributes": {"POSITION": p, "NORMAL": n}, "indices": e}


def wide():
    blob = Blob()
    meshes = [{"name": "box%d" % m, "primitives": [box_mesh(blob, 0.5 + m * 0.01)]}
              for m in range(50)]
    nodes, roots = [], []
    for r in range(50):
        root = len(nodes)
        roots.append(root)
        nodes.append({"name": "group%d" % r, "translation": [r * 12.0, 0.0, 0.0],
                      "children": []})
        for c in range(99):
            k = len(nodes)
            angle = 0.01 * k
            nodes[root]["children"].append(k)
            nodes.append({"name": "item%d" % k, "mesh": k % 50,
                          "translation": [0.0, (c % 10) * 1.5, (c // 10) * 1.5],
                          "rotation": [0.0, math.sin(angle / 2), 0.0, math.cos(angle / 2)],
                          "scale": [1.0, 1.0 + (c % 3) * 0.1, 1.0]})
    document = {
        "asset": {"version": "2.0", "generator": "make_load_models.py"},
        "scene": 0, "scenes": [{"nodes": roots}],
        "nodes": nodes, "meshes": meshes,
        "accessors": blob.accessors, "bufferViews": blob.views,
        "buffers": [{"byteLength": blob.size}],
    }
    return glb(document, blob.bytes())


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out, exist_ok=True)
    for name, make in (("wide.glb", wide), ("heavy.glb", heavy)):
        path = os.path.join(out, name)
        with open(path + ".part", "wb") as f:
            f.write(make())
        os.replace(path + ".part", path)


if __name__ == "__main__":
    main()
