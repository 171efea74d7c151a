// The trace inspector's page: a trace played by the drawing core in a worker
// (inspector_worker.js, one worker a trace) and shown frame by frame. The worker does the
// playing, the checkpoints, the pictures and the counting; this file asks it for what to
// show and shows it. Nothing from a trace reaches the page other than as text (textContent)
// or pixels.
'use strict';

(() => {
  // Bytes the worker and the page keep for a trace at most, whatever its length: the
  // checkpoints and the counts chart.
  const MEMORY_BUDGET = 384 << 20;
  const FIRST_INTERVAL = 60;  // frames between checkpoints at least, doubled when they are thinned
  const VRAM_W = 1024, VRAM_H = 512;
  const GROUPS = [
    ['polygons', '#d33'], ['rectangles, sprites', '#27c'], ['lines', '#2a2'],
    ['fills', '#c90'], ['copies', '#93c'], ['uploads', '#555'],
  ];
  // Room at each end of the chart's frame axis, for the numbers under its first and last frames.
  const CHART_INSET = 20;
  const BLEND = ['average', 'add', 'subtract', 'add quarter'];
  const DEPTH = ['4-bit', '8-bit', '15-bit', '15-bit'];

  const $ = (id) => document.getElementById(id);
  let session = null;   // the trace shown
  let busy = Promise.resolve();

  // One operation at a time: loads, seeks and replays of a frame queue up.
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

  // ---- the worker -----------------------------------------------------------------------

  // A worker with its requests: each answered in turn, a fault as its message.
  function startWorker() {
    const worker = new Worker('inspector_worker.js');
    const waiting = new Map();
    let next = 0;
    worker.onmessage = (e) => {
      const { id, result, error, progress } = e.data;
      if (progress) {
        setStatus(progress);
        return;
      }
      const w = waiting.get(id);
      waiting.delete(id);
      if (error !== undefined) w.reject(new Error(error));
      else w.resolve(result);
    };
    worker.onerror = (e) => {
      e.preventDefault();
      for (const w of waiting.values()) w.reject(new Error(e.message || 'the worker stopped'));
      waiting.clear();
    };
    const call = (op, args, transfer = []) => new Promise((resolve, reject) => {
      next += 1;
      waiting.set(next, { resolve, reject });
      worker.postMessage({ id: next, op, args }, transfer);
    });
    return { call, stop: () => worker.terminate() };
  }

  // ---- loading --------------------------------------------------------------------------

  // A trace in a fresh worker, played through once; the trace shown before stays until this
  // one has loaded.
  async function open(blob, name) {
    showMessage('');
    setStatus(`reading ${name}`);
    document.body.dataset.state = 'loading';
    const worker = startWorker();
    try {
      const r = await worker.call('open', { blob, name, budget: MEMORY_BUDGET, interval: FIRST_INTERVAL });
      if (session) session.worker.stop();
      session = { worker, name, frames: r.frames, chart: r.chart, checkpoints: r.checkpoints, shown: 0, chosen: -1 };
      $('name').textContent = name;
      $('recording').textContent = r.header.trim().split('\n').join(' \u00b7 ');
      $('player').hidden = false;
      $('drop').hidden = true;
      $('slider').max = String(r.frames);
      drawChart();
      await show(Math.min(r.frames, 1));
      if (r.fault) showMessage(r.fault);
      status();
      document.body.dataset.state = 'ready';
    } catch (e) {
      worker.stop();
      showMessage(e.message);
      if (session) status();
      else setStatus('');
      document.body.dataset.state = session ? 'ready' : 'empty';
    }
  }

  // What the trace holds: the checkpoints in the worker and the chart's counts here, against
  // the budget; and the core's own memory, which does not grow with the trace.
  function status() {
    const c = session.checkpoints, chart = session.chart;
    const mib = (bytes) => (bytes / 1048576).toFixed(1);
    const countBytes = chart.buckets.byteLength;
    setStatus(`${session.frames} frames; ${c.count} checkpoints, ${c.interval} frames or more apart; ` +
      `${mib(c.bytes + countBytes)} of ${mib(MEMORY_BUDGET)} MiB held (checkpoints ${mib(c.bytes)}, ` +
      `counts ${mib(countBytes)}); the core ${mib(c.core)} MiB`);
  }

  // ---- seeking --------------------------------------------------------------------------

  async function show(frame) {
    const s = session;
    if (!s) return;
    frame = Math.max(0, Math.min(s.frames, frame | 0));
    const v = await s.worker.call('show', { frame });
    s.shown = frame;
    s.chosen = -1;
    $('slider').value = String(frame);
    $('frame').textContent = `frame ${frame} / ${s.frames}`;
    placeMarker(s);
    listCommands(s, v.commands);
    render(s, v, `after frame ${frame}`);
    $('history').textContent = '';
    $('pixel').textContent = 'Click the picture or the video memory.';
    document.body.dataset.frame = String(frame);
  }

  // Seeks queue up, and a seek asked for while others wait replaces them: dragging the
  // slider shows the frame it stops at without playing every frame on the way.
  let wanted = null, pendingSeek = null;
  function seek(frame) {
    if (wanted !== null) {
      wanted = frame;
      return pendingSeek;
    }
    wanted = frame;
    pendingSeek = serial(() => {
      const f = wanted;
      wanted = null;
      return show(f);
    });
    return pendingSeek;
  }

  // ---- pictures -------------------------------------------------------------------------

  function putRgba(canvas, bytes, width, height) {
    canvas.width = width;
    canvas.height = height;
    if (width === 0 || height === 0) return;
    const pixels = new Uint8ClampedArray(bytes.buffer, bytes.byteOffset, width * height * 4);
    canvas.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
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

  function render(s, v, what) {
    const [startX, startY, width, height, is24, interlace, field] = v.display;
    const shown = width > 0 && height > 0;
    putRgba($('picture'), v.picture, shown ? width : 0, shown ? height : 0);
    s.display = v.display;

    const vram = $('vram');
    putRgba(vram, v.vram, VRAM_W, VRAM_H);
    const ctx = vram.getContext('2d');
    const a = v.draw;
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

  // The chart's frame axis runs from frame 0 (before the first blank) at its left end to the
  // last frame at its right; a frame's counts stand at its place, a bucket's (the most of each
  // kind among its frames, in a trace of more frames than the worker keeps one by one) at the
  // middle of its frames. The canvas is drawn at its own size in CSS pixels (again when the
  // page is resized), inside a 1-pixel border, so that the numbers and the marker placed over
  // it land on the pixels drawn.
  const along = (s, f) => (s.frames > 0 ? f / s.frames : 0);
  const chartX = (s, c, f) => CHART_INSET + along(s, f) * (c.width - 1 - 2 * CHART_INSET);
  const chartLeft = (s, f) => `calc(${1.5 + CHART_INSET}px + ${along(s, f)} * (100% - ${3 + 2 * CHART_INSET}px))`;

  // Frame numbers at a round step, about eight of them, and the last frame.
  function frameTicks(frames) {
    if (frames === 0) return [0];
    const raw = frames / 8;
    const magnitude = 10 ** Math.floor(Math.log10(Math.max(1, raw)));
    const step = [1, 2, 5, 10].map((m) => m * magnitude).find((v) => v >= raw);
    const ticks = [];
    for (let f = 0; f <= frames; f += step) ticks.push(f);
    if (ticks[ticks.length - 1] !== frames) {
      if (frames - ticks[ticks.length - 1] < step * 0.4) ticks.pop();
      ticks.push(frames);
    }
    return ticks;
  }

  function drawChart() {
    const s = session;
    const c = $('chart');
    c.width = Math.max(1, c.clientWidth || 800);
    const ctx = c.getContext('2d');
    ctx.clearRect(0, 0, c.width, c.height);
    const { width, buckets, totals } = s.chart;
    let top = 1;
    for (const n of buckets) top = Math.max(top, n);
    const y = (n) => c.height - 2 - (n / top) * (c.height - 4);
    const ticks = frameTicks(s.frames);
    ctx.strokeStyle = '#e4e4e4';
    ctx.beginPath();
    for (const f of ticks) {
      const x = Math.round(chartX(s, c, f)) + 0.5;
      ctx.moveTo(x, 0);
      ctx.lineTo(x, c.height);
    }
    ctx.stroke();
    // Bucket b holds the counts of frames b * width + 1 to (b + 1) * width (frame f alone when
    // a bucket is one frame).
    const middle = (b) => (b * width + 1 + Math.min((b + 1) * width, s.frames)) / 2;
    GROUPS.forEach(([, colour], g) => {
      ctx.strokeStyle = colour;
      ctx.beginPath();
      for (let b = 0; b * GROUPS.length < buckets.length; b += 1) {
        const n = buckets[b * GROUPS.length + g];
        if (b === 0) ctx.moveTo(chartX(s, c, middle(b)), y(n));
        else ctx.lineTo(chartX(s, c, middle(b)), y(n));
      }
      ctx.stroke();
    });
    const axis = $('chartAxis');
    axis.textContent = '';
    for (const f of ticks) {
      const label = document.createElement('span');
      label.textContent = String(f);
      label.style.left = chartLeft(s, f);
      axis.append(label);
    }
    placeMarker(s);

    const legend = $('legend');
    legend.textContent = '';
    const whole = document.createElement('span');
    whole.textContent = `Totals over the whole trace (${s.frames} frames):`;
    legend.append(whole, ' ');
    GROUPS.forEach(([name, colour], g) => {
      const span = document.createElement('span');
      span.style.color = colour;
      span.textContent = `${name} ${totals[g]}`;
      legend.append(span, ' ');
    });
    const scale = document.createElement('span');
    scale.textContent = width === 1 ? `(the chart: the commands of each frame, its top ${top})`
      : `(the chart: the most commands of a frame in each ${width} frames, its top ${top})`;
    legend.append(scale);
  }

  function placeMarker(s) {
    $('chartMarker').style.left = chartLeft(s, s.shown);
  }

  // The frame at a point of the chart: the nearest on its axis.
  function chartFrame(clientX) {
    const r = $('chart').getBoundingClientRect();
    const fraction = (clientX - r.left - 1.5 - CHART_INSET) / (r.width - 3 - 2 * CHART_INSET);
    return Math.round(Math.max(0, Math.min(1, fraction)) * session.frames);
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

  function listCommands(s, c) {
    const list = $('commands');
    list.textContent = '';
    c.listed.forEach(({ name, source, words }, i) => {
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
    });
    $('commandCount').textContent = `(${c.count}${c.count > c.listed.length ? `, the first ${c.listed.length} listed` : ''}` +
      `${c.overflow ? `, ${c.overflow} more not kept` : ''})`;
    $('commandView').textContent = '';
  }

  // The frame start, then the commands up to the chosen one (or just before it).
  function showCommand(index, after) {
    return serial(async () => {
      const s = session;
      if (!s || s.shown < 1) return;
      const v = await s.worker.call('command', { frame: s.shown, index, after });
      s.chosen = index;
      [...$('commands').children].forEach((li, i) => li.classList.toggle('chosen', i === index));
      const what = `${after ? 'after' : 'before'} command ${v.name} of frame ${s.shown}`;
      $('commandView').textContent = `Shown: ${what}`;
      render(s, v, what);
    });
  }

  // ---- pixels ---------------------------------------------------------------------------

  function pixelText(v) {
    return `${hex(v, 4)} (r ${v & 31}, g ${(v >>> 5) & 31}, b ${(v >>> 10) & 31}, mask ${v >>> 15})`;
  }

  // The pixel's value after the frame and every command of the frame that changed it (the
  // worker plays the frame again command by command from its start).
  function inspectPixel(x, y) {
    return serial(async () => {
      const s = session;
      if (!s) return;
      const frame = s.shown;
      const r = await s.worker.call('pixel', { frame, x, y, andView: s.chosen >= 0 });
      $('pixel').textContent = `(${x}, ${y}) after frame ${frame}: ${pixelText(r.value)}`;
      const list = $('history');
      list.textContent = '';
      if (frame >= 1 && r.changes.length === 0) {
        const li = document.createElement('li');
        li.textContent = 'no command of the frame changed it';
        list.append(li);
      }
      for (const [who, before, now] of r.changes) {
        const li = document.createElement('li');
        li.textContent = `${who}: ${pixelText(before)} -> ${pixelText(now)}`;
        list.append(li);
      }
      if (r.view) render(s, r.view, `after frame ${frame}`);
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
    if (session) seek(chartFrame(e.clientX));
  });
  window.addEventListener('resize', () => { if (session) drawChart(); });
  document.addEventListener('keydown', (e) => {
    if (!session || e.target.tagName === 'INPUT' && e.target.type !== 'range') return;
    if (e.key === 'ArrowLeft') seek(session.shown - 1);
    if (e.key === 'ArrowRight') seek(session.shown + 1);
  });

  // A trace's name as its address gives it: the last segment of the path, percent-decoded
  // (one that does not decode is shown as it stands).
  function fileName(url) {
    const segment = new URL(url, location.href).pathname.split('/').pop();
    try {
      return decodeURIComponent(segment);
    } catch (e) {
      return segment;
    }
  }

  async function openUrl(url) {
    try {
      const response = await fetch(url);
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
      const blob = await response.blob();
      await open(blob, fileName(url));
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
    checkpoints: () => (session ? session.worker.call('stats') : null),
  };

  const traceParam = new URLSearchParams(location.search).get('trace');
  if (traceParam) window.lumevoInspector.openUrl(new URL(traceParam, location.href).href);
})();
