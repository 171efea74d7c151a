// The per-frame command counts of a trace's first pass, for the page's chart, in memory that
// does not grow with the trace: six counts a frame (polygons, rectangles and sprites, lines,
// fills, copies, uploads) in a fixed number of buckets. While the frames fit, a bucket is one
// frame; past that, each two neighbouring buckets become one and a bucket covers twice the
// frames, as often as needed. A bucket keeps, for each kind, the most commands any one of
// its frames ran, so the chart's top is the busiest frame's whatever the bucketing; the
// totals over the whole trace are kept apart, exactly.
// Used by the page's worker and by the tests under Node.
'use strict';

(function (root) {
  const KINDS = 6;
  // The JavaScript objects around the two arrays, counted generously.
  const OBJECT_BYTES = 256;

  class FrameCounts {
    // capacity: buckets, an even number.
    constructor(capacity = 1 << 16) {
      this.capacity = capacity;
      this.buckets = new Uint32Array(capacity * KINDS);
      this.totals = new Float64Array(KINDS);
      this.frames = 0;
      this.width = 1;  // frames a bucket
    }

    // All it holds, whatever the frames added: fixed when it is made.
    get bytes() { return this.buckets.byteLength + this.totals.byteLength + 2 * OBJECT_BYTES; }

    // The next frame's six counts, from `source` at index `at`.
    add(source, at) {
      if (this.frames === this.capacity * this.width) this.merge();
      const b = Math.floor(this.frames / this.width) * KINDS;
      for (let k = 0; k < KINDS; k += 1) {
        const n = source[at + k];
        this.totals[k] += n;
        if (n > this.buckets[b + k]) this.buckets[b + k] = n;
      }
      this.frames += 1;
    }

    // Neighbouring buckets as one: the first half holds them all, the second is empty again.
    merge() {
      const half = this.capacity / 2, c = this.buckets;
      for (let i = 0; i < half; i += 1) {
        for (let k = 0; k < KINDS; k += 1) c[i * KINDS + k] = Math.max(c[2 * i * KINDS + k], c[(2 * i + 1) * KINDS + k]);
      }
      c.fill(0, half * KINDS);
      this.width *= 2;
    }

    // What the chart draws, for the page: the frames, the frames a bucket, the buckets in use
    // (six counts each: the counts of bucket b's kind k at b * 6 + k; bucket b covers frames
    // b * width + 1 to (b + 1) * width, the last one up to the trace's last frame) and the
    // totals.
    chart() {
      const used = Math.ceil(this.frames / this.width);
      return { frames: this.frames, width: this.width, buckets: this.buckets.slice(0, used * KINDS),
        totals: Array.from(this.totals) };
    }
  }

  if (typeof module !== 'undefined' && module.exports) module.exports = FrameCounts;
  else root.FrameCounts = FrameCounts;
})(this);
