// Bundles the UI layer into one folder that the host packs into its asset table:
// /index.html, /favicon.svg and /assets/ (script modules and the one style sheet).
import { build } from "esbuild";
import { copyFile, mkdir, rm } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const outIndex = process.argv.indexOf("--outdir");
const outdir = outIndex > 0 ? process.argv[outIndex + 1] : join(here, "..", "build", "ui-dist");

await rm(outdir, { recursive: true, force: true });
await mkdir(join(outdir, "assets"), { recursive: true });
await build({
  entryPoints: { main: join(here, "main.ts"), style: join(here, "style.css") },
  outdir: join(outdir, "assets"),
  bundle: true,
  splitting: true,
  format: "esm",
  target: "safari17",
  minify: true,
  sourcemap: false,
  legalComments: "none",
  logLevel: "warning",
});
await copyFile(join(here, "index.html"), join(outdir, "index.html"));
await copyFile(join(here, "favicon.svg"), join(outdir, "favicon.svg"));
