// Fixture of the display tests: a fresh simulated platform with a host window on a desktop
// of a chosen format, and no display set up (the overlay tests start from the same); afterwards
// everything must be released and no handle misused.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"
#include "POS/vga_internal.h"
#include "platform/sim/sim.h"

// A fresh simulated platform, no display and windowed, no message box echoed, and a visible
// host window at (x, y) of w x h that the plugin draws into.
inline PlatWindow fresh_desktop_with_host_window(int32_t x, int32_t y, int32_t w, int32_t h) {
  VGA_DisplayRelease();
  VGA_SetFullScreen(false);
  SIM_Reset();
  SIM_SetMessageBoxEcho(false);
  const PlatWindow window = SIM_CreateWindow("Host", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, x, y, w, h);
  POS_SetHostWindow(window);
  return window;
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { window = fresh_desktop_with_host_window(100, 50, 300, 200); }
  void TearDown() override {
    VGA_DisplayRelease();
    VGA_SetFullScreen(false);
    EXPECT_EQ(SIM_LiveSurfaces(), 0);
    EXPECT_EQ(SIM_LiveClippers(), 0);
    EXPECT_EQ(SIM_LiveDisplays(), 0);
    EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
    POS_SetHostWindow(nullptr);
  }

  // Opens a display and expects it to succeed without a message.
  void open(int32_t width, int32_t height, int32_t bpp, bool fullScreen = false) {
    VGA_SetFullScreen(fullScreen);
    ASSERT_EQ(VGA_DisplaySet(width, height, bpp), 0);
    ASSERT_TRUE(SIM_MessageBoxes().empty()) << SIM_MessageBoxes().front().text;
  }

  // Captions and first lines of the messages shown so far.
  std::vector<std::string> reports() const {
    std::vector<std::string> r;
    for (const SimMessageBox& b : SIM_MessageBoxes()) r.push_back(b.caption + " " + b.text.substr(0, b.text.find('\n')));
    return r;
  }

  PlatWindow window = nullptr;
};
