// The inspector's page in headless Chromium, served with the WebAssembly core and the demo
// trace: the pictures it shows at chosen frames must hash as the native build's pictures of
// those frames (lumevo_inspector_hashes --pictures), a pixel's history must name the command
// that drew it, and a truncated trace must bring up the reader's line, as the native trace
// tool prints it, with the page still showing the trace before it.
// The same trace picked with the file input must show the same pictures.
// Usage: node page_test.js CHROMIUM CORE_JS NATIVE_HASHES TRACE_TOOL TRACE OUT [SCREENSHOT]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { servePage, openBrowser } = require('./page_server');

const [chromium, corePath, nativeHashes, traceTool, tracePath, out, screenshot] =
  process.argv.slice(2).map((a) => path.resolve(a));
const FRAMES = [1, 60, 61, 120, 249];
// The order the page goes to them: back and forth, onto a checkpoint and just past one.
const SEEKS = [249, 120, 61, 1, 60];
// A pixel of the demo's first frame under the fan of lines and the copied square, and the
// commands that change it, in order: the clearing fill, the background quad, a line of the
// fan, the copy.
const PIXEL = { frame: 1, x: 253, y: 200, changedBy: ['#5 fill', '#10 Gouraud quad', '#39 line', '#48 copy'] };

function check(ok, what) {
  if (!ok) throw new Error(what);
  process.stdout.write(`ok: ${what}\n`);
}

// The page's picture canvas after a seek to `frame`: its size and the FNV-1a hash of its RGBA
// bytes, as lumevo_inspector_hashes prints the native picture's.
function pictureAt(page, frame) {
  return page.evaluate(async (f) => {
    await window.lumevoInspector.seek(f);
    const c = document.getElementById('picture');
    const bytes = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let h = 0xcbf29ce484222325n;
    for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
    return `${c.width}x${c.height} ${h.toString(16).padStart(16, '0')}`;
  }, frame);
}

function main() {
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  const trace = fs.readFileSync(tracePath);
  // Cut inside a record: the header and a few bytes of the first one.
  const truncated = trace.subarray(0, 19);
  const truncatedPath = path.join(out, 'truncated.trace');
  fs.writeFileSync(truncatedPath, truncated);

  const reference = {};
  const lines = execFileSync(nativeHashes, ['--pictures', FRAMES.join(','), tracePath], { cwd: out }).toString();
  for (const m of lines.matchAll(/^picture (\d+) size (\d+x\d+) hash ([0-9a-f]{16})$/gm)) reference[m[1]] = `${m[2]} ${m[3]}`;
  check(FRAMES.every((f) => reference[f]), `native pictures of frames ${FRAMES.join(', ')}`);
  let refusal = '';
  try {
    execFileSync(traceTool, ['info', truncatedPath], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (e) {
    refusal = e.stderr.toString().trim();
  }
  check(/offset \d+/.test(refusal), `the native refusal of the truncated trace: ${refusal}`);

  return servePage(corePath, { 'demo.trace': tracePath, 'truncated.trace': truncatedPath }).then(async (server) => {
    const { browser, page } = await openBrowser(chromium);
    try {
      const errors = [];
      page.on('pageerror', (e) => errors.push(e.message));
      await page.goto(`${server.base}/index.html?trace=demo.trace`);
      await page.waitForSelector('body[data-state="ready"]', { timeout: 120000 });
      check((await page.evaluate(() => window.lumevoInspector.frames())) === 249, 'the demo trace loaded, 249 frames');

      const cps = await page.evaluate(() => window.lumevoInspector.checkpoints());
      check(cps.count === 5 && cps.interval === 60, `checkpoints at frames 0, 60, ..., 240: ${JSON.stringify(cps)}`);
      // Forward past checkpoints, and back: each seek plays from the checkpoint just before
      // its frame, or on from where the core stands when that is nearer.
      const played = await page.evaluate(async () => {
        const ins = window.lumevoInspector, out = [];
        for (const f of [249, 130, 125, 179, 181, 1]) {
          await ins.seek(f);
          out.push((await ins.checkpoints()).played);
        }
        return out;
      });
      check(JSON.stringify(played) === JSON.stringify([9, 10, 5, 54, 1, 1]),
        `frames played by the seeks to 249, 130, 125, 179, 181, 1: ${played.join(', ')}`);
      // Frames out of order, so that the seeks back go through the checkpoints.
      for (const frame of SEEKS) {
        const shown = await pictureAt(page, frame);
        check(shown === reference[frame], `frame ${frame}: the page's picture ${shown}, native ${reference[frame]}`);
      }

      const history = await page.evaluate(async (p) => {
        await window.lumevoInspector.seek(p.frame);
        await window.lumevoInspector.inspectPixel(p.x, p.y);
        return [...document.querySelectorAll('#history li')].map((li) => li.textContent);
      }, PIXEL);
      const changedBy = history.map((line) => line.split(':')[0]);
      check(JSON.stringify(changedBy) === JSON.stringify(PIXEL.changedBy),
        `pixel ${PIXEL.x},${PIXEL.y} of frame ${PIXEL.frame} changed by ${PIXEL.changedBy.join(', ')}: ${history.join(' | ')}`);

      if (screenshot) await page.screenshot({ path: screenshot });

      const message = await page.evaluate(async () => {
        await window.lumevoInspector.openUrl('truncated.trace');
        return document.getElementById('message').textContent;
      });
      check(message === refusal, `the truncated trace's message in the page: ${message}`);
      const still = await page.evaluate(async () => {
        await window.lumevoInspector.seek(10);
        return [window.lumevoInspector.frames(), document.body.dataset.frame];
      });
      check(still[0] === 249 && still[1] === '10', 'the page still shows the demo trace and seeks');

      // The file picker hands the worker a File, read in pieces as the fetched Blob was.
      await page.evaluate(() => { document.body.dataset.state = 'picking'; });
      await (await page.$('#file')).uploadFile(tracePath);
      await page.waitForSelector('body[data-state="ready"]', { timeout: 120000 });
      const picked = [await page.evaluate(() => document.getElementById('name').textContent),
        await pictureAt(page, 249)];
      check(picked[0] === path.basename(tracePath) && picked[1] === reference[249],
        `the trace picked with the file input: ${picked.join(', ')}`);
      check(errors.length === 0, `no script errors ${errors.join('; ')}`);
    } finally {
      await browser.close();
      server.close();
    }
  });
}

main().catch((e) => {
  process.stderr.write(`${e.stack || e.message}\n`);
  process.exitCode = 1;
});
