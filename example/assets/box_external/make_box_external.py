#!/usr/bin/env python3
"""Generates box.gltf with its external resources box.bin and box.png.

A textured unit cube, node "Box", for loading a glTF file whose buffer and image
are separate files named by relative URIs.

Regenerate after editing:  python3 example/assets/box_external/make_box_external.py [OUTPUT_DIR]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from gltf_writer import Builder, box, gltf_text, png_rgba  # noqa: E402

BIN_NAME = "box.bin"
PNG_NAME = "box.png"


def stripes(x, y):
    return (40, 110, 200, 255) if (x + y) // 2 % 2 == 0 else (240, 240, 240, 255)


def build():
    b = Builder()
    pos, nrm, uv, tris = box(0.5)
    mesh = {"name": "Box", "primitives": [{
        "attributes": {"POSITION": b.positions(pos), "NORMAL": b.vertex(nrm, "VEC3"),
                       "TEXCOORD_0": b.vertex(uv, "VEC2")},
        "indices": b.indices(tris),
        "material": 0,
    }]}
    binary = b.padded_bin()
    document = {
        "asset": {"version": "2.0", "generator": "velkari make_box_external.py"},
        "scene": 0,
        "scenes": [{"name": "Box", "nodes": [0]}],
        "nodes": [{"name": "Box", "mesh": 0}],
        "meshes": [mesh],
        "materials": [{"name": "BoxMaterial", "pbrMetallicRoughness": {
            "baseColorFactor": [1.0, 1.0, 1.0, 1.0], "baseColorTexture": {"index": 0},
            "metallicFactor": 0.0, "roughnessFactor": 0.7}}],
        "textures": [{"sampler": 0, "source": 0}],
        "samplers": [{"magFilter": 9729, "minFilter": 9729, "wrapS": 33071, "wrapT": 33071}],
        "images": [{"name": "Stripes", "uri": PNG_NAME, "mimeType": "image/png"}],
        "accessors": b.accessors,
        "bufferViews": b.buffer_views,
        "buffers": [{"uri": BIN_NAME, "byteLength": len(binary)}],
    }
    return {"box.gltf": gltf_text(document).encode("utf-8"), BIN_NAME: binary,
            PNG_NAME: png_rgba(8, 8, stripes)}


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    for name, data in build().items():
        path = os.path.join(out_dir, name)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote %s (%d bytes)" % (path, len(data)))


if __name__ == "__main__":
    main()
