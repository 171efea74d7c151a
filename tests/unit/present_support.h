// Fixture of the presentation, GP1, pacing, window-hook and life-cycle tests: a fresh
// simulated desktop with a host window, the plugin's module state back to its load-time
// values, the settings in the registry and in the live record, and helpers to open the
// plugin, program the display and read the picture back. Every test runs in a folder of its
// own, so snapshots land there.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GPU/display_state.h"
#include "GPU/present.h"
#include "GPU/present_internal.h"
#include "GPUEmu/poly.h"
#include "POS/pos.h"
#include "tests/present_state.h"
#include "tests/unit/test_support.h"

struct Settings {
  int32_t startFullScreen = 0;
  int32_t enableVSync = 1;
  int32_t enableFrameSkip = 1;
  int32_t enableFpsDisplay = 0;
  int32_t blitMode = 0;
};

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    dir_ = private_folder();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);

    reset_core(16);
    reset_present_state();
    set_area(0, 0, 1023, 511);
    configure(Settings{});
    window = SIM_CreateWindow("Host", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 100, 50, 660, 520);
  }

  void TearDown() override {
    GPUclose();
    GPUshutdown();
    VGA_DisplayRelease();
    VGA_SetFullScreen(false);
    EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
    EXPECT_EQ(SIM_LiveSurfaces(), 0);
    EXPECT_EQ(SIM_LiveDisplays(), 0);
    POS_SetHostWindow(nullptr);
    std::error_code ec;
    std::filesystem::current_path(previousDir_, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // The settings as the registry holds them and as the live record holds them, so that
  // GPUinit sees them whichever it reads.
  static void configure(const Settings& s) {
    SIM_RegSet(kConfigKey, "Start Full-screen", uint32_t(s.startFullScreen));
    SIM_RegSet(kConfigKey, "Enable VSync", uint32_t(s.enableVSync));
    SIM_RegSet(kConfigKey, "Enable Frame-skip", uint32_t(s.enableFrameSkip));
    SIM_RegSet(kConfigKey, "Enable FPS Display", uint32_t(s.enableFpsDisplay));
    SIM_RegSet(kConfigKey, "Blit Mode", uint32_t(s.blitMode));
    gpuConfig = GpuConfig{.startFullScreen = s.startFullScreen, .enableVSync = s.enableVSync, .enableFrameSkip = s.enableFrameSkip,
                          .enableFpsDisplay = s.enableFpsDisplay, .blitMode = s.blitMode};
  }

  // GPUinit and GPUopen on the host window with these settings; no message expected.
  void open(const Settings& s = Settings{}) {
    configure(s);
    ASSERT_EQ(GPUinit(), 0);
    ASSERT_EQ(GPUopen(window), 0);
    ASSERT_TRUE(SIM_MessageBoxes().empty()) << SIM_MessageBoxes().front().text;
    ASSERT_TRUE(presentState.displayOpen);
  }

  // The drawing area, inclusive bounds.
  static void set_area(int x1, int y1, int x2, int y2) {
    GPUwriteData(0xE3000000u | uint32_t(y1) << 10 | uint32_t(x1));
    GPUwriteData(0xE4000000u | uint32_t(y2) << 10 | uint32_t(x2));
  }

  // GP1 programming of a display mode: width code (with bit 6, double height, 24-bit and
  // interlace bits) and a line range.
  static void program(uint32_t mode, int lines, int startX = 0, int startY = 0) {
    GPUwriteStatus(0x05000000u | uint32_t(startY) << 10 | uint32_t(startX));
    GPUwriteStatus(0x07000000u | uint32_t(16 + lines) << 10 | 16u);
    GPUwriteStatus(0x08000000u | mode);
  }

  int32_t client_width() const {
    int32_t w = 0, h = 0;
    SIM_WindowClientSize(window, &w, &h);
    return w;
  }
  int32_t client_height() const {
    int32_t w = 0, h = 0;
    SIM_WindowClientSize(window, &w, &h);
    return h;
  }

  // Raw screen pixel at client point (x, y).
  uint32_t client_pixel(int32_t x, int32_t y) const {
    PLAT_WindowClientToScreen(window, &x, &y);
    return SIM_ScreenPixel(x, y);
  }

  // Writes a PSX-plane pixel and its display-plane twin in the display type in force.
  static void put_pixel(int x, int y, uint16_t psx) {
    psxVram[vram_index(x, y)] = psx;
    psxVram[vram_index(x, y) + kDisplayPlaneOffset] = colourTables.convTable[psx];
  }
  // Fills a block of both planes with one PSX pixel.
  static void fill(int x0, int y0, int w, int h, uint16_t psx) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) put_pixel(x, y, psx);
  }

  std::vector<std::string> captions() const {
    std::vector<std::string> r;
    for (const SimMessageBox& b : SIM_MessageBoxes()) r.push_back(b.caption);
    return r;
  }

  PlatWindow window = nullptr;

 private:
  std::filesystem::path previousDir_, dir_;
};

// PSX pixels of pure colours (5-bit levels, red lowest).
constexpr uint16_t kPsxRed = 0x001F;
constexpr uint16_t kPsxGreen = 0x03E0;
constexpr uint16_t kPsxBlue = 0x7C00;
constexpr uint16_t kPsxWhite = 0x7FFF;
// The same on an RGB565 screen.
constexpr uint32_t k565Red = 0xF800;
constexpr uint32_t k565Green = 0x07C0;
constexpr uint32_t k565Blue = 0x001F;
constexpr uint32_t k565White = 0xFFDF;
