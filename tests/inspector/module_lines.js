// The page's module (lumevo_core.js) driven through its exports as a page drives it: the
// trace's bytes copied into the module's memory, the core started, the frames played, and at
// each snapshot frame the PSX plane read from the module's memory. Prints the lines of
// lumevo_inspector_hashes, hashed alike, so the two compare.
// Usage: node module_lines.js MODULE TRACE
'use strict';
const fs = require('fs');
const [modulePath, tracePath] = process.argv.slice(2);

// FNV-1a over the plane's bytes, 64 bits.
function planeHash(bytes) {
  let h = 0xcbf29ce484222325n;
  for (const b of bytes) h = BigInt.asUintN(64, (h ^ BigInt(b)) * 0x100000001b3n);
  return h.toString(16).padStart(16, '0');
}

require(modulePath)().then((m) => {
  const bytes = fs.readFileSync(tracePath);
  const at = m._malloc(bytes.length);
  m.HEAPU8.set(bytes, at);
  const loaded = m._lumevo_trace_load(at, bytes.length);
  m._free(at);
  if (loaded !== 0) throw new Error(m.UTF8ToString(m._lumevo_trace_error()));
  if (m._lumevo_core_start() !== 0) throw new Error('the core did not start');
  const vramBytes = 1024 * 512 * 2 * 2;  // both planes
  let played;
  while ((played = m._lumevo_trace_play_frame()) === 1) {
    if (m._lumevo_trace_frame_snapshots() === 0) continue;
    const vram = m._lumevo_vram();
    const d = m.HEAP32.subarray(m._lumevo_display() / 4, m._lumevo_display() / 4 + 7);
    process.stdout.write(`frame ${m._lumevo_frames()} vram ${planeHash(m.HEAPU8.subarray(vram, vram + vramBytes))} ` +
      `start ${d[0]},${d[1]} size ${d[2]}x${d[3]} 24bit ${d[4]} interlace ${d[5]} field ${d[6]}\n`);
  }
  if (played < 0) throw new Error(m.UTF8ToString(m._lumevo_trace_error()));
  process.stdout.write(`frames ${m._lumevo_frames()} mismatches ${m._lumevo_trace_mismatches()}\n`);
}).catch((e) => {
  process.stderr.write(`${e.message}\n`);
  process.exitCode = 1;
});
