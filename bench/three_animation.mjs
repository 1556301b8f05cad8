// The peer of animation_bench: three.js's AnimationMixer playing a model's first animation on N
// clones of the model's node tree, one frame = every mixer advanced by 1/60 s. Like the engine's
// update it samples the clips and writes the nodes' properties; three.js leaves world matrices to
// the renderer, so none are computed here.
//
// The GLB is read here rather than through GLTFLoader, which needs a browser to decode textures:
// only the node tree (names, parents, rest transforms) and the animation clips are built, as
// GLTFLoader builds them.
import * as THREE from 'three';
import { readFileSync } from 'node:fs';

const COMPONENTS = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4, MAT4: 16 };
const TYPED = { 5120: Int8Array, 5121: Uint8Array, 5122: Int16Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array };
// Normalised integers to floats, as glTF defines them.
const NORMALISE = { 5120: (v) => Math.max(v / 127, -1), 5121: (v) => v / 255, 5122: (v) => Math.max(v / 32767, -1), 5123: (v) => v / 65535 };

function readGlb(path) {
  const bytes = readFileSync(path);
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (view.getUint32(0, true) !== 0x46546c67) throw new Error(`${path}: not a GLB file`);
  let json = null;
  let bin = null;
  for (let offset = 12; offset + 8 <= bytes.byteLength;) {
    const length = view.getUint32(offset, true);
    const type = view.getUint32(offset + 4, true);
    const chunk = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 0x4e4f534a) json = JSON.parse(new TextDecoder().decode(chunk));
    else if (type === 0x004e4942) bin = chunk;
    offset += 8 + length;
  }
  if (!json) throw new Error(`${path}: no JSON chunk`);
  return { json, bin };
}

// An accessor's elements as a Float32Array, tightly packed.
function readAccessor(gltf, bin, index) {
  const accessor = gltf.accessors[index];
  const components = COMPONENTS[accessor.type];
  const out = new Float32Array(accessor.count * components);
  if (accessor.bufferView === undefined) return out;
  if (accessor.sparse) throw new Error('sparse animation accessors are not read by this comparison');
  const bufferView = gltf.bufferViews[accessor.bufferView];
  if ((bufferView.buffer ?? 0) !== 0 || !bin) throw new Error('only the GLB binary chunk is read');
  const Typed = TYPED[accessor.componentType];
  const size = Typed.BYTES_PER_ELEMENT;
  const stride = bufferView.byteStride ?? components * size;
  const base = bin.byteOffset + (bufferView.byteOffset ?? 0) + (accessor.byteOffset ?? 0);
  const view = new DataView(bin.buffer);
  const get = { 5120: 'getInt8', 5121: 'getUint8', 5122: 'getInt16', 5123: 'getUint16', 5125: 'getUint32', 5126: 'getFloat32' }[accessor.componentType];
  const normalise = accessor.normalized ? NORMALISE[accessor.componentType] : (v) => v;
  for (let i = 0; i < accessor.count; i++) {
    for (let c = 0; c < components; c++) {
      out[i * components + c] = normalise(view[get](base + i * stride + c * size, true));
    }
  }
  return out;
}

function buildScene(gltf) {
  const used = new Set();
  const objects = (gltf.nodes ?? []).map((node, i) => {
    const object = new THREE.Object3D();
    // Unique, binding-safe names as GLTFLoader makes them. Unnamed nodes get one from their index,
    // since a clone's nodes are found by name (uuids change with every clone).
    const base = THREE.PropertyBinding.sanitizeNodeName(node.name || `node_${i}`);
    let name = base;
    for (let k = 1; used.has(name); k++) name = `${base}_${k}`;
    used.add(name);
    object.name = name;
    if (node.matrix) {
      new THREE.Matrix4().fromArray(node.matrix).decompose(object.position, object.quaternion, object.scale);
    } else {
      if (node.translation) object.position.fromArray(node.translation);
      if (node.rotation) object.quaternion.fromArray(node.rotation);
      if (node.scale) object.scale.fromArray(node.scale);
    }
    return object;
  });
  (gltf.nodes ?? []).forEach((node, i) => (node.children ?? []).forEach((c) => objects[i].add(objects[c])));
  const root = new THREE.Group();
  const scene = gltf.scenes?.[gltf.scene ?? 0];
  for (const n of scene?.nodes ?? []) root.add(objects[n]);
  return { root, objects };
}

function buildClip(gltf, bin, objects, index) {
  const animation = gltf.animations?.[index];
  if (!animation) throw new Error(`no animation ${index}`);
  const tracks = [];
  for (const channel of animation.channels) {
    const object = objects[channel.target.node];
    if (object === undefined) continue;
    const sampler = animation.samplers[channel.sampler];
    const interpolation = sampler.interpolation ?? 'LINEAR';
    if (interpolation === 'CUBICSPLINE') throw new Error('cubic spline clips are not built by this comparison');
    const times = readAccessor(gltf, bin, sampler.input);
    const values = readAccessor(gltf, bin, sampler.output);
    const target = object.name;
    const Track = {
      translation: [THREE.VectorKeyframeTrack, 'position'],
      rotation: [THREE.QuaternionKeyframeTrack, 'quaternion'],
      scale: [THREE.VectorKeyframeTrack, 'scale'],
    }[channel.target.path];
    if (!Track) continue; // morph weights need a mesh; the compared models have none
    tracks.push(new Track[0](`${target}.${Track[1]}`, times, values,
        interpolation === 'STEP' ? THREE.InterpolateDiscrete : THREE.InterpolateLinear));
  }
  return new THREE.AnimationClip(animation.name ?? `animation_${index}`, undefined, tracks);
}

// Builds `clones` copies of the model playing its first animation and warms them up for
// `warmupMs`: V8 optimises the mixer's code on background threads, which on a busy machine can
// take a second or more. measure() then gives the median microseconds per frame over
// `repetitions` blocks of `frames` frames. Keep one setup for every measurement of a model: each
// new one leaves the old clones to the garbage collector, which then runs inside the blocks.
export function prepareThree(path, clones, { warmupMs = 2000 } = {}) {
  const { json, bin } = readGlb(path);
  const { root, objects } = buildScene(json);
  const clip = buildClip(json, bin, objects, 0);
  const mixers = [];
  for (let k = 0; k < clones; k++) {
    const clone = root.clone();
    const mixer = new THREE.AnimationMixer(clone);
    const action = mixer.clipAction(clip);
    action.setLoop(THREE.LoopRepeat, Infinity);
    action.play();
    mixers.push(mixer);
  }
  const frame = () => {
    for (const mixer of mixers) mixer.update(1 / 60);
  };
  for (const start = process.hrtime.bigint(); process.hrtime.bigint() - start < BigInt(warmupMs) * 1000000n;) frame();
  const measure = ({ frames = 600, repetitions = 5 } = {}) => {
    const perFrame = [];
    for (let r = 0; r < repetitions; r++) {
      const start = process.hrtime.bigint();
      for (let f = 0; f < frames; f++) frame();
      perFrame.push(Number(process.hrtime.bigint() - start) / 1000 / frames);
    }
    perFrame.sort((a, b) => a - b);
    return perFrame[Math.floor(perFrame.length / 2)];
  };
  return { measure, channels: clip.tracks.length, nodes: objects.length };
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [path, clones = '100'] = process.argv.slice(2);
  if (!path) {
    console.error('usage: node three_animation.mjs MODEL.glb [CLONES]');
    process.exit(2);
  }
  const setup = prepareThree(path, Number(clones));
  console.log(`${path}: ${clones} clones, ${setup.channels} tracks, ${setup.nodes} nodes: ${setup.measure().toFixed(1)} us per frame`);
}
