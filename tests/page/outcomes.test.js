'use strict';
// How the page reports what actions did: the details overlay, the offer after a failure, the
// per-repository results on the cards and the host moving the graph to another workspace.

const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { launchBrowser, openPage, SAMPLE_GRAPH } = require('./support/page');

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser.close(); });

const THREE = { workspaces: [{ id: 'w1', name: 'Alpha' }, { id: 'w2', name: 'Beta' }, { id: 'w3', name: 'Gamma' }] };

const action = (fields) => ({
  id: '1', kind: 'pull', workspace: 'w2', repo: '', action: '', command: 'workspace update',
  startedAt: Date.UTC(2026, 11, 11, 9, 30, 5), durationMs: 2400, end: 'exit', exitCode: 0, signal: 0,
  output: 'Already up to date.', change: true, ...fields,
});

const blocks = (p) => p.page.$$eval('#details-body .act', (bs) => bs.map((b) => ({
  command: b.querySelector('h3').textContent,
  meta: b.querySelector('.act-meta').textContent,
  end: b.querySelector('.act-end').textContent,
  bad: b.querySelector('.act-end').classList.contains('bad'),
  output: b.querySelector('pre').textContent,
})));

describe('details overlay', () => {
  test('the details control asks the host; its answer opens the overlay, Close and Escape shut it', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.clearPosted();
    await p.page.click('#details-btn');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"show-details"}']);
    assert.equal(await p.logText(), 'loading details…');
    assert.equal(await p.display('#details-overlay'), 'none');
    await p.call('loadDetails', { actions: [action({})] });
    assert.equal(await p.display('#details-overlay'), 'flex');
    await p.page.click('#details-close');
    assert.equal(await p.display('#details-overlay'), 'none');
    await p.call('loadDetails', JSON.stringify({ actions: [] }));
    assert.equal(await p.page.textContent('#details-body'), 'No action has run yet.');
    await p.page.keyboard.press('Escape');
    assert.equal(await p.display('#details-overlay'), 'none');
    await p.close();
  });

  // How each end reads, and whether it is shown as a failure.
  const ends = [
    { a: { end: 'exit', exitCode: 0 }, text: 'exit code 0', bad: false },
    { a: { end: 'exit', exitCode: 128 }, text: 'exit code 128', bad: true },
    { a: { end: 'signal', signal: 9 }, text: 'ended by signal 9', bad: true },
    { a: { end: 'cancelled' }, text: 'cancelled', bad: true },
    { a: { end: 'not-started' }, text: 'not started', bad: true },
  ];
  test('lists the actions in the host\'s order with command, workspace, time, duration and end', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', THREE);
    const list = ends.map((e, i) => action({ id: String(10 - i), ...e.a }));
    list[1] = { ...list[1], workspace: '', durationMs: 380, command: 'workspace commit -m say hi' };
    list[2] = { ...list[2], durationMs: 125000 };
    await p.call('loadDetails', { actions: list });
    const clock = await p.page.evaluate((t) => {
      const d = new Date(t);
      return [d.getHours(), d.getMinutes(), d.getSeconds()].map((v) => String(v).padStart(2, '0')).join(':');
    }, list[0].startedAt);
    const got = await blocks(p);
    assert.deepEqual(got.map((b) => [b.end, b.bad]), ends.map((e) => [e.text, e.bad]));
    assert.equal(got[0].meta, `Beta · ${clock} · 2.4 s · exit code 0`);
    assert.equal(got[1].meta, `start folder · ${clock} · 380 ms · exit code 128`);
    assert.equal(got[2].meta, `Beta · ${clock} · 2:05 · ended by signal 9`);
    assert.equal(got[1].command, 'workspace commit -m say hi');
    assert.deepEqual(await p.page.$$eval('#details-body .act', (bs) => bs.map((b) => b.getAttribute('data-op'))), ['10', '9', '8', '7', '6']);
    await p.close();
  });

  test('the output is shown as text, never as markup', async () => {
    const p = await openPage(browser, { hosted: true });
    const output = 'error: <b>bold</b> & <img src=x onerror="window.__ran=1">\nfatal: done';
    await p.call('loadDetails', { actions: [action({ output }), action({ id: '0', output: '' })] });
    const got = await blocks(p);
    assert.equal(got[0].output, output);
    assert.equal(got[1].output, '(no output)');
    assert.equal(await p.page.locator('#details-body b, #details-body img').count(), 0);
    assert.equal(await p.page.evaluate(() => window.__ran), undefined);
    await p.close();
  });

  test('a very long output shows its last 200 lines until the user asks for all', async () => {
    const p = await openPage(browser, { hosted: true });
    const lines = Array.from({ length: 50000 }, (_, i) => 'line ' + (i + 1));
    await p.call('loadDetails', { actions: [action({ output: lines.join('\n') })] });
    let shown = (await blocks(p))[0].output.split('\n');
    assert.equal(shown.length, 200);
    assert.equal(shown[0], 'line 49801');
    assert.equal(shown[199], 'line 50000');
    assert.equal(await p.page.textContent('.act-more span'), 'showing the last 200 of 50000 lines');
    await p.page.click('.act-more button');
    shown = (await blocks(p))[0].output.split('\n');
    assert.equal(shown.length, 50000);
    assert.equal(await p.page.locator('.act-more').count(), 0);
    await p.close();
  });

  test('exactly 200 lines are shown whole, without the control', async () => {
    const p = await openPage(browser, { hosted: true });
    const output = Array.from({ length: 200 }, (_, i) => 'l' + i).join('\n');
    await p.call('loadDetails', { actions: [action({ output })] });
    assert.equal((await blocks(p))[0].output, output);
    assert.equal(await p.page.locator('.act-more').count(), 0);
    await p.close();
  });

  // The host sends a huge output cut to its end, with the size of the whole. Of that end the
  // last 200 lines are shown, as of any long output.
  const many = Array.from({ length: 900 }, (_, i) => String(i).padStart(9, '0')).join('\n');
  const sizes = [
    { output: 'x'.repeat(65535) + '\n', outputBytes: 8283750, shown: 'x'.repeat(65535) + '\n', note: 'showing the end of the output (64 KiB of 7.9 MiB)' },
    { output: 'é'.repeat(600), outputBytes: 250000, shown: 'é'.repeat(600), note: 'showing the end of the output (1.2 KiB of 244 KiB)' },
    { output: many, outputBytes: 3e9, shown: many.split('\n').slice(-200).join('\n'), note: 'showing the end of the output (2.0 KiB of 2.8 GiB)' },
    { output: 'tail', outputBytes: 1500, shown: 'tail', note: 'showing the end of the output (4 bytes of 1.5 KiB)' },
    { output: 'tail', shown: 'tail', note: 'showing the end of the output (4 bytes)' },
  ];
  test('a cut output shows its last lines and says how much of the whole that is', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadDetails', { actions: sizes.map((c, i) => action({ id: String(i), output: c.output, outputCut: true, outputBytes: c.outputBytes })) });
    assert.deepEqual(await p.page.$$eval('.act .act-more span', (ns) => ns.map((n) => n.textContent)), sizes.map((c) => c.note));
    assert.deepEqual((await blocks(p)).map((b) => b.output), sizes.map((c) => c.shown));
    await p.close();
  });

  test('a cut output\'s "show all" asks the host for the whole, which replaces it as text', async () => {
    const p = await openPage(browser, { hosted: true });
    const end = Array.from({ length: 900 }, (_, i) => 'tail ' + i).join('\n');
    await p.call('loadDetails', { actions: [
      action({ id: '12', output: end, outputCut: true, outputBytes: 8283750 }),
      action({ id: '13', output: 'short and whole' }),
    ] });
    assert.equal((await blocks(p))[0].output, end.split('\n').slice(-200).join('\n'));
    await p.clearPosted();
    await p.page.click('.act[data-op="12"] .act-more button');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"details-output","node":"12"}']);
    // The whole output, more than 200 lines, with markup in it: its end first, as any long one.
    const whole = Array.from({ length: 5000 }, (_, i) => '<b>line ' + i + '</b>').join('\n');
    await p.call('loadDetailOutput', '12', whole);
    assert.equal(await p.page.textContent('.act[data-op="12"] .act-more span'), 'showing the last 200 of 5000 lines');
    assert.equal((await blocks(p))[0].output, whole.split('\n').slice(-200).join('\n'));
    await p.page.click('.act[data-op="12"] .act-more button');
    assert.equal((await blocks(p))[0].output, whole);
    assert.equal(await p.page.locator('.act[data-op="12"] .act-more').count(), 0);
    assert.equal(await p.page.locator('.act[data-op="12"] pre').count(), 1);
    assert.equal(await p.page.locator('#details-body b').count(), 0);
    assert.equal((await blocks(p))[1].output, 'short and whole');
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('a whole output for an action no longer shown is dropped', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadDetails', { actions: [action({ id: '12', output: 'end', outputCut: true, outputBytes: 99999 })] });
    await p.page.click('.act[data-op="12"] .act-more button');
    await p.call('loadDetails', { actions: [action({ id: '14', output: 'newer' })] });
    const before = await p.page.innerHTML('#details-body');
    await p.call('loadDetailOutput', '12', 'the whole of 12');
    await p.call('loadDetailOutput', '99', 'never shown');
    assert.equal(await p.page.innerHTML('#details-body'), before);
    assert.deepEqual(p.errors, []);
    await p.close();
  });

  test('text that is not JSON is reported and opens nothing', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadDetails', '{"actions":');
    assert.match(await p.logText(), /^loadDetails error: /);
    assert.equal(await p.display('#details-overlay'), 'none');
    await p.close();
  });
});

describe('after a failed action', () => {
  test('the page says what failed and offers the details; the offer asks the host and goes away', async () => {
    const p = await openPage(browser, { hosted: true });
    assert.equal(await p.display('#fail-offer'), 'none');
    await p.call('actionFailed', '  pull failed: 2 of 5 repos could not be updated');
    assert.equal(await p.logText(), 'pull failed: 2 of 5 repos could not be updated');
    assert.notEqual(await p.display('#fail-offer'), 'none');
    assert.ok(await p.page.isVisible('#fail-offer'));
    await p.clearPosted();
    await p.page.click('#fail-offer');
    assert.deepEqual((await p.posted()).map((m) => m.value), ['{"action":"show-details"}']);
    assert.equal(await p.display('#fail-offer'), 'none');
    await p.close();
  });

  test('the offer is withdrawn when the next change starts', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('actionFailed', '  pull failed.');
    await p.call('setRunning', [{ id: '4', kind: 'status', workspace: '', command: 'workspace status --json', startedAt: Date.now(), change: false }]);
    assert.notEqual(await p.display('#fail-offer'), 'none');
    await p.call('setRunning', [{ id: '5', kind: 'pull', workspace: '', command: 'workspace update', startedAt: Date.now(), change: true }]);
    assert.equal(await p.display('#fail-offer'), 'none');
    await p.close();
  });
});

describe('per-repository results', () => {
  const badges = (p) => p.page.$$eval('.node', (ns) => ns.map((n) => {
    const b = n.querySelector('.badge');
    const m = n.querySelector('.result-msg');
    return [n.getAttribute('data-node'), b.textContent, b.className, n.title, m ? m.textContent : null];
  }));

  test('a failed repository shows a failed badge with the message; ok ones keep their state', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    const before = await badges(p);
    await p.call('loadResults', { results: [
      { id: 'meadow', ok: false, message: 'merge conflict in <src/a.c>' },
      { id: 'lattice', ok: true, message: 'fast-forwarded' },
      { id: 'nowhere', ok: false, message: 'no card' },
    ], summary: 'x' });
    const after = await badges(p);
    assert.deepEqual(after.find((b) => b[0] === 'meadow'), ['meadow', 'failed', 'badge failed', 'merge conflict in <src/a.c>', 'merge conflict in <src/a.c>']);
    assert.equal(await p.page.getAttribute('.node[data-node="meadow"] .badge', 'title'), 'merge conflict in <src/a.c>');
    assert.deepEqual(after.filter((b) => b[0] !== 'meadow'), before.filter((b) => b[0] !== 'meadow'));
    // A second document replaces the message instead of adding one.
    await p.call('loadResults', JSON.stringify({ results: [{ id: 'meadow', ok: false, message: 'again' }] }));
    assert.deepEqual(await p.page.$$eval('.node[data-node="meadow"] .result-msg', (ms) => ms.map((m) => m.textContent)), ['again']);
    // The host reloads the graph right after the change: the failure stays marked, and the
    // repositories that went well show their new state.
    await p.call('loadGraph', SAMPLE_GRAPH);
    const reloaded = await badges(p);
    assert.deepEqual(reloaded.find((b) => b[0] === 'meadow'), ['meadow', 'failed', 'badge failed', 'again', 'again']);
    assert.deepEqual(reloaded.filter((b) => b[0] !== 'meadow'), before.filter((b) => b[0] !== 'meadow'));
    // A change in another workspace leaves the marks alone; the next change here clears them.
    const run = (id, workspace) => ({ id, kind: 'pull', workspace, repo: '', action: '', command: 'workspace update', startedAt: Date.now(), change: true });
    await p.call('setRunning', [run('7', 'elsewhere')]);
    await p.call('loadGraph', SAMPLE_GRAPH);
    assert.equal((await badges(p)).find((b) => b[0] === 'meadow')[1], 'failed');
    await p.call('setRunning', [run('8', '')]);
    await p.call('setRunning', []);
    await p.call('loadGraph', SAMPLE_GRAPH);
    assert.deepEqual(await badges(p), before);
    await p.close();
  });

  // The host says where the change ran: a clone's results come just before the host moves the
  // graph to the new workspace, and a pull's may come after the user moved to another one.
  const FAILED_MEADOW = { results: [{ id: 'meadow', ok: false, message: 'fatal: could not read from remote' }] };
  const failedIds = (p) => p.page.$$eval('.node .badge.failed', (bs) => bs.map((b) => b.closest('.node').getAttribute('data-node')));
  const W1_GRAPH = { workspace: { id: 'w1' }, nodes: SAMPLE_GRAPH.nodes };

  test('a clone\'s results mark the cloned workspace\'s cards once the host shows it, and only there', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', THREE);
    await p.call('loadGraph', W1_GRAPH);
    await p.call('setRunning', [{ id: '3', kind: 'clone', workspace: 'w3', command: 'workspace clone w3', startedAt: Date.now(), change: true }]);
    await p.call('setRunning', []);
    await p.call('loadResults', JSON.stringify(FAILED_MEADOW), 'w3');
    assert.deepEqual(await failedIds(p), [], 'the start folder\'s graph is not the clone\'s');
    await p.call('showWorkspace', 'w3');
    await p.call('loadGraph', SAMPLE_GRAPH);
    assert.deepEqual(await failedIds(p), ['meadow']);
    await p.call('loadGraph', SAMPLE_GRAPH);
    assert.deepEqual(await failedIds(p), ['meadow'], 'and after the next reload');
    // The user goes back to the start folder's workspace: its cards are not the clone's.
    await p.page.click('.ws-item[data-ws="w1"]');
    await p.call('loadGraph', W1_GRAPH);
    assert.deepEqual(await failedIds(p), []);
    await p.close();
  });

  test('a pull\'s results wait for the workspace it ran in while the user looks at another', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', THREE);
    await p.call('loadGraph', W1_GRAPH);
    await p.call('setRunning', [{ id: '4', kind: 'pull', workspace: '', command: 'workspace update', startedAt: Date.now(), change: true }]);
    await p.page.click('.ws-item[data-ws="w2"]');
    await p.call('loadGraph', SAMPLE_GRAPH);
    await p.call('setRunning', []);
    await p.call('loadResults', FAILED_MEADOW, '');
    assert.deepEqual(await failedIds(p), [], 'w2 shows its own cards unmarked');
    // A commit in w2 fails too; each workspace keeps its own marks.
    await p.call('loadResults', { results: [{ id: 'ridge', ok: false, message: 'nothing to commit' }] }, 'w2');
    assert.deepEqual(await failedIds(p), ['ridge']);
    await p.page.click('.ws-item[data-ws="w1"]');
    await p.call('loadGraph', W1_GRAPH);
    assert.deepEqual(await failedIds(p), ['meadow']);
    await p.page.click('.ws-item[data-ws="w2"]');
    await p.call('loadGraph', SAMPLE_GRAPH);
    assert.deepEqual(await failedIds(p), ['ridge']);
    await p.close();
  });

  const nothing = [{ payload: {} }, { payload: { results: 'meadow' } }, { payload: null }, { payload: [] }];
  test('without a results document nothing changes', async () => {
    const p = await openPage(browser, { hosted: true, graph: SAMPLE_GRAPH });
    const before = await badges(p);
    for (const n of nothing) {
      await p.call('loadResults', n.payload);
      assert.deepEqual(await badges(p), before, JSON.stringify(n.payload));
    }
    assert.deepEqual(p.errors, []);
    await p.close();
  });
});

describe('the host moves the graph', () => {
  test('showWorkspace highlights that row and sends nothing', async () => {
    const p = await openPage(browser, { hosted: true });
    await p.call('loadWorkspaces', THREE);
    await p.clearPosted();
    await p.call('showWorkspace', 'w3');
    assert.deepEqual(await p.page.$$eval('.ws-item.active', (rs) => rs.map((r) => r.getAttribute('data-ws'))), ['w3']);
    assert.deepEqual(await p.posted(), []);
    // A list reloaded afterwards keeps it.
    await p.call('loadWorkspaces', THREE);
    assert.deepEqual(await p.page.$$eval('.ws-item.active', (rs) => rs.map((r) => r.getAttribute('data-ws'))), ['w3']);
    await p.close();
  });
});
