'use strict';
// What makes the page cheap to draw, checked for the look it must keep: the font stack per
// platform, cards off screen skipped until seen (with their edges still right), and no tint
// from a graph the host never sent.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, openPage, PAGE_URL } = require('./support/page');
const { strip, differingPixels } = require('./support/pixels');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

async function fontsWith(userAgent) {
  const page = await browser.context.newPage();
  if (userAgent) {
    await page.addInitScript((ua) => {
      Object.defineProperty(Navigator.prototype, 'userAgent', { get: () => ua });
    }, userAgent);
  }
  await page.goto(PAGE_URL);
  const got = await page.evaluate(() => [
    getComputedStyle(document.body).fontFamily,
    getComputedStyle(document.getElementById('log')).fontFamily,
  ]);
  await page.close();
  return got;
}

describe('font stack', () => {
  const cases = [
    { os: 'Linux', ua: null, ui: '"DejaVu Sans", "Segoe UI", system-ui, sans-serif', mono: '"DejaVu Sans Mono", ui-monospace, monospace' },
    { os: 'Windows', ua: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0',
      ui: '"Segoe UI", system-ui, sans-serif', mono: 'ui-monospace, monospace' },
  ];
  for (const c of cases) {
    test(`on ${c.os} the first family is one the system has`, async () => {
      assert.deepEqual(await fontsWith(c.ua), [c.ui, c.mono]);
    });
  }
});

function manyNodes(n) {
  const nodes = [{ id: 'root', name: 'Root', root: true, ref: 'v1.0.0', branch: 'main' }];
  for (let i = 1; i < n; i++) nodes.push({ id: 'm' + i, name: 'Module ' + i, ref: 'main', branch: 'main', dirty: i % 5 === 0 });
  return { nodes };
}

describe('cards off screen', () => {
  test('are skipped until scrolled into view, then drawn whole', async () => {
    const p = await openPage(browser, { width: 712, height: 600 });
    await p.call('loadGraph', manyNodes(300));
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // A skipped card hides its contents, not its own box.
    const seen = (id) => p.page.$eval(`.node[data-node="${id}"] .name`, (n) => n.checkVisibility({ contentVisibilityAuto: true }));
    assert.equal(await seen('m1'), true);
    assert.equal(await seen('m250'), false);
    await p.page.$eval('.node[data-node="m250"]', (n) => n.scrollIntoView());
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await seen('m250'), true);
    assert.equal(await p.page.textContent('.node[data-node="m250"] .name'), 'Module 250main');
    await p.close();
  });

  test('an edge deep down the graph is painted where it meets its card after scrolling', async () => {
    const p = await openPage(browser, { width: 712, height: 600 });
    // 39 modules: the last one sits alone in row 19, so only its own edge crosses the line
    // just above it (dependency 38: column 0 at a width of 712, x0 136).
    await p.call('loadGraph', manyNodes(40));
    const at = await p.page.evaluate(() => {
      const c = document.getElementById('canvas');
      const card = document.querySelector('.node[data-node="m39"]');
      c.scrollTop = card.offsetTop - 200;
      const r = c.getBoundingClientRect();
      return { left: r.left, top: r.top, scroll: c.scrollTop, x: card.offsetLeft, y: card.offsetTop };
    });
    assert.deepEqual([at.x, at.y], [136, 210 + 19 * 150]);
    await p.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // Where the edge crosses the line 20 px above the card, from the path itself.
    const lineY = at.y - 20;
    const edgeX = await p.page.evaluate((y) => {
      const path = [...document.querySelectorAll('#edges path')].pop();
      const len = path.getTotalLength();
      let best = null;
      for (let l = 0; l <= len; l += 0.5) {
        const pt = path.getPointAtLength(l);
        if (best === null || Math.abs(pt.y - y) < Math.abs(best.y - y)) best = pt;
      }
      return best.x;
    }, lineY);
    const x0 = Math.round(at.left + edgeX - 30);
    const px = await strip(p.page, x0, Math.round(at.top + lineY - at.scroll), 60);
    const sums = px.map(([r, g, b]) => r + g + b);
    const brightest = Math.max(...sums);
    const darkest = Math.min(...sums);
    assert.ok(brightest - darkest > 60, 'no edge at the card');
    const peak = x0 + sums.indexOf(brightest) - at.left;
    assert.ok(Math.abs(peak - edgeX) <= 3, `the edge is painted ${peak - edgeX} px off its path`);
    await p.close();
  });

  test('the first screen looks the same with and without skipping', async () => {
    const p = await openPage(browser, { width: 712, height: 600 });
    await p.call('loadGraph', manyNodes(60));
    const shot = () => p.page.screenshot({ animations: 'disabled' });
    const skipped = await shot();
    await p.page.addStyleTag({ content: '.node { content-visibility: visible !important; }' });
    const drawn = await shot();
    assert.equal(await differingPixels(p.page, skipped, drawn, 16), 0);
    await p.close();
  });

  test('a card changes its border on hover only, and only the hovered one has a transition', async () => {
    const p = await openPage(browser);
    const transitions = () => p.page.$$eval('.node', (ns) => ns.map((n) => getComputedStyle(n).transitionDuration));
    assert.deepEqual(new Set(await transitions()), new Set(['0s']));
    await p.page.hover('.node[data-node="meadow"] .name');
    const got = await transitions();
    assert.equal(got.filter((t) => t !== '0s').length, 1);
    await p.close();
  });
});

describe('hosted sidebar before the first graph', () => {
  test('the active dot stays grey: there is no graph to tint it from yet', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', { workspaces: [{ id: 'w1', name: 'One' }] });
    const dot = () => p.page.$eval('.ws-item[data-ws="w1"] .sdot', (d) => getComputedStyle(d).backgroundColor);
    assert.equal(await dot(), 'rgb(71, 85, 105)');
    await p.call('loadGraph', { nodes: [{ id: 'a', name: 'A', dirty: true }] });
    assert.equal(await dot(), 'rgb(245, 158, 11)');
    await p.close();
  });
});
