// Peer measurements for render_bench: markdown-it configured like the preview dialect and
// the budget fast path written the way a script would write it. Prints one JSON line.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const MarkdownIt = require('markdown-it');

const text = readFileSync(process.argv[2], 'utf8');
const md = new MarkdownIt({ html: false, typographer: false, linkify: true });

function median(run, times) {
  const samples = [];
  for (let i = 0; i < times; i++) {
    const start = process.hrtime.bigint();
    run();
    samples.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  samples.sort((a, b) => a - b);
  return samples[Math.floor(samples.length / 2)];
}

let sink = 0;
const encoder = new TextEncoder();
const budget = () => {
  const bytes = encoder.encode(text).length;
  sink += bytes <= 1048576 && !text.includes('data:image/') ? 1 : 0;
};
const render = () => {
  sink += md.render(text).length;
};
median(budget, 20);
median(render, 5); // warm-up: let the JIT settle before measuring
console.log(JSON.stringify({
  budget_ms: median(budget, 200),
  render_ms: median(render, 15),
  sink,
}));
