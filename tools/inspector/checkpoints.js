// Checkpoints of the drawing core's state for the trace inspector, so that going to any
// frame plays a bounded stretch of the trace.
//
// A checkpoint is the core module's whole memory, taken between two frames, in pages of
// 4 KiB: a page that did not change since the checkpoint before is shared with it, a page of
// zeros is not kept at all, and the pages that hold nothing the playing depends on
// (lumevo_scratch: the pictures built for the page, the simulated screen) are left out. The
// video memory, the RAM image, the drawing and display state and the reader's place in the
// trace all come back exactly; the one piece of state outside the module's memory, the
// trace file's place, is put back by lumevo_trace_resume.
//
// Spacing. Taking a checkpoint reads the whole module memory, so they are spaced by the work
// played as well as by frames: the next is taken once at least `interval` frames and at least
// `interval` * WORK_PER_FRAME units of work have played since the last, each byte of the trace
// read counting one unit and each GP0 command run COMMAND_WORK. The frames of ordinary traces
// hold more work than that, so they get one every `interval` frames; a trace of empty frames
// gets one every `interval` * WORK_PER_FRAME bytes, and its first pass costs time in
// proportion to its bytes, not to its frames times the module's memory.
// The bound this keeps: a seek plays at most `interval` frames, or, where more frames came
// between two checkpoints, fewer than `interval` * WORK_PER_FRAME units of work before the
// frame sought, and that frame: at the first interval of 60, fewer than 15,360 bytes and
// fewer than 60 commands.
//
// Memory. Everything the checkpoints hold is counted in `bytes`: the pages' store, its
// reference counts, each checkpoint's table (a 32-bit page slot for each page of the module)
// and an allowance for the objects around them. When a checkpoint would take it past the
// budget, checkpoints are dropped and the interval doubles, as often as needed, keeping the
// bound above for the doubled interval; the newest falls too when the bound allows it.
// Used by the page's worker and by the tests under Node.
'use strict';

(function (root) {
  const PAGE_WORDS = 1024;
  const PAGE_BYTES = PAGE_WORDS * 4;
  const BLOCK_PAGES = 64;  // pages of one block of the store: it grows and is counted in blocks
  const WORK_PER_FRAME = 256;
  const COMMAND_WORK = 256;
  // A table's entries besides the store's slots.
  const SKIPPED = 0xffffffff;  // a scratch page: not put back
  const ZERO = 0xfffffffe;     // a page of zeros
  const PENDING = 0xfffffffd;  // a changed page not yet copied into the store
  const FIRST_MARK = PENDING;
  // The JavaScript objects around a table or a block (typed array, buffer, record), counted
  // generously.
  const OBJECT_BYTES = 256;

  function zeroPage(heap, base) {
    for (let i = 0; i < PAGE_WORDS; i += 1) if (heap[base + i] !== 0) return false;
    return true;
  }

  // The distinct pages of every checkpoint, in blocks of BLOCK_PAGES pages, each slot with
  // the number of tables that refer to it; a slot whose count falls to 0 is taken again by
  // the next page stored, and once checkpoints have been dropped the blocks past those the
  // pages left need are emptied into the free slots before them and let go.
  class PageStore {
    constructor() {
      this.blocks = [];
      this.refs = [];
      this.used = 0;
      this.cursor = 0;
    }

    get slots() { return this.blocks.length * BLOCK_PAGES; }

    static blockBytes() { return BLOCK_PAGES * (PAGE_BYTES + 4) + 2 * OBJECT_BYTES; }

    get bytes() { return this.blocks.length * PageStore.blockBytes(); }

    // The bytes held once `more` pages are stored besides those already.
    bytesWith(more) {
      return Math.max(this.blocks.length, Math.ceil((this.used + more) / BLOCK_PAGES)) * PageStore.blockBytes();
    }

    same(slot, heap, base) {
      const block = this.blocks[Math.floor(slot / BLOCK_PAGES)], at = (slot % BLOCK_PAGES) * PAGE_WORDS;
      for (let i = 0; i < PAGE_WORDS; i += 1) if (heap[base + i] !== block[at + i]) return false;
      return true;
    }

    // A copy of the heap's page at `base` in a free slot, referred to once; the slot.
    add(heap, base) {
      if (this.used === this.slots) {
        this.blocks.push(new Uint32Array(BLOCK_PAGES * PAGE_WORDS));
        this.refs.push(new Uint32Array(BLOCK_PAGES));
      }
      while (this.refs[Math.floor(this.cursor / BLOCK_PAGES)][this.cursor % BLOCK_PAGES] !== 0)
        this.cursor = (this.cursor + 1) % this.slots;
      const slot = this.cursor;
      this.blocks[Math.floor(slot / BLOCK_PAGES)].set(heap.subarray(base, base + PAGE_WORDS), (slot % BLOCK_PAGES) * PAGE_WORDS);
      this.refs[Math.floor(slot / BLOCK_PAGES)][slot % BLOCK_PAGES] = 1;
      this.used += 1;
      return slot;
    }

    retain(slot) { this.refs[Math.floor(slot / BLOCK_PAGES)][slot % BLOCK_PAGES] += 1; }

    release(slot) {
      const refs = this.refs[Math.floor(slot / BLOCK_PAGES)];
      refs[slot % BLOCK_PAGES] -= 1;
      if (refs[slot % BLOCK_PAGES] === 0) this.used -= 1;
    }

    // The pages of the blocks past the first ceil(used / BLOCK_PAGES) moved into free slots of
    // those (there are enough: the pages in use fit), the blocks let go, and the slots moved
    // changed in each of `tables`.
    compact(tables) {
      const keep = Math.ceil(this.used / BLOCK_PAGES), limit = keep * BLOCK_PAGES;
      if (keep === this.blocks.length) return;
      const moved = new Uint32Array(this.slots - limit);
      let free = 0;
      for (let slot = limit; slot < this.slots; slot += 1) {
        const refs = this.refs[Math.floor(slot / BLOCK_PAGES)][slot % BLOCK_PAGES];
        if (refs === 0) continue;
        while (this.refs[Math.floor(free / BLOCK_PAGES)][free % BLOCK_PAGES] !== 0) free += 1;
        const at = (slot % BLOCK_PAGES) * PAGE_WORDS;
        this.blocks[Math.floor(free / BLOCK_PAGES)].set(this.blocks[Math.floor(slot / BLOCK_PAGES)].subarray(at, at + PAGE_WORDS),
          (free % BLOCK_PAGES) * PAGE_WORDS);
        this.refs[Math.floor(free / BLOCK_PAGES)][free % BLOCK_PAGES] = refs;
        moved[slot - limit] = free;
      }
      this.blocks.length = keep;
      this.refs.length = keep;
      this.cursor = 0;
      for (const table of tables) {
        for (let p = 0; p < table.length; p += 1) if (table[p] >= limit && table[p] < FIRST_MARK) table[p] = moved[table[p] - limit];
      }
    }

    copyTo(slot, heap, base) {
      const at = (slot % BLOCK_PAGES) * PAGE_WORDS;
      heap.set(this.blocks[Math.floor(slot / BLOCK_PAGES)].subarray(at, at + PAGE_WORDS), base);
    }
  }

  class Checkpoints {
    // m: a started core module with its trace open; budget: bytes to hold at most; interval:
    // frames between checkpoints at first.
    constructor(m, budget, interval = 60) {
      this.m = m;
      this.budget = budget;
      this.interval = interval;
      this.list = [];  // by frame: { frame, work, lead (the work before its frame), table }
      this.store = new PageStore();
      this.tableBytes = 0;
      this.commands = 0;  // GP0 commands run so far
      this.frame = -1;    // the last frame offered, and the work played up to its end
      this.work = 0;
    }

    get bytes() { return this.store.bytes + this.tableBytes; }

    // Pages lying wholly inside the core's scratch ranges, by index.
    scratchPages(pages) {
      const m = this.m;
      const skip = new Uint8Array(pages);
      const ranges = m._lumevo_scratch() >>> 2;
      for (let r = 0; r < m._lumevo_scratch_count(); r += 1) {
        const at = m.HEAPU32[ranges + 2 * r], size = m.HEAPU32[ranges + 2 * r + 1];
        for (let p = Math.ceil(at / PAGE_BYTES); (p + 1) * PAGE_BYTES <= at + size && p < pages; p += 1) skip[p] = 1;
      }
      return skip;
    }

    // After each frame of the first pass, in order from 0 (before any blank): the work it
    // played counted, and a checkpoint taken when one falls due (always for 0).
    offer(frame) {
      const m = this.m;
      if (frame > 0) this.commands += m._lumevo_frame_command_count() + m._lumevo_frame_overflow();
      const lead = frame > 0 ? this.work : m._lumevo_trace_offset();
      this.frame = frame;
      this.work = m._lumevo_trace_offset() + COMMAND_WORK * this.commands;
      const last = this.list[this.list.length - 1];
      if (!last || (frame - last.frame >= this.interval && this.work - last.work >= this.interval * WORK_PER_FRAME))
        this.save(frame, lead);
    }

    save(frame, lead) {
      const heap = this.m.HEAPU32, store = this.store;
      const count = heap.length / PAGE_WORDS;
      const skip = this.scratchPages(count);
      const last = this.list[this.list.length - 1];
      const before = last ? last.table : new Uint32Array(0);
      const table = new Uint32Array(count);
      let changed = 0;
      for (let p = 0; p < count; p += 1) {
        const base = p * PAGE_WORDS, old = p < before.length ? before[p] : SKIPPED;
        if (skip[p]) table[p] = SKIPPED;
        else if (old < FIRST_MARK && store.same(old, heap, base)) {
          table[p] = old;
          store.retain(old);
        } else if (zeroPage(heap, base)) table[p] = ZERO;
        else {
          table[p] = PENDING;
          changed += 1;
        }
      }
      const cp = { frame, work: this.work, lead, table };
      this.list.push(cp);
      this.tableBytes += table.byteLength + OBJECT_BYTES;
      // Room made before the changed pages are copied, so that the store never grows past
      // the budget to hold them.
      while (store.bytesWith(changed) + this.tableBytes > this.budget && this.list.length > 1) {
        this.thin();
        if (this.list[this.list.length - 1] !== cp) return;
      }
      for (let p = 0; p < count; p += 1) if (table[p] === PENDING) table[p] = store.add(heap, p * PAGE_WORDS);
    }

    // The interval doubled, and every checkpoint dropped that the doubled bound lets go: one
    // whose two neighbours left standing keep every seek between them within it (frame 0
    // stays). The frame after the last offered stands in as the newest one's next. The pages
    // no checkpoint refers to any more are then given back.
    thin() {
      this.interval *= 2;
      const span = this.interval * WORK_PER_FRAME;
      const kept = [this.list[0]];
      for (let i = 1; i < this.list.length; i += 1) {
        const from = kept[kept.length - 1], next = this.list[i + 1] ?? { frame: this.frame + 1, lead: this.work };
        // The longest seek without this one goes to the frame before `next`; before that
        // frame came at most next.lead - 1 units of work (each frame at least its blank's byte).
        if (next.frame - 1 - from.frame <= this.interval || next.lead - from.work <= span) this.drop(this.list[i]);
        else kept.push(this.list[i]);
      }
      this.list = kept;
      this.store.compact(kept.map((cp) => cp.table));
    }

    drop(cp) {
      for (const slot of cp.table) if (slot < FIRST_MARK) this.store.release(slot);
      this.tableBytes -= cp.table.byteLength + OBJECT_BYTES;
    }

    // The nearest checkpoint at or before `frame`.
    nearest(frame) {
      let lo = 0, hi = this.list.length - 1;
      while (lo < hi) {
        const mid = (lo + hi + 1) >> 1;
        if (this.list[mid].frame <= frame) lo = mid;
        else hi = mid - 1;
      }
      return this.list[lo];
    }

    // The core put back to the nearest checkpoint at or before `frame`; its frame.
    restore(frame) {
      const best = this.nearest(frame);
      const heap = this.m.HEAPU32;
      best.table.forEach((slot, p) => {
        if (slot === ZERO) heap.fill(0, p * PAGE_WORDS, (p + 1) * PAGE_WORDS);
        else if (slot !== SKIPPED) this.store.copyTo(slot, heap, p * PAGE_WORDS);
      });
      if (this.m._lumevo_trace_resume() !== 0) throw new Error(this.m.UTF8ToString(this.m._lumevo_trace_error()));
      return best.frame;
    }
  }

  // For the tests, which check the bound.
  Checkpoints.WORK_PER_FRAME = WORK_PER_FRAME;
  Checkpoints.COMMAND_WORK = COMMAND_WORK;

  if (typeof module !== 'undefined' && module.exports) module.exports = Checkpoints;
  else root.Checkpoints = Checkpoints;
})(this);
