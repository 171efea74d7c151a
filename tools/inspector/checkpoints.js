// Checkpoints of the drawing core's state for the trace inspector, so that going to any
// frame plays at most one interval of the trace.
//
// A checkpoint is the core module's whole memory, taken between two frames, in pages of
// 4 KiB: a page that did not change since the checkpoint before is shared with it, a page of
// zeros is the one zero page, and the pages that hold nothing the playing depends on
// (lumevo_scratch: the pictures built for the page, the simulated screen) are left out. The
// video memory, the RAM image, the drawing and display state and the reader's place in the
// trace all come back exactly; the one piece of state outside the module's memory, the
// trace file's place, is put back by lumevo_trace_resume.
//
// Memory stays under a budget: when the pages held pass it, every other checkpoint is
// dropped and the interval doubles. Used by the page's worker and by the tests under Node.
'use strict';

(function (root) {
  const PAGE_WORDS = 1024;
  const PAGE_BYTES = PAGE_WORDS * 4;
  const ZERO = new Uint32Array(PAGE_WORDS);

  function samePage(heap, base, page) {
    for (let i = 0; i < PAGE_WORDS; i += 1) if (heap[base + i] !== page[i]) return false;
    return true;
  }

  function zeroPage(heap, base) {
    for (let i = 0; i < PAGE_WORDS; i += 1) if (heap[base + i] !== 0) return false;
    return true;
  }

  class Checkpoints {
    // m: a started core module; budget: bytes of pages to hold at most; interval: frames
    // between checkpoints at first.
    constructor(m, budget, interval = 60) {
      this.m = m;
      this.budget = budget;
      this.interval = interval;
      this.list = [];
      this.bytes = 0;
    }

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

    // Takes a checkpoint after `frame` blanks when it falls on the interval (always for 0).
    offer(frame) {
      if (frame % this.interval === 0) this.save(frame);
    }

    save(frame) {
      const heap = this.m.HEAPU32;
      const count = heap.length / PAGE_WORDS;
      const skip = this.scratchPages(count);
      const before = this.list.length ? this.list[this.list.length - 1].pages : [];
      const pages = new Array(count);
      for (let p = 0; p < count; p += 1) {
        if (skip[p]) {
          pages[p] = null;
          continue;
        }
        const base = p * PAGE_WORDS, old = before[p];
        if (old && samePage(heap, base, old)) pages[p] = old;
        else if (zeroPage(heap, base)) pages[p] = ZERO;
        else {
          pages[p] = heap.slice(base, base + PAGE_WORDS);
          this.bytes += PAGE_BYTES;
        }
      }
      this.list.push({ frame, pages });
      while (this.bytes > this.budget && this.list.length > 1) this.thin();
    }

    // Every other checkpoint dropped (frame 0 stays): the interval doubles.
    thin() {
      this.interval *= 2;
      this.list = this.list.filter((cp) => cp.frame % this.interval === 0);
      const held = new Set();
      for (const cp of this.list) for (const page of cp.pages) if (page && page !== ZERO) held.add(page);
      this.bytes = held.size * PAGE_BYTES;
    }

    // The nearest checkpoint at or before `frame`.
    nearest(frame) {
      let best = this.list[0];
      for (const cp of this.list) if (cp.frame <= frame && cp.frame > best.frame) best = cp;
      return best;
    }

    // The core put back to the nearest checkpoint at or before `frame`; its frame.
    restore(frame) {
      const best = this.nearest(frame);
      const heap = this.m.HEAPU32;
      best.pages.forEach((page, p) => {
        if (page) heap.set(page, p * PAGE_WORDS);
      });
      if (this.m._lumevo_trace_resume() !== 0) throw new Error(this.m.UTF8ToString(this.m._lumevo_trace_error()));
      return best.frame;
    }
  }

  if (typeof module !== 'undefined' && module.exports) module.exports = Checkpoints;
  else root.Checkpoints = Checkpoints;
})(this);
