#!/usr/bin/env python3
"""Generates the hostile and degenerate models the scene tests load (standard library only).

Each hostile file has a sound twin that loads, so a refusal shows the one fault it carries:

- uri_*.gltf: a textured triangle whose buffer and image are the external files triangle.bin
  and textures/a.png. uri_inside.gltf names them "textures/../triangle.bin" and "textures/a.png";
  every other uri_*.gltf replaces one of the two URIs by one that leaves the resource folder.
- animation_*.glb: a triangle with one morph target, animated on translation, rotation, scale and
  weights. animation_finite.glb loads; each other file holds one NaN or infinite output value.
- joints_*.glb: a triangle skinned to a skin of two joints. joints_within_skin.glb loads; the
  others name joint 2 or past it.

Regenerate after editing:  python3 scene/tests/data/make_fixtures.py [OUTPUT_DIR]
Check the committed files:  python3 scene/tests/data/make_fixtures.py --check
"""

import filecmp
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "example", "assets"))
from gltf_writer import (Builder, UNSIGNED_BYTE, glb_bytes, gltf_text,  # noqa: E402
                         png_rgba, quat_axis_angle)

NAN = float("nan")
INF = float("inf")

TRIANGLE = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]

BUFFER_URI = "textures/../triangle.bin"
IMAGE_URI = "textures/a.png"

# Each replaces the buffer's or the image's URI by one that must not reach the host.
ESCAPING_URIS = {
    "uri_climbs_out.gltf": ("buffer", "../../../../../../etc/passwd"),
    "uri_climbs_out_escaped.gltf": ("image", "textures/%2e%2E/%2e%2e/a.png"),
    "uri_climbs_out_backslash.gltf": ("buffer", "textures\\..\\..\\triangle.bin"),
    "uri_absolute_path.gltf": ("buffer", "/etc/passwd"),
    "uri_network_path.gltf": ("image", "//server/share/a.png"),
    "uri_drive_letter.gltf": ("buffer", "C:/triangle.bin"),
    "uri_file_scheme.gltf": ("buffer", "file:///etc/passwd"),
    "uri_http_scheme.gltf": ("image", "http://example.com/a.png"),
}


def triangle_document(mesh, **parts):
    """A scene of one node, "Triangle", showing `mesh`; `parts` follow in the order given."""
    return {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"name": "Triangle", "mesh": 0}],
        "meshes": [mesh],
        **parts,
    }


def textured_triangle(buffer_uri, image_uri):
    b = Builder()
    mesh = {"primitives": [{
        "attributes": {"POSITION": b.positions(TRIANGLE),
                       "TEXCOORD_0": b.vertex([(0, 0), (1, 0), (0, 1)], "VEC2")},
        "material": 0,
    }]}
    binary = b.padded_bin()
    document = triangle_document(
        mesh,
        materials=[{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        textures=[{"source": 0}],
        images=[{"uri": image_uri}],
        buffers=[{"byteLength": len(binary), "uri": buffer_uri}],
        bufferViews=b.buffer_views,
        accessors=b.accessors,
    )
    return gltf_text(document), binary


def glb_of(b, document):
    """The GLB of a document whose buffer, views and accessors are the builder's."""
    binary = b.padded_bin()
    document["buffers"] = [{"byteLength": len(binary)}]
    document["bufferViews"] = b.buffer_views
    document["accessors"] = b.accessors
    return glb_bytes(document, binary)


def animated_triangle(translations, rotations, scales, weights, interpolation="LINEAR"):
    """Two keyframes (three values per keyframe for CUBICSPLINE) on each of the four paths."""
    b = Builder()
    mesh = {"primitives": [{"attributes": {"POSITION": b.positions(TRIANGLE)},
                            "targets": [{"POSITION": b.vertex([(0, 0, 1)] * 3, "VEC3")}]}],
            "weights": [0.0]}
    times = b.times([0.0, 1.0])
    outputs = [b.accessor(translations, "VEC3"), b.accessor(rotations, "VEC4"),
               b.accessor(scales, "VEC3"), b.accessor(weights, "SCALAR")]
    paths = ["translation", "rotation", "scale", "weights"]
    document = triangle_document(
        mesh,
        animations=[{"name": "Wobble",
                     "samplers": [{"input": times, "output": o, "interpolation": interpolation}
                                  for o in outputs],
                     "channels": [{"sampler": k, "target": {"node": 0, "path": p}}
                                  for k, p in enumerate(paths)]}],
    )
    return glb_of(b, document)


def animation_fixtures():
    turn = quat_axis_angle((0, 1, 0), 90)
    finite = {"translations": [(0, 0, 0), (1, 2, 3)], "rotations": [(0, 0, 0, 1), turn],
              "scales": [(1, 1, 1), (2, 2, 2)], "weights": [0.0, 1.0]}

    def spoiled(path, value):
        values = dict(finite)
        values[path] = [values[path][0], value]
        return animated_triangle(**values)

    # CUBICSPLINE keyframes are in-tangent, value, out-tangent: a NaN tangent alone spoils it.
    def cubic(rows, tangent=None):
        zero = tuple(0.0 for _ in rows[0]) if isinstance(rows[0], tuple) else 0.0
        return [zero, rows[0], zero, tangent if tangent is not None else zero, rows[1], zero]

    cubic_finite = {k: cubic(v) for k, v in finite.items()}
    cubic_nan = dict(cubic_finite)
    cubic_nan["translations"] = cubic(finite["translations"], (NAN, 0.0, 0.0))
    return {
        "animation_finite.glb": animated_triangle(**finite),
        "animation_inf_translation.glb": spoiled("translations", (INF, 0, 0)),
        "animation_nan_rotation.glb": spoiled("rotations", (0, NAN, 0, 1)),
        "animation_minus_inf_scale.glb": spoiled("scales", (1, -INF, 1)),
        "animation_nan_weight.glb": spoiled("weights", NAN),
        "animation_cubic_finite.glb": animated_triangle(**cubic_finite, interpolation="CUBICSPLINE"),
        "animation_cubic_nan_tangent.glb": animated_triangle(**cubic_nan, interpolation="CUBICSPLINE"),
    }


def skinned_triangle(joints, weights):
    """A triangle drawn by node 0 with skin 0, whose joints are nodes 1 and 2."""
    b = Builder()
    mesh = {"primitives": [{"attributes": {
        "POSITION": b.positions(TRIANGLE),
        "JOINTS_0": b.vertex(joints, "VEC4", UNSIGNED_BYTE),
        "WEIGHTS_0": b.vertex(weights, "VEC4"),
    }}]}
    document = {
        "asset": {"version": "2.0"},
        "scene": 0,
        "scenes": [{"nodes": [0, 1]}],
        "nodes": [{"name": "Triangle", "mesh": 0, "skin": 0},
                  {"name": "Root", "children": [2]},
                  {"name": "Tip", "translation": [0, 1, 0]}],
        "meshes": [mesh],
        "skins": [{"joints": [1, 2]}],
    }
    return glb_of(b, document)


def joint_fixtures():
    weights = [(1, 0, 0, 0), (0.5, 0.5, 0, 0), (0, 1, 0, 0)]
    return {
        "joints_within_skin.glb": skinned_triangle([(0, 0, 0, 0), (0, 1, 0, 0), (1, 0, 0, 0)],
                                                   weights),
        # Joint 2 carries half of vertex 1.
        "joints_past_skin.glb": skinned_triangle([(0, 0, 0, 0), (0, 2, 0, 0), (1, 0, 0, 0)],
                                                 weights),
        # Joint 200 carries no weight, yet it names no joint of the skin.
        "joints_unweighted_past_skin.glb": skinned_triangle(
            [(0, 0, 0, 0), (0, 1, 0, 200), (1, 0, 0, 0)], weights),
    }


def fixtures():
    """File name (relative to this folder) -> bytes."""
    files = {}
    text, binary = textured_triangle(BUFFER_URI, IMAGE_URI)
    files["uri_inside.gltf"] = text.encode("utf-8")
    files["triangle.bin"] = binary
    files[os.path.join("textures", "a.png")] = png_rgba(
        2, 2, lambda x, y: (200, 40, 40, 255) if (x + y) % 2 else (240, 240, 240, 255))
    for name, (which, uri) in ESCAPING_URIS.items():
        buffer_uri = uri if which == "buffer" else BUFFER_URI
        image_uri = uri if which == "image" else IMAGE_URI
        files[name] = textured_triangle(buffer_uri, image_uri)[0].encode("utf-8")
    files.update(animation_fixtures())
    files.update(joint_fixtures())
    return files


def write(out):
    for name, data in fixtures().items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote", path)


def check():
    """Exit status 1 when a committed file differs from what this script makes."""
    stale = []
    with tempfile.TemporaryDirectory() as out:
        for name, data in fixtures().items():
            path = os.path.join(out, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
            committed = os.path.join(HERE, name)
            if not os.path.exists(committed) or not filecmp.cmp(path, committed, shallow=False):
                stale.append(name)
    for name in stale:
        print("%s is stale: run python3 %s" % (name, os.path.relpath(__file__)))
    return 1 if stale else 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--check"]:
        sys.exit(check())
    write(sys.argv[1] if len(sys.argv) > 1 else HERE)
