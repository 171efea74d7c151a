// The inspector's page as the tests and the benchmark serve it: the page's files from
// tools/inspector, the WebAssembly core from the build and the traces given, on a free port
// of 127.0.0.1; and Debian's Chromium, headless, started by puppeteer-core (no download).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const puppeteer = require('puppeteer-core');

const pageDir = path.join(__dirname, '..', '..', 'tools', 'inspector');
const PAGE_FILES = [
  ['index.html', 'text/html'], ['inspector.css', 'text/css'], ['inspector.js', 'text/javascript'],
  ['inspector_worker.js', 'text/javascript'], ['checkpoints.js', 'text/javascript'],
  ['frame_counts.js', 'text/javascript'],
];

// The decompressors the page's worker loads, from this folder's node_modules (pinned by its
// lock file), served under the names the worker asks for.
const modules = path.join(__dirname, 'node_modules');
const DECODERS = {
  'fzstd.js': path.join(modules, 'fzstd', 'umd', 'index.js'),
  'xz-decompress.js': path.join(modules, 'xz-decompress', 'dist', 'package', 'xz-decompress.js'),
};

// Serves the page, `corePath` as lumevo_core.js and each trace under its name (name: path);
// resolves to { base, close }.
function servePage(corePath, traces) {
  const files = { '/lumevo_core.js': [corePath, 'text/javascript'] };
  for (const [name, file] of Object.entries(DECODERS)) files[`/${name}`] = [file, 'text/javascript'];
  for (const [name, type] of PAGE_FILES) files[`/${name}`] = [path.join(pageDir, name), type];
  for (const [name, file] of Object.entries(traces)) files[`/${name}`] = [file, 'application/octet-stream'];
  const server = http.createServer((req, res) => {
    const f = files[new URL(req.url, 'http://x').pathname];
    if (!f) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': f[1], 'Content-Length': fs.statSync(f[0]).size });
    fs.createReadStream(f[0]).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', resolve)).then(() => ({
    base: `http://127.0.0.1:${server.address().port}`,
    close: () => server.close(),
  }));
}

// The memory a page or its worker holds in JavaScript after a full collection, through the
// DevTools protocol: the heap's objects and the backing stores of its array buffers, in
// bytes. The core's WebAssembly memory is not among them (the status line says it apart).
async function jsMemory(session) {
  await session.send('HeapProfiler.collectGarbage');
  const u = await session.send('Runtime.getHeapUsage');
  return { heap: u.usedSize, buffers: u.backingStorageSize };
}

// The page's worker of the trace shown: the one the page started last (each trace gets its
// own, and the one before is stopped once the next has loaded).
function shownWorker(page) {
  const workers = page.workers();
  return workers[workers.length - 1];
}

// Headless Chromium with a page of the size the tests and the screenshot use.
async function openBrowser(chromium) {
  const args = ['--disable-gpu', '--force-color-profile=srgb'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, protocolTimeout: 0 });
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1500 });
  return { browser, page };
}

module.exports = { servePage, openBrowser, jsMemory, shownWorker };
