// Polygon commands: packet decoding, the drawing offset, classification against the
// drawing area, clipping, and the choice of edge set-up and span filler.
#include <cmath>

#include "GPUEmu/poly.h"

uint32_t poly_counter = 0;

namespace {

// The clipper works in two records of its own, one pass reading the other's output.
PolyRecord clipScratch[2];

int32_t vertex_x(uint32_t word) { return int16_t(word & 0xFFFF); }
int32_t vertex_y(uint32_t word) { return int16_t(word >> 16); }

void set_colour(PolyVertex& v, uint32_t word) {
  v.r = colour_from_byte(word & 0xFF);
  v.g = colour_from_byte((word >> 8) & 0xFF);
  v.b = colour_from_byte((word >> 16) & 0xFF);
}

void set_position(PolyVertex& v, uint32_t word) {
  v.x = vertex_x(word);
  v.y = vertex_y(word);
}

void set_texcoord(PolyVertex& v, uint32_t word) {
  v.u = tex_from_byte(word & 0xFF);
  v.v = tex_from_byte((word >> 8) & 0xFF);
}

// Record vertex of packet vertex i: a quadrilateral's outline runs 0, 1, 3, 2.
constexpr int outline_slot(int i, bool quad) { return quad && i >= 2 ? 5 - i : i; }

// Packet decoding for all eight layouts: the words of one vertex are its colour (Gouraud,
// or the first vertex of a flat command), its position and its texture word (textured).
// One loop per layout, which the compiler lays out vertex by vertex.
template <bool Quad, bool Gouraud, bool Textured>
void decode_layout(const uint32_t* packet, PolyRecord& rec) {
  rec.command = packet[0] >> 24;
  rec.count = Quad ? 4 : 3;
  rec.outcodes = 0;
  rec.tpage = 0;
  rec.clut = 0;

  const uint32_t* w = packet;
  for (int i = 0; i < (Quad ? 4 : 3); ++i) {
    PolyVertex& v = rec.vertices[outline_slot(i, Quad)];
    v = PolyVertex{};
    if (Gouraud || i == 0) set_colour(v, *w++);
    set_position(v, *w++);
    if constexpr (Textured) {
      set_texcoord(v, *w);
      if (i == 0) rec.clut = *w >> 16;
      if (i == 1) rec.tpage = *w >> 16;
      ++w;
    }
  }
}

void decode(const uint32_t* packet, PolyRecord& rec) {
  switch ((packet[0] >> 24) & (kPolyQuad | kPolyGouraud | kPolyTextured)) {
    case 0: return decode_layout<false, false, false>(packet, rec);
    case kPolyTextured: return decode_layout<false, false, true>(packet, rec);
    case kPolyQuad: return decode_layout<true, false, false>(packet, rec);
    case kPolyQuad | kPolyTextured: return decode_layout<true, false, true>(packet, rec);
    case kPolyGouraud: return decode_layout<false, true, false>(packet, rec);
    case kPolyGouraud | kPolyTextured: return decode_layout<false, true, true>(packet, rec);
    case kPolyGouraud | kPolyQuad: return decode_layout<true, true, false>(packet, rec);
    default: return decode_layout<true, true, true>(packet, rec);
  }
}

// Which side of one clip edge a vertex lies on, and where an edge crosses it.
enum class ClipEdge { kLeft, kTop, kRight, kBottom };

bool inside(const PolyVertex& v, ClipEdge e, int32_t bound) {
  switch (e) {
    case ClipEdge::kLeft: return v.x >= bound;
    case ClipEdge::kTop: return v.y >= bound;
    case ClipEdge::kRight: return v.x <= bound;
    default: return v.y <= bound;
  }
}

int32_t lerp_trunc(int32_t c, int32_t p, double t) { return int32_t(std::trunc(double(c) + t * (double(c) - double(p)))); }

PolyVertex intersect(const PolyVertex& p, const PolyVertex& c, ClipEdge e, int32_t bound, uint32_t command) {
  PolyVertex i = c;
  double t;
  if (e == ClipEdge::kLeft || e == ClipEdge::kRight) {
    t = (double(bound) - double(c.x)) / (double(c.x) - double(p.x));
    i.x = bound;
    i.y = lerp_trunc(c.y, p.y, t);
  } else {
    t = (double(bound) - double(c.y)) / (double(c.y) - double(p.y));
    i.y = bound;
    i.x = lerp_trunc(c.x, p.x, t);
  }
  if (command & kPolyTextured) {
    i.u = lerp_trunc(c.u, p.u, t);
    i.v = lerp_trunc(c.v, p.v, t);
  }
  if (command & kPolyGouraud) {
    i.r = lerp_trunc(c.r, p.r, t);
    i.g = lerp_trunc(c.g, p.g, t);
    i.b = lerp_trunc(c.b, p.b, t);
  }
  return i;
}

void clip_pass(const PolyRecord& in, PolyRecord& out, ClipEdge e, int32_t bound) {
  out.command = in.command;
  out.tpage = in.tpage;
  out.clut = in.clut;
  out.outcodes = in.outcodes;
  out.count = 0;
  if (in.count == 0) return;
  const PolyVertex* prev = &in.vertices[in.count - 1];
  for (uint32_t k = 0; k < in.count; ++k) {
    const PolyVertex& cur = in.vertices[k];
    const bool curIn = inside(cur, e, bound);
    if (curIn != inside(*prev, e, bound)) out.vertices[out.count++] = intersect(*prev, cur, e, bound, in.command);
    if (curIn) out.vertices[out.count++] = cur;
    prev = &cur;
  }
}

// Which edge set-up and span filler draw a polygon, by its command's Gouraud, textured,
// semi-transparent and raw bits (the quad bit only sets the vertex count) and, for the
// textured ones, by the texture mode. Rows marked "as drawn" look wrong but are how the
// plugin draws, and the stored pictures hold them.
struct PolyPath {
  EdgeSetup edge;
  SpanFillerId filler[4];  // for kTex4Bit, kTex8Bit, kTex15Bit, kTexNone
};

constexpr int path_row(uint32_t command) {
  return int(((command & kPolyGouraud) >> 1) | (command & (kPolyTextured | kPolySemi | kPolyRaw)));
}

// Untextured rows ignore the raw bit and the texture mode.
constexpr PolyPath untextured(EdgeSetup edge, SpanFillerId f) { return {edge, {f, f, f, f}}; }

constexpr PolyPath kPolyPaths[16] = {
    // G T S R
    /* - - - - */ untextured(edge_setup_flat, kSpanFlat),  // flat edges truncate their x step
    /* - - - R */ untextured(edge_setup_flat, kSpanFlat),
    /* - - S - */ untextured(edge_setup_flat, kSpanFlatSemi),
    /* - - S R */ untextured(edge_setup_flat, kSpanFlatSemi),
    // Texture mode 3 (kept from a 0xE1 word equal to the polygon's page attribute) draws
    // nothing, but for Gouraud-modulated polygons (below). A flat 4-bit CLUT is premodulated
    // where it can be and then drawn as raw texels (premodulate).
    /* - T - - */ {edge_setup_tex, {kSpanMod4, kSpanMod8, kSpanMod15, kSpanNone}},
    /* - T - R */ {edge_setup_tex, {kSpanRaw4, kSpanRaw8, kSpanRaw15, kSpanNone}},
    // As drawn: modulated semi-transparent texels blend only where they carry the mask bit,
    // in every mode; but a premodulated 4-bit CLUT (see premodulate) blends every texel.
    /* - T S - */ {edge_setup_tex, {kSpanModSemi4, kSpanModSemi8, kSpanModSemi15, kSpanNone}},
    // As drawn: raw semi-transparent 8-bit texels blend only where they carry the mask bit,
    // 4-bit and 15-bit ones all.
    /* - T S R */ {edge_setup_tex, {kSpanRawSemi4, kSpanRawSemi8, kSpanRawSemi15, kSpanNone}},
    /* G - - - */ untextured(edge_setup_gouraud, kSpanGouraud),
    /* G - - R */ untextured(edge_setup_gouraud, kSpanGouraud),
    /* G - S - */ untextured(edge_setup_gouraud, kSpanGouraudSemi),
    /* G - S R */ untextured(edge_setup_gouraud, kSpanGouraudSemi),
    // As drawn: texture mode 3 reads 8-bit texels here, in no other row.
    /* G T - - */ {edge_setup_gouraud_tex, {kSpanGouraudTex4, kSpanGouraudTex8, kSpanGouraudTex15, kSpanGouraudTex8}},
    // Raw texels take no colour, so the Gouraud levels are not walked.
    /* G T - R */ {edge_setup_tex, {kSpanRaw4, kSpanRaw8, kSpanRaw15, kSpanNone}},
    // As drawn: semi-transparent Gouraud-modulated polygons are modulated by vertex 0 alone.
    /* G T S - */ {edge_setup_tex, {kSpanModSemi4, kSpanModSemi8, kSpanModSemi15, kSpanNone}},
    /* G T S R */ {edge_setup_tex, {kSpanRawSemi4, kSpanRawSemi8, kSpanRawSemi15, kSpanNone}},
};

void draw(const uint32_t* packet) {
  PolyRecord rec;
  decode(packet, rec);
  if (rec.command & kPolyTextured) set_texture_page(uint16_t(rec.tpage));
  const PolyRecord* out = poly_setup(&rec);
  if (!out) return;
  const PolyPath& path = kPolyPaths[path_row(out->command)];
  if (const SpanFiller filler = fillerSlots.span[path.filler[drawState.texMode & 3]])
    poly_draw(out, path.edge, filler);
}

}  // namespace

PolyRecord* poly_clip(PolyRecord* record) {
  const DrawState& d = drawState;
  const bool flat = !(record->command & kPolyGouraud);
  const int32_t r = record->vertices[0].r, g = record->vertices[0].g, b = record->vertices[0].b;

  clip_pass(*record, clipScratch[0], ClipEdge::kLeft, d.areaLeft);
  clip_pass(clipScratch[0], clipScratch[1], ClipEdge::kTop, d.areaTop);
  clip_pass(clipScratch[1], clipScratch[0], ClipEdge::kRight, d.areaRight + 1);
  clip_pass(clipScratch[0], clipScratch[1], ClipEdge::kBottom, d.areaBottom + 1);

  PolyRecord* out = &clipScratch[1];
  // A flat polygon keeps its colour even when its first vertex was cut away.
  if (flat && out->count > 0) {
    out->vertices[0].r = r;
    out->vertices[0].g = g;
    out->vertices[0].b = b;
  }
  return out;
}

namespace {

// poly_setup for a record of Count vertices (3 or 4, the decoded ones: laid out vertex by
// vertex), or of any count when Count is 0.
template <uint32_t Count>
PolyRecord* setup_record(PolyRecord* record) {
  const DrawState& d = drawState;
  const int32_t left = d.areaLeft, top = d.areaTop, right = d.areaRight + 1, bottom = d.areaBottom + 1;

  uint32_t outcodes = 0, common = ~0u;
  const uint32_t count = Count != 0 ? Count : record->count;
  for (uint32_t k = 0; k < count; ++k) {
    PolyVertex& v = record->vertices[k];
    v.x += d.offsetX;
    v.y += d.offsetY;
    const uint32_t code = uint32_t(outcode_of(v.x, v.y, left, top, right, bottom));
    outcodes |= code;
    common &= code;
  }
  record->outcodes = outcodes;
  if (common != 0) return nullptr;
  // x to 16.16 columns, of the clipped outline where there is one.
  const auto columns = [](PolyRecord* r, uint32_t n) {
    for (uint32_t k = 0; k < n; ++k) r->vertices[k].x = fx_from_int(r->vertices[k].x);
    return n != 0 ? r : nullptr;
  };
  if (outcodes != 0) {
    record = poly_clip(record);
    return columns(record, record->count);
  }
  return columns(record, count);
}

}  // namespace

PolyRecord* poly_setup(PolyRecord* record) {
  ++poly_counter;
  switch (record->count) {
    case 3: return setup_record<3>(record);
    case 4: return setup_record<4>(record);
    default: return setup_record<0>(record);
  }
}

void gp0_polygon(const uint32_t* packet) { draw(packet); }

SpanFiller span_filler(uint32_t command) {
  return fillerSlots.span[kPolyPaths[path_row(command)].filler[drawState.texMode & 3]];
}
