// Bundles the typesetter into one self-contained script: node build.mjs <output file>.
import * as esbuild from 'esbuild';
import {fileURLToPath} from 'node:url';
import path from 'node:path';

const output = process.argv[2];
if (!output) {
  console.error('usage: node build.mjs <output file>');
  process.exit(2);
}

const here = path.dirname(fileURLToPath(import.meta.url));
await esbuild.build({
  entryPoints: [path.join(here, 'entry.js')],
  outfile: output,
  bundle: true,
  format: 'iife',
  platform: 'browser',
  target: 'es2020',
  minify: true,
  legalComments: 'eof',
  logLevel: 'warning',
  // MathJax's classes redeclare fields of their base classes; they must keep TypeScript's
  // assignment semantics, or a subclass would reset what the base constructor stored.
  tsconfigRaw: {compilerOptions: {useDefineForClassFields: false}},
});
