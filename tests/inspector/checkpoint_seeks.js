// The page's checkpoints (tools/inspector/checkpoints.js) on the page's module, as its
// worker uses them: the trace opened by path from the module's file system (read in pieces),
// played once with a checkpoint offered after every frame under a budget small enough that
// the list is thinned, then frames reached by restoring the nearest checkpoint and playing
// on, in an order that goes back and forth. Every frame reached must hold the video memory
// (both planes), the display state and the drawing state of the first pass.
// Usage: node checkpoint_seeks.js MODULE CHECKPOINTS_JS TRACE BUDGET_BYTES INTERVAL
'use strict';
const fs = require('fs');
const [modulePath, checkpointsPath, tracePath, budgetText, intervalText] = process.argv.slice(2);
const Checkpoints = require(checkpointsPath);

// FNV-1a over 32-bit words, for comparing states within the run.
function hashWords(words, h = 0x811c9dc5) {
  for (let i = 0; i < words.length; i += 1) h = Math.imul(h ^ words[i], 0x01000193) >>> 0;
  return h;
}

function state(m) {
  const vram = m._lumevo_vram() >>> 2;
  let h = hashWords(m.HEAPU32.subarray(vram, vram + (1024 * 512 * 2 * 2) / 4));
  h = hashWords(m.HEAP32.subarray(m._lumevo_display() >>> 2, (m._lumevo_display() >>> 2) + 7), h);
  h = hashWords(m.HEAP32.subarray(m._lumevo_draw_state() >>> 2, (m._lumevo_draw_state() >>> 2) + 10), h);
  return h;
}

require(modulePath)().then((m) => {
  m.FS.writeFile('/seek.trace', fs.readFileSync(tracePath));
  if (m.ccall('lumevo_trace_open', 'number', ['string'], ['/seek.trace']) !== 0)
    throw new Error(m.UTF8ToString(m._lumevo_trace_error()));
  if (m._lumevo_core_start() !== 0) throw new Error('the core did not start');
  const firstInterval = Number(intervalText);
  const cps = new Checkpoints(m, Number(budgetText), firstInterval);
  const states = [state(m)];
  cps.offer(0);
  while (m._lumevo_trace_play_frame() === 1) {
    states.push(state(m));
    cps.offer(states.length - 1);
  }
  const frames = states.length - 1;
  const thinned = cps.interval > firstInterval;

  // Back and forth: the end, the start, every frame near the checkpoints, then a fixed
  // pseudo-random walk.
  const order = [frames, 0, 1, frames - 1];
  for (const cp of cps.list) order.push(cp.frame + 1, cp.frame, Math.max(0, cp.frame - 1));
  let seed = 12345;
  for (let i = 0; i < 40; i += 1) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    order.push(seed % (frames + 1));
  }
  let bad = 0, replayed = 0;
  for (const frame of order) {
    let at = cps.restore(frame);
    for (; at < frame; at += 1) {
      if (m._lumevo_trace_play_frame() !== 1) break;
      replayed += 1;
    }
    if (at !== frame || state(m) !== states[frame]) {
      bad += 1;
      process.stdout.write(`frame ${frame}: not the state of the first pass\n`);
    }
  }
  process.stdout.write(`frames ${frames} checkpoints ${cps.list.length} interval ${cps.interval} ` +
    `bytes ${cps.bytes} budget ${budgetText} seeks ${order.length} replayed ${replayed} mismatches ${bad}\n`);
  if (!thinned) throw new Error('the budget never thinned the checkpoints');
  if (cps.bytes > Number(budgetText) && cps.list.length > 1) throw new Error('the checkpoints hold more than the budget');
  if (bad) process.exitCode = 1;
}).catch((e) => {
  process.stderr.write(`${e.message}\n`);
  process.exitCode = 1;
});
