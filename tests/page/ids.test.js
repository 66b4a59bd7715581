'use strict';
// Ids with lone surrogates. The page parses each CLI document itself and keeps an escaped lone
// surrogate ("\ud800") as it is; the host's reader turns it into U+FFFD, and that is how the
// host names the workspace or repository when it calls back. Both spellings are one id.
//
// Everything crosses into the page as script text made of escapes, as the host's scripts do,
// so no lone surrogate is mended on its way by the test's own transport; results come back as
// JSON text for the same reason.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, openPage } = require('./support/page');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const GREY = 'rgb(71, 85, 105)';
const GREEN = 'rgb(16, 185, 129)';

// The CLI's documents as it printed them: the backslashes are in the text.
const LIST = '{"workspaces":[{"id":"w1","name":"One"},{"id":"x\\ud800","name":"Odd"}]}';
const GRAPH_W1 = '{"workspace":{"id":"w1"},"nodes":[{"id":"root","name":"Root","root":true,"ref":"main"},' +
  '{"id":"m\\udc00","name":"Mod","ref":"main"},{"id":"plain","name":"Plain","ref":"main"}]}';
const GRAPH_X = '{"workspace":{"id":"x\\ud800"},"nodes":[{"id":"root","name":"Root","root":true,"ref":"main"},' +
  '{"id":"m\\udc00","name":"Mod","ref":"main"},{"id":"plain","name":"Plain","ref":"main"}]}';
const RESULTS = '{"results":[{"id":"m\\udc00","ok":false,"message":"cannot fast-forward"},{"id":"plain","ok":true,"message":"ok"}]}';
// The same ids as the host spells them.
const X = 'x\uFFFD';
const M = 'm\uFFFD';

// window.fn(args...) with every argument written as a JSON literal (Node escapes lone surrogates).
const call = (p, fn, ...args) => p.page.evaluate(`window.${fn}(${args.map((a) => JSON.stringify(a)).join(',')})`);

const state = (p) => p.page.evaluate(() => JSON.stringify({
  active: Array.from(document.querySelectorAll('.ws-item.active'), (r) => r.getAttribute('data-ws')),
  dots: Array.from(document.querySelectorAll('.ws-item .sdot'), (d) => getComputedStyle(d).backgroundColor),
  failed: Array.from(document.querySelectorAll('.node .badge.failed'), (b) => b.closest('.node').getAttribute('data-node')),
  pull: document.getElementById('pull').disabled,
  busy: Array.from(document.querySelectorAll('.node button.busy'), (b) => b.getAttribute('data-n') + '/' + b.getAttribute('data-a')),
  badges: Array.from(document.querySelectorAll('.node .badge'), (b) => b.textContent),
})).then(JSON.parse);

const op = (fields) => ({ id: '1', kind: 'pull', workspace: '', repo: '', action: '', command: 'workspace update',
  startedAt: 0, change: true, ...fields });

// With the engine's own String.prototype.toWellFormed, and without it (older engines).
const ENGINES = [
  { name: 'with toWellFormed', before: undefined },
  { name: 'without toWellFormed', before: () => { delete String.prototype.toWellFormed; } },
];

describe('an id with a lone surrogate is the same id as the host spells it', () => {
  for (const engine of ENGINES) {
    test(`${engine.name}: dots, rows, busy buttons, results and host messages find it`, async () => {
      const p = await openPage(browser, { hosted: true, before: engine.before });
      if (engine.before) assert.equal(await p.page.evaluate(() => typeof ''.toWellFormed), 'undefined');
      await call(p, 'loadWorkspaces', LIST);
      await call(p, 'loadGraph', GRAPH_W1);

      // The sweep colours the odd workspace's dot.
      await call(p, 'setWorkspaceDot', X, 'clean');
      assert.deepEqual((await state(p)).dots, [GREEN, GREEN]);

      // A push of the odd card, and the host's result message about it.
      await call(p, 'setRunning', [op({ kind: 'node', repo: M, action: 'push', command: 'workspace push --repo ' + M })]);
      assert.deepEqual((await state(p)).busy, ['m\udc00/push']);
      await call(p, 'setRunning', []);
      await p.deliver(JSON.stringify({ type: 'result', node: M, action: 'push', ok: true }));
      assert.deepEqual((await state(p)).badges, ['clean', 'pushed', 'clean']);

      // The user picks the odd workspace: what the page sends keeps the document's spelling.
      await p.clearPosted();
      await p.page.click('.ws-item:nth-child(2)');
      assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"switch-workspace","node":"x\\ud800"}']);
      await call(p, 'loadGraph', GRAPH_X);
      // A pull there, named by the host.
      await call(p, 'setRunning', [op({ workspace: X })]);
      assert.equal((await state(p)).pull, true, 'the pull waits while a pull runs in the workspace shown');
      await call(p, 'setRunning', []);
      await call(p, 'loadResults', RESULTS, X);
      assert.deepEqual((await state(p)).failed, ['m\udc00']);

      // The host moves the graph back to the start folder, then to the odd workspace.
      await call(p, 'showWorkspace', '');
      await call(p, 'loadGraph', GRAPH_W1);
      assert.deepEqual(await state(p).then((s) => [s.active, s.failed]), [['w1'], []]);
      await call(p, 'showWorkspace', X);
      assert.deepEqual((await state(p)).active, ['x\ud800']);
      await call(p, 'loadGraph', GRAPH_X);
      assert.deepEqual((await state(p)).failed, ['m\udc00'], 'the marks come back with the graph');
      assert.deepEqual(p.errors, []);
      await p.close();
    });
  }

  // A fallback that replaced every surrogate would make these two rows one.
  for (const engine of ENGINES) {
    test(`${engine.name}: a pair of surrogates is a character, not two lone ones`, async () => {
      const p = await openPage(browser, { hosted: true, before: engine.before });
      await call(p, 'loadWorkspaces', '{"workspaces":[{"id":"\\ufffd\\ufffd","name":"Marks"},{"id":"\\ud83d\\ude00","name":"Smile"}]}');
      await call(p, 'setWorkspaceDot', '\ud83d\ude00', 'clean');
      assert.deepEqual((await state(p)).dots, [GREY, GREEN]);
      await p.close();
    });
  }
});
