// Renders Markdown files with markdown-it configured like the program's dialect, for the
// differential test. Usage: node markdown_it_render.mjs <list-file> <output-dir> <linkify 0|1>
// The list file holds one input path per line; output N.html is the rendering of line N.
import fs from 'node:fs';
import path from 'node:path';
import MarkdownIt from 'markdown-it';

const [listFile, outputDir, linkify] = process.argv.slice(2);
const md = new MarkdownIt({
  html: false,
  typographer: false,
  xhtmlOut: true,
  linkify: linkify === '1',
});
// Bare addresses "with or without a scheme": host names with a known top-level domain too.
if (linkify === '1') {
  md.linkify.set({ fuzzyLink: true });
}
const files = fs.readFileSync(listFile, 'utf8').split('\n').filter((line) => line.length > 0);
files.forEach((file, index) => {
  const source = fs.readFileSync(file, 'utf8');
  fs.writeFileSync(path.join(outputDir, `${index}.html`), md.render(source));
});
