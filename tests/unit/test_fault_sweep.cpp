// Fault sweep: a whole run (start-up, a display on the host's window, frames in every zoom
// mode, a covered window, a 24-bit picture, a snapshot, full screen and back, surfaces lost
// to another program, minimising and restoring, closing, shutdown) repeated with one display
// operation failing once at each step where the run calls it, with a lost surface, a busy
// blitter and a generic failure, on 16- and 32-bit screens. Every run must end without a
// crash or a hang, with no display object left alive and no handle used after its release,
// with exactly the reports that failure deserves, and with a next run that shows the picture
// as if nothing had happened.
#include <functional>
#include <string>
#include <vector>

#include "POS/dd_errors.h"
#include "tests/unit/present_support.h"

namespace {

constexpr int kOps = int(SimDisplayOp::Count);

const char* op_name(SimDisplayOp op) {
  static const char* const names[kOps] = {
      "Create",  "SetCooperativeLevel", "SetMode", "RestoreMode", "ReleaseDisplay", "CreatePrimary", "CreateOffscreen",
      "GetDesc", "Lock",                "Unlock",  "GetDC",       "ReleaseDC",      "Fill",          "Blt",
      "BltFast", "SetClipper",          "Restore", "ReleaseSurface", "CreateClipper", "ClipperSetWindow",
      "ReleaseClipper"};
  return names[int(op)];
}

struct Desktop {
  const char* name;
  SimPixelFormat format;
};
const Desktop kDesktops[] = {{"565", kSimRgb565}, {"32", kSimBgr32}};

const std::vector<PlatResult> kEveryCode = {PLAT_DDERR_SURFACELOST, PLAT_DDERR_WASSTILLDRAWING, PLAT_DDERR_GENERIC};
const std::vector<PlatResult> kGenericOnly = {PLAT_DDERR_GENERIC};

// Where a failure of each operation may be reported: the caption of the report and, where
// it is fixed, its text (otherwise the name of the result).
struct Site {
  const char* caption;
  const char* fixedText;
};
std::vector<Site> sites_of(SimDisplayOp op) {
  switch (op) {
    case SimDisplayOp::Create: return {{"POS/Vga : 312", nullptr}};
    case SimDisplayOp::SetCooperativeLevel: return {{"POS/Vga : 351", nullptr}, {"POS/Vga : 372", nullptr}};
    case SimDisplayOp::CreatePrimary: return {{"POS/Vga : 385", nullptr}};
    case SimDisplayOp::CreateClipper: return {{"POS/Vga : 393", nullptr}};
    case SimDisplayOp::ClipperSetWindow: return {{"POS/Vga : 398", nullptr}};
    case SimDisplayOp::GetDesc:
      return {{"POS/Vga : 458", "VGA_DisplaySet: can't obtain surface description"},
              {"POS/Bmp : 134", nullptr},
              {"POS/Vga : 90", nullptr},
              {"POS/Vga : 94", nullptr}};
    case SimDisplayOp::CreateOffscreen: return {{"POS/Bmp : 127", nullptr}};
    case SimDisplayOp::Fill: return {{"POS/Bmp : 223", nullptr}};
    case SimDisplayOp::GetDC: return {{"POS/Bmp : 290", nullptr}};
    case SimDisplayOp::ReleaseDC: return {{"POS/Bmp : 312", nullptr}};
    case SimDisplayOp::Restore: return {{"POS/Vga : 63", nullptr}, {"POS/Vga : 75", nullptr}};
    default: return {};
  }
}

// Operations whose every call reports a failure of any kind (the busy and lost codes are
// acted on only by fills, locks, copies and restores).
bool always_reported(SimDisplayOp op, PlatResult code) {
  switch (op) {
    case SimDisplayOp::Create:
    case SimDisplayOp::CreatePrimary:
    case SimDisplayOp::CreateClipper:
    case SimDisplayOp::ClipperSetWindow:
    case SimDisplayOp::CreateOffscreen:
    case SimDisplayOp::GetDesc:
    case SimDisplayOp::GetDC:
    case SimDisplayOp::ReleaseDC: return true;
    case SimDisplayOp::Fill: return code != PLAT_DDERR_SURFACELOST && code != PLAT_DDERR_WASSTILLDRAWING;
    default: return false;
  }
}

// What a report may be followed by, with the library's name as caption.
constexpr const char* kCannotOpen = "Cannot open display\nQuitting.";
constexpr const char* kConversionBuffer = "vctf_ccbuffer: can't allocate buffer for color conversion";
bool is_low_depth_message(const std::string& text) {
  return text.rfind("Sorry but this display driver requires", 0) == 0 && text.size() > 11 &&
         text.compare(text.size() - 11, 11, "Quitting. 0") == 0;
}

// Releases are left out: on the real system a release only drops a reference and cannot
// fail, while a refused release in the model keeps its object (and its primary surface
// blocks the next one), a state no real run reaches.
bool is_release(SimDisplayOp op) {
  return op == SimDisplayOp::ReleaseDisplay || op == SimDisplayOp::ReleaseSurface || op == SimDisplayOp::ReleaseClipper;
}

class FaultSweepTest : public PresentTest {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    PresentTest::SetUp();
  }

  // Back to a fresh model between runs (the fixture's own start).
  void fresh() {
    std::filesystem::current_path(home_);
    PresentTest::SetUp();
  }

  intptr_t key(int32_t code) { return SIM_SendMessage(window, PLAT_WM_KEYDOWN, uintptr_t(code), 0); }
  // A presentation of the picture in force, as a vertical blank in interlaced output makes.
  static void frame() { frame_present(); }

  // The steps of one run; the fault is armed just before one of them.
  std::vector<std::function<void()>> steps() {
    return {
        [this] {
          GPUinit();
          GPUopen(window);
        },
        [] {
          fill(0, 0, 320, 240, kPsxGreen);
          program(0x01, 240);  // 320 x 240, stretch
        },
        [this] { key(PLAT_VK_F9), frame(); },               // interline
        [this] { key(PLAT_VK_F9), frame(), key(PLAT_VK_F9); },  // 1x1, then stretch again
        [] { program(0x03, 240); },                           // 640 x 240: rows doubled
        [this] {
          // Another window over a corner: the frame goes through the conversion buffer.
          int32_t x = 0, y = 0;
          PLAT_WindowClientToScreen(window, &x, &y);
          SIM_SetWindowCover(window, PlatRect{x, y, x + 100, y + 100});
          program(0x01, 240);
          frame();
        },
        [this] {
          SIM_SetWindowCover(window, PlatRect{});
          program(0x01 | 0x10, 240);  // 24-bit picture
          program(0x01, 240);
        },
        [this] { key(PLAT_VK_F8), frame(); },  // snapshot
        [this] { key(PLAT_VK_F6), frame(); },  // full screen
        [this] { key(PLAT_VK_F9), key(PLAT_VK_F9), frame(); },  // 1x1, then filtered
        [] {
          program(0x01 | 0x10, 240);  // 24-bit mode on the card
          program(0x01, 240);
        },
        [] {
          SIM_LoseSurfaces();  // another program took the screen
          frame();
        },
        [this] { key(PLAT_VK_F6), frame(); },  // back to the window
        [this] { PLAT_WindowShow(window, PLAT_SW_MINIMIZE); },
        [this] { PLAT_WindowShow(window, PLAT_SW_RESTORE); },
        [] {
          GPUclose();
          GPUshutdown();
        },
    };
  }

  // Per step, how often each operation is called in a run without faults.
  std::vector<std::vector<int>> clean_calls(const SimPixelFormat& desktop) {
    fresh();
    SIM_SetDesktop(1024, 768, desktop);
    std::vector<std::vector<int>> calls;
    for (auto& step : steps()) {
      std::vector<int> before(kOps);
      for (int op = 0; op < kOps; ++op) before[op] = SIM_CallCount(SimDisplayOp(op));
      step();
      calls.emplace_back(kOps);
      for (int op = 0; op < kOps; ++op) calls.back()[op] = SIM_CallCount(SimDisplayOp(op)) - before[op];
    }
    EXPECT_TRUE(SIM_MessageBoxes().empty()) << SIM_MessageBoxes().front().caption;
    EXPECT_EQ(SIM_LiveDisplays() + SIM_LiveSurfaces() + SIM_LiveClippers(), 0);
    return calls;
  }

  // Checks the reports of a run with `op` failing once with `code`.
  static void check_reports(SimDisplayOp op, PlatResult code, const std::string& where) {
    const std::vector<SimMessageBox>& boxes = SIM_MessageBoxes();
    const std::vector<Site> sites = sites_of(op);
    size_t i = 0;
    bool reported = false;
    if (i < boxes.size()) {
      for (const Site& s : sites) {
        if (boxes[i].caption != s.caption) continue;
        EXPECT_EQ(boxes[i].text, s.fixedText ? s.fixedText : DD_ErrorName(code)) << where;
        reported = true;
        ++i;
        break;
      }
    }
    // A conversion buffer that cannot be made says so after the display's own report.
    if (reported && op == SimDisplayOp::CreateOffscreen) {
      ASSERT_LT(i, boxes.size()) << where;
      EXPECT_EQ(boxes[i].caption, "POS/Vga : 498") << where;
      EXPECT_EQ(boxes[i].text, kConversionBuffer) << where;
      ++i;
    }
    // A display set-up that failed, and a screen whose description could not be read, end
    // the picture with the library's own message.
    if (reported && i < boxes.size() && boxes[i].caption == kLibraryName) {
      const bool setupSite = boxes[0].caption != "POS/Bmp : 134" && boxes[0].caption != "POS/Vga : 90" &&
                             boxes[0].caption != "POS/Vga : 94" && op != SimDisplayOp::CreateOffscreen &&
                             op != SimDisplayOp::Fill && op != SimDisplayOp::GetDC && op != SimDisplayOp::ReleaseDC &&
                             op != SimDisplayOp::Restore;
      EXPECT_TRUE(setupSite) << where << ": " << boxes[i].text;
      if (boxes[0].caption == "POS/Vga : 458") {
        EXPECT_TRUE(is_low_depth_message(boxes[i].text)) << where << boxes[i].text;
      } else {
        EXPECT_EQ(boxes[i].text, kCannotOpen) << where;
      }
      ++i;
    }
    EXPECT_EQ(i, boxes.size()) << where << ": unexpected report " << (i < boxes.size() ? boxes[i].caption : "") << " "
                               << (i < boxes.size() ? boxes[i].text : "");
    if (always_reported(op, code)) {
      EXPECT_TRUE(reported) << where << ": failure not reported";
    }
  }

  // After a run that went wrong, the next one must show the picture again.
  void check_next_run(const std::string& where) {
    SIM_ClearMessageBoxes();
    ASSERT_EQ(GPUinit(), 0) << where;
    ASSERT_EQ(GPUopen(window), 0) << where;
    program(0x01, 240);
    frame();
    EXPECT_TRUE(presentState.displayOpen) << where;
    EXPECT_EQ(client_width(), 640) << where;
    const uint32_t green = colourTables.convTable[kPsxGreen];
    EXPECT_EQ(VGA_IsFullScreen(), false) << where;
    if (VGA_Screen.bpp == 16) {
      EXPECT_EQ(client_pixel(100, 100), green) << where;
    } else {
      EXPECT_NE(client_pixel(100, 100), 0u) << where;
    }
    EXPECT_TRUE(SIM_MessageBoxes().empty()) << where << ": " << SIM_MessageBoxes().front().caption;
    GPUclose();
    GPUshutdown();
  }

  void sweep(const Desktop& desktop, const std::vector<PlatResult>& codes) {
    const std::vector<std::vector<int>> calls = clean_calls(desktop.format);
    const size_t stepCount = calls.size();
    int runs = 0;
    for (size_t at = 0; at < stepCount; ++at) {
      for (int o = 0; o < kOps; ++o) {
        // A failure armed before a step that does not call the operation is the same run as
        // one armed before the next step that does.
        const SimDisplayOp op = SimDisplayOp(o);
        if (calls[at][o] == 0 || is_release(op)) continue;
        for (PlatResult code : codes) {
          const std::string where = std::string(desktop.name) + "-bit desktop, " + op_name(op) + " failing with " +
                                    DD_ErrorName(code) + " at step " + std::to_string(at);
          fresh();
          SIM_SetDesktop(1024, 768, desktop.format);
          std::vector<std::function<void()>> run = steps();
          for (size_t s = 0; s < run.size(); ++s) {
            if (s == at) SIM_InjectFault(op, code);
            run[s]();
          }
          // The last step closes; whatever is still open goes now, as an unload would.
          VGA_DisplayRelease();
          ++runs;
          // The clean run calls the operation in this step, so the failure is always met.
          check_reports(op, code, where);
          EXPECT_EQ(SIM_InvalidHandleCalls(), 0) << where;
          EXPECT_EQ(SIM_LiveDisplays() + SIM_LiveSurfaces() + SIM_LiveClippers(), 0) << where;
          check_next_run(where);
          if (::testing::Test::HasFailure()) return;
        }
      }
    }
    EXPECT_GT(runs, 0);
  }

 private:
  std::filesystem::path home_;
};

// Every code on the desktop the plugin meets most; on a 32-bit desktop, whose runs take the
// same paths with other converters, the generic failure (a sweep costs minutes under the
// sanitizers).
TEST_F(FaultSweepTest, EveryDisplayFailureOnA565Desktop) { sweep(kDesktops[0], kEveryCode); }
TEST_F(FaultSweepTest, GenericDisplayFailuresOnA32BitDesktop) { sweep(kDesktops[1], kGenericOnly); }

}  // namespace
