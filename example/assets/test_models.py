#!/usr/bin/env python3
"""Checks the committed example models: the facts the driver and the loader tests rely on,
geometric sanity, and that the files match what their generators produce.

Run:  python3 example/assets/test_models.py [-v] [TestCase ...]
"""

import filecmp
import math
import os
import struct
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import gltf_reader as gr  # noqa: E402

SHAPES = os.path.join(HERE, "shapes", "shapes.glb")
BOX = os.path.join(HERE, "box_external", "box.gltf")

MORPH_TARGETS = {"Cylinder": 4, "Cube": 2, "Cone": 8}
ANIMATIONS = ["CubeSpin", "ConeHop", "MorphWave", "BoneBend"]


def close(a, b, tol=1e-5):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


class GeometryChecks:
    """Shared checks of every mesh in self.model."""

    def primitives(self):
        for m, mesh in enumerate(self.model.doc["meshes"]):
            for p, prim in enumerate(mesh["primitives"]):
                yield "mesh %d primitive %d" % (m, p), prim

    def test_positions_have_exact_bounds(self):
        accessors = []
        for _, prim in self.primitives():
            accessors.append(prim["attributes"]["POSITION"])
            accessors += [t["POSITION"] for t in prim.get("targets", []) if "POSITION" in t]
        for index in accessors:
            acc = self.model.doc["accessors"][index]
            self.assertIn("min", acc, "POSITION accessor %d" % index)
            self.assertIn("max", acc, "POSITION accessor %d" % index)
            rows = self.model.accessor(index)
            for axis in range(3):
                column = [r[axis] for r in rows]
                self.assertEqual(acc["min"][axis], min(column), "accessor %d axis %d" % (index, axis))
                self.assertEqual(acc["max"][axis], max(column), "accessor %d axis %d" % (index, axis))

    def test_normals_are_unit_and_faces_wind_outwards(self):
        for where, prim in self.primitives():
            pos = self.model.accessor(prim["attributes"]["POSITION"])
            nrm = self.model.accessor(prim["attributes"]["NORMAL"])
            self.assertEqual(len(pos), len(nrm), where)
            for n in nrm:
                self.assertAlmostEqual(math.sqrt(sum(c * c for c in n)), 1.0, 5, where)
            flat = [i for (i,) in self.model.accessor(prim["indices"])]
            self.assertEqual(len(flat) % 3, 0, where)
            self.assertTrue(all(i < len(pos) for i in flat), where)
            for k in range(0, len(flat), 3):
                a, b, c = (pos[i] for i in flat[k:k + 3])
                u = [b[i] - a[i] for i in range(3)]
                v = [c[i] - a[i] for i in range(3)]
                face = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
                self.assertGreater(math.sqrt(sum(f * f for f in face)), 1e-6, "%s: degenerate triangle" % where)
                normal = [sum(nrm[i][j] for i in flat[k:k + 3]) for j in range(3)]
                self.assertGreater(sum(face[j] * normal[j] for j in range(3)), 0.0,
                                   "%s: triangle %d winds against its normals" % (where, k // 3))

    def test_every_material_has_a_base_colour(self):
        for where, prim in self.primitives():
            material = self.model.doc["materials"][prim["material"]]
            factor = material["pbrMetallicRoughness"]["baseColorFactor"]
            self.assertEqual(len(factor), 4, where)

    def textured_images(self):
        images = []
        for material in self.model.doc["materials"]:
            tex = material["pbrMetallicRoughness"].get("baseColorTexture")
            if tex is not None:
                images.append(self.model.doc["textures"][tex["index"]]["source"])
        return images

    def test_base_colour_texture_is_a_png(self):
        images = self.textured_images()
        self.assertTrue(images, "no material with a base-colour texture")
        for index in images:
            self.assertEqual(self.model.doc["images"][index].get("mimeType"), "image/png")
            width, height, _ = gr.parse_png(self.model.image_bytes(index))
            self.assertGreater(width * height, 0)


class ShapesModelTest(GeometryChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.model = gr.load(SHAPES)

    def test_is_a_small_glb_with_one_default_scene(self):
        self.assertLess(os.path.getsize(SHAPES), 200 * 1024)
        doc = self.model.doc
        self.assertEqual(doc["asset"]["version"], "2.0")
        self.assertEqual(len(doc["scenes"]), 1)
        self.assertEqual(doc.get("scene"), 0)
        self.assertNotIn("uri", doc["buffers"][0])

    def test_every_node_sits_once_under_the_scene(self):
        parents = self.model.parents()
        roots = self.model.doc["scenes"][0]["nodes"]
        self.assertFalse(set(roots) & set(parents), "a scene root is also a child")
        for i in range(len(self.model.doc["nodes"])):
            seen = set()
            while i in parents:
                self.assertNotIn(i, seen, "cycle in the node tree")
                seen.add(i)
                i = parents[i]
            self.assertIn(i, roots)

    def test_meshes_carry_named_morph_targets(self):
        for name, count in MORPH_TARGETS.items():
            node = self.model.doc["nodes"][self.model.node_named(name)]
            mesh = self.model.doc["meshes"][node["mesh"]]
            names = mesh["extras"]["targetNames"]
            self.assertEqual(len(names), count, name)
            self.assertEqual(len(set(names)), count, "%s: target names repeat" % name)
            self.assertTrue(all(isinstance(n, str) and n for n in names), name)
            self.assertEqual(len(mesh.get("weights", [0.0] * count)), count, name)
            for prim in mesh["primitives"]:
                self.assertEqual(len(prim["targets"]), count, name)
                vertices = len(self.model.accessor(prim["attributes"]["POSITION"]))
                for k, target in enumerate(prim["targets"]):
                    deltas = self.model.accessor(target["POSITION"])
                    self.assertEqual(len(deltas), vertices)
                    moved = max(abs(c) for d in deltas for c in d)
                    self.assertGreater(moved, 0.1, "%s target %s moves no vertex" % (name, names[k]))

    def test_bone_is_a_joint_of_skin_0_under_a_parent_joint(self):
        skin = self.model.doc["skins"][0]
        bone = self.model.node_named("Bone")
        self.assertIn(bone, skin["joints"])
        parent = self.model.parents().get(bone)
        self.assertIsNotNone(parent, "Bone has no parent")
        self.assertIn(parent, skin["joints"])
        self.assertTrue(self.model.doc["nodes"][parent].get("name"))

    def test_skin_0_deforms_the_cylinder(self):
        node = self.model.doc["nodes"][self.model.node_named("Cylinder")]
        self.assertEqual(node.get("skin"), 0)
        joint_count = len(self.model.doc["skins"][0]["joints"])
        bone_slot = self.model.doc["skins"][0]["joints"].index(self.model.node_named("Bone"))
        bone_used = False
        for prim in self.model.doc["meshes"][node["mesh"]]["primitives"]:
            joints = self.model.accessor(prim["attributes"]["JOINTS_0"])
            weights = self.model.accessor(prim["attributes"]["WEIGHTS_0"])
            self.assertEqual(len(joints), len(weights))
            for j, w in zip(joints, weights):
                self.assertAlmostEqual(sum(w), 1.0, 6)
                self.assertTrue(all(x >= 0.0 for x in w))
                self.assertTrue(all(i < joint_count for i in j))
                bone_used |= any(i == bone_slot and x > 0.0 for i, x in zip(j, w))
        self.assertTrue(bone_used, "no vertex follows Bone")

    def test_inverse_bind_matrices_undo_the_bind_pose(self):
        skin = self.model.doc["skins"][0]
        matrices = self.model.accessor(skin["inverseBindMatrices"])
        self.assertEqual(len(matrices), len(skin["joints"]))
        parents = self.model.parents()
        identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
        for joint, ibm in zip(skin["joints"], matrices):
            product = gr.mat_mul(gr.world_matrix(self.model, joint, parents), list(ibm))
            self.assertTrue(close(product, identity), "joint %d" % joint)

    def test_has_a_punctual_light_and_a_camera_on_nodes(self):
        doc = self.model.doc
        self.assertIn("KHR_lights_punctual", doc["extensionsUsed"])
        lights = doc["extensions"]["KHR_lights_punctual"]["lights"]
        self.assertTrue(lights)
        lit = [n for n in doc["nodes"] if "KHR_lights_punctual" in n.get("extensions", {})]
        self.assertTrue(lit, "no node carries a light")
        self.assertTrue(all(n["extensions"]["KHR_lights_punctual"]["light"] < len(lights) for n in lit))
        self.assertTrue(doc["cameras"])
        self.assertTrue(any("camera" in n for n in doc["nodes"]), "no node carries a camera")

    def test_animations_cover_transforms_weights_a_bone_and_cubic_splines(self):
        doc = self.model.doc
        self.assertEqual([a.get("name") for a in doc["animations"]], ANIMATIONS)
        joints = set(doc["skins"][0]["joints"])
        bone = self.model.node_named("Bone")
        paths = set()
        for anim in doc["animations"]:
            for ch in anim["channels"]:
                node, path = ch["target"]["node"], ch["target"]["path"]
                paths.add(("bone" if node == bone else "joint" if node in joints else "node", path))
            for s in anim["samplers"]:
                inp = doc["accessors"][s["input"]]
                self.assertIn("min", inp)
                self.assertIn("max", inp)
                keys, values = inp["count"], len(self.model.accessor(s["output"]))
                if s.get("interpolation") == "CUBICSPLINE":
                    paths.add(("cubic", ""))
                    self.assertEqual(values % (3 * keys), 0, anim["name"])
        self.assertTrue(paths & {("node", "translation"), ("node", "rotation"), ("node", "scale")})
        self.assertIn(("node", "weights"), paths)
        self.assertTrue({("bone", "rotation"), ("bone", "translation"), ("bone", "scale")} & paths)
        self.assertIn(("cubic", ""), paths)


class BoxExternalTest(GeometryChecks, unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.model = gr.load(BOX)

    def test_buffer_and_image_are_external_files(self):
        doc = self.model.doc
        self.assertEqual([b["uri"] for b in doc["buffers"]], ["box.bin"])
        self.assertEqual([i.get("uri") for i in doc["images"]], ["box.png"])
        self.assertEqual(os.path.getsize(os.path.join(self.model.base_dir, "box.bin")),
                         doc["buffers"][0]["byteLength"])
        self.assertEqual(self.model.node_named("Box"), 0)


class ReaderTest(unittest.TestCase):
    """The reader must refuse damaged files, or the checks above prove nothing."""

    def test_damaged_glb_is_refused(self):
        with open(SHAPES, "rb") as f:
            good = f.read()
        json_size = struct.unpack_from("<I", good, 12)[0]
        cases = {
            "truncated": good[:-4],
            "bad magic": b"gLTF" + good[4:],
            "version 1": good[:4] + struct.pack("<I", 1) + good[8:],
            "chunk too long": good[:12] + struct.pack("<I", len(good)) + good[16:],
            "binary chunk first": good[:12] + good[20 + json_size:] + good[12:20 + json_size],
        }
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    gr.parse_glb(data)

    def test_damaged_png_is_refused(self):
        png = gr.read_uri(os.path.dirname(BOX), "box.png")
        gr.parse_png(png)
        cases = {"bad signature": b"\x88" + png[1:], "bad CRC": png[:20] + bytes([png[20] ^ 1]) + png[21:]}
        for name, data in cases.items():
            with self.subTest(name):
                with self.assertRaises(ValueError):
                    gr.parse_png(data)


class GeneratedFilesTest(unittest.TestCase):
    """The committed files are what the generators make (regenerate after editing a script)."""

    def check(self, script, names):
        with tempfile.TemporaryDirectory() as out:
            subprocess.run([sys.executable, os.path.join(HERE, script), out], check=True,
                           stdout=subprocess.DEVNULL)
            committed = os.path.join(HERE, os.path.dirname(script))
            for name in names:
                with self.subTest(name):
                    self.assertTrue(filecmp.cmp(os.path.join(out, name), os.path.join(committed, name),
                                                shallow=False),
                                    "%s is stale: run python3 %s" % (name, script))

    def test_shapes_is_up_to_date(self):
        self.check(os.path.join("shapes", "make_shapes.py"), ["shapes.glb"])

    def test_box_external_is_up_to_date(self):
        self.check(os.path.join("box_external", "make_box_external.py"), ["box.gltf", "box.bin", "box.png"])


if __name__ == "__main__":
    unittest.main()
