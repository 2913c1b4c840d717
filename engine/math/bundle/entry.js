// The typesetter the engine runs inside JavaScriptCore: MathJax with TeX input (base and AMS)
// and SVG output, exposed as one global object with three calls. Everything here is
// synchronous and touches no browser object, so a bare JavaScript context can run it.
// MathJax is bundled from its TypeScript sources: compiled for ES2020 rather than the
// package's ES5 output, it runs without the iteration and spread helpers and loads faster.
import {mathjax} from 'mathjax-full/ts/mathjax.ts';
import {TeX} from 'mathjax-full/ts/input/tex.ts';
import {SVG} from 'mathjax-full/ts/output/svg.ts';
import {liteAdaptor} from 'mathjax-full/ts/adaptors/liteAdaptor.ts';
import {RegisterHTMLHandler} from 'mathjax-full/ts/handlers/html.ts';
import {STATE} from 'mathjax-full/ts/core/MathItem.ts';
import 'mathjax-full/ts/input/tex/base/BaseConfiguration.ts';
import 'mathjax-full/ts/input/tex/ams/AmsConfiguration.ts';

const adaptor = liteAdaptor();
RegisterHTMLHandler(adaptor);

// MathJax's TexError is not an Error object; the engine needs a name and a message.
function rethrow(_jax, error) {
  const wrapped = new Error(String(error && error.message ? error.message : error));
  wrapped.name = 'TexError';
  throw wrapped;
}

function createDocument() {
  const tex = new TeX({
    packages: ['base', 'ams'],
    maxBuffer: 16384,
    maxMacros: 200,
    formatError: rethrow,
  });
  // No shared glyph cache: every SVG carries its own paths.
  const svg = new SVG({fontCache: 'none'});
  return {tex, document: mathjax.document('', {InputJax: tex, OutputJax: svg})};
}

let state = createDocument();

// \DeclareMathOperator defines a macro that would outlive its equation.
function leavesDefinitions(tex) {
  return tex.indexOf('DeclareMathOperator') >= 0;
}

function run(tex, convert) {
  state.tex.reset();
  try {
    return convert();
  } finally {
    if (leavesDefinitions(tex)) {
      state = createDocument();
    }
  }
}

function treeNode(node) {
  if (node === null || node === undefined) {
    return null;
  }
  if (node.isKind('text')) {
    return {k: 'text', t: node.getText()};
  }
  const out = {k: node.kind, c: []};
  if (node.isInferred) {
    out.i = true;
  }
  if (node.isKind('mover') || node.isKind('munderover')) {
    // Read the inherited value: \hat's mover gets its accent from the operator inside.
    out.a = node.attributes.get('accent') === true;
  }
  for (const child of node.childNodes) {
    out.c.push(treeNode(child));
  }
  return out;
}

globalThis.QuorvelloMath = {
  /// The typeset equation as markup (a container holding one SVG element).
  svg(tex, display, em) {
    return run(tex, () => {
      const node = state.document.convert(tex, {display, em, ex: em / 2, containerWidth: 80 * em / 2});
      return adaptor.outerHTML(node);
    });
  },
  /// The internal MathML tree as JSON: {k: kind, c: children, i: inferred, a: accent, t: text}.
  tree(tex, display) {
    return run(tex, () => {
      const root = state.document.convert(tex, {display, end: STATE.COMPILED});
      return JSON.stringify(treeNode(root));
    });
  },
  /// Starts over with a fresh TeX input, dropping anything earlier equations defined.
  reset() {
    state = createDocument();
    return 'ready';
  },
};
