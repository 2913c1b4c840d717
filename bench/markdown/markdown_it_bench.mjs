// Times markdown-it (configured like the dialect) on one file, warm.
// Usage: node markdown_it_bench.mjs <file> <iterations> [linkify]
// Prints the median milliseconds per render.
import fs from 'node:fs';
import MarkdownIt from 'markdown-it';

const [file, iterationsText, linkify] = process.argv.slice(2);
const iterations = Number(iterationsText || '10');
const md = new MarkdownIt({ html: false, typographer: false, xhtmlOut: true, linkify: linkify === 'linkify' });
const source = fs.readFileSync(file, 'utf8');
for (let i = 0; i < 5; i++) {
  md.render(source);
}
const times = [];
for (let i = 0; i < iterations; i++) {
  const start = process.hrtime.bigint();
  md.render(source);
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
}
times.sort((a, b) => a - b);
console.log(times[Math.floor(times.length / 2)].toFixed(3));
