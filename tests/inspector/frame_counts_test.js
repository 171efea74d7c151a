// The worker's per-frame counts (tools/inspector/frame_counts.js) for traces of every length
// about its bucketing: what it holds does not grow with the frames added, a bucket is one
// frame while they fit and twice as many frames each time they do not, each bucket holds the
// most of each kind among its frames and the totals are the sums over them all, checked
// against the counts themselves (six pseudo-random numbers a frame).
// Usage: node frame_counts_test.js FRAME_COUNTS_JS
'use strict';
const FrameCounts = require(process.argv[2]);

const KINDS = 6;
// capacity, frames: none, one, about the first bucketing and the later ones, and at the
// page's capacity a trace of 5,000,000 frames.
const CASES = [
  [8, 0], [8, 1], [8, 7], [8, 8], [8, 9], [8, 16], [8, 17], [8, 33], [8, 1000],
  [1 << 16, 249], [1 << 16, 1 << 16], [1 << 16, (1 << 16) + 1], [1 << 16, 5000000],
];

// A frame's counts: mostly small, now and then large, at times none.
function countsOf(frame) {
  const out = new Uint32Array(KINDS);
  let h = Math.imul(frame + 1, 0x9e3779b1) >>> 0;
  for (let k = 0; k < KINDS; k += 1) {
    h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d) >>> 0;
    out[k] = h % 7 === 0 ? h % 5000 : h % 4 === 0 ? 0 : h % 40;
  }
  return out;
}

let failures = 0;
function check(ok, what) {
  process.stdout.write(`${ok ? 'ok' : 'FAILED'}: ${what}\n`);
  if (!ok) failures += 1;
}

for (const [capacity, frames] of CASES) {
  const counts = new FrameCounts(capacity);
  const bytes = counts.bytes;
  const totals = new Array(KINDS).fill(0);
  for (let f = 0; f < frames; f += 1) {
    const c = countsOf(f);
    c.forEach((n, k) => { totals[k] += n; });
    counts.add(c, 0);
  }
  let width = 1;
  while (frames > capacity * width) width *= 2;
  const chart = counts.chart();
  const used = Math.ceil(frames / width);
  // Each bucket against the most of its frames' counts.
  let wrong = 0;
  for (let b = 0; b < used; b += 1) {
    const most = new Array(KINDS).fill(0);
    for (let f = b * width; f < Math.min((b + 1) * width, frames); f += 1) countsOf(f).forEach((n, k) => { most[k] = Math.max(most[k], n); });
    for (let k = 0; k < KINDS; k += 1) if (chart.buckets[b * KINDS + k] !== most[k]) wrong += 1;
  }
  const name = `${frames} frames in ${capacity} buckets`;
  check(counts.bytes === bytes && bytes <= capacity * KINDS * 4 + 1024, `${name}: ${counts.bytes} bytes held, as many as empty`);
  check(chart.frames === frames && chart.width === width && chart.buckets.length === used * KINDS,
    `${name}: ${chart.buckets.length / KINDS} buckets of ${chart.width} frames`);
  check(wrong === 0, `${name}: each bucket the most of its frames`);
  check(JSON.stringify(chart.totals) === JSON.stringify(totals), `${name}: the totals ${chart.totals.join(', ')}`);
}
if (failures) process.exitCode = 1;
