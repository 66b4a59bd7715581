'use strict';
// How long the page takes to show a large graph and a large diff in headless Chromium, next
// to the time for showing the same text with no work at all (textContent into one element).
// The loaders get each document as the host hands it over, one string that they parse, so the
// parse is part of the time. Each measure runs until the result is painted: from the call to
// the second animation frame after it (the first runs before the frame that shows the change,
// the second after it), so both sides include the browser's own style, layout and paint. The
// two sides of every comparison take turns, run by run, and every run counts; prints medians,
// the ratio and the load average.
// Run: node bench/page-bench.js [runs]

const { launchBrowser, openPage } = require('../tests/page/support/page');

const fs = require('node:fs');

const RUNS = Number(process.argv[2]) || 15;
const loadAverage = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

function bigGraph(n) {
  const nodes = [{ id: 'root', name: 'Root', root: true, ref: 'v1.0.0', branch: 'main' }];
  for (let i = 1; i < n; i++) {
    nodes.push({ id: 'mod-' + i, name: 'Module ' + i, ref: 'main', branch: i % 7 ? 'main' : 'topic',
      dirty: i % 5 === 0, missing: i % 97 === 0, ahead: i % 3, behind: i % 4 });
  }
  return { nodes };
}

function bigDiff(lines) {
  const out = [];
  let file = 0;
  while (out.length < lines) {
    if (out.length % 200 === 0) {
      file++;
      out.push(`diff --git a/src/f${file}.c b/src/f${file}.c`, `--- a/src/f${file}.c`, `+++ b/src/f${file}.c`);
    }
    if (out.length % 20 === 3) out.push(`@@ -${out.length},7 +${out.length},7 @@ static int f(void)`);
    const k = out.length % 6;
    out.push(k === 0 ? '-  old = value < limit && flag;' : k === 1 ? '+  new = value <= limit && flag;' : '   context line ' + out.length);
  }
  return out.slice(0, lines).join('\n');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Each measure runs in the page and returns milliseconds, up to the frame that shows it.
async function measure(p, fnSource, arg) {
  return p.page.evaluate(async ([src, a]) => {
    const fn = new Function('arg', src);
    const frame = () => new Promise((r) => requestAnimationFrame(r));
    await frame();
    const t0 = performance.now();
    fn(a);
    await frame();
    await frame();
    return performance.now() - t0;
  }, [fnSource, arg]);
}

const BASELINE = `
  let el = document.getElementById('bench-plain');
  if (!el) {
    el = document.createElement('pre');
    el.id = 'bench-plain';
    el.style.cssText = 'position:absolute;left:0;top:0;width:900px;white-space:pre-wrap;margin:0';
    document.getElementById('canvas').append(el);
  }
  el.textContent = arg.text;`;

// Run before every measure, outside the timing: the previous side's output is taken away so
// that each side starts from the same empty page.
const CLEAR = `
  const el = document.getElementById('bench-plain');
  if (el) el.remove();
  document.documentElement.classList.remove('bench-draw-all');
  window.loadGraph({ nodes: [] });
  document.getElementById('diff-body').replaceChildren();
  document.getElementById('diff-overlay').style.display = 'none';`;

// The obvious way: one span per coloured line. Kept here only as a yardstick.
const NAIVE_DIFF = `
  const body = document.getElementById('diff-body');
  body.replaceChildren();
  const block = document.createElement('div'); block.className = 'diff-repo';
  const pre = document.createElement('pre');
  const lines = JSON.parse(arg.doc).repos[0].diff.split('\\n');
  lines.forEach((line, i) => {
    const c = line.startsWith('+') && !line.startsWith('+++') ? 'var(--green)'
      : line.startsWith('-') && !line.startsWith('---') ? 'var(--red)'
      : line.startsWith('@@') ? 'var(--brand)' : '';
    if (c) { const s = document.createElement('span'); s.style.color = c; s.textContent = line; pre.append(s); }
    else pre.append(line);
    if (i < lines.length - 1) pre.append('\\n');
  });
  block.append(pre); body.append(block);
  document.getElementById('diff-overlay').style.display = 'flex';`;

async function row(p, label, pageSrc, arg) {
  const pageTimes = [];
  const plainTimes = [];
  for (let i = 0; i < RUNS; i++) {
    const sides = [[pageSrc, pageTimes], [BASELINE, plainTimes]];
    if (i % 2) sides.reverse();
    for (const [src, times] of sides) {
      await measure(p, CLEAR, {});
      times.push(await measure(p, src, arg));
    }
  }
  const a = median(pageTimes);
  const b = median(plainTimes);
  console.log(`${label.padEnd(34)} ${a.toFixed(1).padStart(8)} ms   plain text ${b.toFixed(1).padStart(8)} ms   ratio ${(a / b).toFixed(2)}`);
}

// The host's script as it was (the document as object-literal code) next to the way it is now
// (the document as one string literal that the loader parses), alternating, both timed with the
// loader's work and the layout. Only the handing over differs.
async function handOverRow(p, label, loader, documentText, runs = RUNS) {
  const asCode = `window.${loader}(${documentText})`;
  const asString = `window.${loader}(${JSON.stringify(documentText)})`;
  const time = (script) => p.page.evaluate((s) => {
    const t0 = performance.now();
    (0, eval)(s);
    void document.body.offsetHeight;
    return performance.now() - t0;
  }, script);
  const codeTimes = [];
  const stringTimes = [];
  for (let i = 0; i < runs; i++) {
    const sides = [[asCode, codeTimes], [asString, stringTimes]];
    if (i % 2) sides.reverse();
    for (const [script, times] of sides) times.push(await time(script));
  }
  const a = median(stringTimes);
  const b = median(codeTimes);
  console.log(`${label.padEnd(34)} ${a.toFixed(1).padStart(8)} ms   as code    ${b.toFixed(1).padStart(8)} ms   ratio ${(a / b).toFixed(2)}   (${runs} runs)`);
}

async function main() {
  const browser = await launchBrowser();
  try {
    const loadBefore = fs.readFileSync('/proc/loadavg', 'utf8').trim();
    const p = await openPage(browser, { width: 1012, height: 800 });
    const graph = bigGraph(1000);
    const diff = bigDiff(100000);
    const diffPayload = { repos: [{ name: 'big', diff }] };
    console.log(`median of ${RUNS} alternating runs, headless Chromium ${browser.context.browser()?.version() ?? ''}; load ${loadAverage()}`);
    await p.page.addStyleTag({ content: '.bench-draw-all .node { content-visibility: visible; }' });
    // Each document as the host hands it over: its JSON text, which the loader parses.
    const graphDoc = JSON.stringify(graph);
    const diffDoc = JSON.stringify(diffPayload);
    await row(p, 'loadGraph, 1,000 nodes', 'window.loadGraph(arg.doc);', { doc: graphDoc, text: graphDoc });
    await row(p, '  (every card drawn, for scale)',
      "document.documentElement.classList.add('bench-draw-all'); window.loadGraph(arg.doc);",
      { doc: graphDoc, text: graphDoc });
    await row(p, 'loadDiff, 100,000 lines', 'window.loadDiff(arg.doc);', { doc: diffDoc, text: diff });
    await row(p, '  (one span per line, for scale)', NAIVE_DIFF, { doc: diffDoc, text: diff });
    // The graph is quick: three times the runs for the same steadiness.
    await handOverRow(p, 'loadGraph as a string, 1,000 nodes', 'loadGraph', graphDoc, RUNS * 3);
    await handOverRow(p, 'loadDiff as a string, 100,000 lines', 'loadDiff', diffDoc);
    console.log(`load average before/after: ${loadBefore} / ${loadAverage()}`);
    if (p.errors.length) throw new Error(p.errors.join('; '));
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
