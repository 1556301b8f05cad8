// Per-frame animation update against three.js, in one run: for each model, rounds of
// animation_bench's 100-instance case and of the same frame loop in three.js, taken in turn so
// that both see the same load of the machine; prints the medians and the median of the rounds'
// ratios. Several benchmark programs (say, two builds) may be given: each gets its own columns.
//
//   cd bench && npm ci && node compare.mjs [path/to/animation_bench ...] [--rounds N]
import { prepareThree } from './three_animation.mjs';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let rounds = 7;
const binaries = [];
for (let i = 0; i < args.length; i++) {
  if (args[i] === '--rounds') rounds = Number(args[++i]);
  else binaries.push(resolve(args[i]));
}
if (binaries.length === 0) binaries.push(join(here, '..', 'build', 'bench', 'animation_bench'));
const models = resolve(process.env.VELKARI_MODELS_DIR ?? join(here, '..', '..', 'shared', 'models'));
const INSTANCES = 100;
const CASES = [
  { name: 'Fox', file: 'valid/Fox/Fox.glb' },
  { name: 'CesiumMan', file: 'valid/CesiumMan/CesiumMan.glb' },
];

for (const binary of binaries) {
  if (!existsSync(binary)) {
    console.error(`no benchmark at ${binary}: build the animation_bench target first`);
    process.exit(2);
  }
}

// Microseconds per frame of one run of a benchmark program's case.
function measureEngine(binary, name) {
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

console.log(`${INSTANCES} instances, one frame = 1/60 s, medians of ${rounds} rounds (times in us per frame)`);
binaries.forEach((b, k) => console.log(`  program ${k + 1}: ${b}`));
const header = ['model'.padEnd(11), 'three.js'.padStart(9)];
binaries.forEach((_, k) => header.push(`ours ${k + 1}`.padStart(9), `ratio ${k + 1}`.padStart(8)));
console.log(header.join(' '));
for (const c of CASES) {
  const path = join(models, c.file);
  if (!existsSync(path)) {
    console.log(`${c.name.padEnd(11)} skipped: missing ${path}`);
    continue;
  }
  const peer = prepareThree(path, INSTANCES);
  const three = [];
  const ours = binaries.map(() => []);
  const ratios = binaries.map(() => []);
  for (let r = 0; r < rounds; r++) {
    const t = peer.measure({ repetitions: 1 });
    three.push(t);
    binaries.forEach((binary, k) => {
      const o = measureEngine(binary, c.name);
      ours[k].push(o);
      ratios[k].push(o / t);
    });
  }
  const row = [c.name.padEnd(11), median(three).toFixed(1).padStart(9)];
  binaries.forEach((_, k) => row.push(median(ours[k]).toFixed(1).padStart(9), `${median(ratios[k]).toFixed(2)}x`.padStart(8)));
  console.log(row.join(' '));
}
