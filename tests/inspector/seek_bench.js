// How fast the inspector's page loads and seeks a long trace in headless Chromium, and what
// memory it holds: the page opens the trace (the first pass plays it all and takes the
// checkpoints), then goes to the frames just before each checkpoint (the longest replays), to
// frames at pseudo-random, and steps forward frame by frame. Each seek is timed in the page
// from the call to the picture and the video memory drawn. The memory: the JavaScript heaps
// of the page and of its worker after loading, each with the backing stores of its array
// buffers (not the core's WebAssembly memory), through the DevTools protocol; and the
// proportional set size of all of Chromium's processes, at its peak while loading (sampled
// every half second) and once loaded. Prints one line a measure.
// Usage: node seek_bench.js CHROMIUM CORE_JS TRACE
'use strict';
const fs = require('fs');
const path = require('path');
const { servePage, openBrowser, jsMemory, shownWorker } = require('./page_server');

const [chromium, corePath, tracePath] = process.argv.slice(2).map((a) => path.resolve(a));

function quantile(values, q) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor(q * v.length))];
}

// The proportional set size of a process and all its descendants, in bytes (0 for a process
// that has gone meanwhile).
function treePss(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (e) {
      // gone since the listing
    }
  }
  let total = 0;
  const todo = [root];
  while (todo.length) {
    const pid = todo.pop();
    todo.push(...(children.get(pid) ?? []));
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'));
      if (m) total += Number(m[1]) * 1024;
    } catch (e) {
      // gone since the listing
    }
  }
  return total;
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

async function main() {
  const server = await servePage(corePath, { 'long.trace': tracePath });
  const { browser, page } = await openBrowser(chromium);
  try {
    const chromiumPid = browser.process().pid;
    let peak = 0;
    const sampler = setInterval(() => { peak = Math.max(peak, treePss(chromiumPid)); }, 500);
    const started = Date.now();
    await page.goto(`${server.base}/index.html?trace=long.trace`);
    await page.waitForSelector('body[data-state="ready"]', { timeout: 0 });
    const loadSeconds = (Date.now() - started) / 1000;
    clearInterval(sampler);
    const pageMemory = await jsMemory(await page.createCDPSession());
    const workerMemory = await jsMemory(shownWorker(page).client);
    const loaded = treePss(chromiumPid);
    peak = Math.max(peak, loaded);
    const status = await page.evaluate(() => document.getElementById('status').textContent);

    const r = await page.evaluate(async () => {
      const ins = window.lumevoInspector;
      const frames = ins.frames(), cps = await ins.checkpoints();
      const timed = async (f) => {
        const t = performance.now();
        await ins.seek(f);
        return performance.now() - t;
      };
      const worst = [], random = [], steps = [];
      // The frame before a checkpoint plays the most from the one before it: twenty of them,
      // spread over the trace (the end of the trace stands for the checkpoint after the last).
      const before = [...cps.at.slice(1), frames + 1].map((f) => f - 1);
      for (let k = 1; k <= 20; k += 1) {
        await timed(0);
        worst.push(await timed(before[Math.floor(((k - 1) * before.length) / 20)]));
      }
      let seed = 7;
      for (let k = 0; k < 40; k += 1) {
        seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
        random.push(await timed(seed % (frames + 1)));
      }
      await timed(frames >> 1);
      for (let k = 1; k <= 20; k += 1) steps.push(await timed((frames >> 1) + k));
      return { frames, cps, worst, random, steps };
    });
    const ms = (v) => `${v.toFixed(0)} ms`;
    const line = (what, v) =>
      process.stdout.write(`${what}: median ${ms(quantile(v, 0.5))}, worst ${ms(Math.max(...v))} (${v.length} seeks)\n`);
    const bytes = fs.statSync(tracePath).size;
    process.stdout.write(`trace: ${path.basename(tracePath)}, ${bytes} bytes, ${r.frames} frames\n`);
    process.stdout.write(`first pass: ${loadSeconds.toFixed(1)} s, ${(r.frames / loadSeconds).toFixed(0)} frames a second, ` +
      `${mib(bytes / loadSeconds)} a second\n`);
    process.stdout.write(`memory once loaded: page ${mib(pageMemory.heap)} heap + ${mib(pageMemory.buffers)} buffers, ` +
      `worker ${mib(workerMemory.heap)} heap + ${mib(workerMemory.buffers)} buffers; Chromium's processes ` +
      `${mib(loaded)} (peak while loading ${mib(peak)})\n`);
    process.stdout.write(`status line: ${status}\n`);
    process.stdout.write(`checkpoints: ${r.cps.count}, at least ${r.cps.interval} frames apart\n`);
    line('seek to the frame before a checkpoint', r.worst);
    line('seek to a frame at random', r.random);
    line('step to the next frame', r.steps);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  process.stderr.write(`${e.stack || e.message}\n`);
  process.exitCode = 1;
});
