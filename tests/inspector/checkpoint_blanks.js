// A trace of many frames and little else, under the page's checkpoints and counts as its
// worker keeps them (tools/inspector/checkpoints.js, frame_counts.js), on the page's module
// under Node: FRAMES vertical blanks with a small fill every FILL_EVERY frames, so that the
// frames differ in video memory as well as in the reader's place.
//
// For each budget of the table: the first pass over the trace with checkpoints offered after
// every frame, then
// - what they and the counts hold, as they count it, is within the budget, and the memory
//   Node holds for them (its heap and array buffers after a full collection) is no more than
//   that, beside a small allowance for the core's own buffers: every table is counted;
// - every frame reached through them (the frames about each checkpoint, the ends, frames at
//   pseudo-random, back and forth) holds what a second core playing the trace straight held
//   at that frame: both planes of video memory, the display and drawing state, the frames
//   played and the reader's offset;
// - each such seek kept the bound: at most `interval` frames played, or fewer than
//   `interval` * WORK_PER_FRAME units of work before the frame sought.
// Usage: node --expose-gc checkpoint_blanks.js MODULE CHECKPOINTS_JS FRAME_COUNTS_JS FRAMES
'use strict';
const [modulePath, checkpointsPath, countsPath, framesText] = process.argv.slice(2);
const createCore = require(modulePath);
const Checkpoints = require(checkpointsPath);
const FrameCounts = require(countsPath);

const FRAMES = Number(framesText);
const FILL_EVERY = 7919;
const INTERVAL = 60;  // the page's first interval
// The budgets: the page's own, and one small enough that the checkpoints are thinned.
const BUDGETS = [{ budget: 384 << 20, thinned: false }, { budget: 3 << 20, thinned: true }];
// Array buffers of the core's own beside its memory (its file system's, the runtime's), which
// do not grow with the trace, and the collector's noise.
const ALLOWANCE = 4 << 20;

// The trace: the header, then a blank a frame and, after every FILL_EVERY-th blank, a fill of
// a 16 x 16 square whose place and colour follow its number.
function blankTrace() {
  const fills = Math.floor(FRAMES / FILL_EVERY);
  const bytes = new Uint8Array(16 + FRAMES + fills * 17);
  const view = new DataView(bytes.buffer);
  bytes.set(Buffer.from('LMVTRACE'));
  view.setUint32(8, 1, true);
  let at = 16;
  for (let f = 1; f <= FRAMES; f += 1) {
    if (f % FILL_EVERY === 0) {
      const k = f / FILL_EVERY, x = (k * 16) % 1024, y = (Math.floor((k * 16) / 1024) * 16) % 512;
      bytes[at] = 2;  // GP0 words
      view.setUint32(at + 1, 3, true);
      view.setUint32(at + 5, (0x02 << 24) | ((k * 0x3f5a7) & 0xffffff), true);
      view.setUint32(at + 9, (y << 16) | x, true);
      view.setUint32(at + 13, (16 << 16) | 16, true);
      at += 17;
    }
    bytes[at] = 10;  // vertical blank
    at += 1;
  }
  return bytes;
}

function hashWords(words, h = 0x811c9dc5) {
  for (let i = 0; i < words.length; i += 1) h = Math.imul(h ^ words[i], 0x01000193) >>> 0;
  return h;
}

// What a frame holds that a seek must put back.
function state(m) {
  const at = (ptr, n) => m.HEAP32.subarray(ptr >>> 2, (ptr >>> 2) + n);
  const vram = m._lumevo_vram() >>> 2;
  let h = hashWords(m.HEAPU32.subarray(vram, vram + (1024 * 512 * 2 * 2) / 4));
  h = hashWords(at(m._lumevo_display(), 7), h);
  h = hashWords(at(m._lumevo_draw_state(), 10), h);
  return hashWords([m._lumevo_frames(), m._lumevo_trace_offset()], h);
}

async function startedCore(trace) {
  const m = await createCore();
  m.FS.writeFile('/blanks.trace', trace);
  if (m.ccall('lumevo_trace_open', 'number', ['string'], ['/blanks.trace']) !== 0)
    throw new Error(m.UTF8ToString(m._lumevo_trace_error()));
  if (m._lumevo_core_start() !== 0) throw new Error('the core did not start');
  return m;
}

// Node's heap and array buffers once the collector has run to the end.
async function held() {
  for (let i = 0; i < 3; i += 1) {
    global.gc();
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const u = process.memoryUsage();
  return u.heapUsed + u.arrayBuffers;
}

const mib = (bytes) => `${(bytes / 1048576).toFixed(2)} MiB`;
let failures = 0;
function check(ok, what) {
  process.stdout.write(`${ok ? 'ok' : 'FAILED'}: ${what}\n`);
  if (!ok) failures += 1;
}

async function run(trace, { budget, thinned }) {
  const m = await startedCore(trace);
  const before = await held();
  // As the worker keeps them: the counts' fixed share first, the checkpoints the rest.
  const counts = new FrameCounts();
  const cps = new Checkpoints(m, budget - counts.bytes, INTERVAL);
  cps.offer(0);
  let frames = 0;
  while (m._lumevo_trace_play_frame() === 1) {
    frames += 1;
    counts.add(m.HEAPU32, m._lumevo_frame_counts() >>> 2);
    cps.offer(frames);
  }
  const growth = (await held()) - before;
  const claimed = cps.bytes + counts.bytes;
  const name = `budget ${mib(budget)}`;
  check(frames === FRAMES, `${name}: ${frames} frames played`);
  check(claimed <= budget, `${name}: ${cps.list.length} checkpoints (interval ${cps.interval}) and the counts ` +
    `hold ${mib(claimed)}, within the budget`);
  check(growth <= claimed + ALLOWANCE, `${name}: Node holds ${mib(growth)} more after the first pass, ` +
    `no more than the ${mib(claimed)} counted and ${mib(ALLOWANCE)}`);
  check((cps.interval > INTERVAL) === thinned, `${name}: ${thinned ? '' : 'not '}thinned`);

  // The frames to reach, and what a core playing straight holds at each, with the work played
  // up to every frame (its bytes, and COMMAND_WORK for each command).
  const targets = [FRAMES, 0, 1, FRAMES - 1];
  for (const cp of cps.list) targets.push(cp.frame + 1, cp.frame, cp.frame - 1);
  let seed = 12345;
  for (let i = 0; i < 40; i += 1) {
    seed = (Math.imul(seed, 1103515245) + 12345) >>> 0;
    targets.push(seed % (FRAMES + 1));
  }
  const order = targets.filter((f) => f >= 0 && f <= FRAMES);
  const wanted = new Set(order);
  const straight = await startedCore(trace);
  const expected = new Map();
  const work = new Float64Array(FRAMES + 1);
  let commands = 0;
  for (let f = 0; ; f += 1) {
    work[f] = straight._lumevo_trace_offset() + Checkpoints.COMMAND_WORK * commands;
    if (wanted.has(f)) expected.set(f, state(straight));
    if (f === FRAMES || straight._lumevo_trace_play_frame() !== 1) break;
    commands += straight._lumevo_frame_command_count() + straight._lumevo_frame_overflow();
  }

  const span = cps.interval * Checkpoints.WORK_PER_FRAME;
  if (!Number.isFinite(span) || !Number.isFinite(Checkpoints.COMMAND_WORK)) throw new Error('the checkpoints give no bound');
  let wrong = 0, unbounded = 0, longest = 0;
  for (const frame of order) {
    const from = cps.restore(frame);
    let at = from;
    for (; at < frame; at += 1) if (m._lumevo_trace_play_frame() !== 1) break;
    if (at !== frame || state(m) !== expected.get(frame)) {
      wrong += 1;
      process.stdout.write(`frame ${frame}: not the frame played straight\n`);
    }
    if (frame - from > cps.interval && work[frame - 1] - work[from] >= span) {
      unbounded += 1;
      process.stdout.write(`frame ${frame}: ${frame - from} frames and ${work[frame - 1] - work[from]} units of work ` +
        `from the checkpoint at ${from}\n`);
    }
    longest = Math.max(longest, frame - from);
  }
  check(wrong === 0, `${name}: ${order.length} frames reached through the checkpoints, each the frame played straight`);
  check(unbounded === 0, `${name}: each seek within the bound (the longest played ${longest} frames)`);
}

(async () => {
  const trace = blankTrace();
  for (const b of BUDGETS) await run(trace, b);
  if (failures) process.exitCode = 1;
})().catch((e) => {
  process.stderr.write(`${e.stack || e.message}\n`);
  process.exitCode = 1;
});
