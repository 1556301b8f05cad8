#!/usr/bin/env python3
"""Writes the small GLB files whose decoded data is far larger than the files themselves.

Each claims far more decoded bytes than a load may make, in one of the ways a file can ask for
them: accessors without a bufferView (zero-filled, perhaps sparse), integers widened to floats,
animation sampler arrays, a meshopt view on a fallback buffer without data. Their stored bytes
stay under 256 MB, so only a budget on the decoded sizes refuses them.

Run from anywhere: python3 make_budget_files.py (writes next to itself).
"""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

FLOAT, UBYTE, BYTE, UINT = 5126, 5121, 5120, 5125


def glb(document, bin_chunk=b""):
    text = json.dumps(document, separators=(",", ":")).encode()
    text += b" " * (-len(text) % 4)
    bin_chunk += b"\0" * (-len(bin_chunk) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text
    if bin_chunk:
        chunks += struct.pack("<II", len(bin_chunk), 0x004E4942) + bin_chunk
    return struct.pack("<III", 0x46546C67, 2, 12 + len(chunks)) + chunks


def mesh_document(attributes, accessors, **rest):
    document = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0}],
        "meshes": [{"primitives": [{"attributes": attributes}]}],
        "accessors": accessors,
    }
    document.update(rest)
    return document


VERTICES = 16000000

FILES = {
    # 192 MB of float positions and 64 MB of byte colours stored as zeros; decoded, the colours
    # widen to floats and the missing indices are made: over 500 MB.
    "zero_filled_mesh.glb": glb(mesh_document(
        {"POSITION": 0, "COLOR_0": 1},
        [{"componentType": FLOAT, "count": VERTICES, "type": "VEC3"},
         {"componentType": UBYTE, "normalized": True, "count": VERTICES, "type": "VEC4"}])),

    # A zero base with one sparse position over it, and byte normals that become tangent frames.
    "sparse_zero_mesh.glb": glb(mesh_document(
        {"POSITION": 0, "NORMAL": 1},
        [{"componentType": FLOAT, "count": VERTICES, "type": "VEC3",
          "sparse": {"count": 1, "indices": {"bufferView": 0, "componentType": UINT},
                     "values": {"bufferView": 1}}},
         {"componentType": BYTE, "normalized": True, "count": VERTICES, "type": "VEC3"}],
        extensionsUsed=["KHR_mesh_quantization"], extensionsRequired=["KHR_mesh_quantization"],
        bufferViews=[{"buffer": 0, "byteLength": 4}, {"buffer": 0, "byteOffset": 4, "byteLength": 12}],
        buffers=[{"byteLength": 16}]),
        struct.pack("<I3f", 0, 1.0, 2.0, 3.0)),

    # 32 million zero key times and byte rotations: 256 MB stored, 640 MB as floats.
    "widened_sampler.glb": glb({
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{}],
        "accessors": [
            {"componentType": FLOAT, "count": 32000000, "type": "SCALAR"},
            {"componentType": UBYTE, "normalized": True, "count": 32000000, "type": "VEC4"}],
        "animations": [{
            "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}],
            "samplers": [{"input": 0, "output": 1}]}]}),

    # A meshopt view of 1 GB decoded from 8 bytes, on a fallback buffer that holds nothing.
    "meshopt_fallback_view.glb": glb({
        "asset": {"version": "2.0"},
        "extensionsUsed": ["EXT_meshopt_compression"],
        "extensionsRequired": ["EXT_meshopt_compression"],
        "buffers": [
            {"byteLength": 8},
            {"byteLength": 1000000000, "extensions": {"EXT_meshopt_compression": {"fallback": True}}}],
        "bufferViews": [{
            "buffer": 1, "byteLength": 1000000000,
            "extensions": {"EXT_meshopt_compression": {
                "buffer": 0, "byteLength": 8, "byteStride": 4, "count": 250000000,
                "mode": "ATTRIBUTES"}}}]},
        b"\xa0" + b"\0" * 7),
}


def main():
    for name, data in FILES.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
