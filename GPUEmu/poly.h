// The polygon pipeline: packet decoding, vertex set-up and clipping, the outline walker
// with its edge set-up and CLUT set-up, and the span state the fillers read.
#pragma once

#include <cstdint>

#include "GPUEmu/colour_ops.h"
#include "GPUEmu/colour_simd.h"
#include "GPUEmu/fixed_point.h"
#include "GPUEmu/gpuemu.h"

// ---------------------------------------------------------------------------------------
// Polygon records
// ---------------------------------------------------------------------------------------

enum PolyFlag : uint32_t {
  kPolyRaw = 0x01,
  kPolySemi = 0x02,
  kPolyTextured = 0x04,
  kPolyQuad = 0x08,
  kPolyGouraud = 0x10,
};

struct PolyVertex {
  int32_t x;  // column; 16.16 once set-up returns
  int32_t y;  // row
  int32_t u, v;     // texture coordinates, 10 fraction bits
  int32_t r, g, b;  // colour levels, 16.16
};

// One clipping pass adds at most one vertex per in/out transition of the outline, which
// has at most one transition per inside vertex and one per outside vertex; so a pass turns
// m vertices into at most m + m / 2. Four passes over four vertices give at most 19.
constexpr int clip_output_bound(int vertices, int passes) {
  return passes == 0 ? vertices : clip_output_bound(vertices + vertices / 2, passes - 1);
}
constexpr int kMaxPolyVertices = clip_output_bound(4, 4);

struct PolyRecord {
  uint32_t command;
  uint32_t count;
  uint32_t outcodes;
  uint32_t tpage;
  uint32_t clut;
  PolyVertex vertices[kMaxPolyVertices];
};

// Polygon commands since the last presentation.
extern uint32_t poly_counter;

// Offsets, classifies and clips a decoded record; the record to draw, or null.
PolyRecord* poly_setup(PolyRecord* record);
// Clips to the drawing area; the result lives in the clipper's storage.
PolyRecord* poly_clip(PolyRecord* record);

// The GP0 handler of every polygon command, 0x20-0x3F: the command's bits say the rest.
void gp0_polygon(const uint32_t* packet);
// The span filler that draws a polygon of these command bits in the current texture mode,
// from the polygon table (poly.cpp); none where such a polygon draws nothing.
SpanFiller span_filler(uint32_t command);

// ---------------------------------------------------------------------------------------
// The walker and the span state
// ---------------------------------------------------------------------------------------

struct PolyEdge {
  int32_t x, u, v, r, g, b;
};

struct PolyEdgeStep {
  int32_t x, u, v, r, g, b;
  int32_t rows;
};

struct ExpandedClutEntry {
  uint32_t raw;   // the entry as stored in the PSX plane
  GreyRows rows;  // the modGrey rows of its levels
};

struct SpanState {
  PolyEdge backEdge;  // side walked through decreasing vertex indices
  PolyEdgeStep backStep;
  PolyEdge fwdEdge;   // side walked through increasing vertex indices
  PolyEdgeStep fwdStep;
  const PolyVertex* vertices;
  uint16_t flatColour;
  uint32_t texelBase;          // element of texel (0, 0): PSX plane, display plane for 15-bit
  const uint16_t* clutBase;    // CLUT entry 0, display format
  ModRows modRows;             // modulation rows of vertex 0's levels
  bool zero_entry_flag;
  bool premodulated;
  uint32_t vertexCount;        // of `vertices`
  // Whether the polygon may draw over its CLUT or 15-bit texels, and so must be drawn pixel
  // by pixel: worked out when a row first could take the packed groups (draws_over_reads).
  enum class Overlap : uint8_t { Unknown, Apart, Over } overlap;
  uint16_t premod_clut[16];
  uint16_t wrapped_clut[256];  // a CLUT that runs past the array's end, gathered around it
  ExpandedClutEntry expanded_clut[16];
  uint16_t clut_cache_key;
  bool clut_cache_invalid = true;  // the first Gouraud-shaded 4-bit polygon builds the cache
  bool clut_cache_zero;
};
extern SpanState spanState;

using EdgeSetup = void (*)(PolyEdge* edge, PolyEdgeStep* step, int from, int to);
void edge_setup_flat(PolyEdge* edge, PolyEdgeStep* step, int from, int to);
void edge_setup_gouraud(PolyEdge* edge, PolyEdgeStep* step, int from, int to);
void edge_setup_tex(PolyEdge* edge, PolyEdgeStep* step, int from, int to);
void edge_setup_gouraud_tex(PolyEdge* edge, PolyEdgeStep* step, int from, int to);

void clut_setup(uint16_t clut, bool gouraud);
// Works out spanState.overlap from the polygon's vertices.
void find_overlap();
// Whether the textured polygon being drawn may draw over the CLUT entries or 15-bit texels it
// reads: worked out on the first call for the polygon, then as found.
inline bool draws_over_reads() {
  if (spanState.overlap == SpanState::Overlap::Unknown) find_overlap();
  return spanState.overlap == SpanState::Overlap::Over;
}
void poly_draw(const PolyRecord* record, EdgeSetup edgeSetup, SpanFiller filler);

// x step per row or pixel: the difference times a table reciprocal, rounded half to even
// in double precision. Lengths outside the table only occur on degenerate outlines whose
// steps are never drawn with; they get no step.
inline int32_t recip_step(int32_t difference, int32_t length) {
  const float q = (length > 0 && length < kRecipEntries) ? recipTable[length] : 0.0f;
  return round_half_even(double(difference) * double(q));
}

// Installs the polygon fillers of one display format into a slot set.
template <class Px>
void install_span_fillers(FillerSlots& slots);
