// How fast the inspector's page seeks in a long trace, in headless Chromium: the page opens
// the trace (the first pass plays it all and takes the checkpoints), then goes to frames
// just before a checkpoint (the longest replays: one interval less a frame), to frames
// at pseudo-random, and steps forward frame by frame. Each seek is timed in the page from
// the call to the picture and the video memory drawn. Prints one line a measure.
// Usage: node seek_bench.js CHROMIUM CORE_JS TRACE
'use strict';
const fs = require('fs');
const path = require('path');
const { servePage, openBrowser } = require('./page_server');

const [chromium, corePath, tracePath] = process.argv.slice(2).map((a) => path.resolve(a));

function quantile(values, q) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.min(v.length - 1, Math.floor(q * v.length))];
}

async function main() {
  const server = await servePage(corePath, { 'long.trace': tracePath });
  const { browser, page } = await openBrowser(chromium);
  try {
    const started = Date.now();
    await page.goto(`${server.base}/index.html?trace=long.trace`);
    await page.waitForSelector('body[data-state="ready"]', { timeout: 0 });
    const loadSeconds = (Date.now() - started) / 1000;
    const r = await page.evaluate(async () => {
      const ins = window.lumevoInspector;
      const frames = ins.frames(), cps = await ins.checkpoints();
      const timed = async (f) => {
        const t = performance.now();
        await ins.seek(f);
        return performance.now() - t;
      };
      const worst = [], random = [], steps = [];
      // One interval less a frame after a checkpoint: the most a seek replays.
      for (let k = 1; k <= 20; k += 1) {
        const cp = Math.floor((k * frames) / 21 / cps.interval) * cps.interval;
        await timed(0);
        worst.push(await timed(Math.min(frames, cp + cps.interval - 1)));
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
    process.stdout.write(`trace: ${fs.statSync(tracePath).size} bytes, ${r.frames} frames\n`);
    process.stdout.write(`first pass: ${loadSeconds.toFixed(1)} s, ${(r.frames / loadSeconds).toFixed(0)} frames a second\n`);
    process.stdout.write(`checkpoints: ${r.cps.count}, one every ${r.cps.interval} frames, ` +
      `${(r.cps.bytes / 1048576).toFixed(1)} MiB\n`);
    line(`seek to one interval less a frame after a checkpoint`, r.worst);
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
