// Fault sweep: a whole run (start-up, a display on the host's window, frames in every zoom
// mode, a covered window, a 24-bit picture, a snapshot, full screen and back, surfaces lost
// to another program, minimising and restoring, closing, shutdown) repeated with one display
// operation failing once at each step where the run calls it, with a lost surface, a busy
// blitter and a generic failure, on every kind of desktop: the two 16-bit layouts, 24 and 32
// bits, and the screens the plugin refuses. Every run must end without a crash or a hang,
// with no display object left alive, no handle used after its release and no surface left
// locked, with exactly the reports that failure deserves, and with a next run that shows the
// picture as if nothing had happened (or, on a refused screen, refuses it the same way).
//
// One case per desktop and code, so that the build can run them side by side.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "POS/dd_errors.h"
#include "POS/vga_internal.h"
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

// A desktop, and the layout the card gives its full-screen modes of the same depth (a card
// with a 555 desktop has 555 modes). `refusal` is the whole message with which the plugin
// refuses the screen at its format check, or none for a screen it serves.
struct Desktop {
  const char* name;
  SimPixelFormat format;
  const char* refusal;
};
// The library's message for a screen of fewer than 16 bits per pixel, with that number.
std::string low_depth_message(int bpp) {
  return "Sorry but this display driver requires\nyou to run at at least 16 bit color\nit's almost 1999 and if you "
         "have enough\nCPU power to run a PlayStation emulator\nthen I'm sure you are able to switch your\ndesktop "
         "to 16 bit color.\nRemeber to switch in full-screen for better\nperformance\n\nQuitting. " +
         std::to_string(bpp);
}
const std::string kLowDepth8 = low_depth_message(8);
const Desktop kDesktops[] = {
    {"Rgb565", kSimRgb565, nullptr},
    {"Rgb555", kSimRgb555, nullptr},
    {"Bgr24", kSimBgr24, nullptr},
    {"Bgr32", kSimBgr32, nullptr},
    // Three bytes red first: a layout the rasteriser has no display type for. The run stops
    // at the open with the display left set up, which the close must still take down.
    {"Rgb24", kSimRgb24, "Unsupported video format 0x00000018\n\nQuitting."},
    // Palettised: the display is released at once.
    {"Pal8", kSimPal8, kLowDepth8.c_str()},
};

struct Code {
  const char* name;
  PlatResult code;
};
const Code kCodes[] = {
    {"Lost", PLAT_DDERR_SURFACELOST}, {"Busy", PLAT_DDERR_WASSTILLDRAWING}, {"Generic", PLAT_DDERR_GENERIC}};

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

// Releases are left out: on the real system a release only drops a reference and cannot
// fail, while a refused release in the model keeps its object (and its primary surface
// blocks the next one), a state no real run reaches.
bool is_release(SimDisplayOp op) {
  return op == SimDisplayOp::ReleaseDisplay || op == SimDisplayOp::ReleaseSurface || op == SimDisplayOp::ReleaseClipper;
}

struct SweepCase {
  const Desktop* desktop;
  const Code* code;
};

class FaultSweepTest : public PresentTest, public ::testing::WithParamInterface<SweepCase> {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    PresentTest::SetUp();
  }

  const Desktop& desktop() const { return *GetParam().desktop; }

  // Back to a fresh model between runs (the fixture's own start), on this case's desktop.
  void fresh() {
    std::filesystem::current_path(home_);
    PresentTest::SetUp();
    SIM_SetDesktop(1024, 768, desktop().format);
    SIM_SetModeFormat(desktop().format);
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

  // Between two calls of the host no surface of the display stays locked: a lock lasts for
  // one copy, and a surface left locked refuses every later fill, copy and device context.
  static void check_unlocked(const std::string& where) {
    for (Surface* surface : {vgaPrimary, vga_ccbuffer.surface}) {
      SimSurfaceInfo info{};
      if (surface && SIM_SurfaceInfo(surface, &info)) {
        EXPECT_FALSE(info.locked) << where;
      }
    }
    EXPECT_EQ(VGA_Screen.pixels, nullptr) << where;
    EXPECT_EQ(vga_ccbuffer.pixels, nullptr) << where;
  }

  // After the close nothing of the display is left alive, and the desktop has its own mode.
  void check_closed(const std::string& where) const {
    EXPECT_EQ(SIM_LiveDisplays() + SIM_LiveSurfaces() + SIM_LiveClippers(), 0) << where;
    const SimScreen screen = SIM_Screen();
    EXPECT_EQ(screen.width, 1024) << where;
    EXPECT_EQ(screen.height, 768) << where;
    EXPECT_EQ(screen.format.bpp, desktop().format.bpp) << where;
    EXPECT_EQ(screen.format.redMask, desktop().format.redMask) << where;
  }

  // The reports of a run without faults: none, or the refusal of the screen.
  void check_clean_reports(const std::vector<SimMessageBox>& boxes, const std::string& where) const {
    if (!desktop().refusal) {
      EXPECT_TRUE(boxes.empty()) << where << ": " << boxes.front().caption << " " << boxes.front().text;
      return;
    }
    ASSERT_EQ(boxes.size(), 1u) << where;
    EXPECT_EQ(boxes[0].caption, kLibraryName) << where;
    EXPECT_EQ(boxes[0].text, desktop().refusal) << where;
  }

  // Per step, how often each operation is called in a run without faults.
  std::vector<std::vector<int>> clean_calls() {
    fresh();
    std::vector<std::vector<int>> calls;
    const std::string where = std::string(desktop().name) + " desktop, no failure";
    for (auto& step : steps()) {
      std::vector<int> before(kOps);
      for (int op = 0; op < kOps; ++op) before[op] = SIM_CallCount(SimDisplayOp(op));
      step();
      check_unlocked(where);
      calls.emplace_back(kOps);
      for (int op = 0; op < kOps; ++op) calls.back()[op] = SIM_CallCount(SimDisplayOp(op)) - before[op];
    }
    check_clean_reports(SIM_MessageBoxes(), where);
    check_closed(where);
    return calls;
  }

  // Checks the reports of a run with `op` failing once with `code`.
  void check_reports(SimDisplayOp op, PlatResult code, const std::string& where) const {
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
    bool ended = false;
    if (reported && i < boxes.size() && boxes[i].caption == kLibraryName) {
      const bool setupSite = boxes[0].caption != "POS/Bmp : 134" && boxes[0].caption != "POS/Vga : 90" &&
                             boxes[0].caption != "POS/Vga : 94" && op != SimDisplayOp::CreateOffscreen &&
                             op != SimDisplayOp::Fill && op != SimDisplayOp::GetDC && op != SimDisplayOp::ReleaseDC &&
                             op != SimDisplayOp::Restore;
      EXPECT_TRUE(setupSite) << where << ": " << boxes[i].text;
      if (boxes[0].caption == "POS/Vga : 458") {
        // No description, no depth: the screen counts as one of 0 bits per pixel.
        EXPECT_EQ(boxes[i].text, low_depth_message(0)) << where;
      } else {
        EXPECT_EQ(boxes[i].text, kCannotOpen) << where;
      }
      ended = true;
      ++i;
    }
    // On a screen the plugin refuses, an open that reached the format check ends with the
    // refusal (the later steps call no display operation that could fail).
    if (desktop().refusal && !ended) {
      ASSERT_LT(i, boxes.size()) << where << ": screen not refused";
      EXPECT_EQ(boxes[i].caption, kLibraryName) << where;
      EXPECT_EQ(boxes[i].text, desktop().refusal) << where;
      ++i;
    }
    EXPECT_EQ(i, boxes.size()) << where << ": unexpected report " << (i < boxes.size() ? boxes[i].caption : "") << " "
                               << (i < boxes.size() ? boxes[i].text : "");
    if (always_reported(op, code)) {
      EXPECT_TRUE(reported) << where << ": failure not reported";
    }
  }

  // After a run that went wrong, the next one must show the picture again: pure green, the
  // display type's own pixel on a 16-bit screen and the green byte alone on a deeper one
  // (whose fourth byte carries nothing). A refused screen is refused again, as at first.
  void check_next_run(const std::string& where) {
    SIM_ClearMessageBoxes();
    ASSERT_EQ(GPUinit(), 0) << where;
    if (desktop().refusal) {
      EXPECT_EQ(GPUopen(window), -1) << where;
      EXPECT_FALSE(presentState.displayOpen) << where;
      check_clean_reports(SIM_MessageBoxes(), where + ", next run");
    } else {
      ASSERT_EQ(GPUopen(window), 0) << where;
      program(0x01, 240);
      frame();
      EXPECT_TRUE(presentState.displayOpen) << where;
      EXPECT_EQ(client_width(), 640) << where;
      EXPECT_EQ(VGA_IsFullScreen(), false) << where;
      EXPECT_EQ(VGA_Screen.bpp, desktop().format.bpp) << where;
      const bool deep = VGA_Screen.bpp > 16;
      const uint32_t green = deep ? 0x00F800u : colourTables.convTable[kPsxGreen];
      EXPECT_EQ(client_pixel(100, 100) & (deep ? 0xFFFFFFu : 0xFFFFu), green) << where;
      EXPECT_TRUE(SIM_MessageBoxes().empty()) << where << ": " << SIM_MessageBoxes().front().caption;
    }
    GPUclose();
    GPUshutdown();
    check_closed(where + ", next run");
  }

  void sweep() {
    const Desktop& d = desktop();
    const PlatResult code = GetParam().code->code;
    const std::string text = DD_ErrorName(code), codeName = text.substr(0, text.find('\n'));
    const std::vector<std::vector<int>> calls = clean_calls();
    const size_t stepCount = calls.size();
    int runs = 0;
    for (size_t at = 0; at < stepCount; ++at) {
      for (int o = 0; o < kOps; ++o) {
        // A failure armed before a step that does not call the operation is the same run as
        // one armed before the next step that does.
        const SimDisplayOp op = SimDisplayOp(o);
        if (calls[at][o] == 0 || is_release(op)) continue;
        const std::string where = std::string(d.name) + " desktop, " + op_name(op) + " failing with " + codeName +
                                  " at step " + std::to_string(at);
        fresh();
        std::vector<std::function<void()>> run = steps();
        for (size_t s = 0; s < run.size(); ++s) {
          if (s == at) SIM_InjectFault(op, code);
          run[s]();
          check_unlocked(where + ", after step " + std::to_string(s));
        }
        ++runs;
        // The clean run calls the operation in this step, so the failure is always met.
        check_reports(op, code, where);
        EXPECT_EQ(SIM_InvalidHandleCalls(), 0) << where;
        check_closed(where);
        check_next_run(where);
        if (::testing::Test::HasFailure()) return;
      }
    }
    EXPECT_GT(runs, 0);
    RecordProperty("runs", runs);
  }

 private:
  std::filesystem::path home_;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.desktop->name << " desktop, " << c.code->name; }

std::vector<SweepCase> every_case() {
  std::vector<SweepCase> cases;
  for (const Desktop& d : kDesktops)
    for (const Code& c : kCodes) cases.push_back({&d, &c});
  return cases;
}

// Rgb565_Lost, Rgb565_Busy, ...: the names the build's test list runs them by.
std::string case_name(const ::testing::TestParamInfo<SweepCase>& info) {
  return std::string(info.param.desktop->name) + "_" + info.param.code->name;
}

TEST_P(FaultSweepTest, EveryOperationFailingAtEveryStep) { sweep(); }

INSTANTIATE_TEST_SUITE_P(Desktops, FaultSweepTest, ::testing::ValuesIn(every_case()), case_name);

}  // namespace
