// Peer measurements for math_bench: the same MathJax bundle run by node (V8) in a fresh
// vm context, doing the same work as the engine. Prints one JSON line.
// Usage: node peer.mjs <bundle> <equations.json>
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const script = readFileSync(process.argv[2], 'utf8');
const equations = JSON.parse(readFileSync(process.argv[3], 'utf8'));

const now = () => Number(process.hrtime.bigint()) / 1e6;
// Process CPU time (V8's helper threads included), in ms, as the engine's bench counts it.
const cpu = () => {
  const usage = process.cpuUsage();
  return (usage.user + usage.system) / 1e3;
};

function median(samples) {
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

// Medians of wall and CPU time over `times` runs.
function measure(run, times) {
  const wall = [];
  const used = [];
  for (let i = 0; i < times; i++) {
    const start = now();
    const cpuStart = cpu();
    run();
    used.push(cpu() - cpuStart);
    wall.push(now() - start);
  }
  return { wall: median(wall), cpu: median(used) };
}

function load() {
  const context = {};
  vm.createContext(context);
  vm.runInContext(script, context);
  return context.QuorvelloMath;
}

let math = load();
const loading = measure(() => { math = load(); }, 5);

let sink = 0;
const typical = '\\sum_{i=1}^{n} x_i^2';
for (let i = 0; i < 50; i++) sink += math.svg(typical, false, 16).length;
const warm = measure(() => { sink += math.svg(typical, false, 16).length; }, 200);
const batch = measure(() => {
  for (const [tex, display] of equations) {
    try { sink += math.svg(tex, display, 16).length; } catch { sink += 1; }
  }
}, 5);

const show = (label, timing) =>
  `  ${label.padEnd(32)} ${timing.wall.toFixed(3).padStart(9)} ms wall ${timing.cpu.toFixed(3).padStart(9)} ms cpu`;
console.log(['', show('load into a fresh context', loading), show('warm svg, typical equation', warm),
  show('128 equations, svg only, warm', batch), `  (sink ${sink})`].join('\n'));
