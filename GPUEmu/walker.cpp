// The outline walker: per-polygon span set-up (flat colour, texel and CLUT sources,
// modulation rows, premodulated and expanded CLUTs), the edge set-up routines and the walk
// from the top vertex down both sides in bands of rows.
#include <algorithm>
#include <cstring>

#include "GPUEmu/colour_simd.h"
#include "GPUEmu/poly.h"

SpanState spanState;

void GPUEMU_InvalidateClutCache() { spanState.clut_cache_invalid = true; }

namespace {

const PolyVertex& vertex(int i) { return spanState.vertices[i]; }

void setup_common(PolyEdge* edge, PolyEdgeStep* step, const PolyVertex& f, const PolyVertex& t) {
  step->rows = t.y - f.y;
  edge->x = f.x;
  step->x = recip_step(t.x - f.x, step->rows);
}

void setup_colour(PolyEdge* edge, PolyEdgeStep* step, const PolyVertex& f, const PolyVertex& t) {
  edge->r = f.r;
  edge->g = f.g;
  edge->b = f.b;
  step->r = recip_step(t.r - f.r, step->rows);
  step->g = recip_step(t.g - f.g, step->rows);
  step->b = recip_step(t.b - f.b, step->rows);
}

void setup_texture(PolyEdge* edge, PolyEdgeStep* step, const PolyVertex& f, const PolyVertex& t) {
  edge->u = f.u;
  edge->v = f.v;
  step->u = recip_step(t.u - f.u, step->rows);
  step->v = recip_step(t.v - f.v, step->rows);
}

// Flat-shaded 4-bit textures: modulate the 16 CLUT entries once per polygon, unless some
// pair of entries shares no set bit (a transparent entry, or one modulation could turn 0).
void premodulate(uint32_t clutPsx) {
  SpanState& s = spanState;
  const uint16_t* clut = psxVram + clutPsx;
  for (int k = 0; k < 16; k += 2)
    if ((clut[k] & clut[k + 1]) == 0) return;
  for (int k = 0; k < 16; ++k) {
    const uint16_t e = clut[k];
    s.premod_clut[k] = modulate<PsxPixel>(s.modRows, e);
  }
  s.clutBase = s.premod_clut;
  s.premodulated = true;
  s.zero_entry_flag = false;
}

// Whether a textured polygon may draw over the CLUT entries or 15-bit texels it reads. The
// blocks are worked out from its vertices: every value a side or a span interpolates lies
// within less than a texel (a pixel for x) of the vertices' range, so a margin of two
// texels (one pixel) holds every read (write); texture rows wrap at 256, so a range that
// crosses a page's edge takes all of its rows. Only the display plane is drawn into, so
// texels of the PSX plane (4-bit and 8-bit pages) are never drawn over, and nor are the
// CLUT copies of the span state. A polygon with no row as long as a packed group reads
// nothing ahead, whatever it covers. The fillers ask only once a row could take the groups,
// so that the many polygons too small for them never pay for the question.
bool vertices_draw_over_reads() {
  const SpanState& s = spanState;
  const PolyVertex* v = s.vertices;
  const int count = int(s.vertexCount);
  // What it reads.
  VramBlock read;
  if (drawState.texMode != kTex15Bit) {
    if (!in_vram(s.clutBase)) return false;
    const int32_t entries = drawState.texMode == kTex4Bit ? 16 : 256;
    read = vram_block(uint32_t(s.clutBase - psxVram), 0, 0, 0, entries - 1);
  } else {
    int32_t uMin = tex_int(v[0].u), uMax = uMin, vMin = tex_int(v[0].v), vMax = vMin;
    for (int k = 1; k < count; ++k) {
      uMin = std::min(uMin, tex_int(v[k].u));
      uMax = std::max(uMax, tex_int(v[k].u));
      vMin = std::min(vMin, tex_int(v[k].v));
      vMax = std::max(vMax, tex_int(v[k].v));
    }
    constexpr int32_t kMargin = 2;
    int32_t first = vMin - kMargin, last = vMax + kMargin;
    if (first < 0 || last > 255) first = 0, last = 255;
    read = vram_block(s.texelBase, first, last, uMin - kMargin, uMax + kMargin);
  }
  // What it may draw: its rows first, and only where they meet what it reads, its columns.
  int32_t yMin = v[0].y, yMax = v[0].y;
  for (int k = 1; k < count; ++k) {
    yMin = std::min(yMin, v[k].y);
    yMax = std::max(yMax, v[k].y);
  }
  const int32_t top = kPlaneHeight + yMin, bottom = kPlaneHeight + yMax - 1;
  if (yMax <= yMin || top > read.bottom || bottom < read.top) return false;
  int32_t xMin = v[0].x, xMax = v[0].x;
  for (int k = 1; k < count; ++k) {
    xMin = std::min(xMin, v[k].x);
    xMax = std::max(xMax, v[k].x);
  }
  const int32_t left = std::max(drawState.areaLeft, fx_floor(xMin) - 1);
  const int32_t right = std::min(drawState.areaRight, fx_floor(xMax) + 1);
  if (right - left + 1 < simd::kPixels) return false;
  return blocks_meet({top, bottom, left, right}, read);
}

}  // namespace

// Spans drawn without a polygon record (fillers set up by hand) read nothing they draw.
void find_overlap() {
  const bool over = spanState.vertices != nullptr && vertices_draw_over_reads();
  spanState.overlap = over ? SpanState::Overlap::Over : SpanState::Overlap::Apart;
}

namespace {

// The bodies of the four edge set-up routines, for poly_draw to inline.
[[gnu::always_inline]] inline void flat_edge(PolyEdge* edge, PolyEdgeStep* step, int from, int to) {
  const PolyVertex& f = vertex(from);
  const PolyVertex& t = vertex(to);
  step->rows = t.y - f.y;
  edge->x = f.x;
  // Truncating division, not recip_step as the other edges: PolyTest.FlatEdgesTruncateAndOthersRoundTheReciprocal
  step->x = step->rows != 0 ? (t.x - f.x) / step->rows : t.x - f.x;
}

[[gnu::always_inline]] inline void gouraud_edge(PolyEdge* edge, PolyEdgeStep* step, int from, int to) {
  setup_common(edge, step, vertex(from), vertex(to));
  setup_colour(edge, step, vertex(from), vertex(to));
}

[[gnu::always_inline]] inline void tex_edge(PolyEdge* edge, PolyEdgeStep* step, int from, int to) {
  setup_common(edge, step, vertex(from), vertex(to));
  setup_texture(edge, step, vertex(from), vertex(to));
}

[[gnu::always_inline]] inline void gouraud_tex_edge(PolyEdge* edge, PolyEdgeStep* step, int from, int to) {
  setup_common(edge, step, vertex(from), vertex(to));
  setup_texture(edge, step, vertex(from), vertex(to));
  setup_colour(edge, step, vertex(from), vertex(to));
}

}  // namespace

void edge_setup_flat(PolyEdge* edge, PolyEdgeStep* step, int from, int to) { flat_edge(edge, step, from, to); }
void edge_setup_gouraud(PolyEdge* edge, PolyEdgeStep* step, int from, int to) { gouraud_edge(edge, step, from, to); }
void edge_setup_tex(PolyEdge* edge, PolyEdgeStep* step, int from, int to) { tex_edge(edge, step, from, to); }
void edge_setup_gouraud_tex(PolyEdge* edge, PolyEdgeStep* step, int from, int to) {
  gouraud_tex_edge(edge, step, from, to);
}

namespace {

// The CLUT's entries gathered around the array's end, and the expanded CLUT built anew: apart
// from clut_setup, so that what every textured polygon runs of it is small enough to inline.
[[gnu::noinline]] void wrap_clut(uint32_t displayEntry) {
  SpanState& s = spanState;
  for (uint32_t k = 0; k < 256; ++k) s.wrapped_clut[k] = psxVram[vram_wrap(displayEntry + k)];
  s.clutBase = s.wrapped_clut;
}

[[gnu::noinline]] void expand_clut(uint16_t clut, uint32_t psxEntry) {
  SpanState& s = spanState;
  s.clut_cache_key = clut;
  s.clut_cache_invalid = false;
  s.clut_cache_zero = false;
  const uint32_t* grey = grey_table();
  for (int k = 0; k < 16; ++k) {
    const uint16_t e = psxVram[psxEntry + k];
    if (e == 0) s.clut_cache_zero = true;
    s.expanded_clut[k] = {e, grey_rows<PsxPixel>(grey, e)};
  }
}

}  // namespace

void clut_setup(uint16_t clut, bool gouraud) {
  SpanState& s = spanState;
  const uint32_t psxEntry = clut_index(clut);
  const uint32_t displayEntry = psxEntry + kDisplayPlaneOffset;
  // A 256-entry CLUT near the array's end continues at its start, like every texture read.
  if (displayEntry + 256 <= kVramPixels) s.clutBase = psxVram + displayEntry;
  else wrap_clut(displayEntry);

  if (drawState.texMode != kTex4Bit || !gouraud) {
    s.zero_entry_flag = true;
    return;
  }
  if (clut != s.clut_cache_key || s.clut_cache_invalid) expand_clut(clut, psxEntry);
  s.zero_entry_flag = s.clut_cache_zero;
}

namespace {

// The walk: both sides start at the top vertex (the first of equal rows) and take their
// next edge whenever the current row reaches the end of the one they are on. An edge that
// ends at or above the current row is passed at once and no band is drawn with it (a band
// needs both sides to end below its first row), so it is not set up: the flat top and
// bottom edges of upright polygons.
template <class EdgeSetupFn>
[[gnu::always_inline]] inline void walk_outline(const PolyRecord* record, EdgeSetupFn&& edgeSetup, SpanFiller filler,
                                                uint16_t* plane) {
  SpanState& s = spanState;
  const int count = int(record->count);
  if (count == 0) return;
  int top = 0;
  for (int k = 1; k < count; ++k)
    if (record->vertices[k].y < record->vertices[top].y) top = k;
  int back = top, fwd = top;
  int32_t y = record->vertices[top].y;
  int32_t yBack = y - 1, yFwd = y - 1;
  int n = count;

  while (true) {
    while (yBack <= y && n > 0) {
      --n;
      const int next = back == 0 ? count - 1 : back - 1;
      if (record->vertices[next].y > y) edgeSetup(&s.backEdge, &s.backStep, back, next);
      back = next;
      yBack = record->vertices[back].y;
    }
    while (yFwd <= y && n > 0) {
      --n;
      const int next = fwd + 1 == count ? 0 : fwd + 1;
      if (record->vertices[next].y > y) edgeSetup(&s.fwdEdge, &s.fwdStep, fwd, next);
      fwd = next;
      yFwd = record->vertices[fwd].y;
    }
    const int32_t yEnd = yBack < yFwd ? yBack : yFwd;
    if (yEnd - y > 0) filler(plane + y * kVramWidth, yEnd - y);
    y = yEnd;
    if (n == 0) return;
  }
}

}  // namespace

void poly_draw(const PolyRecord* record, EdgeSetup edgeSetup, SpanFiller filler) {
  uint16_t* const plane = draw_origin();
  if (plane == nullptr) return;
  SpanState& s = spanState;
  const uint32_t command = record->command;
  const PolyVertex& v0 = record->vertices[0];
  const uint32_t r0 = colour_level(v0.r) & 31, g0 = colour_level(v0.g) & 31, b0 = colour_level(v0.b) & 31;

  s.premodulated = false;
  s.vertices = record->vertices;
  s.vertexCount = record->count;
  s.overlap = SpanState::Overlap::Unknown;
  if (command & kPolyTextured) {
    s.texelBase = uint32_t(drawState.texPageOrigin - psxVram);
    if (drawState.texMode == kTex15Bit) {
      s.texelBase += kDisplayPlaneOffset;
    } else {
      clut_setup(uint16_t(record->clut), command & kPolyGouraud);
    }
    if (!(command & kPolyRaw)) {
      s.modRows = mod_rows(r0, g0, b0);
      if (drawState.texMode == kTex4Bit && !(command & kPolyGouraud)) premodulate(clut_index(uint16_t(record->clut)));
    }
  } else {
    s.flatColour = display_levels(r0, g0, b0);
  }

  // Each of the four edge set-up routines is inlined into a walk of its own rather than
  // called through the pointer: the calls, with the registers they save, were a sixth of a
  // small triangle's walk and edge set-up in the 32-bit build. Any other routine is called
  // as it is.
  if (edgeSetup == edge_setup_flat) return walk_outline(record, flat_edge, filler, plane);
  if (edgeSetup == edge_setup_tex) return walk_outline(record, tex_edge, filler, plane);
  if (edgeSetup == edge_setup_gouraud) return walk_outline(record, gouraud_edge, filler, plane);
  if (edgeSetup == edge_setup_gouraud_tex) return walk_outline(record, gouraud_tex_edge, filler, plane);
  walk_outline(record, edgeSetup, filler, plane);
}
