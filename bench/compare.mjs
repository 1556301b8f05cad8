// Per-frame animation update against three.js, in one run: for each model, rounds of
// animation_bench's 100-instance case and of the same frame loop in three.js, taken in turn so
// that both see the same load; prints the medians and their ratio.
//
//   cd bench && npm ci && node compare.mjs [path/to/animation_bench] [rounds]
import { measureThree } from './three_animation.mjs';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const binary = resolve(process.argv[2] ?? join(here, '..', 'build', 'bench', 'animation_bench'));
const rounds = Number(process.argv[3] ?? 5);
const models = resolve(process.env.VELKARI_MODELS_DIR ?? join(here, '..', '..', 'shared', 'models'));
const INSTANCES = 100;
const CASES = [
  { name: 'Fox', file: 'valid/Fox/Fox.glb' },
  { name: 'CesiumMan', file: 'valid/CesiumMan/CesiumMan.glb' },
];

if (!existsSync(binary)) {
  console.error(`no benchmark at ${binary}: build the animation_bench target first`);
  process.exit(2);
}

// Microseconds per frame of one run of the engine's benchmark case.
function measureEngine(name) {
  const out = execFileSync(binary, [
    `--benchmark_filter=^UpdateAnimations/${name}/${INSTANCES}$`,
    '--benchmark_format=json',
    '--benchmark_min_time=0.5',
  ], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'] });
  const run = JSON.parse(out).benchmarks.find((b) => b.run_type === 'iteration');
  if (!run || run.error_occurred) throw new Error(`${name}: ${run?.error_message ?? 'no result'}`);
  const scale = { ns: 1e-3, us: 1, ms: 1e3, s: 1e6 }[run.time_unit];
  return run.real_time * scale;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

console.log(`${INSTANCES} instances, one frame = 1/60 s, median of ${rounds} rounds`);
console.log('model       ours (us)   three.js (us)   ratio');
for (const c of CASES) {
  const path = join(models, c.file);
  if (!existsSync(path)) {
    console.log(`${c.name.padEnd(12)}skipped: missing ${path}`);
    continue;
  }
  const ours = [];
  const three = [];
  for (let r = 0; r < rounds; r++) {
    ours.push(measureEngine(c.name));
    three.push(measureThree(path, INSTANCES, { repetitions: 1 }).microseconds);
  }
  const a = median(ours);
  const b = median(three);
  console.log(`${c.name.padEnd(12)}${a.toFixed(1).padStart(9)}   ${b.toFixed(1).padStart(13)}   ${(a / b).toFixed(2)}x`);
}
