#!/usr/bin/env python3
"""Generates shapes.glb, the sample model the driver program loads.

Content: the meshes "Cylinder" (skinned by joints "Root" -> "Bone"), "Cube" (textured)
and "Cone" with 4, 2 and 8 named morph targets, one material each, a directional
light, a camera and four named animations (node transforms, morph weights, a bone,
and a CUBICSPLINE sampler).

Regenerate after editing:  python3 example/assets/shapes/make_shapes.py [OUTPUT_DIR]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from gltf_writer import (Builder, UNSIGNED_BYTE, box, glb_bytes, orient, png_rgba,  # noqa: E402
                         quat_axis_angle)

SEGMENTS = 16
CYLINDER_X = -1.5
CYLINDER_RADIUS = 0.5
CYLINDER_HEIGHT = 2.0
CYLINDER_RINGS = 5           # rings at y = 0, 0.5, 1, 1.5, 2
BONE_HEIGHT = 1.0
CONE_RADIUS = 0.5
CONE_HEIGHT = 1.2
CUBE_HALF = 0.5


def angle(s):
    return 2.0 * math.pi * s / SEGMENTS


def cylinder():
    """Side rings plus two caps; returns positions, normals, triangles, skin data, targets."""
    pos, nrm, tris = [], [], []
    for r in range(CYLINDER_RINGS):
        y = CYLINDER_HEIGHT * r / (CYLINDER_RINGS - 1)
        for s in range(SEGMENTS):
            c, d = math.cos(angle(s)), math.sin(angle(s))
            pos.append((CYLINDER_X + CYLINDER_RADIUS * c, y, CYLINDER_RADIUS * d))
            nrm.append((c, 0.0, d))
    for r in range(CYLINDER_RINGS - 1):
        for s in range(SEGMENTS):
            a, b = r * SEGMENTS + s, r * SEGMENTS + (s + 1) % SEGMENTS
            tris += [(a, b, b + SEGMENTS), (a, b + SEGMENTS, a + SEGMENTS)]
    for y, ny in ((0.0, -1.0), (CYLINDER_HEIGHT, 1.0)):
        centre = len(pos)
        pos.append((CYLINDER_X, y, 0.0))
        nrm.append((0.0, ny, 0.0))
        for s in range(SEGMENTS):
            pos.append((CYLINDER_X + CYLINDER_RADIUS * math.cos(angle(s)), y,
                        CYLINDER_RADIUS * math.sin(angle(s))))
            nrm.append((0.0, ny, 0.0))
        for s in range(SEGMENTS):
            tris.append((centre, centre + 1 + s, centre + 1 + (s + 1) % SEGMENTS))
    tris = orient(tris, pos, nrm)

    # The lower half follows "Root", the upper half "Bone", blended around the bone's base.
    joints, weights = [], []
    for _, y, _ in pos:
        w = min(max((y - 0.5) / 1.0, 0.0), 1.0)
        joints.append((0, 1 if w > 0.0 else 0, 0, 0))  # an unused slot names joint 0
        weights.append((1.0 - w, w, 0.0, 0.0))

    def radial(p, amount):
        dx, dz = p[0] - CYLINDER_X, p[2]
        length = math.hypot(dx, dz)
        if length == 0.0:
            return (0.0, 0.0, 0.0)
        return (dx / length * amount, 0.0, dz / length * amount)

    h = CYLINDER_HEIGHT
    targets = {
        "Bulge": [radial(p, 0.3 * math.sin(math.pi * p[1] / h)) for p in pos],
        "Taper": [radial(p, -0.35 * p[1] / h) for p in pos],
        "Stretch": [(0.0, 0.6 * p[1] / h, 0.0) for p in pos],
        "Lean": [(0.5 * (p[1] / h) ** 2, 0.0, 0.0) for p in pos],
    }
    return pos, nrm, tris, joints, weights, targets


def cube():
    pos, nrm, uv, tris = box(CUBE_HALF)
    targets = {
        "Inflate": [(0.3 * x, 0.3 * y, 0.3 * z) for x, y, z in pos],
        "Squash": [(0.25 * x, -0.5 * y, 0.25 * z) for x, y, z in pos],
    }
    return pos, nrm, uv, tris, targets


def cone():
    """Base ring, one apex vertex per side face (for its own normal), and a base cap."""
    pos, nrm, tris = [], [], []
    slant = math.hypot(CONE_HEIGHT, CONE_RADIUS)

    def side_normal(a):
        return (CONE_HEIGHT * math.cos(a) / slant, CONE_RADIUS / slant,
                CONE_HEIGHT * math.sin(a) / slant)

    for s in range(SEGMENTS):
        pos.append((CONE_RADIUS * math.cos(angle(s)), 0.0, CONE_RADIUS * math.sin(angle(s))))
        nrm.append(side_normal(angle(s)))
    for s in range(SEGMENTS):
        pos.append((0.0, CONE_HEIGHT, 0.0))
        nrm.append(side_normal(angle(s + 0.5)))
        tris.append((s, (s + 1) % SEGMENTS, SEGMENTS + s))
    centre = len(pos)
    pos.append((0.0, 0.0, 0.0))
    nrm.append((0.0, -1.0, 0.0))
    for s in range(SEGMENTS):
        pos.append(pos[s])
        nrm.append((0.0, -1.0, 0.0))
        tris.append((centre, centre + 1 + s, centre + 1 + (s + 1) % SEGMENTS))
    tris = orient(tris, pos, nrm)

    def tip(d):
        return [d if p[1] > 0.0 else (0.0, 0.0, 0.0) for p in pos]

    def base(amount):
        out = []
        for x, y, z in pos:
            r = math.hypot(x, z)
            out.append((x / r * amount, 0.0, z / r * amount) if y == 0.0 and r > 0.0
                       else (0.0, 0.0, 0.0))
        return out

    targets = {
        "TipUp": tip((0.0, 0.5, 0.0)), "TipDown": tip((0.0, -0.5, 0.0)),
        "TipLeft": tip((-0.5, 0.0, 0.0)), "TipRight": tip((0.5, 0.0, 0.0)),
        "TipForward": tip((0.0, 0.0, 0.5)), "TipBack": tip((0.0, 0.0, -0.5)),
        "Widen": base(0.3), "Narrow": base(-0.3),
    }
    return pos, nrm, tris, targets


def checker(x, y):
    return (235, 140, 40, 255) if (x // 4 + y // 4) % 2 == 0 else (250, 240, 215, 255)


def mesh(b, name, material, pos, nrm, tris, targets, extra=None):
    attributes = {"POSITION": b.positions(pos), "NORMAL": b.vertex(nrm, "VEC3")}
    attributes.update(extra or {})
    return {
        "name": name,
        "primitives": [{
            "attributes": attributes,
            "indices": b.indices(tris),
            "material": material,
            "targets": [{"POSITION": b.positions(d)} for d in targets.values()],
        }],
        "weights": [0.0] * len(targets),
        "extras": {"targetNames": list(targets)},
    }


def translation(x, y, z):
    return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]


def build():
    b = Builder()
    cyl_pos, cyl_nrm, cyl_tris, cyl_joints, cyl_weights, cyl_targets = cylinder()
    cube_pos, cube_nrm, cube_uv, cube_tris, cube_targets = cube()
    cone_pos, cone_nrm, cone_tris, cone_targets = cone()

    meshes = [
        mesh(b, "Cylinder", 0, cyl_pos, cyl_nrm, cyl_tris, cyl_targets, {
            "JOINTS_0": b.vertex(cyl_joints, "VEC4", UNSIGNED_BYTE),
            "WEIGHTS_0": b.vertex(cyl_weights, "VEC4"),
        }),
        mesh(b, "Cube", 1, cube_pos, cube_nrm, cube_tris, cube_targets,
             {"TEXCOORD_0": b.vertex(cube_uv, "VEC2")}),
        mesh(b, "Cone", 2, cone_pos, cone_nrm, cone_tris, cone_targets),
    ]

    # Bind pose: "Root" at (CYLINDER_X, 0, 0), "Bone" one unit above it; the inverse bind
    # matrices undo exactly those world transforms.
    inverse_bind = b.accessor([translation(-CYLINDER_X, 0.0, 0.0),
                               translation(-CYLINDER_X, -BONE_HEIGHT, 0.0)], "MAT4")

    texture_png = png_rgba(16, 16, checker)
    image = b.embedded_image(texture_png, "Checker")

    cube_spin_t = b.times([0.0, 0.5, 1.0, 1.5, 2.0])
    cube_spin_r = b.accessor([quat_axis_angle((0, 1, 0), 90.0 * k) for k in range(5)], "VEC4")
    cube_pulse_t = b.times([0.0, 1.0])
    cube_pulse_s = b.accessor([(1.0, 1.0, 1.0), (1.25, 0.8, 1.25)], "VEC3")

    # CUBICSPLINE keys: in-tangent, value, out-tangent per key.
    hop_t = b.times([0.0, 0.5, 1.0])
    hop = b.accessor([(0, 0, 0), (1.5, 0, 0), (0, 3, 0),
                      (0, 0, 0), (1.5, 0.8, 0), (0, 0, 0),
                      (0, -3, 0), (1.5, 0, 0), (0, 0, 0)], "VEC3")

    wave_t = b.times([0.0, 1.0, 2.0])
    wave_cyl = b.accessor([0, 0, 0, 0, 1, 0.5, 0, 0, 0, 0, 1, 1], "SCALAR")
    wave_cube = b.accessor([0, 0, 1, 0, 0, 1], "SCALAR")
    wave_cone = b.accessor([0] * 8 + [1, 0, 1, 0, 1, 0, 1, 0] + [0, 1, 0, 1, 0, 1, 0, 1],
                           "SCALAR")

    bend_t = b.times([0.0, 1.0, 2.0])
    bend_r = b.accessor([quat_axis_angle((0, 0, 1), a) for a in (0.0, 45.0, 0.0)], "VEC4")

    def channel(sampler, node, path):
        return {"sampler": sampler, "target": {"node": node, "path": path}}

    def sampler(inp, out, interpolation="LINEAR"):
        return {"input": inp, "output": out, "interpolation": interpolation}

    CYLINDER, ROOT, BONE, CUBE, CONE, SUN, CAMERA = range(7)
    animations = [
        {"name": "CubeSpin",
         "samplers": [sampler(cube_spin_t, cube_spin_r), sampler(cube_pulse_t, cube_pulse_s, "STEP")],
         "channels": [channel(0, CUBE, "rotation"), channel(1, CUBE, "scale")]},
        {"name": "ConeHop",
         "samplers": [sampler(hop_t, hop, "CUBICSPLINE")],
         "channels": [channel(0, CONE, "translation")]},
        {"name": "MorphWave",
         "samplers": [sampler(wave_t, wave_cyl), sampler(wave_t, wave_cube), sampler(wave_t, wave_cone)],
         "channels": [channel(0, CYLINDER, "weights"), channel(1, CUBE, "weights"),
                      channel(2, CONE, "weights")]},
        {"name": "BoneBend",
         "samplers": [sampler(bend_t, bend_r)],
         "channels": [channel(0, BONE, "rotation")]},
    ]

    nodes = [
        {"name": "Cylinder", "mesh": 0, "skin": 0},
        {"name": "Root", "translation": [CYLINDER_X, 0.0, 0.0], "children": [BONE]},
        {"name": "Bone", "translation": [0.0, BONE_HEIGHT, 0.0]},
        {"name": "Cube", "mesh": 1, "translation": [0.0, CUBE_HALF, 0.0]},
        {"name": "Cone", "mesh": 2, "translation": [1.5, 0.0, 0.0]},
        {"name": "Sun", "rotation": list(quat_axis_angle((1, 0, 0), -60.0)),
         "extensions": {"KHR_lights_punctual": {"light": 0}}},
        {"name": "Camera", "translation": [0.0, 1.5, 6.0],
         "rotation": list(quat_axis_angle((1, 0, 0), -8.0)), "camera": 0},
    ]

    document = {
        "asset": {"version": "2.0", "generator": "velkari make_shapes.py"},
        "extensionsUsed": ["KHR_lights_punctual"],
        "extensions": {"KHR_lights_punctual": {"lights": [
            {"name": "Sun", "type": "directional", "color": [1.0, 0.95, 0.9], "intensity": 2.0}]}},
        "scene": 0,
        "scenes": [{"name": "Shapes", "nodes": [CYLINDER, ROOT, CUBE, CONE, SUN, CAMERA]}],
        "nodes": nodes,
        "meshes": meshes,
        "skins": [{"name": "Armature", "joints": [ROOT, BONE], "skeleton": ROOT,
                   "inverseBindMatrices": inverse_bind}],
        "cameras": [{"name": "Camera", "type": "perspective",
                     "perspective": {"yfov": 0.7, "aspectRatio": 1.5, "znear": 0.1, "zfar": 100.0}}],
        "materials": [
            {"name": "CylinderMaterial", "pbrMetallicRoughness": {
                "baseColorFactor": [0.8, 0.2, 0.15, 1.0], "metallicFactor": 0.0, "roughnessFactor": 0.6}},
            {"name": "CubeMaterial", "pbrMetallicRoughness": {
                "baseColorFactor": [1.0, 1.0, 1.0, 1.0], "baseColorTexture": {"index": 0},
                "metallicFactor": 0.0, "roughnessFactor": 0.8}},
            {"name": "ConeMaterial", "pbrMetallicRoughness": {
                "baseColorFactor": [0.2, 0.4, 0.9, 1.0], "metallicFactor": 0.3, "roughnessFactor": 0.4}},
        ],
        "textures": [{"name": "Checker", "sampler": 0, "source": image}],
        "samplers": [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}],
        "images": b.images,
        "animations": animations,
        "accessors": b.accessors,
        "bufferViews": b.buffer_views,
    }
    binary = b.padded_bin()
    document["buffers"] = [{"byteLength": len(binary)}]
    return glb_bytes(document, binary)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(out_dir, "shapes.glb")
    data = build()
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (path, len(data)))


if __name__ == "__main__":
    main()
