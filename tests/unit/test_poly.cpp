// Polygon commands: decoding, set-up, clipping and the outline walk.
#include "tests/unit/test_support.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "GPUEmu/poly.h"

namespace {

// Display-plane pixels of a rectangle that differ from 0.
int drawn(int x0, int y0, int w, int h) {
  int n = 0;
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) n += display_pixel(x, y) != 0;
  return n;
}
int drawn_anywhere() { return drawn(0, 0, 1024, 512); }

class PolyTest : public ::testing::Test {
 protected:
  void SetUp() override { open_core_for_drawing(15, {.area = {{0, 0, 1023, 511}}}); }
  void TearDown() override { close_core(); }
};

// A filler that records its calls instead of drawing.
struct Band {
  int32_t row, rows;
};
std::vector<Band>& bands() {
  static std::vector<Band> b;
  return b;
}
void record_band(uint16_t* row, int32_t n) {
  bands().push_back({int32_t((row - psxVram - kDisplayPlaneOffset) / kVramWidth), n});
}

PolyRecord outline(std::initializer_list<std::pair<int, int>> points) {
  PolyRecord rec{};
  for (auto [x, y] : points) {
    rec.vertices[rec.count].x = fx_from_int(x);
    rec.vertices[rec.count].y = y;
    ++rec.count;
  }
  return rec;
}

// --- Decoding and the command table ----------------------------------------------------

TEST_F(PolyTest, QuadrilateralOutlineRunsThroughVertexThreeBeforeTwo) {
  send({0x28FFFFFFu, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
  EXPECT_EQ(drawn(0, 0, 10, 10), 100);
  EXPECT_EQ(drawn_anywhere(), 100);
  EXPECT_EQ(display_pixel(9, 9), 0x7FFF);
}

TEST_F(PolyTest, SelfCrossingQuadrilateralIsWalkedAsOneOutline) {
  // Vertices 2 and 3 exchanged: the outline (0,0) (10,0) (0,10) (10,10) crosses itself, and
  // the walk covers the two triangles that meet at its centre: 10+8+6+4+2+0+2+4+6+8 pixels.
  send({0x28FFFFFFu, xy(0, 0), xy(10, 0), xy(10, 10), xy(0, 10)});
  const int expectedPerRow[10] = {10, 8, 6, 4, 2, 0, 2, 4, 6, 8};
  for (int y = 0; y < 10; ++y) EXPECT_EQ(drawn(0, y, 16, 1), expectedPerRow[y]) << "row " << y;
  EXPECT_EQ(drawn_anywhere(), 50);
}

TEST_F(PolyTest, GouraudColourWordsIgnoreTheirTopByte) {
  send({0x38FF0000u, xy(0, 0), 0xFFFF0000u, xy(8, 0), 0x00FF0000u, xy(0, 8), 0xAAFF0000u, xy(8, 8)});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(display_pixel(x, y), 0x001F) << x << "," << y;  // pure blue
}

TEST_F(PolyTest, EveryPolygonCommandDrawsThroughItsHandler) {
  // Each of the 32 codes draws a 4 x 4 square (or its lower triangle) in its own cell.
  for (uint32_t c = 0x20; c <= 0x3F; ++c) {
    const bool quad = c & kPolyQuad, gouraud = c & kPolyGouraud, textured = c & kPolyTextured;
    const int x0 = int(c - 0x20) * 8;
    const int n = quad ? 4 : 3;
    const std::pair<int, int> corners[4] = {{x0, 0}, {x0 + 4, 0}, {x0, 4}, {x0 + 4, 4}};
    GPUwriteData((c << 24) | 0x808080u);
    for (int i = 0; i < n; ++i) {
      if (gouraud && i > 0) GPUwriteData(0x808080u);
      GPUwriteData(xy(corners[i].first, corners[i].second));
      if (textured) GPUwriteData(uv(0, 0, i == 1 ? 0x0110 : 0));  // an empty 15-bit page at (0, 256)
    }
    EXPECT_EQ(ports.commandPacket.expected, 0) << std::hex << c;
  }
  // Textured polygons read a black 15-bit page (transparent), so only the untextured draw.
  for (uint32_t c = 0x20; c <= 0x3F; ++c) {
    const int expected = (c & kPolyTextured) ? 0 : ((c & kPolyQuad) ? 16 : 10);
    EXPECT_EQ(drawn(int(c - 0x20) * 8, 0, 8, 8), expected) << std::hex << c;
  }
}

// --- Set-up, rejection and clipping ----------------------------------------------------

TEST_F(PolyTest, VerticesOnTheAreaEdgePlusOneAreInsideAndFillTheWholeArea) {
  set_area(10, 20, 19, 29);
  const uint32_t before = poly_counter;
  PolyRecord rec = outline({{10, 20}, {20, 20}, {20, 30}, {10, 30}});
  for (uint32_t k = 0; k < rec.count; ++k) rec.vertices[k].x = fx_floor(rec.vertices[k].x);
  EXPECT_EQ(poly_setup(&rec), &rec) << "no vertex is outside: the record is drawn unclipped";
  EXPECT_EQ(rec.outcodes, 0u);
  EXPECT_EQ(poly_counter, before + 1);

  send({0x28FFFFFFu, xy(10, 20), xy(20, 20), xy(10, 30), xy(20, 30)});
  EXPECT_EQ(drawn(10, 20, 10, 10), 100);
  EXPECT_EQ(drawn_anywhere(), 100);
}

TEST_F(PolyTest, PolygonWhollyOutsideOneEdgeIsCountedButDropped) {
  set_area(100, 100, 200, 200);
  const uint32_t before = poly_counter;
  // Three vertices left of the area; textured, so its page still changes.
  send({0x25808080u, xy(10, 90), uv(0, 0), xy(50, 300), uv(0, 0, 0x0105), xy(99, 150), uv(0, 0)});
  EXPECT_EQ(poly_counter, before + 1);
  EXPECT_EQ(drawn_anywhere(), 0);
  EXPECT_EQ(drawState.texPageX, 320);
  EXPECT_EQ(drawState.texMode, kTex15Bit);
}

TEST_F(PolyTest, OneVertexOutsideOneEdgeGivesFourVertices) {
  set_area(0, 0, 99, 99);
  PolyRecord rec{};
  rec.command = 0x20;
  rec.count = 3;
  rec.vertices[0] = {10, 10, 0, 0, 0, 0, 0};
  rec.vertices[1] = {150, 50, 0, 0, 0, 0, 0};  // right of right + 1 = 100
  rec.vertices[2] = {10, 90, 0, 0, 0, 0, 0};
  const PolyRecord* out = poly_setup(&rec);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(out->count, 4u);
  for (uint32_t k = 0; k < out->count; ++k) EXPECT_LE(fx_floor(out->vertices[k].x), 100);
  // The crossings of x = 100: from (10,10) to (150,50) at y = trunc(50 + (-50/140) * 40).
  bool found = false;
  for (uint32_t k = 0; k < out->count; ++k)
    found |= fx_floor(out->vertices[k].x) == 100 && out->vertices[k].y == 35;
  EXPECT_TRUE(found);
}

TEST_F(PolyTest, FlatPolygonWhoseFirstVertexIsClippedKeepsItsColour) {
  set_area(0, 0, 99, 99);
  send({0x20123456u, xy(-50, 10), xy(60, 10), xy(60, 60)});
  const uint16_t expected = Rgb555::pack(0x56 >> 3, 0x34 >> 3, 0x12 >> 3);
  EXPECT_GT(drawn_anywhere(), 0);
  EXPECT_EQ(display_pixel(50, 15), expected);
}

TEST_F(PolyTest, ClippedGouraudAndTexturedValuesAreInterpolatedAtTheCrossing) {
  set_area(50, 0, 1023, 511);
  PolyRecord rec{};
  rec.command = 0x34;  // Gouraud textured
  rec.count = 3;
  rec.vertices[0] = {0, 0, tex_from_byte(0), 0, colour_from_byte(0), 0, 0};
  rec.vertices[1] = {100, 0, tex_from_byte(200), 0, colour_from_byte(255), 0, 0};
  rec.vertices[2] = {100, 100, 0, 0, 0, 0, 0};
  const PolyRecord* out = poly_setup(&rec);
  ASSERT_NE(out, nullptr);
  bool found = false;
  for (uint32_t k = 0; k < out->count; ++k) {
    const PolyVertex& v = out->vertices[k];
    if (fx_floor(v.x) == 50 && v.y == 0) {
      found = true;
      EXPECT_EQ(v.u, tex_from_byte(100));
      EXPECT_EQ(v.r, int32_t(std::trunc(colour_from_byte(255) * 0.5)));
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(PolyTest, LargeCoordinatesAreNotWrappedToElevenBits) {
  set_area(0, 0, 99, 99);
  // x = 2047 lies far right of the area and is clipped; taken as 11 bits it would be -1 and
  // the triangle would cover the columns left of 90 instead.
  send({0x20FFFFFFu, xy(90, 0), xy(2047, 0), xy(90, 50)});
  EXPECT_GT(drawn(90, 0, 10, 50), 400);
  EXPECT_EQ(drawn(0, 0, 90, 100), 0);
}

TEST_F(PolyTest, OffsetIsAddedToEveryVertex) {
  set_offset(100, 200);
  send({0x28FFFFFFu, xy(0, 0), xy(4, 0), xy(0, 4), xy(4, 4)});
  EXPECT_EQ(drawn(100, 200, 4, 4), 16);
  EXPECT_EQ(drawn_anywhere(), 16);
}

TEST_F(PolyTest, AreaAsLoadedAllowsOnlyThePixelAtTheOrigin) {
  // Bounds 0..0 give right + 1 = bottom + 1 = 1.
  set_area(0, 0, 0, 0);
  send({0x28FFFFFFu, xy(0, 0), xy(300, 0), xy(0, 300), xy(300, 300)});
  EXPECT_EQ(display_pixel(0, 0), 0x7FFF);
  EXPECT_EQ(drawn_anywhere(), 1);
}

TEST_F(PolyTest, InvertedAreaDrawsNothing) {
  set_area(100, 100, 10, 10);
  send({0x28FFFFFFu, xy(0, 0), xy(300, 0), xy(0, 300), xy(300, 300)});
  EXPECT_EQ(drawn_anywhere(), 0);
}

TEST_F(PolyTest, ClipperStaysWithinItsRecordForAnyQuadrilateral) {
  // Self-crossing outlines straddling several edges produce the most vertices.
  std::mt19937 rng(4242);
  uint32_t most = 0;
  for (int i = 0; i < 200000; ++i) {
    const int left = int(rng() % 200), top = int(rng() % 200);
    set_area(left, top, left + 1 + int(rng() % 300), top + 1 + int(rng() % 300));
    PolyRecord rec{};
    rec.command = 0x3C;
    rec.count = 4;
    for (int k = 0; k < 4; ++k)
      rec.vertices[k] = {int32_t(rng() % 800) - 200, int32_t(rng() % 800) - 200, 0, 0, 0, 0, 0};
    const PolyRecord* out = poly_setup(&rec);
    if (!out) continue;
    ASSERT_LE(out->count, uint32_t(kMaxPolyVertices));
    most = std::max(most, out->count);
    for (uint32_t k = 0; k < out->count; ++k) {
      ASSERT_GE(fx_floor(out->vertices[k].x), drawState.areaLeft);
      ASSERT_LE(fx_floor(out->vertices[k].x), drawState.areaRight + 1);
      ASSERT_GE(out->vertices[k].y, drawState.areaTop);
      ASSERT_LE(out->vertices[k].y, drawState.areaBottom + 1);
    }
  }
  EXPECT_GT(most, 9u) << "self-crossing outlines can exceed nine vertices";
}

// --- The walk --------------------------------------------------------------------------

// An edge set-up routine of the test's own: the flat one, counted.
int countedSetups = 0;
void counted_flat_setup(PolyEdge* edge, PolyEdgeStep* step, int from, int to) {
  ++countedSetups;
  edge_setup_flat(edge, step, from, to);
}

// Through one of the plugin's routines (the walk inlines those) and through a routine of the
// caller's own (called as it is), the same bands; edges that end at or above the current row
// are passed without their set-up.
TEST_F(PolyTest, WalkCallsTheFillerOncePerBandBetweenVertexRows) {
  struct Case {
    std::vector<std::pair<int, int>> points;
    std::vector<Band> expected;
    int setups;
  } cases[] = {
      {{{5, 0}, {10, 3}, {5, 9}, {0, 5}}, {{0, 3}, {3, 2}, {5, 4}}, 4},
      {{{0, 7}, {10, 7}, {20, 7}}, {}, 0},                           // all on one row
      {{{0, 0}, {10, 0}, {0, 10}}, {{0, 10}}, 2},                    // horizontal top edge
      {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, {{0, 10}}, 2},          // final horizontal edge unused
  };
  for (const Case& c : cases) {
    for (const EdgeSetup setup : {EdgeSetup(edge_setup_flat), EdgeSetup(counted_flat_setup)}) {
      bands().clear();
      countedSetups = 0;
      std::vector<std::pair<int, int>> pts = c.points;
      PolyRecord rec{};
      for (auto [x, y] : pts) {
        rec.vertices[rec.count].x = fx_from_int(x);
        rec.vertices[rec.count].y = y;
        ++rec.count;
      }
      poly_draw(&rec, setup, record_band);
      ASSERT_EQ(bands().size(), c.expected.size()) << "outline of " << pts.size();
      for (size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(bands()[i].row, c.expected[i].row);
        EXPECT_EQ(bands()[i].rows, c.expected[i].rows);
      }
      if (setup == counted_flat_setup) {
        EXPECT_EQ(countedSetups, c.setups) << "outline of " << pts.size();
      }
    }
  }
}

TEST_F(PolyTest, TriangleRowsTakeTheFloorOfBothSides) {
  struct Case {
    std::pair<int, int> a, b, c;
    std::vector<std::pair<int, int>> rows;  // first and one-past-last column per row
  } cases[] = {
      {{0, 0}, {10, 0}, {0, 10}, {{0, 10}, {0, 9}, {0, 8}, {0, 7}, {0, 6}, {0, 5}, {0, 4}, {0, 3}, {0, 2}, {0, 1}}},
      {{0, 0}, {4, 0}, {2, 4}, {{0, 4}, {0, 3}, {1, 3}, {1, 2}}},
  };
  for (const Case& c : cases) {
    std::memset(psxVram + kDisplayPlaneOffset, 0, kDisplayPlaneOffset * 2);
    send({0x20FFFFFFu, xy(c.a.first, c.a.second), xy(c.b.first, c.b.second), xy(c.c.first, c.c.second)});
    int total = 0;
    for (size_t y = 0; y < c.rows.size(); ++y) {
      const auto [first, end] = c.rows[y];
      EXPECT_EQ(drawn(first, int(y), end - first, 1), end - first) << "row " << y;
      total += end - first;
    }
    EXPECT_EQ(drawn_anywhere(), total);
  }
}

TEST_F(PolyTest, FlatEdgesTruncateAndOthersRoundTheReciprocal) {
  struct Case {
    int dx, rows;
    int32_t flat, rounded;
  } cases[] = {
      {2, 3, 43690, 43691},
      {-2, 3, -43690, -43691},
      {1, 3, 21845, 21845},
      {-10, 10, -65536, -65536},
      {7, 0, 7 * 65536, 0},  // a horizontal edge: the flat step is the undivided difference
  };
  for (const Case& c : cases) {
    PolyVertex v[2] = {{fx_from_int(0), 0, 0, 0, 0, 0, 0}, {fx_from_int(c.dx), c.rows, 0, 0, 0, 0, 0}};
    spanState.vertices = v;
    PolyEdge e{};
    PolyEdgeStep flat{}, tex{};
    edge_setup_flat(&e, &flat, 0, 1);
    edge_setup_tex(&e, &tex, 0, 1);
    EXPECT_EQ(flat.x, c.flat) << c.dx << "/" << c.rows;
    EXPECT_EQ(tex.x, c.rounded) << c.dx << "/" << c.rows;
    EXPECT_EQ(flat.rows, c.rows);
  }
}

TEST_F(PolyTest, NegativeRowCountsStayInsideTheReciprocalTable) {
  for (int rows : {-1, -512, -100000, kRecipEntries, 1 << 30}) {
    EXPECT_EQ(recip_step(1000, rows), 0) << rows;
  }
  PolyVertex v[2] = {{fx_from_int(5), 40, 1024, 1024, 65536, 65536, 65536}, {fx_from_int(0), 10, 0, 0, 0, 0, 0}};
  spanState.vertices = v;
  PolyEdge e{};
  PolyEdgeStep s{};
  edge_setup_gouraud_tex(&e, &s, 0, 1);
  EXPECT_EQ(s.rows, -30);
}

TEST_F(PolyTest, OutlinesWithoutAreaDrawNothing) {
  send({0x20FFFFFFu, xy(3, 20), xy(5, 22), xy(9, 26)});     // on one line
  send({0x20FFFFFFu, xy(3, 20), xy(3, 20), xy(3, 20)});     // one point
  send({0x28FFFFFFu, xy(0, 7), xy(50, 7), xy(9, 7), xy(70, 7)});  // one row
  EXPECT_EQ(drawn_anywhere(), 0);
}

TEST_F(PolyTest, PolygonsDrawNothingBeforeTheDisplayIsOpened) {
  drawTarget = nullptr;
  send({0x28FFFFFFu, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)});
  EXPECT_EQ(drawn_anywhere(), 0);
}

TEST_F(PolyTest, RandomPolygonsNeverWriteOutsideTheDrawingArea) {
  // Textures everywhere: the video memory holds random pixels, and every pixel a polygon
  // changes must lie in the drawing area of the display plane.
  std::mt19937 rng(99);
  std::vector<uint16_t> before(kVramPixels);
  for (uint32_t k = 0; k < kVramPixels; ++k) psxVram[k] = uint16_t(rng());
  for (int i = 0; i < 400; ++i) {
    std::copy(psxVram, psxVram + kVramPixels, before.begin());
    const int left = int(rng() % 600), top = int(rng() % 300);
    const int right = std::min(1023, left + int(rng() % 400)), bottom = std::min(511, top + int(rng() % 200));
    set_area(left, top, right, bottom);
    set_offset(int(rng() % 64) - 32, int(rng() % 64) - 32);
    send({0xE1000000u | uint32_t(rng() & 0x1FF)});
    const uint32_t command = 0x20 + rng() % 32;
    const int words = gp0_packet_words(uint8_t(command));
    GPUwriteData((command << 24) | (rng() & 0xFFFFFF));
    for (int w = 1; w < words; ++w) {
      // Vertex words near the area, others random (colours, texture words with any page).
      GPUwriteData((rng() & 1) ? xy(left - 50 + int(rng() % 500), top - 50 + int(rng() % 300)) : rng());
    }
    for (uint32_t k = 0; k < kVramPixels; ++k) {
      if (psxVram[k] == before[k]) continue;
      const int x = int(k % kVramWidth), y = int(k / kVramWidth) - kPlaneHeight;
      ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom)
          << "command " << std::hex << command << std::dec << " wrote (" << x << "," << y << ")";
    }
  }
}

}  // namespace
