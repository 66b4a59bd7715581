'use strict';
// Saves screenshots of the page for a look by eye: `node tests/page/screenshots.js`.
// Writes build/screenshots/page-browser.png (as opened in a browser) and page-loaded.png
// (a root with five modules and a sidebar of three workspaces), page-error.png and page-diff.png;
// then, at the window's own page size (900x532) and wider (1200x720): the hosted page before
// its first graph, a pull running with Cancel, a failed pull with its results on the cards, and
// the details overlay with a huge output the host cut to its end.

const fs = require('node:fs');
const path = require('node:path');
const { launchBrowser, openPage } = require('./support/page');

const OUT = path.resolve(__dirname, '../../build/screenshots');

const GRAPH = {
  nodes: [
    { id: 'harbour', name: 'Harbour', root: true, ref: 'v3.1.0', branch: 'main', dirty: false, ahead: 0, behind: 0 },
    { id: 'ledger', name: 'Ledger', ref: 'main', branch: 'main', dirty: true, ahead: 0, behind: 0 },
    { id: 'beacon', name: 'Beacon', ref: 'main', branch: 'main', missing: true },
    { id: 'compass', name: 'Compass', ref: 'v1.4', branch: 'develop', ahead: 3, behind: 2 },
    { id: 'anchor', name: 'Anchor', ref: 'main', branch: 'main' },
    { id: 'lantern', name: 'Lantern', ref: 'main', branch: 'main' },
  ],
};
const LIST = { workspaces: [
  { id: 'harbour', name: 'Harbour' },
  { id: 'orbit', name: 'Orbit' },
  { id: 'long', name: 'A workspace with a very long name indeed' },
] };

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const browser = await launchBrowser();
  try {
    const shots = [];
    const shoot = async (p, name) => {
      const file = path.join(OUT, name);
      await p.page.screenshot({ path: file });
      shots.push(file);
    };

    const plain = await openPage(browser, { width: 1012, height: 720 });
    await shoot(plain, 'page-browser.png');

    const hosted = await openPage(browser, { hosted: true, width: 1012, height: 720 });
    await hosted.call('loadWorkspaces', LIST);
    await hosted.call('loadGraph', GRAPH);
    await hosted.page.evaluate(() => {
      window.setWorkspaceDot('orbit', 'clean');
      window.setWorkspaceDot('long', 'dirty');
    });
    await hosted.deliver('{"type":"result","node":"anchor","action":"push","ok":true}');
    await hosted.page.hover('.node[data-node="compass"] button[data-a="push"]');
    await shoot(hosted, 'page-loaded.png');

    await hosted.page.click('#commit-btn');
    await hosted.page.click('#ws-add');
    await hosted.call('showError', 'Not signed in', 'Run `tw login` or paste a portal token below.', true);
    await shoot(hosted, 'page-error.png');

    await hosted.call('hideError');
    await hosted.call('loadDiff', { repos: [
      { name: 'ledger', diff: 'diff --git a/src/a.c b/src/a.c\n--- a/src/a.c\n+++ b/src/a.c\n@@ -1,3 +1,3 @@\n int main() {\n-  return 1;\n+  return 0;\n }' },
      { name: 'beacon', diff: '' },
    ] });
    await shoot(hosted, 'page-diff.png');

    for (const [w, h] of [[900, 532], [1200, 720]]) {
      const size = `${w}x${h}`;
      const p = await openPage(browser, { hosted: true, width: w - 188, height: h });
      await shoot(p, `page-loading-${size}.png`);
      await p.call('loadWorkspaces', LIST);
      await p.call('loadGraph', GRAPH);
      await p.page.evaluate(() => {
        const now = Date.now();
        window.setRunning([
          { id: '12', kind: 'pull', workspace: '', repo: '', action: '', command: 'workspace update', startedAt: now - 83000, change: true },
          { id: '13', kind: 'status', workspace: 'orbit', repo: '', action: '', command: 'workspace status orbit --json', startedAt: now - 9000, change: false },
        ]);
      });
      await p.page.focus('#pull');
      await shoot(p, `page-running-${size}.png`);
      await p.call('setRunning', []);
      // The pull ran in the start folder's workspace, the one shown.
      await p.call('loadResults', { results: [
        { id: 'ledger', ok: false, message: 'error: Your local changes to src/a.c would be overwritten by merge' },
        { id: 'anchor', ok: true, message: 'Fast-forward' },
      ] }, '');
      await p.call('actionFailed', '  pull failed: 1 of 6 repos could not be updated');
      await shoot(p, `page-failed-${size}.png`);
      // The end of a clone's output, about 64 KiB of it, as the host cuts a huge one.
      const end = Array.from({ length: 1425 }, (_, i) => `remote: Counting objects: ${i + 98576}/100000 <done>`).join('\n');
      await p.call('loadDetails', { actions: [
        { id: '12', kind: 'pull', workspace: '', command: 'workspace update', startedAt: Date.now() - 4000, durationMs: 3120,
          end: 'exit', exitCode: 1, signal: 0, output: 'Updating ledger...\nerror: Your local changes to src/a.c would be overwritten by merge\nAborting\n1 of 6 repos could not be updated' },
        { id: '9', kind: 'clone', workspace: 'orbit', command: 'workspace clone orbit', startedAt: Date.now() - 600000, durationMs: 95000,
          end: 'cancelled', exitCode: 0, signal: 15, output: end, outputCut: true, outputBytes: 8283750 },
        { id: '7', kind: 'status', workspace: '', command: 'workspace status --json', startedAt: Date.now() - 900000, durationMs: 420,
          end: 'exit', exitCode: 0, signal: 0, output: '' },
      ] });
      await shoot(p, `page-details-${size}.png`);
      if (p.errors.length) throw new Error('page errors: ' + p.errors.join('; '));
    }

    if (plain.errors.length || hosted.errors.length) throw new Error('page errors: ' + plain.errors.concat(hosted.errors).join('; '));
    for (const f of shots) console.log(f);
  } finally {
    await browser.close();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
