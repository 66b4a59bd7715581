'use strict';
// The keyboard (refresh keys, Escape, Tab and visible focus) and the auto-refresh switch.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, openPage, SAMPLE_GRAPH } = require('./support/page');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

describe('refresh keys', () => {
  for (const key of ['F5', 'Control+r', 'Control+R', 'Control+Shift+R']) {
    test(`${key} asks the host for a fresh status and does not reload the page`, async () => {
      const p = await openPage(browser, { hosted: true });
      await p.page.evaluate(() => { window.__stillHere = true; });
      await p.clearPosted();
      await p.page.keyboard.press(key);
      assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"refresh-status"}']);
      assert.equal(await p.logText(), '→ host: refresh-status');
      assert.equal(await p.page.evaluate(() => window.__stillHere), true);
      await p.close();
    });
  }

  test('a plain r typed in the commit field is text, not a refresh', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.page.click('#commit-btn');
    await p.clearPosted();
    await p.page.keyboard.type('rr');
    assert.deepEqual(await p.posted(), []);
    assert.equal(await p.page.inputValue('#commit-msg'), 'rr');
    await p.close();
  });
});

describe('Escape', () => {
  const opens = [
    { what: 'the diff overlay', sel: '#diff-overlay', open: (p) => p.call('loadDiff', { repos: [] }), shown: 'flex' },
    { what: 'the details overlay', sel: '#details-overlay', open: (p) => p.call('loadDetails', { actions: [] }), shown: 'flex' },
    { what: 'the clone menu', sel: '#ws-add-menu', open: (p) => p.page.click('#ws-add'), shown: 'block' },
  ];
  for (const o of opens) {
    test(`closes ${o.what}`, async () => {
      const p = await openPage(browser, { hosted: true });
      await p.call('loadWorkspaces', { workspaces: [{ id: 'w1', name: 'One' }] });
      await o.open(p);
      assert.equal(await p.display(o.sel), o.shown);
      await p.page.keyboard.press('Escape');
      assert.equal(await p.display(o.sel), 'none');
      await p.close();
    });
  }
});

describe('focus across graph reloads', () => {
  // What had the focus, by its card and button; what has it after the host reloads the graph.
  const focused = (p) => p.page.evaluate(() => {
    const el = document.activeElement;
    const card = el.closest('.node');
    return { id: el.id || null, node: card && card.getAttribute('data-node'), action: el.getAttribute('data-a'),
      stale: el.isConnected === false };
  });
  const WITHOUT_MEADOW = { nodes: SAMPLE_GRAPH.nodes.filter((n) => n.id !== 'meadow') };
  const cases = [
    { why: 'a card', focus: '.node[data-node="meadow"]', graph: SAMPLE_GRAPH,
      want: { id: null, node: 'meadow', action: null, stale: false } },
    { why: 'a card\'s button', focus: '.node[data-node="ridge"] button[data-a="push"]', graph: SAMPLE_GRAPH,
      want: { id: null, node: 'ridge', action: 'push', stale: false } },
    { why: 'a button that now waits for a running push', focus: '.node[data-node="meadow"] button[data-a="push"]', graph: SAMPLE_GRAPH,
      running: [{ id: '2', kind: 'node', workspace: '', repo: 'meadow', action: 'push', command: 'workspace push --repo meadow', startedAt: 0, change: true }],
      want: { id: null, node: 'meadow', action: null, stale: false } },
    { why: 'a card that is gone', focus: '.node[data-node="meadow"]', graph: WITHOUT_MEADOW,
      want: { id: null, node: null, action: null, stale: false } },
    { why: 'a header button', focus: '#refresh', graph: SAMPLE_GRAPH,
      want: { id: 'refresh', node: null, action: null, stale: false } },
  ];
  for (const c of cases) {
    test(`focus on ${c.why}`, async () => {
      const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
      await p.page.focus(c.focus);
      if (c.running) {
        await p.call('setRunning', c.running);
        assert.deepEqual(await focused(p), c.want, 'once the button waits');
      }
      await p.call('loadGraph', c.graph);
      assert.deepEqual(await focused(p), c.want);
      // Another reload later keeps it where it was put.
      await p.call('loadGraph', c.graph);
      assert.deepEqual(await focused(p), c.want);
      await p.close();
    });
  }

  test('Tab goes on from the card the focus came back to', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    await p.page.focus('.node[data-node="meadow"]');
    await p.call('loadGraph', SAMPLE_GRAPH);
    await p.page.keyboard.press('Tab');
    assert.deepEqual(await focused(p), { id: null, node: 'meadow', action: 'status', stale: false });
    await p.close();
  });
});

describe('Tab', () => {
  test('reaches every header button and the cards, and the focused one shows it', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    const seen = [];
    for (let i = 0; i < 30; i++) {
      await p.page.keyboard.press('Tab');
      seen.push(await p.page.evaluate(() => {
        const el = document.activeElement;
        // Past the last stop the focus leaves the page for a moment.
        if (el === document.body) return { id: 'body', node: null, ring: true };
        const style = getComputedStyle(el);
        return { id: el.id, node: el.classList.contains('node') ? el.getAttribute('data-node') : null,
          ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 };
      }));
    }
    const ids = seen.map((s) => s.id);
    for (const id of ['pull', 'commit-btn', 'diff-btn', 'refresh', 'auto-refresh']) assert.ok(ids.includes(id), id);
    assert.ok(seen.some((s) => s.node === 'keystone'), 'the root card');
    assert.ok(seen.some((s) => s.node === 'meadow'), 'a module card');
    assert.deepEqual(seen.filter((s) => !s.ring), [], 'every stop shows its focus');
    await p.close();
  });

  test('a focused sidebar row switches with Enter', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', { workspaces: [{ id: 'w1', name: 'One' }, { id: 'w2', name: 'Two' }] });
    await p.page.focus('.ws-item[data-ws="w2"]');
    await p.clearPosted();
    await p.page.keyboard.press('Enter');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"switch-workspace","node":"w2"}']);
    await p.close();
  });
});

describe('auto-refresh switch', () => {
  test('hosted: a click posts the new state, the host sets it, and its look follows', async () => {
    const p = await openPage(browser, { hosted: true });
    const state = () => p.page.getAttribute('#auto-refresh', 'aria-checked');
    assert.equal(await state(), 'false');
    await p.clearPosted();
    await p.page.click('#auto-refresh');
    await p.page.click('#auto-refresh');
    assert.deepEqual((await p.posted()).map((m) => m.value), [
      '{"action":"set-auto-refresh","node":"on"}', '{"action":"set-auto-refresh","node":"off"}',
    ]);
    await p.call('setAutoRefresh', true);
    assert.equal(await state(), 'true');
    await p.clearPosted();
    await p.page.click('#auto-refresh');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"set-auto-refresh","node":"off"}']);
    await p.call('setAutoRefresh', false);
    assert.equal(await state(), 'false');
    await p.close();
  });

  test('in a browser it is shown off', async () => {
    const p = await openPage(browser);
    assert.equal(await p.page.getAttribute('#auto-refresh', 'aria-checked'), 'false');
    await p.close();
  });
});
