"""Reads glTF 2.0 files (GLB or .gltf with external resources) for the model tests.

Standard library only. Raises ValueError on anything malformed.
"""

import json
import os
import struct
import zlib

_WIDTH = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
_FORMAT = {5120: "b", 5121: "B", 5122: "h", 5123: "H", 5125: "I", 5126: "f"}


class Model:
    def __init__(self, doc, buffers, base_dir):
        self.doc = doc
        self.buffers = buffers
        self.base_dir = base_dir

    def nodes_named(self, name):
        return [i for i, n in enumerate(self.doc.get("nodes", [])) if n.get("name") == name]

    def node_named(self, name):
        found = self.nodes_named(name)
        if len(found) != 1:
            raise ValueError("expected one node named %r, found %d" % (name, len(found)))
        return found[0]

    def parents(self):
        parent = {}
        for i, n in enumerate(self.doc.get("nodes", [])):
            for c in n.get("children", []):
                if c in parent:
                    raise ValueError("node %d has two parents" % c)
                parent[c] = i
        return parent

    def view_bytes(self, index):
        view = self.doc["bufferViews"][index]
        data = self.buffers[view["buffer"]]
        start = view.get("byteOffset", 0)
        end = start + view["byteLength"]
        if end > len(data):
            raise ValueError("buffer view %d runs past its buffer" % index)
        return data[start:end], view.get("byteStride")

    def accessor(self, index):
        """The accessor's elements as tuples of numbers (sparse accessors are not used here)."""
        acc = self.doc["accessors"][index]
        if "sparse" in acc or "bufferView" not in acc:
            raise ValueError("accessor %d: only dense accessors are read" % index)
        width = _WIDTH[acc["type"]]
        fmt = _FORMAT[acc["componentType"]]
        size = struct.calcsize("<" + fmt)
        data, stride = self.view_bytes(acc["bufferView"])
        stride = stride or size * width
        offset = acc.get("byteOffset", 0)
        count = acc["count"]
        if count and offset + stride * (count - 1) + size * width > len(data):
            raise ValueError("accessor %d runs past its buffer view" % index)
        return [struct.unpack_from("<%d%s" % (width, fmt), data, offset + k * stride)
                for k in range(count)]

    def image_bytes(self, index):
        image = self.doc["images"][index]
        if "bufferView" in image:
            return self.view_bytes(image["bufferView"])[0]
        return read_uri(self.base_dir, image["uri"])


def read_uri(base_dir, uri):
    if ":" in uri or uri.startswith("/"):
        raise ValueError("only relative file URIs are expected: %r" % uri)
    with open(os.path.join(base_dir, uri), "rb") as f:
        return f.read()


def parse_glb(data):
    """Splits a GLB into its JSON document and binary chunk."""
    if len(data) < 12:
        raise ValueError("shorter than a GLB header")
    magic, version, length = struct.unpack_from("<4sII", data)
    if magic != b"glTF" or version != 2:
        raise ValueError("not a GLB of version 2")
    if length != len(data) or length % 4:
        raise ValueError("header length %d, file %d bytes" % (length, len(data)))
    chunks, pos = [], 12
    while pos < length:
        if pos + 8 > length:
            raise ValueError("truncated chunk header")
        size, kind = struct.unpack_from("<I4s", data, pos)
        if size % 4 or pos + 8 + size > length:
            raise ValueError("chunk %r of %d bytes does not fit" % (kind, size))
        chunks.append((kind, data[pos + 8:pos + 8 + size]))
        pos += 8 + size
    if not chunks or chunks[0][0] != b"JSON":
        raise ValueError("first chunk is not JSON")
    doc = json.loads(chunks[0][1].decode("utf-8"))
    binary = chunks[1][1] if len(chunks) > 1 and chunks[1][0] == b"BIN\0" else None
    return doc, binary


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    base_dir = os.path.dirname(path)
    if data[:4] == b"glTF":
        doc, binary = parse_glb(data)
    else:
        doc, binary = json.loads(data.decode("utf-8")), None
    buffers = []
    for i, buf in enumerate(doc.get("buffers", [])):
        if "uri" in buf:
            content = read_uri(base_dir, buf["uri"])
        elif i == 0 and binary is not None:
            content = binary
        else:
            raise ValueError("buffer %d has no data" % i)
        if len(content) < buf["byteLength"]:
            raise ValueError("buffer %d holds %d bytes, declares %d" % (i, len(content), buf["byteLength"]))
        buffers.append(content)
    return Model(doc, buffers, base_dir)


def parse_png(data):
    """Checks signature, chunk CRCs and the decompressed size; returns (width, height, colour type)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, header, idat = 8, None, b""
    while pos < len(data):
        size, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + size]
        (crc,) = struct.unpack_from(">I", data, pos + 8 + size)
        if zlib.crc32(kind + body) != crc:
            raise ValueError("bad CRC in PNG chunk %r" % kind)
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + size
    if header is None:
        raise ValueError("PNG without IHDR")
    width, height, depth, colour, _, _, interlace = header
    channels = {0: 1, 2: 3, 4: 2, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace != 0:
        raise ValueError("unexpected PNG format")
    if len(zlib.decompress(idat)) != height * (1 + width * channels):
        raise ValueError("PNG pixel data has the wrong size")
    return width, height, colour


# Column-major 4x4 matrices as flat lists of 16 floats.

def mat_mul(a, b):
    return [sum(a[k * 4 + r] * b[c * 4 + k] for k in range(4)) for c in range(4) for r in range(4)]


def local_matrix(node):
    if "matrix" in node:
        return list(node["matrix"])
    tx, ty, tz = node.get("translation", [0, 0, 0])
    x, y, z, w = node.get("rotation", [0, 0, 0, 1])
    sx, sy, sz = node.get("scale", [1, 1, 1])
    r = [1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
         2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
         2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,
         0, 0, 0, 1]
    s = [sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1]
    t = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, ty, tz, 1]
    return mat_mul(t, mat_mul(r, s))


def world_matrix(model, index, parents=None):
    parents = model.parents() if parents is None else parents
    m = local_matrix(model.doc["nodes"][index])
    while index in parents:
        index = parents[index]
        m = mat_mul(local_matrix(model.doc["nodes"][index]), m)
    return m
