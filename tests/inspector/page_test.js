// The inspector's page in headless Chromium, served with the WebAssembly core and the demo
// trace: the pictures it shows at chosen frames must hash as the native build's pictures of
// those frames (lumevo_inspector_hashes --pictures), a pixel's history must name the command
// that drew it, and a truncated trace must bring up the reader's line, as the native trace
// tool prints it, with the page still showing the trace before it.
// The same trace picked with the file input must show the same pictures. The trace exported
// as GPU dumps compressed with zstd and xz (by the native trace tool) opens with the same
// pictures, its header and information packets in the page's header; a zstd dump cut short
// is refused with the offset in the decompressed stream.
// The counts chart: its frame axis numbers frames evenly from 0 to the last, a click over a
// number shows that frame, the marker stands over the frame shown, and the legend's totals are
// the whole trace's, whatever the frame shown. A trace opened by address is named by the last
// segment of its path, percent-decoded.
// A trace of 1,000,000 blanks and nothing else: the memory the page and its worker hold for it
// (their JavaScript heaps and array buffers after a full collection, through the DevTools
// protocol, beside those for a trace of no frames) is no more than the status line says is
// held, which is within its budget; the chart draws buckets of frames and says so.
// Usage: node page_test.js CHROMIUM CORE_JS NATIVE_HASHES TRACE_TOOL TRACE OUT [SCREENSHOT]
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const { servePage, openBrowser, jsMemory, shownWorker } = require('./page_server');

const [chromium, corePath, nativeHashes, traceTool, tracePath, out, screenshot] =
  process.argv.slice(2).map((a) => path.resolve(a));
const FRAMES = [1, 60, 61, 120, 249];
// The order the page goes to them: back and forth, onto a checkpoint and just past one.
const SEEKS = [249, 120, 61, 1, 60];
// A pixel of the demo's first frame under the fan of lines and the copied square, and the
// commands that change it, in order: the clearing fill, the background quad, a line of the
// fan, the copy.
const PIXEL = { frame: 1, x: 253, y: 200, changedBy: ['#5 fill', '#10 Gouraud quad', '#39 line', '#48 copy'] };
// The numbers of the chart's frame axis for the demo's 249 frames.
const AXIS = [0, 50, 100, 150, 200, 249];
// Addresses given as ?trace=, as the server is asked for them, and the names the page shows:
// a space in a folder, a percent sign, and a segment that does not decode.
const NAMES = [
  ['traces/my%20trace.trace', '/traces/my%20trace.trace', 'my trace.trace'],
  ['100%2525.trace', '/100%25.trace', '100%.trace'],
  ['bad%25E0.trace', '/bad%E0.trace', 'bad%E0.trace'],
];
// The long trace of blanks, the frames a bucket of its chart holds (the fewest that fit it in
// the worker's 65,536 buckets), and what the heaps may hold besides what the status line
// counts: the collector's noise and the code and data of a page seen longer.
const BLANKS = 1000000, BLANKS_BUCKET = 16, ALLOWANCE = 4 << 20;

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

// The horizontal middle of an element on the page.
function middle(page, selector) {
  return page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return (r.left + r.right) / 2;
  }, selector);
}

// The frame axis's numbers and where each stands.
function axisNumbers(page) {
  return page.evaluate(() => [...document.querySelectorAll('#chartAxis span')].map((e) => {
    const r = e.getBoundingClientRect();
    return [Number(e.textContent), (r.left + r.right) / 2];
  }));
}

// Where the chart's canvas draws its gridlines, on its top row, which the counts never reach:
// the middle of each run of drawn pixels, on the page.
function gridlines(page) {
  return page.evaluate(() => {
    const c = document.getElementById('chart');
    const row = c.getContext('2d').getImageData(0, 0, c.width, 1).data;
    const left = c.getBoundingClientRect().left + c.clientLeft;
    const out = [];
    for (let x = 0; x < c.width; x += 1) {
      if (row[x * 4 + 3] === 0) continue;
      let end = x;
      while (end + 1 < c.width && row[(end + 1) * 4 + 3] !== 0) end += 1;
      out.push(left + (x + end + 1) / 2);
      x = end;
    }
    return out;
  });
}

const legendText = (page) => page.evaluate(() => document.getElementById('legend').textContent);

// The trace opened by address, once loaded: the bytes the status line says are held and its
// budget, and the memory of the page and of the trace's worker.
async function openedMemory(page, name) {
  await page.evaluate((n) => window.lumevoInspector.openUrl(n), name);
  const status = await page.evaluate(() => document.getElementById('status').textContent);
  const said = /; ([\d.]+) of ([\d.]+) MiB held/.exec(status);
  if (!said) throw new Error(`no memory in the status line: ${status}`);
  const sum = ({ heap, buffers }) => heap + buffers;
  return { status, held: Number(said[1]) * 1048576, budget: Number(said[2]) * 1048576,
    js: sum(await jsMemory(await page.createCDPSession())) + sum(await jsMemory(shownWorker(page).client)) };
}

function main() {
  fs.rmSync(out, { recursive: true, force: true });
  fs.mkdirSync(out, { recursive: true });
  const trace = fs.readFileSync(tracePath);
  // Cut inside a record: the header and a few bytes of the first one.
  const truncated = trace.subarray(0, 19);
  const truncatedPath = path.join(out, 'truncated.trace');
  fs.writeFileSync(truncatedPath, truncated);
  // The header alone, and the header with a blank's one byte for each frame.
  const emptyPath = path.join(out, 'empty.trace'), blanksPath = path.join(out, 'blanks.trace');
  fs.writeFileSync(emptyPath, trace.subarray(0, 16));
  fs.writeFileSync(blanksPath, Buffer.concat([trace.subarray(0, 16), Buffer.alloc(BLANKS, 10)]));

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

  const dumps = {};
  for (const name of ['demo.psxgpu.zst', 'demo.psxgpu.xz']) {
    dumps[name] = path.join(out, name);
    execFileSync(traceTool, ['export', tracePath, dumps[name]]);
  }
  dumps['cut.psxgpu.zst'] = path.join(out, 'cut.psxgpu.zst');
  fs.writeFileSync(dumps['cut.psxgpu.zst'], fs.readFileSync(dumps['demo.psxgpu.zst']).subarray(0, 100000));

  const traces = { 'demo.trace': tracePath, 'truncated.trace': truncatedPath, 'empty.trace': emptyPath,
    'blanks.trace': blanksPath, ...dumps };
  for (const [, served] of NAMES) traces[served.slice(1)] = tracePath;
  return servePage(corePath, traces).then(async (server) => {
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

      // The chart's frame axis: evenly spaced numbers over the chart, from its first frame to
      // its last; a click over each shows that frame, with the marker over the number.
      const axis = await axisNumbers(page);
      const chart = await page.evaluate(() => {
        const r = document.getElementById('chart').getBoundingClientRect();
        return { left: r.left, right: r.right, y: (r.top + r.bottom) / 2 };
      });
      const [x0, x1] = [axis[0][1], axis[axis.length - 1][1]];
      const at = (f) => x0 + ((x1 - x0) * f) / 249;
      check(JSON.stringify(axis.map(([f]) => f)) === JSON.stringify(AXIS) && chart.left < x0 && x1 < chart.right &&
        axis.every(([f, x]) => Math.abs(x - at(f)) < 1), `the frame axis over the chart: ${JSON.stringify(axis)}`);
      const grid = await gridlines(page);
      check(grid.length === axis.length && grid.every((x, i) => Math.abs(x - axis[i][1]) < 1),
        `the chart's gridlines under the numbers: ${grid.join(', ')}`);
      for (const [f, x] of axis) {
        await page.mouse.click(x, chart.y);
        await page.waitForFunction((n) => document.body.dataset.frame === String(n), { timeout: 30000 }, f);
        const marker = await middle(page, '#chartMarker');
        check(Math.abs(marker - x) < 1.5,
          `a click over frame ${f} on the axis shows it, the marker at ${marker}, the number at ${x}`);
      }
      // Seeks by other means move the marker too.
      for (const f of [120, 1]) {
        await page.evaluate((n) => window.lumevoInspector.seek(n), f);
        const marker = await middle(page, '#chartMarker');
        check(Math.abs(marker - at(f)) < 1.5, `the marker over frame ${f} of the axis: ${marker}, ${at(f)}`);
      }
      const legends = [await legendText(page)];
      await page.evaluate(() => window.lumevoInspector.seek(249));
      legends.push(await legendText(page));
      check(/^Totals over the whole trace \(249 frames\): polygons [1-9]\d* rectangles/.test(legends[0]) &&
        legends[1] === legends[0], `the legend's totals are the whole trace's, at frames 1 and 249: ${legends[0]}`);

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

      for (const [name, compression] of [['demo.psxgpu.zst', 'zstd'], ['demo.psxgpu.xz', 'xz']]) {
        const opened = await page.evaluate(async (n) => {
          await window.lumevoInspector.openUrl(n);
          return [window.lumevoInspector.frames(), document.getElementById('recording').textContent,
            document.getElementById('message').textContent];
        }, name);
        check(opened[0] === 249 && opened[2] === '', `${name} loaded, 249 frames: ${opened[2]}`);
        check(opened[1].includes(`compression: ${compression} (decompressed in the page)`) &&
          opened[1].includes('format: GPU dump version 1 revision 1') && opened[1].includes('GPU: version 2 with 1 MiB') &&
          opened[1].includes('comment: Lumevo '), `${name}'s header in the page: ${opened[1]}`);
        for (const frame of [249, 60]) {
          const shown = await pictureAt(page, frame);
          check(shown === reference[frame], `${name} frame ${frame}: the page's picture ${shown}, native ${reference[frame]}`);
        }
      }
      const cutMessage = await page.evaluate(async () => {
        await window.lumevoInspector.openUrl('cut.psxgpu.zst');
        return document.getElementById('message').textContent;
      });
      check(/^dump: offset \d+: zstd stream damaged or cut short \(/.test(cutMessage),
        `the cut zstd dump's message in the page: ${cutMessage}`);

      // The file picker hands the worker a File, read in pieces as the fetched Blob was.
      await page.evaluate(() => { document.body.dataset.state = 'picking'; });
      await (await page.$('#file')).uploadFile(tracePath);
      await page.waitForSelector('body[data-state="ready"]', { timeout: 120000 });
      const picked = [await page.evaluate(() => document.getElementById('name').textContent),
        await pictureAt(page, 249)];
      check(picked[0] === path.basename(tracePath) && picked[1] === reference[249],
        `the trace picked with the file input: ${picked.join(', ')}`);

      // Opened by address: the name is the path's last segment, decoded.
      for (const [address, , name] of NAMES) {
        await page.goto(`${server.base}/index.html?trace=${address}`);
        await page.waitForSelector('body[data-state="ready"]', { timeout: 120000 });
        const shown = await page.evaluate(() => [document.getElementById('name').textContent,
          window.lumevoInspector.frames()]);
        check(shown[0] === name && shown[1] === 249, `?trace=${address} is shown as ${shown[0]}`);
      }
      // The long trace against one of no frames, in the same page.
      const none = await openedMemory(page, 'empty.trace');
      const blanks = await openedMemory(page, 'blanks.trace');
      const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;
      check((await page.evaluate(() => window.lumevoInspector.frames())) === BLANKS &&
        blanks.held <= blanks.budget, `${BLANKS} blanks loaded: ${blanks.status}`);
      check(blanks.js - none.js <= blanks.held - none.held + ALLOWANCE,
        `the page and its worker hold ${mib(blanks.js - none.js)} more for them than for no frames, ` +
        `no more than the ${mib(blanks.held - none.held)} more the status line says and ${mib(ALLOWANCE)}`);
      const bucketed = await legendText(page);
      check(bucketed.includes(`(${BLANKS} frames)`) && bucketed.includes(`the most commands of a frame in each ` +
        `${BLANKS_BUCKET} frames`), `the chart of the blanks says its buckets: ${bucketed}`);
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
