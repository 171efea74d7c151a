// The trace inspector: a trace played by the drawing core (lumevo_core.js, one fresh
// instance a trace) and shown frame by frame. The core does the playing, the pictures and
// the counting; this file reads the file in pieces into the core, keeps checkpoints of the
// core's memory so that a seek replays at most one interval, and shows what the core
// reports. Nothing from a trace reaches the page other than as text (textContent) or pixels.
'use strict';

(() => {
  const PIECE_BYTES = 1 << 20;     // the file is read and copied into the core this much at a time
  const FIRST_INTERVAL = 60;       // frames between checkpoints, doubled when the list is thinned
  const MAX_CHECKPOINTS = 12;      // each holds the core's memory (the trace's bytes left out)
  const MAX_LISTED = 5000;         // commands listed for a frame
  const VRAM_W = 1024, VRAM_H = 512;
  const GROUPS = [
    ['polygons', '#d33'], ['rectangles, sprites', '#27c'], ['lines', '#2a2'],
    ['fills', '#c90'], ['copies', '#93c'], ['uploads', '#555'],
  ];
  const BLEND = ['average', 'add', 'subtract', 'add quarter'];
  const DEPTH = ['4-bit', '8-bit', '15-bit', '15-bit'];

  const $ = (id) => document.getElementById(id);
  let session = null;   // the trace shown
  let busy = Promise.resolve();

  // One operation on the core at a time: loads, seeks and replays of a frame queue up.
  function serial(task) {
    const run = busy.then(task);
    busy = run.catch(() => {});
    return run;
  }

  function setStatus(text) { $('status').textContent = text; }

  function showMessage(text) {
    const m = $('message');
    m.textContent = text;
    m.hidden = !text;
    document.body.dataset.message = text ? 'shown' : '';
  }

  // ---- the core's memory ----------------------------------------------------------------

  function u32(m, ptr, n) { return m.HEAPU32.slice(ptr >>> 2, (ptr >>> 2) + n); }
  function i32(m, ptr, n) { return m.HEAP32.slice(ptr >>> 2, (ptr >>> 2) + n); }
  function text(m, ptr) { return m.UTF8ToString(ptr); }

  // A checkpoint: the whole memory of the module but the trace's bytes (which never change
  // once loaded), so that every state the core keeps (video memory, drawing and display
  // state, the reader's place in the trace, the RAM image) comes back exactly.
  function snapshot(s) {
    const heap = s.m.HEAPU8;
    return { frame: s.position, head: heap.slice(0, s.traceAt), tail: heap.slice(s.traceAt + s.traceSize) };
  }

  function restore(s, cp) {
    const heap = s.m.HEAPU8;
    heap.set(cp.head, 0);
    heap.set(cp.tail, s.traceAt + s.traceSize);
    s.position = cp.frame;
    s.exact = true;
  }

  function addCheckpoint(s) {
    s.checkpoints.push(snapshot(s));
    if (s.checkpoints.length <= MAX_CHECKPOINTS) return;
    s.interval *= 2;
    s.checkpoints = s.checkpoints.filter((cp) => cp.frame % s.interval === 0);
  }

  // ---- loading --------------------------------------------------------------------------

  async function load(blob, name) {
    showMessage('');
    setStatus(`reading ${name}`);
    document.body.dataset.state = 'loading';
    const m = await createLumevoCore();
    const size = blob.size;
    const at = m._lumevo_trace_reserve(size);
    if (at === 0 && size !== 0) throw new Error(`no room for a trace of ${size} bytes`);
    for (let offset = 0; offset < size; offset += PIECE_BYTES) {
      const piece = new Uint8Array(await blob.slice(offset, offset + PIECE_BYTES).arrayBuffer());
      m.HEAPU8.set(piece, at + offset);
      setStatus(`reading ${name}: ${Math.min(size, offset + PIECE_BYTES)} of ${size} bytes`);
    }
    if (m._lumevo_trace_check() !== 0) throw new Error(text(m, m._lumevo_trace_error()));
    if (m._lumevo_core_start() !== 0) throw new Error('the core did not start');

    const s = {
      m, name, traceAt: at, traceSize: size, frames: 0, position: 0, exact: true,
      counts: [], checkpoints: [], interval: FIRST_INTERVAL, fault: '',
    };
    addCheckpoint(s);
    // The whole trace once: the per-frame counts and the checkpoints.
    for (;;) {
      const played = m._lumevo_trace_play_frame();
      if (played !== 1) {
        if (played < 0) s.fault = text(m, m._lumevo_trace_error());
        break;
      }
      s.frames += 1;
      s.position = s.frames;
      s.counts.push(u32(m, m._lumevo_frame_counts(), GROUPS.length));
      if (s.frames % s.interval === 0) addCheckpoint(s);
      if (s.frames % 50 === 0) {
        setStatus(`playing ${name}: frame ${s.frames}`);
        await new Promise((r) => setTimeout(r));
      }
    }
    // Past the last blank the records after it have played too: not the last frame's state.
    s.exact = false;
    return s;
  }

  async function open(blob, name) {
    try {
      const s = await load(blob, name);
      session = s;
      $('name').textContent = name;
      $('player').hidden = false;
      $('drop').hidden = true;
      $('slider').max = String(s.frames);
      drawChart();
      show(Math.min(s.frames, 1));
      if (s.fault) showMessage(s.fault);
      setStatus(`${s.frames} frames`);
      document.body.dataset.state = 'ready';
    } catch (e) {
      showMessage(e.message);
      setStatus(session ? `${session.frames} frames` : '');
      document.body.dataset.state = session ? 'ready' : 'empty';
    }
  }

  // ---- seeking --------------------------------------------------------------------------

  // The core's state after `frame` blanks, from the nearest checkpoint at or before it.
  function reach(s, frame) {
    if (!(s.exact && s.position <= frame)) {
      let best = s.checkpoints[0];
      for (const cp of s.checkpoints) if (cp.frame <= frame && cp.frame > best.frame) best = cp;
      restore(s, best);
    }
    while (s.position < frame) {
      if (s.m._lumevo_trace_play_frame() !== 1) break;
      s.position += 1;
    }
  }

  function show(frame) {
    const s = session;
    if (!s) return;
    frame = Math.max(0, Math.min(s.frames, frame | 0));
    reach(s, frame);
    s.shown = frame;
    s.chosen = -1;
    $('slider').value = String(frame);
    $('frame').textContent = `frame ${frame} / ${s.frames}`;
    listCommands(s);
    render(s, `after frame ${frame}`);
    $('history').textContent = '';
    $('pixel').textContent = 'Click the picture or the video memory.';
    document.body.dataset.frame = String(frame);
  }

  const seek = (frame) => serial(() => show(frame));

  // ---- pictures -------------------------------------------------------------------------

  function putRgba(canvas, m, ptr, width, height) {
    canvas.width = width;
    canvas.height = height;
    if (width === 0 || height === 0) return;
    const bytes = new Uint8ClampedArray(m.HEAPU8.buffer.slice(ptr, ptr + width * height * 4));
    canvas.getContext('2d').putImageData(new ImageData(bytes, width, height), 0, 0);
  }

  function zoomCanvas(canvas) {
    const z = Number($('zoom').value);
    canvas.style.width = `${canvas.width * z}px`;
    canvas.style.height = `${canvas.height * z}px`;
  }

  function outline(ctx, colour, x, y, w, h) {
    ctx.strokeStyle = colour;
    ctx.lineWidth = 1;
    ctx.strokeRect(x + 0.5, y + 0.5, Math.max(0, w - 1), Math.max(0, h - 1));
  }

  function render(s, what) {
    const m = s.m;
    const picturePtr = m._lumevo_picture();
    const d = i32(m, m._lumevo_display(), 7);
    const [startX, startY, width, height, is24, interlace, field] = d;
    const shown = width > 0 && height > 0;
    putRgba($('picture'), m, picturePtr, shown ? width : 0, shown ? height : 0);
    s.display = d;

    const vram = $('vram');
    putRgba(vram, m, m._lumevo_vram_rgba(), VRAM_W, VRAM_H);
    const ctx = vram.getContext('2d');
    const a = i32(m, m._lumevo_draw_state(), 10);
    outline(ctx, '#0f0', startX, startY, is24 ? Math.ceil(width * 3 / 2) : width, height);
    outline(ctx, '#f0f', a[0], a[1], a[2] - a[0] + 1, a[3] - a[1] + 1);
    outline(ctx, '#0ff', a[4], a[5], 256 >> (2 - Math.min(a[8], 2)), 256);
    zoomCanvas($('picture'));
    zoomCanvas(vram);
    $('display').textContent =
      `${what}: display start ${startX},${startY} size ${width}x${height} ${is24 ? '24' : '15'}-bit` +
      `${interlace ? `, interlaced, field ${field}` : ''}; drawing area ${a[0]},${a[1]}-${a[2]},${a[3]}` +
      ` offset ${a[6]},${a[7]}; texture page ${a[4]},${a[5]} ${DEPTH[a[8]]}, blend ${BLEND[a[9]]}`;
  }

  // ---- the chart ------------------------------------------------------------------------

  function drawChart() {
    const s = session;
    const c = $('chart');
    c.width = Math.max(1, c.clientWidth || 800);
    const ctx = c.getContext('2d');
    ctx.clearRect(0, 0, c.width, c.height);
    let top = 1;
    for (const row of s.counts) for (const n of row) top = Math.max(top, n);
    const x = (f) => (s.frames <= 1 ? 0 : (f / (s.frames - 1)) * (c.width - 1));
    const y = (n) => c.height - 2 - (n / top) * (c.height - 4);
    GROUPS.forEach(([, colour], g) => {
      ctx.strokeStyle = colour;
      ctx.beginPath();
      s.counts.forEach((row, f) => (f === 0 ? ctx.moveTo(x(f), y(row[g])) : ctx.lineTo(x(f), y(row[g]))));
      ctx.stroke();
    });
    const legend = $('legend');
    legend.textContent = '';
    const totals = GROUPS.map((_, g) => s.counts.reduce((t, row) => t + row[g], 0));
    GROUPS.forEach(([name, colour], g) => {
      const span = document.createElement('span');
      span.style.color = colour;
      span.textContent = `${name} ${totals[g]}`;
      legend.append(span);
    });
    const scale = document.createElement('span');
    scale.textContent = `(top of the chart: ${top} a frame)`;
    legend.append(scale);
  }

  // ---- the frame's commands -------------------------------------------------------------

  const hex = (v, n) => v.toString(16).toUpperCase().padStart(n, '0');
  const sext11 = (v) => ((v & 0x7ff) << 21) >> 21;
  const vertex = (w) => `(${sext11(w)},${sext11(w >>> 16)})`;
  const colour = (w) => `rgb(${w & 255},${(w >>> 8) & 255},${(w >>> 16) & 255})`;
  const clut = (w) => `CLUT ${((w >>> 16) & 63) * 16},${(w >>> 22) & 511}`;
  const page = (attr) => `page ${(attr & 15) * 64},${((attr >>> 4) & 1) * 256} ${DEPTH[(attr >>> 7) & 3]}`;
  const blend = (attr) => `blend ${BLEND[(attr >>> 5) & 3]}`;

  // What a command's words say, by the GP0 packet layouts.
  function describe(words) {
    const w0 = words[0], c = w0 >>> 24, parts = [];
    if (c >= 0x20 && c <= 0x3f) {
      const gouraud = c & 0x10, quad = c & 0x08, textured = c & 0x04;
      let i = 1;
      for (let v = 0; v < (quad ? 4 : 3); v += 1) {
        const col = v === 0 ? w0 : gouraud ? words[i++] : null;
        const p = [vertex(words[i++])];
        if (col !== null && (gouraud || v === 0)) p.push(colour(col));
        if (textured) {
          const t = words[i++];
          p.push(`uv ${t & 255},${(t >>> 8) & 255}`);
          if (v === 0) parts.push(clut(t));
          if (v === 1) parts.push(page(t >>> 16), ...(c & 2 ? [blend(t >>> 16)] : []));
        }
        parts.push(p.join(' '));
      }
      if (c & 2 && !textured) parts.push('semi-transparent (the current blend)');
      if (textured && c & 1) parts.push('raw texture');
    } else if (c >= 0x40 && c <= 0x5f) {
      parts.push(colour(w0), `${vertex(words[1])}-${vertex(words[2] ?? 0)}`);
      if (c & 2) parts.push('semi-transparent');
    } else if (c >= 0x60 && c <= 0x7f) {
      const textured = c & 4, sizes = [null, '1x1', '8x8', '16x16'];
      parts.push(colour(w0), vertex(words[1]));
      let i = 2;
      if (textured) {
        const t = words[i++];
        parts.push(`uv ${t & 255},${(t >>> 8) & 255}`, clut(t));
      }
      const size = sizes[(c >>> 3) & 3];
      parts.push(size ?? `${words[i] & 0xffff}x${words[i] >>> 16}`);
      if (c & 2) parts.push('semi-transparent');
    } else if (c === 0x02) {
      parts.push(colour(w0), `at ${words[1] & 0xffff},${words[1] >>> 16}`, `${words[2] & 0xffff}x${words[2] >>> 16}`);
    } else if (c === 0x80) {
      parts.push(`from ${words[1] & 0xffff},${words[1] >>> 16}`, `to ${words[2] & 0xffff},${words[2] >>> 16}`,
        `${words[3] & 0xffff}x${words[3] >>> 16}`);
    } else if (c === 0xa0 || c === 0xc0) {
      parts.push(`at ${words[1] & 0xffff},${words[1] >>> 16}`, `${words[2] & 0xffff}x${words[2] >>> 16}`);
    } else if (c === 0xe1) {
      parts.push(page(w0), blend(w0));
    } else if (c === 0xe3 || c === 0xe4) {
      parts.push(`${w0 & 1023},${(w0 >>> 10) & 1023}`);
    } else if (c === 0xe5) {
      parts.push(`${sext11(w0)},${sext11(w0 >>> 11)}`);
    }
    return parts.join('; ');
  }

  function listCommands(s) {
    const m = s.m;
    const n = m._lumevo_frame_command_count();
    const all = u32(m, m._lumevo_frame_commands(), n * 4);
    const first = m._lumevo_frame_words() >>> 2;
    const list = $('commands');
    list.textContent = '';
    s.commands = [];
    // The log of frame 0 is the state before any frame: nothing ran in it.
    const count = s.shown === 0 ? 0 : n;
    for (let i = 0; i < count; i += 1) {
      const [at, len, op, source] = all.subarray(i * 4, i * 4 + 4);
      const words = m.HEAPU32.slice(first + at, first + at + len);
      const name = text(m, m._lumevo_gp0_op_name(op));
      s.commands.push(`#${i} ${name}`);
      if (i >= MAX_LISTED) continue;
      const li = document.createElement('li');
      li.textContent = `${hex(words[0] >>> 24, 2)} ${name}${source === 1 ? ' (list)' : ''}` +
        `${source === 2 ? ' (list, skipped)' : ''}: ${describe(words)}`;
      if (source === 2) li.className = 'skipped';
      for (const [label, after] of [['before', false], ['after', true]]) {
        const b = document.createElement('button');
        b.textContent = label;
        b.addEventListener('click', (e) => { e.stopPropagation(); showCommand(i, after); });
        li.append(b);
      }
      li.addEventListener('click', () => showCommand(i, true));
      list.append(li);
    }
    const overflow = m._lumevo_frame_overflow();
    $('commandCount').textContent = `(${count}${count > MAX_LISTED ? `, the first ${MAX_LISTED} listed` : ''}` +
      `${overflow ? `, ${overflow} more not kept` : ''})`;
    $('commandView').textContent = '';
  }

  // The frame start, then the commands up to the chosen one (or just before it).
  function showCommand(index, after) {
    return serial(() => {
      const s = session;
      if (!s || s.shown < 1) return;
      reach(s, s.shown - 1);
      for (let i = 0; i < index + (after ? 1 : 0); i += 1) if (s.m._lumevo_trace_play_command() !== 2) break;
      s.exact = false;
      s.chosen = index;
      [...$('commands').children].forEach((li, i) => li.classList.toggle('chosen', i === index));
      const what = `${after ? 'after' : 'before'} command ${s.commands[index]} of frame ${s.shown}`;
      $('commandView').textContent = `Shown: ${what}`;
      render(s, what);
    });
  }

  // ---- pixels ---------------------------------------------------------------------------

  function pixelText(v) {
    return `${hex(v, 4)} (r ${v & 31}, g ${(v >>> 5) & 31}, b ${(v >>> 10) & 31}, mask ${v >>> 15})`;
  }

  // The pixel's value after the frame and every command of the frame that changed it, found
  // by playing the frame again one command at a time from its start.
  function inspectPixel(x, y) {
    return serial(() => {
      const s = session;
      if (!s) return;
      const m = s.m;
      const read = () => m._lumevo_pixel(x, y);
      const frame = s.shown;
      const changes = [];
      if (frame >= 1) {
        reach(s, frame - 1);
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
        reach(s, 0);
      }
      $('pixel').textContent = `(${x}, ${y}) after frame ${frame}: ${pixelText(read())}`;
      const list = $('history');
      list.textContent = '';
      if (frame >= 1 && changes.length === 0) {
        const li = document.createElement('li');
        li.textContent = 'no command of the frame changed it';
        list.append(li);
      }
      for (const [who, before, now] of changes) {
        const li = document.createElement('li');
        li.textContent = `${who}: ${pixelText(before)} -> ${pixelText(now)}`;
        list.append(li);
      }
      if (s.chosen >= 0) render(s, `after frame ${frame}`);
      s.chosen = -1;
      document.body.dataset.pixel = `${x},${y}`;
    });
  }

  function canvasPoint(canvas, event) {
    const r = canvas.getBoundingClientRect();
    return [Math.floor(((event.clientX - r.left) / r.width) * canvas.width),
      Math.floor(((event.clientY - r.top) / r.height) * canvas.height)];
  }

  $('vram').addEventListener('click', (e) => {
    const [x, y] = canvasPoint($('vram'), e);
    inspectPixel(Math.min(VRAM_W - 1, x), Math.min(VRAM_H - 1, y));
  });

  // A picture pixel is the video-memory pixel it comes from (a 24-bit one: the 16-bit word
  // holding its first byte).
  $('picture').addEventListener('click', (e) => {
    const s = session;
    if (!s || !s.display) return;
    const [px, py] = canvasPoint($('picture'), e);
    const [startX, startY, , , is24] = s.display;
    const x = is24 ? startX + Math.floor((3 * px) / 2) : startX + px;
    inspectPixel(x & (VRAM_W - 1), (startY + py) & (VRAM_H - 1));
  });

  // ---- controls -------------------------------------------------------------------------

  $('file').addEventListener('change', (e) => {
    const f = e.target.files[0];
    if (f) serial(() => open(f, f.name));
    e.target.value = '';
  });
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const f = e.dataTransfer.files[0];
    if (f) serial(() => open(f, f.name));
  });
  $('slider').addEventListener('input', (e) => seek(Number(e.target.value)));
  $('first').addEventListener('click', () => seek(0));
  $('prev').addEventListener('click', () => session && seek(session.shown - 1));
  $('next').addEventListener('click', () => session && seek(session.shown + 1));
  $('last').addEventListener('click', () => session && seek(session.frames));
  $('zoom').addEventListener('change', () => { zoomCanvas($('picture')); zoomCanvas($('vram')); });
  $('chart').addEventListener('click', (e) => {
    if (!session) return;
    const r = $('chart').getBoundingClientRect();
    seek(1 + Math.round(((e.clientX - r.left) / r.width) * (session.frames - 1)));
  });
  document.addEventListener('keydown', (e) => {
    if (!session || e.target.tagName === 'INPUT' && e.target.type !== 'range') return;
    if (e.key === 'ArrowLeft') seek(session.shown - 1);
    if (e.key === 'ArrowRight') seek(session.shown + 1);
  });

  async function openUrl(url) {
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
      const blob = await response.blob();
      await open(blob, url.split('/').pop());
    } catch (e) {
      showMessage(e.message);
    }
  }

  // For the page's test and the console: the same operations as the controls.
  window.lumevoInspector = {
    openUrl: (url) => serial(() => openUrl(url)),
    seek,
    inspectPixel,
    showCommand,
    frames: () => (session ? session.frames : 0),
  };

  const traceParam = new URLSearchParams(location.search).get('trace');
  if (traceParam) window.lumevoInspector.openUrl(new URL(traceParam, location.href).href);
})();
