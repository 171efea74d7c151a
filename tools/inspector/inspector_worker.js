// The trace inspector's worker: the drawing core (lumevo_core.js, one fresh instance a
// worker, so one trace a worker) and everything that drives it. The trace is the user's own
// file mounted in the module's file system (WORKERFS), which the core reads in pieces of the
// reader's buffer: the file is never held whole. The page sends one request at a time and
// gets back what it shows: counts, pictures as RGBA bytes, the frame's commands, a pixel's
// history. What it keeps for the trace, the checkpoints and the counts, stays within the
// budget the page gives, whatever the trace's length.
//
// A compressed file (a .psxgpu.zst or .psxgpu.xz dump, or a compressed trace, told by its
// first bytes) is decompressed here first, in pieces, into a blob the browser keeps in its
// own store (on disk when it is large), which the core then reads like any file: the core's
// state, checkpoints included, stays in the module's memory. The decoders are maintained
// packages, pinned by tests/inspector's lock file and served beside the page: fzstd (zstd in
// JavaScript) and xz-decompress (xz-embedded in WebAssembly).
'use strict';

importScripts('lumevo_core.js', 'checkpoints.js', 'frame_counts.js', 'fzstd.js', 'xz-decompress.js');

const MAX_LISTED = 5000;   // commands of a frame sent to the page
const PROGRESS_FRAMES = 500;

let s = null;  // the trace of this worker

function u32(m, ptr, n) { return m.HEAPU32.slice(ptr >>> 2, (ptr >>> 2) + n); }
function i32(m, ptr, n) { return Array.from(m.HEAP32.subarray(ptr >>> 2, (ptr >>> 2) + n)); }
function text(m, ptr) { return m.UTF8ToString(ptr); }

const ZSTD_MAGIC = [0x28, 0xb5, 0x2f, 0xfd];
const XZ_MAGIC = [0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00];
const BLOB_PIECE = 4 * 1048576;

// fzstd's streaming decoder as a transform of a byte stream.
function zstdStream() {
  let d = null;
  return new TransformStream({
    start(c) { d = new fzstd.Decompress((chunk) => c.enqueue(chunk)); },
    transform(chunk) { d.push(chunk, false); },
    flush() { d.push(new Uint8Array(0), true); },
  });
}

// The file's bytes as the core reads them, and its compression ('' for none). A damaged or
// cut stream is refused with the offset in the decompressed stream where it failed, as the
// native tools refuse it.
async function decompressed(blob) {
  const first = new Uint8Array(await blob.slice(0, 6).arrayBuffer());
  const starts = (magic) => magic.every((b, i) => first[i] === b);
  const compression = starts(ZSTD_MAGIC) ? 'zstd' : starts(XZ_MAGIC) ? 'xz' : '';
  if (!compression) return { blob, compression };
  const decoded = compression === 'zstd' ? blob.stream().pipeThrough(zstdStream())
    : new self['xz-decompress'].XzReadableStream(blob.stream());
  // The pieces go into blobs of BLOB_PIECE bytes as they come, which the browser's store
  // holds: what this worker holds of them stays under one piece.
  const reader = decoded.getReader();
  const blobs = [];
  let pending = [], pendingBytes = 0, made = 0, head = '';
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (head.length < 11) head += String.fromCharCode(...value.subarray(0, 11 - head.length));
      made += value.length;
      pending.push(value);
      pendingBytes += value.length;
      if (pendingBytes >= BLOB_PIECE) {
        blobs.push(new Blob(pending));
        pending = [];
        pendingBytes = 0;
      }
    }
  } catch (err) {
    const kind = head.startsWith('PSXGPUDUMPv') ? 'dump' : 'trace';
    throw new Error(`${kind}: offset ${made}: ${compression} stream damaged or cut short (${err.message || err})`);
  }
  blobs.push(new Blob(pending));
  return { blob: new Blob(blobs), compression };
}

async function open({ blob: file, name, budget, interval }) {
  const { blob, compression } = await decompressed(file);
  const m = await createLumevoCore();
  m.FS.mkdir('/in');
  m.FS.mount(m.FS.filesystems.WORKERFS, { blobs: [{ name: 'trace', data: blob }] }, '/in');
  if (m.ccall('lumevo_trace_open', 'number', ['string'], ['/in/trace']) !== 0) throw new Error(text(m, m._lumevo_trace_error()));
  if (m._lumevo_core_start() !== 0) throw new Error('the core did not start');
  // The counts hold a fixed amount, made before the checkpoints take the rest of the budget.
  const counts = new FrameCounts();
  const checkpoints = new Checkpoints(m, budget - counts.bytes, interval);
  s = { m, checkpoints, frames: 0, position: 0, exact: true, played: 0, commands: [] };
  checkpoints.offer(0);
  // The whole trace once: the per-frame counts and the checkpoints.
  let fault = '';
  for (;;) {
    const played = m._lumevo_trace_play_frame();
    if (played !== 1) {
      if (played < 0) fault = text(m, m._lumevo_trace_error());
      break;
    }
    s.frames += 1;
    s.position = s.frames;
    counts.add(m.HEAPU32, m._lumevo_frame_counts() >>> 2);
    checkpoints.offer(s.frames);
    if (s.frames % PROGRESS_FRAMES === 0) postMessage({ progress: `playing ${name}: frame ${s.frames}` });
  }
  // Past the last blank the records after it have played too: not the last frame's state.
  s.exact = false;
  // The page keeps the chart's counts; the worker lets them go.
  const chart = counts.chart();
  // The header the page shows: the core's lines, and the compression undone here.
  const header = (compression ? `compression: ${compression} (decompressed in the page)\n` : '') +
    text(m, m._lumevo_trace_header());
  return [{ frames: s.frames, chart, fault, header, checkpoints: stats() }, [chart.buckets.buffer]];
}

function stats() {
  const c = s.checkpoints;
  // bytes: all the checkpoints hold; core: the core module's own memory; at: their frames;
  // played: the frames the last seek played after its checkpoint or from where it stood.
  return { count: c.list.length, bytes: c.bytes, core: s.m.HEAPU8.length, interval: c.interval,
    at: c.list.map((cp) => cp.frame), played: s.played };
}

// The core's state after `frame` blanks: played on from where the core stands when that is
// on the way and no checkpoint lies between, else from the nearest checkpoint before it.
function reach(frame) {
  if (!(s.exact && s.position <= frame && s.position >= s.checkpoints.nearest(frame).frame)) {
    s.position = s.checkpoints.restore(frame);
    s.exact = true;
  }
  s.played = 0;
  while (s.position < frame) {
    if (s.m._lumevo_trace_play_frame() !== 1) break;
    s.position += 1;
    s.played += 1;
  }
}

// What the page draws: the visible picture, the whole video memory, the display and drawing
// state in force.
function view() {
  const m = s.m;
  const picturePtr = m._lumevo_picture();
  const display = i32(m, m._lumevo_display(), 7);
  const shown = display[2] > 0 && display[3] > 0;
  const picture = shown ? m.HEAPU8.slice(picturePtr, picturePtr + display[2] * display[3] * 4) : new Uint8Array(0);
  const vramPtr = m._lumevo_vram_rgba();
  const vram = m.HEAPU8.slice(vramPtr, vramPtr + 1024 * 512 * 4);
  return [{ display, draw: i32(m, m._lumevo_draw_state(), 10), picture, vram }, [picture.buffer, vram.buffer]];
}

// The frame's commands from the core's log: names and words, the first MAX_LISTED of them.
function frameCommands(frame) {
  const m = s.m;
  // The log of frame 0 is the state before any frame: nothing ran in it.
  const n = frame === 0 ? 0 : m._lumevo_frame_command_count();
  const all = u32(m, m._lumevo_frame_commands(), n * 4);
  const first = m._lumevo_frame_words() >>> 2;
  const list = [];
  s.commands = [];
  for (let i = 0; i < n; i += 1) {
    const [at, len, op, source] = all.subarray(i * 4, i * 4 + 4);
    const name = text(m, m._lumevo_gp0_op_name(op));
    s.commands.push(`#${i} ${name}`);
    if (i < MAX_LISTED) list.push({ name, source, words: Array.from(m.HEAPU32.subarray(first + at, first + at + len)) });
  }
  return { count: n, listed: list, overflow: m._lumevo_frame_overflow() };
}

function show({ frame }) {
  reach(frame);
  const [v, transfer] = view();
  v.commands = frameCommands(frame);
  return [v, transfer];
}

// The frame start, then the commands up to the chosen one (or just before it).
function command({ frame, index, after }) {
  reach(frame - 1);
  for (let i = 0; i < index + (after ? 1 : 0); i += 1) if (s.m._lumevo_trace_play_command() !== 2) break;
  s.exact = false;
  const [v, transfer] = view();
  v.name = s.commands[index];
  return [v, transfer];
}

// The pixel's value after the frame and every command of the frame that changed it, found
// by playing the frame again one command at a time from its start.
function pixel({ frame, x, y, andView }) {
  const m = s.m;
  const read = () => m._lumevo_pixel(x, y);
  const changes = [];
  if (frame >= 1) {
    reach(frame - 1);
    let before = read();
    for (let i = 0; ; i += 1) {
      const played = m._lumevo_trace_play_command();
      const now = read();
      if (now !== before) changes.push([played === 2 ? s.commands[i] ?? `#${i}` : 'the blank', before, now]);
      before = now;
      if (played !== 2) break;
    }
    s.position = frame;
    s.exact = true;
  } else {
    reach(0);
  }
  const result = { value: read(), changes };
  if (!andView) return [result, []];
  const [v, transfer] = view();
  return [Object.assign(result, { view: v }), transfer];
}

const handlers = { open, show, command, pixel, stats: () => [stats(), []] };

// Requests come one at a time (the page waits for each answer); a fault is sent back as its
// message.
onmessage = async (e) => {
  const { id, op, args } = e.data;
  try {
    const [result, transfer] = await handlers[op](args);
    postMessage({ id, result }, transfer);
  } catch (err) {
    postMessage({ id, error: err.message });
  }
};
