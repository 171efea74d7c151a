// Message boxes: caption forms, bounded text, and that a reported message is never a format.
#include <gtest/gtest.h>

#include <string>

#include "POS/pos.h"
#include "platform/sim/sim.h"

namespace {

// Every test starts with an empty box record and a known owner handle, so an exact count and owner
// can be checked.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SIM_SetMessageBoxEcho(false);
    SIM_ClearMessageBoxes();
    // An arbitrary non-null value, which the tests only compare with the owner recorded for a box.
    POS_SetHostWindow(reinterpret_cast<PlatWindow>(0x1234));
  }
  void TearDown() override { POS_SetHostWindow(nullptr); }
  const SimMessageBox& only_box() {
    // The count catches an extra box that a look at the last one alone would miss.
    EXPECT_EQ(SIM_MessageBoxes().size(), 1u);
    return SIM_MessageBoxes().back();
  }
};

TEST_F(MessageBoxTest, CaptionIsSourceAndLineOrATitle) {
  struct Case {
    const char* source;
    int32_t line;
    const char* caption;
  } cases[] = {
      {"POS/Vga", 12, "POS/Vga : 12"},
      {"GPU", 0, "GPU : 0"},
      {"Orvelle Software Rendering Driver", -1, "Orvelle Software Rendering Driver"},
  };
  for (const Case& c : cases) {
    SIM_ClearMessageBoxes();
    POS_MessageBox(c.source, c.line, "value %d", 7);
    const SimMessageBox& box = only_box();
    EXPECT_EQ(box.caption, c.caption);
    EXPECT_EQ(box.text, "value 7");
    EXPECT_EQ(box.owner, reinterpret_cast<PlatWindow>(0x1234));
  }
}

TEST_F(MessageBoxTest, ErrorMessageIsShownLiterally) {
  // Taken as a format, these specifiers would read arguments that were not passed, and %n would
  // write through one.
  POS_Error("GPUEmu/gpuemu", 204, "100% %s %n %x");
  const SimMessageBox& box = only_box();
  EXPECT_EQ(box.text, "100% %s %n %x");
  EXPECT_EQ(box.caption, "GPUEmu/gpuemu : 204");
}

TEST_F(MessageBoxTest, OverlongTextAndCaptionAreCutToTheirBuffers) {
  const std::string longText(5000, 'a');
  const std::string longSource(3000, 's');
  POS_MessageBox(longSource.c_str(), 5, "%s", longText.c_str());
  const SimMessageBox& box = only_box();
  // The limits are 2048 and 1024 bytes less the terminator; the 3000-character source fills the
  // caption, so its line number is lost.
  EXPECT_EQ(box.text.size(), 2047u);
  EXPECT_EQ(box.caption.size(), 1023u);
}

TEST_F(MessageBoxTest, HostWindowStoreStartsEmpty) {
  // Undoes the handle stored by SetUp, so the box below must have no owner.
  POS_SetHostWindow(nullptr);
  EXPECT_EQ(POS_GetHostWindow(), nullptr);
  POS_Error("GPU", 1, "x");
  EXPECT_EQ(only_box().owner, nullptr);
}

}  // namespace
