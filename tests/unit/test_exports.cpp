// The export table's own functions: identification, the self-test, the entry point's module
// handle, the display state at load, and the answers that already have their state.
#include <gtest/gtest.h>

#include <cstring>

#include "GPU/display_state.h"
#include "GPU/exports.h"
#include "GPU/identification.h"
#include "POS/vga.h"

namespace {

// Runs first in this program: nothing has touched the display state yet.
TEST(DisplayState, EveryFieldIsZeroAtLoad) {
  const DisplayState zero{};
  // Comparing raw bytes covers each member of the two parts, so a field added to either is checked
  // without a new line here.
  EXPECT_EQ(std::memcmp(&displayState.requested, &zero.requested, sizeof zero.requested), 0);
  EXPECT_EQ(std::memcmp(&displayState.current, &zero.current, sizeof zero.current), 0);
  EXPECT_EQ(displayState.interlaceField, 0);
}

// The state changes at the end of a pass, so pass 0 checks the library before GPUinit, pass 1
// after it and pass 2 after GPUshutdown.
TEST(Identification, ValuesBeforeInitAndAfterShutdown) {
  for (int phase = 0; phase < 3; ++phase) {
    EXPECT_EQ(CVNgetLibType(), 2);
    EXPECT_EQ(CVNgetLibVersion(), kLibraryVersion);
    EXPECT_STREQ(CVNgetLibName(), "Orvelle Software Rendering Driver");
    // On two char pointers this compares addresses, not text: repeated calls must return the same
    // string object.
    EXPECT_EQ(CVNgetLibName(), CVNgetLibName());
    EXPECT_EQ(GPUtest(), 0);
    if (phase == 0) {
      EXPECT_EQ(GPUinit(), 0);
    } else if (phase == 1) {
      EXPECT_EQ(GPUshutdown(), 0);
    }
  }
}

TEST(Identification, TheEntryPointKeepsTheLastNonNullHandle) {
  PlatModule first = reinterpret_cast<PlatModule>(0x400000);
  PlatModule second = reinterpret_cast<PlatModule>(0x10000000);
  EXPECT_EQ(library_entry(first), 1);
  EXPECT_EQ(moduleInstance, first);
  // A null handle still gets the success answer 1, but the stored handle stays as it was.
  EXPECT_EQ(library_entry(nullptr), 1);
  EXPECT_EQ(moduleInstance, first);
  EXPECT_EQ(library_entry(second), 1);
  EXPECT_EQ(moduleInstance, second);
}

TEST(UserData, TypeTwoTellsWhetherTheScreenWantsBlueLowest) {
  struct Case {
    uint8_t format;
    uint32_t answer;
  } cases[] = {{kFormatOther24, 1}, {kFormatOther32, 1}, {kFormatRgb24, 0}, {kFormatRgb32, 0},
               {kFormatRgb565, 0},  {kFormatRgb555, 0},  {kFormatUnknown, 0}};
  for (const Case& c : cases) {
    VGA_Screen.format = c.format;
    // 77 is neither possible answer, so a call that leaves the output unwritten shows up.
    uint32_t out = 77;
    EXPECT_EQ(GPUgetUserData(2, &out, nullptr), 1);
    EXPECT_EQ(out, c.answer);
  }
  VGA_Screen = Bitmap{};
  uint32_t out = 77;
  EXPECT_EQ(GPUgetUserData(3, &out, nullptr), 0);
  EXPECT_EQ(out, 77u);
}

// The bit is the inverse of the field: 0 gives 0xF4000000, and 1 clears bit 31, giving 0x74000000.
TEST(Status, BitThirtyOneFollowsTheInterlaceField) {
  EXPECT_EQ(GPUinit(), 0);
  EXPECT_EQ(GPUreadStatus(), 0xF4000000u);
  displayState.interlaceField = 1;
  EXPECT_EQ(GPUreadStatus(), 0x74000000u);
  // The display state is global, so the field is put back for whatever runs next.
  displayState.interlaceField = 0;
}

}  // namespace
