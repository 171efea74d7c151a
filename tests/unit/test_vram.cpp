// The video memory planes and the colour tables of both display types.
#include "tests/unit/test_support.h"

#include <cmath>

namespace {

// Checks the colour tables for display types 15 and 16, the reciprocals and the two planes of
// psxVram. GPUEMU_SetDispType rebuilds one shared set of colour tables, so a test that depends on
// a type sets it before looking anything up. The display plane follows a separate path:
// GPUEMU_VramInit fills it from the PSX plane only after GPUEMU_VramRelease, with the conversion
// then in force. vram_lock and vram_unlock publish and withdraw the pointer to that memory. The
// block arithmetic at the end works on plain numbers and needs no open core.
class VramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SIM_ClearMessageBoxes();
    open_core(15);
  }
  void TearDown() override { close_core(); }
};

TEST_F(VramTest, ConversionTableOfBothTypes) {
  struct Case {
    int type;
    uint16_t psx, display;
  } cases[] = {
      {15, 0x0000, 0x0000}, {15, 0x7FFF, 0x7FFF}, {15, 0x001F, 0x7C00}, {15, 0x7C00, 0x001F},
      {15, 0x8000, 0x8000}, {15, 0x03E0, 0x03E0}, {15, 0xFFFF, 0xFFFF},
      {16, 0x0000, 0x0000}, {16, 0x7FFF, 0xF800 | 0x07C0 | 0x001F}, {16, 0x001F, 0xF800},
      {16, 0x03E0, 0x07C0}, {16, 0x7C00, 0x001F}, {16, 0x8000, 0x0020}, {16, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    // PSX pixels hold red in the low five bits, so 0x001F moves to the top: 31 << 10 = 0x7C00 in
    // type 15, 31 << 11 = 0xF800 in type 16. The mask bit stays at bit 15 in type 15 and moves to
    // bit 5 in type 16.
    ASSERT_EQ(GPUEMU_SetDispType(c.type), 0);
    EXPECT_EQ(colourTables.convTable[c.psx], c.display) << "type " << c.type << " pixel " << std::hex << c.psx;
  }
}

TEST_F(VramTest, OnlyTheZeroPixelConvertsToZero) {
  // The fillers' transparency test relies on it.
  for (int type : {15, 16}) {
    ASSERT_EQ(GPUEMU_SetDispType(type), 0);
    // Pixel 0x8000, black with the mask bit, is the close case: in type 16 it survives as 0x0020
    // alone, so losing the mask there would make it transparent to the fillers.
    for (uint32_t p = 1; p < 65536; ++p)
      ASSERT_NE(colourTables.convTable[p], 0) << "type " << type << " pixel " << p;
  }
}

TEST_F(VramTest, ShiftsFollowTheType) {
  struct Case {
    int type, red, green, blue, mask;
  } cases[] = {{15, 10, 5, 0, 15}, {16, 11, 6, 0, 5}};
  for (const Case& c : cases) {
    ASSERT_EQ(GPUEMU_SetDispType(c.type), 0);
    EXPECT_EQ(colourTables.redShift, c.red);
    EXPECT_EQ(colourTables.greenShift, c.green);
    EXPECT_EQ(colourTables.blueShift, c.blue);
    EXPECT_EQ(colourTables.maskShift, c.mask);
    EXPECT_EQ(fillerSlots.displayType, c.type);
  }
}

TEST_F(VramTest, ModulationLevels) {
  // The expected levels follow c * t / 16, rounded down and held at 31: 31 * 31 / 16 gives 60,
  // kept at 31, and 8 * 31 / 16 gives 15.
  const auto m = [](int c, int t) { return colourTables.modLevel[c * 32 + t]; };
  for (int t = 0; t < 32; ++t) EXPECT_EQ(m(16, t), t) << "level 16 leaves texel " << t << " unchanged";
  EXPECT_EQ(m(31, 31), 31);  // 60, clamped
  EXPECT_EQ(m(8, 31), 15);
  EXPECT_EQ(m(0, 31), 0);
  for (int c = 0; c < 32; ++c)
    for (int t = 0; t < 32; ++t) ASSERT_EQ(m(c, t), m(t, c));
}

TEST_F(VramTest, ModulationTablesPlaceTheLevelAtEachChannel) {
  for (int type : {15, 16}) {
    ASSERT_EQ(GPUEMU_SetDispType(type), 0);
    const ColourTables& t = colourTables;
    for (int i = 0; i < 1024; ++i) {
      const uint32_t m = t.modLevel[i];
      ASSERT_EQ(t.modRed[i], m << t.redShift);
      ASSERT_EQ(t.modGreen[i], m << t.greenShift);
      ASSERT_EQ(t.modBlue[i], m);
      ASSERT_EQ(t.modGrey[i], uint32_t(t.modRed[i] | t.modGreen[i] | t.modBlue[i]));
    }
  }
}

TEST_F(VramTest, BlendTableEntries) {
  struct Case {
    int type, mode, channel, f, b;
    uint16_t value;
  } cases[] = {
      // Red of RGB555.
      {15, kBlendAverage, kChannelRed, 31, 0, 15 << 10},
      {15, kBlendAverage, kChannelRed, 0, 31, 15 << 10},  // the sum is halved
      {15, kBlendSubtract, kChannelRed, 31, 31, 0},
      {15, kBlendSubtract, kChannelRed, 0, 31, 31 << 10},
      {15, kBlendSubtract, kChannelRed, 31, 0, 0},
      {15, kBlendAddQuarter, kChannelRed, 3, 0, 0},  // quarter taken before the addition
      {15, kBlendAddQuarter, kChannelRed, 4, 28, 29 << 10},
      {15, kBlendAddQuarter, kChannelRed, 31, 31, 31 << 10},
      {15, kBlendAdd, kChannelRed, 20, 20, 31 << 10},
      {15, kBlendAdd, kChannelRed, 10, 11, 21 << 10},
      // Other channels and RGB565 positions.
      {15, kBlendAdd, kChannelGreen, 10, 11, 21 << 5},
      {15, kBlendAdd, kChannelBlue, 10, 11, 21},
      {16, kBlendAverage, kChannelRed, 31, 31, 31 << 11},
      {16, kBlendAverage, kChannelGreen, 31, 31, 31 << 6},
      {16, kBlendAdd, kChannelBlue, 31, 31, 31},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(GPUEMU_SetDispType(c.type), 0);
    // Subtract takes F from B and stops at 0. Add-quarter is B + F / 4, so F = 31, B = 31 gives 31
    // + 7 = 38, held at 31. Entries are stored already shifted to their channel's place.
    EXPECT_EQ(colourTables.blendTable[c.mode][c.channel][c.f * 32 + c.b], c.value)
        << "type " << c.type << " mode " << c.mode << " channel " << c.channel << " F " << c.f << " B " << c.b;
  }
}

TEST_F(VramTest, BlendsNeverSetTheMaskBit) {
  for (int type : {15, 16}) {
    ASSERT_EQ(GPUEMU_SetDispType(type), 0);
    // An unclamped sum would carry into this bit: 20 + 20 = 40 has bit 5 set, the mask bit next to
    // blue in type 16, and 40 << 10 sets bit 15, the mask bit above red in type 15.
    const uint16_t maskBit = uint16_t(1u << colourTables.maskShift);
    for (int mode = 0; mode < 4; ++mode)
      for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(colourTables.blendTable[mode][ch][i] & maskBit, 0);
  }
}

TEST_F(VramTest, ReciprocalTable) {
  // Entry 0 is a plain 0, so a lookup with a zero divisor yields 0 and not infinity.
  EXPECT_EQ(recipTable[0], 0.0f);
  EXPECT_EQ(recipTable[1], 1.0f);
  EXPECT_EQ(recipTable[3], 0.33333334f);
  EXPECT_EQ(recipTable[2], 0.5f);
  for (int i = 1; i < kRecipEntries; ++i) ASSERT_EQ(recipTable[i], static_cast<float>(1.0 / i)) << i;
}

TEST_F(VramTest, UnknownDisplayTypeIsReportedAndChangesNothing) {
  ASSERT_EQ(GPUEMU_SetDispType(16), 0);
  const uint16_t conv = colourTables.convTable[0x001F];
  EXPECT_EQ(GPUEMU_SetDispType(24), -1);
  EXPECT_EQ(colourTables.redShift, 11);
  EXPECT_EQ(colourTables.maskShift, 5);
  EXPECT_EQ(colourTables.convTable[0x001F], conv);
  EXPECT_EQ(fillerSlots.displayType, 16);
  ASSERT_EQ(SIM_MessageBoxes().size(), 1u);
  EXPECT_EQ(SIM_MessageBoxes()[0].caption, "GPUEmu/gpuemu : 204");
  EXPECT_EQ(SIM_MessageBoxes()[0].text, "GPUEMU_SetDispType: unknown display type");
}

TEST_F(VramTest, VramInitConvertsOnlyAfterARelease) {
  psxVram[vram_index(5, 7)] = 0x001F;
  psxVram[vram_index(1023, 511)] = 0x8000;
  // Writing straight into the PSX plane leaves the display plane stale; the release is what makes
  // the following init convert these pixels.
  GPUEMU_VramRelease();
  GPUEMU_VramInit();
  EXPECT_EQ(display_pixel(5, 7), 0x7C00);
  EXPECT_EQ(display_pixel(1023, 511), 0x8000);

  // A second init converts nothing: drawn pixels survive.
  psxVram[vram_index(5, 7) + kDisplayPlaneOffset] = 0x1234;
  GPUEMU_VramInit();
  EXPECT_EQ(display_pixel(5, 7), 0x1234);

  // After a release the display plane is rebuilt, in the type then in force.
  GPUEMU_VramRelease();
  ASSERT_EQ(GPUEMU_SetDispType(16), 0);
  GPUEMU_VramInit();
  EXPECT_EQ(display_pixel(5, 7), 0xF800);
  EXPECT_EQ(display_pixel(1023, 511), 0x0020);
  EXPECT_EQ(psx_pixel(5, 7), 0x001F);
}

TEST_F(VramTest, VramBitmapDescribesTheWholeArray) {
  ASSERT_EQ(GPUEMU_SetDispType(16), 0);
  EXPECT_EQ(vramBitmap.surface, nullptr);
  EXPECT_EQ(vramBitmap.pixels, reinterpret_cast<uint8_t*>(psxVram));
  EXPECT_EQ(vramBitmap.width, 1024);
  EXPECT_EQ(vramBitmap.height, 1024);
  EXPECT_EQ(vramBitmap.pitch, 2048);
  EXPECT_EQ(vramBitmap.bpp, 16);
  EXPECT_EQ(vramBitmap.format, 15);  // whatever the display type
  EXPECT_EQ(vramBitmap.flags, BMP_SYSMEM);
  EXPECT_TRUE(vramPlanesReady);
  GPUEMU_VramRelease();
  EXPECT_FALSE(vramPlanesReady);
  EXPECT_EQ(vramBitmap.pixels, reinterpret_cast<uint8_t*>(psxVram));  // keeps its fields
}

TEST_F(VramTest, LockPublishesThePointerOnlyOnceSetUp) {
  GPUEMU_VramRelease();
  // The release alone leaves the bitmap's fields in place, so this call has to follow it before
  // the lock can be expected to fail.
  GPUEMU_Init();  // empties vramBitmap
  EXPECT_EQ(vram_lock(), -1);
  EXPECT_EQ(psxVramPixels, nullptr);
  GPUEMU_VramInit();
  EXPECT_EQ(vram_lock(), 0);
  EXPECT_EQ(psxVramPixels, psxVram);
  vram_unlock();
  EXPECT_EQ(psxVramPixels, nullptr);
}

TEST_F(VramTest, PlanesLieOneMebibyteApart) {
  EXPECT_EQ(sizeof psxVram, 2u * 1024 * 1024);
  EXPECT_EQ(kDisplayPlaneOffset * sizeof(uint16_t), 1048576u);
  // (3, 2) is element 2 * 1024 + 3 = 2051; adding 524288 gives 526339, which is 514 * 1024 + 3, so
  // a pixel's display copy lies 512 rows below it.
  EXPECT_EQ(vram_index(3, 2) + kDisplayPlaneOffset, vram_index(3, 514));
}

// The blocks by which a primitive tells whether it may draw over what it reads.
TEST(VramBlockTest, BlocksOfRunsAndWhetherTheyMeet) {
  struct Case {
    const char* name;
    uint32_t origin;
    int32_t firstRow, lastRow, firstColumn, lastColumn;
    VramBlock block;
  } cases[] = {
      {"inside the rows", vram_index(512, 0), 0, 9, 0, 99, {0, 9, 512, 611}},
      {"columns counted from the origin's", vram_index(512, 100), 0, 0, -2, 3, {100, 100, 510, 515}},
      {"past the row's end: whole rows, the next one too", vram_index(1000, 3), 0, 0, 0, 99, {3, 4, 0, 1023}},
      {"before column 0: whole rows, the one before too", vram_index(0, 5), 0, 1, -2, 3, {4, 6, 0, 1023}},
      {"an origin past the array wraps", kVramPixels + vram_index(10, 3), 0, 0, 0, 4, {3, 3, 10, 14}},
      {"rows across the array's end: every row", vram_index(0, 1020), 0, 9, 0, 9, {0, 1023, 0, 1023}},
      {"the very first element, one before it", 0, 0, 0, -1, 0, {0, 1023, 0, 1023}},
  };
  for (const Case& c : cases) {
    // A run that leaves its row touches the end of one row and the start of another, so the block
    // widens to columns 0 to 1023: 1000 + 99 = 1099 runs from row 3 into row 4. If it leaves the
    // array, as rows 1020 to 1029 do, the block takes in all 1024 rows.
    const VramBlock b = vram_block(c.origin, c.firstRow, c.lastRow, c.firstColumn, c.lastColumn);
    EXPECT_EQ(b.top, c.block.top) << c.name;
    EXPECT_EQ(b.bottom, c.block.bottom) << c.name;
    EXPECT_EQ(b.left, c.block.left) << c.name;
    EXPECT_EQ(b.right, c.block.right) << c.name;
  }
  const VramBlock a{10, 19, 100, 199};
  EXPECT_TRUE(blocks_meet(a, {19, 30, 199, 300})) << "corners touch";
  EXPECT_FALSE(blocks_meet(a, {20, 30, 100, 199})) << "the row below";
  EXPECT_FALSE(blocks_meet(a, {10, 19, 200, 300})) << "the column beside";
  // The empty block meets nothing whichever side it is passed on, not even a block that covers the
  // whole array.
  EXPECT_FALSE(blocks_meet(a, kNoVramBlock));
  EXPECT_FALSE(blocks_meet(kNoVramBlock, {0, 1023, 0, 1023}));
}

}  // namespace
