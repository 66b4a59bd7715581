'use strict';
// The CLI's documents as the host hands them over: the scripts come from the host's own code
// (bin/host-scripts of a build), run in the real page, and the value each loader sees must be
// what JSON.parse makes of the document. "__proto__" is where code and JSON part ways: in an
// object literal it sets the prototype, and twice it is a syntax error.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser, openPage } = require('./support/page');

const BIN_DIR = process.env.TWD_BIN_DIR || path.resolve(__dirname, '../../build/default/bin');
const HOST_SCRIPTS = path.join(BIN_DIR, 'host-scripts');

function hostScripts(documents) {
  assert.ok(fs.existsSync(HOST_SCRIPTS), `${HOST_SCRIPTS} is missing: build first (or set TWD_BIN_DIR)`);
  return JSON.parse(execFileSync(HOST_SCRIPTS, { input: JSON.stringify(documents) }).toString());
}

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

// Runs the host's scripts as the host does (global code), with each loader's argument kept as
// the loader reads it; reports what the page then shows.
async function runInPage(scripts) {
  const p = await openPage(browser, { hosted: true });
  const got = await p.page.evaluate((s) => {
    const seen = window.__lastSeen = {};
    for (const name of ['loadGraph', 'loadWorkspaces', 'loadDiff']) {
      const loader = window[name];
      window[name] = (payload) => {
        seen[name] = typeof payload === 'string' ? JSON.parse(payload) : payload;
        return loader(payload);
      };
    }
    const failures = [];
    for (const key of ['graph', 'workspaces', 'diff']) {
      try { (0, eval)(s[key]); } catch (e) { failures.push(key + ': ' + e.name); }
    }
    return { failures, seen: Object.keys(seen).sort() };
  }, scripts);
  return { p, ...got };
}

// Same own keys, same values, same prototypes, all the way down (inside the page).
async function sameAsJsonParse(p, name, documentText) {
  return p.page.evaluate(([n, doc]) => {
    function same(a, b) {
      if (typeof a !== typeof b) return false;
      if (a === null || typeof a !== 'object') return Object.is(a, b);
      if (Object.getPrototypeOf(a) !== Object.getPrototypeOf(b)) return false;
      const ka = Reflect.ownKeys(a);
      const kb = Reflect.ownKeys(b);
      return ka.length === kb.length && ka.every((k, i) => k === kb[i] && same(a[k], b[k]));
    }
    return same(window.__lastSeen[n], JSON.parse(doc));
  }, [name, documentText]);
}

const CASES = [
  { name: 'a single __proto__ member', doc: '{"__proto__":{"nodes":[{"id":"ghost","name":"Ghost"}]},"workspaces":[{"id":"w","name":"W"}]}' },
  { name: 'two __proto__ members', doc: '{"nodes":[{"id":"a","name":"A"}],"workspaces":[{"id":"w","name":"W"}],"__proto__":{},"__proto__":[]}' },
  { name: 'a nested __proto__ member', doc: '{"nodes":[{"id":"a","name":"A"}],"workspaces":[{"__proto__":{"id":"ghost","name":"Ghost"}},{"id":"w","name":"W","__proto__":null}],"repos":[{"name":"r","diff":"+x","__proto__":{"name":"ghost"}}]}' },
  { name: 'an ordinary document', doc: '{"nodes":[{"id":"a","name":"A","dirty":true}],"workspaces":[{"id":"w","name":"W"}],"repos":[{"name":"r","diff":"+x"}]}' },
];

describe('CLI documents reach the loaders as JSON.parse reads them', () => {
  const all = hostScripts(CASES.map((c) => c.doc));
  CASES.forEach((c, i) => {
    test(c.name, async () => {
      const { p, failures, seen } = await runInPage(all[i]);
      assert.deepEqual(failures, [], 'every script runs');
      assert.deepEqual(seen, ['loadDiff', 'loadGraph', 'loadWorkspaces'], 'every loader is reached');
      for (const name of ['loadGraph', 'loadWorkspaces', 'loadDiff']) {
        assert.ok(await sameAsJsonParse(p, name, c.doc), name + ' sees the value JSON.parse makes');
      }
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  });

  test('what the page shows follows the members the document has, not its prototype', async () => {
    const [single, , nested] = all;
    let r = await runInPage(single);
    // No own "nodes": the graph refuses it instead of drawing the prototype's nodes.
    assert.equal(await r.p.page.$$eval('.node[data-node="ghost"]', (ns) => ns.length), 0);
    await r.p.close();
    r = await runInPage(nested);
    const rows = await r.p.page.$$eval('#ws-list .ws-item', (ns) => ns.map((n) => n.getAttribute('data-ws')));
    assert.deepEqual(rows, ['', 'w'], 'no row takes the id of its prototype');
    await r.p.close();
  });
});
