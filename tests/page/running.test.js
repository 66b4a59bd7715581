'use strict';
// What the page shows while the host runs something: the buttons a running change concerns,
// the running strip with its live elapsed time and Cancel, and the sign-in state.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, openPage, SAMPLE_GRAPH } = require('./support/page');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const THREE = { workspaces: [{ id: 'w1', name: 'Alpha' }, { id: 'w2', name: 'Beta' }, { id: 'w3', name: 'Gamma' }] };

// One entry of setRunning, started `agoMs` before the page's clock.
const op = (fields) => ({ id: '1', kind: 'pull', workspace: '', repo: '', action: '', command: 'workspace update', change: true, ...fields });

async function setRunning(p, ops, agoMs = 0) {
  await p.page.evaluate(([list, ago]) => {
    window.setRunning(list.map((o) => ({ startedAt: Date.now() - ago, ...o })));
  }, [ops, agoMs]);
}

// id -> [disabled, busy] for the buttons that can start a change, and two that never wait.
const buttonStates = (p) => p.page.evaluate(() => {
  const out = {};
  const sel = ['#pull', '#commit-btn', '#commit-go', '#diff-btn', '#refresh', '#ws-add',
    '.node[data-node="meadow"] button[data-a="push"]', '.node[data-node="meadow"] button[data-a="status"]',
    '.node[data-node="ridge"] button[data-a="push"]'];
  for (const s of sel) {
    const b = document.querySelector(s);
    out[s] = [b.disabled, b.classList.contains('busy')];
  }
  return out;
});

const IDLE = {
  '#pull': [false, false], '#commit-btn': [false, false], '#commit-go': [false, false],
  '#diff-btn': [false, false], '#refresh': [false, false], '#ws-add': [false, false],
  '.node[data-node="meadow"] button[data-a="push"]': [false, false],
  '.node[data-node="meadow"] button[data-a="status"]': [false, false],
  '.node[data-node="ridge"] button[data-a="push"]': [false, false],
};
const blockedWith = (busy) => {
  const s = {};
  for (const k of Object.keys(IDLE)) s[k] = ['#diff-btn', '#refresh', '#ws-add'].includes(k) ? [false, false] : [true, busy.includes(k)];
  return s;
};

describe('buttons while a change runs in the workspace shown', () => {
  const cases = [
    { why: 'a pull', ops: [op({})], want: blockedWith(['#pull']) },
    { why: 'a commit', ops: [op({ kind: 'commit', command: 'workspace commit -m x' })], want: blockedWith(['#commit-btn', '#commit-go']) },
    { why: 'a push of one card', ops: [op({ kind: 'node', repo: 'meadow', action: 'push', command: 'workspace push --repo meadow' })],
      want: blockedWith(['.node[data-node="meadow"] button[data-a="push"]']) },
    { why: 'a status read', ops: [op({ kind: 'status', change: false, command: 'workspace status --json' })], want: IDLE },
    { why: 'a diff', ops: [op({ kind: 'diff', change: false, command: 'workspace diff --json' })], want: IDLE },
    { why: 'a pull in another workspace', ops: [op({ workspace: 'w2' })], want: IDLE },
  ];
  for (const c of cases) {
    test(`${c.why}: ${c.want === IDLE ? 'nothing waits' : 'its button is busy, the other changes wait'}; all come back after`, async () => {
      const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
      await p.call('loadWorkspaces', THREE);
      await setRunning(p, c.ops);
      assert.deepEqual(await buttonStates(p), c.want);
      await setRunning(p, []);
      assert.deepEqual(await buttonStates(p), IDLE);
      await p.close();
    });
  }

  test('a graph loaded while a change runs draws its card buttons waiting', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    await setRunning(p, [op({ kind: 'node', repo: 'meadow', action: 'push' })]);
    await p.call('loadGraph', SAMPLE_GRAPH);
    assert.deepEqual(await buttonStates(p), blockedWith(['.node[data-node="meadow"] button[data-a="push"]']));
    await p.close();
  });

  test('the start folder\'s workspace is matched by the id its status names, and switching moves the match', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', THREE);
    await p.call('loadGraph', { workspace: { id: 'w1' }, nodes: SAMPLE_GRAPH.nodes });
    await setRunning(p, [op({ workspace: 'w1' })]);
    assert.equal((await buttonStates(p))['#pull'][0], true, 'a pull in w1 while w1 is shown');
    await p.page.click('.ws-item[data-ws="w2"]');
    assert.equal((await buttonStates(p))['#pull'][0], false, 'the pull in w1 once w2 is shown');
    await p.call('showWorkspace', 'w1');
    assert.equal((await buttonStates(p))['#pull'][0], true, 'back on w1');
    await p.close();
  });

  test('a clone makes the clone button busy and closes its menu; a pick meanwhile sends nothing', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    await p.call('loadWorkspaces', THREE);
    await p.page.click('#ws-add');
    await setRunning(p, [op({ kind: 'clone', workspace: 'w3', command: 'workspace clone w3' })]);
    assert.deepEqual((await buttonStates(p))['#ws-add'], [true, true]);
    assert.equal(await p.display('#ws-add-menu'), 'none');
    await p.clearPosted();
    await p.page.evaluate(() => document.querySelector('#ws-add-menu').dispatchEvent(new MouseEvent('click')));
    assert.deepEqual(await p.posted(), []);
    await p.close();
  });

  test('Enter in the commit field sends nothing while a change runs there', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    await p.page.click('#commit-btn');
    await p.page.fill('#commit-msg', 'later');
    await setRunning(p, [op({})]);
    await p.clearPosted();
    await p.page.press('#commit-msg', 'Enter');
    assert.deepEqual(await p.posted(), []);
    assert.equal(await p.page.inputValue('#commit-msg'), 'later');
    await p.close();
  });
});

describe('the running strip', () => {
  test('a change shows what runs, where, its command and a live elapsed time, and Cancel posts its id', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    await p.page.clock.install();
    await p.call('loadWorkspaces', THREE);
    await p.page.click('.ws-item[data-ws="w2"]');
    await setRunning(p, [op({ id: '7', workspace: 'w2', command: 'workspace update' })], 65000);
    const item = () => p.page.$eval('#running .run-item', (r) => ({
      what: r.querySelector('.run-what').textContent,
      ws: r.querySelector('.run-ws').textContent,
      cmd: r.querySelector('.run-cmd').textContent,
      time: r.querySelector('.run-time').textContent,
    }));
    assert.equal(await p.display('#running'), 'flex');
    assert.deepEqual(await item(), { what: 'pull', ws: '· Beta', cmd: 'workspace update', time: '1:05' });
    await p.page.clock.runFor(2000);
    assert.equal((await item()).time, '1:07');
    await p.clearPosted();
    await p.page.click('#running button.run-cancel');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"cancel","node":"7"}']);
    // A second click while the host stops it sends nothing more.
    await p.page.click('#running button.run-cancel', { force: true });
    assert.equal((await p.posted()).length, 1);
    await setRunning(p, []);
    assert.equal(await p.display('#running'), 'none');
    await p.close();
  });

  const labels = [
    { o: op({ kind: 'node', repo: 'meadow', action: 'push' }), what: 'push(meadow)', ws: '· start folder' },
    { o: op({ kind: 'clone', workspace: 'w3' }), what: 'clone', ws: '· Gamma' },
    { o: op({ kind: 'commit', workspace: 'zz' }), what: 'commit', ws: '· zz' },
  ];
  test('each kind of change is named for the user', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    await p.call('loadWorkspaces', THREE);
    for (const l of labels) {
      await setRunning(p, [l.o]);
      const got = await p.page.$eval('#running .run-item', (r) => [r.querySelector('.run-what').textContent, r.querySelector('.run-ws').textContent]);
      assert.deepEqual(got, [l.what, l.ws], l.what);
    }
    await p.close();
  });

  test('a status read shows up only once it lingers, and can then be cancelled', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.page.clock.install();
    await setRunning(p, [op({ id: '3', kind: 'status', change: false, command: 'workspace status --json' })]);
    assert.equal(await p.display('#running'), 'none');
    await p.page.clock.runFor(2000);
    assert.equal(await p.display('#running'), 'flex');
    assert.equal(await p.page.textContent('#running .run-what'), 'status read');
    await p.clearPosted();
    await p.page.click('#running button.run-cancel');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"cancel","node":"3"}']);
    await p.close();
  });

  test('an idle page keeps no timer running', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.page.clock.install();
    await setRunning(p, [op({})]);
    await setRunning(p, []);
    const before = await p.page.evaluate(() => document.getElementById('running').outerHTML);
    await p.page.clock.runFor(5000);
    assert.equal(await p.page.evaluate(() => document.getElementById('running').outerHTML), before);
    assert.equal(await p.page.evaluate(() => runningTimer), 0);
    await p.close();
  });

  test('text from the host stays text', async () => {
    const p = await openPage(browser, { hosted: true });
    await setRunning(p, [op({ command: '<img src=x onerror="window.__ran=1">' })]);
    assert.equal(await p.page.locator('#running img').count(), 0);
    assert.equal(await p.page.textContent('#running .run-cmd'), '<img src=x onerror="window.__ran=1">');
    await p.close();
  });
});

describe('sign-in outcome', () => {
  test('a refused sign-in keeps the card, shows the reason and clears the signing-in state', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('showError', 'Not signed in', '', true);
    await p.page.fill('#login-token', 'twk_bad');
    await p.page.click('#login-go');
    assert.equal(await p.page.textContent('#login-go'), 'Signing in');
    await setRunning(p, [op({ kind: 'login', change: false, command: 'login --token …' })]);
    await p.call('loginFailed', 'error: token rejected <401>');
    assert.equal(await p.display('#err-card'), 'flex');
    assert.equal(await p.display('#err-login'), 'flex');
    assert.equal(await p.page.textContent('#login-reason'), 'error: token rejected <401>');
    assert.equal(await p.display('#login-reason'), 'block');
    assert.deepEqual(await p.page.$eval('#login-go', (b) => [b.textContent, b.classList.contains('busy'), b.disabled]), ['Sign in', false, false]);
    assert.equal(await p.logText(), 'sign-in failed: error: token rejected <401>');
    assert.equal(await p.page.inputValue('#login-token'), 'twk_bad');
    // Trying again hides the old reason.
    await p.page.click('#login-go');
    assert.equal(await p.display('#login-reason'), 'none');
    await p.close();
  });

  test('a sign-in that ends without an answer (cancelled) clears the state too', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('showError', 'Not signed in', '', true);
    await p.page.fill('#login-token', 'twk_slow');
    await p.page.click('#login-go');
    await setRunning(p, [op({ kind: 'login', change: false })]);
    assert.equal(await p.page.textContent('#login-go'), 'Signing in');
    await setRunning(p, []);
    assert.equal(await p.page.textContent('#login-go'), 'Sign in');
    await p.close();
  });
});
