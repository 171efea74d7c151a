// The simulated platform's own promises that the plugin's tests lean on: window messages
// follow moves, resizes and show states; procedures can be swapped and chained; posted
// messages wait for dispatch; scripted dialogs; the registry; the clock; the card's modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/sim/sim.h"
#include "tests/registry_cases.h"

namespace {

// Each test starts from a reset simulation with one visible, framed window at (10, 20), 300 by 200
// in size. The window is made after the reset, so its messages and state belong to this test
// alone.
class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SIM_Reset();
    SIM_SetMessageBoxEcho(false);
    window = SIM_CreateWindow("Host", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 10, 20, 300, 200);
  }
  // Reduces the window's recorded messages to their numbers, in order of arrival. A test that
  // cares about parameters reads SIM_HostMessages() itself.
  std::vector<uint32_t> host_messages() const {
    std::vector<uint32_t> m;
    for (const SimMessage& s : SIM_HostMessages(window)) m.push_back(s.message);
    return m;
  }
  PlatWindow window = nullptr;
};

TEST_F(SimTest, ClientAreaFollowsTheStyle) {
  PlatRect client{}, frame{};
  ASSERT_TRUE(PLAT_WindowGetClientRect(window, &client));
  // The frame takes 4 pixels on each side and the caption 19 more at the top. That leaves 292 by
  // 173, and the client origin falls at (10 + 4, 20 + 4 + 19) = (14, 43).
  EXPECT_EQ(client.right, 300 - 8);
  EXPECT_EQ(client.bottom, 200 - 8 - 19);
  int32_t x = 0, y = 0;
  ASSERT_TRUE(PLAT_WindowClientToScreen(window, &x, &y));
  EXPECT_EQ(x, 14);
  EXPECT_EQ(y, 43);
  PlatRect wanted{0, 0, 640, 480};
  // Goes the other way, from a wanted client size to the frame around it: 640 by 480 grows to 648
  // by 507. The size is then taken as right minus left and bottom minus top, since the adjusted
  // rectangle need not start at zero.
  ASSERT_TRUE(PLAT_WindowAdjustRect(window, &wanted));
  PLAT_WindowSetPos(window, 0, 0, wanted.right - wanted.left, wanted.bottom - wanted.top, PLAT_SWP_NOMOVE);
  ASSERT_TRUE(PLAT_WindowGetClientRect(window, &client));
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  // Without the overlapped style there is no border, so the client area becomes as wide as the
  // frame.
  PLAT_WindowSetStyle(window, PLAT_WS_VISIBLE);
  ASSERT_TRUE(PLAT_WindowGetRect(window, &frame));
  ASSERT_TRUE(PLAT_WindowGetClientRect(window, &client));
  EXPECT_EQ(client.right, frame.right - frame.left);
}

TEST_F(SimTest, MovesResizesAndShowStatesSendTheirMessages) {
  // PLAT_SWP_NOSIZE makes the zero width and height count for nothing, and PLAT_SWP_NOMOVE does
  // the same for the zero position in the next call.
  PLAT_WindowSetPos(window, 50, 60, 0, 0, PLAT_SWP_NOSIZE);
  PLAT_WindowSetPos(window, 0, 0, 400, 300, PLAT_SWP_NOMOVE);
  PLAT_WindowSetPos(window, 50, 60, 400, 300, 0);  // nothing changes: no message
  PLAT_WindowShow(window, PLAT_SW_HIDE);
  PLAT_WindowShow(window, PLAT_SW_SHOW);
  PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
  PLAT_WindowShow(window, PLAT_SW_RESTORE);
  // Hiding and showing send one PLAT_WM_SHOWWINDOW each, while minimising and restoring send
  // PLAT_WM_SIZE. Indices 0 to 5 below rely on this exact order.
  EXPECT_EQ(host_messages(), (std::vector<uint32_t>{PLAT_WM_MOVE, PLAT_WM_SIZE, PLAT_WM_SHOWWINDOW, PLAT_WM_SHOWWINDOW,
                                                    PLAT_WM_SIZE, PLAT_WM_SIZE}));
  const auto& m = SIM_HostMessages(window);
  // The low 16 bits hold x and the next 16 hold y: a frame at (50, 60) puts the client area at (50
  // + 4, 60 + 23).
  EXPECT_EQ(m[0].lparam, intptr_t(54 | (83 << 16)));  // the client area's new origin
  EXPECT_EQ(m[1].wparam, PLAT_SIZE_RESTORED);
  // Sizes are packed the same way and describe the client area, not the frame: 400 - 8 = 392 and
  // 300 - 27 = 273.
  EXPECT_EQ(m[1].lparam, intptr_t(392 | (273 << 16)));
  EXPECT_EQ(m[2].wparam, 0u);
  EXPECT_EQ(m[3].wparam, 1u);
  EXPECT_EQ(m[4].wparam, PLAT_SIZE_MINIMIZED);
  EXPECT_EQ(m[5].wparam, PLAT_SIZE_RESTORED);
}

intptr_t PLAT_CALLBACK counting_proc(PlatWindow w, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Kept at namespace scope because a window procedure receives no user pointer. It must be set
// before counting_proc is installed, since every message but PLAT_WM_SETCURSOR is passed on
// through it.
PlatWndProc previous = nullptr;
int seen = 0;
// Counts each message, then either ends it in the default procedure (PLAT_WM_SETCURSOR) or chains
// it to the procedure that was there before.
intptr_t PLAT_CALLBACK counting_proc(PlatWindow w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  ++seen;
  if (message == PLAT_WM_SETCURSOR) return PLAT_WindowDefProc(w, message, wparam, lparam);
  return PLAT_WindowCallProc(previous, w, message, wparam, lparam);
}

TEST_F(SimTest, ProceduresAreSwappedAndChained) {
  // SIM_Reset() knows nothing of this file's own counter, so the test clears it.
  seen = 0;
  previous = PLAT_WindowGetProc(window);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(PLAT_WindowSetProc(window, counting_proc), previous);
  EXPECT_EQ(PLAT_WindowGetProc(window), counting_proc);
  SIM_SendMessage(window, PLAT_WM_KEYDOWN, PLAT_VK_F5, 0);
  SIM_SendMessage(window, PLAT_WM_SETCURSOR, 0, 0);
  EXPECT_TRUE(PLAT_WindowPostMessage(window, PLAT_WM_PAINT, 0, 0));
  // The two sent messages have run at once, but the posted one still waits in the queue until
  // SIM_DispatchPosted() delivers it and returns how many it delivered.
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(SIM_DispatchPosted(), 1);
  EXPECT_EQ(seen, 3);
  // PLAT_WM_SETCURSOR is missing here because counting_proc did not chain it, so the host's
  // procedure never saw it. It shows up in the default procedure's list instead.
  EXPECT_EQ(host_messages(), (std::vector<uint32_t>{PLAT_WM_KEYDOWN, PLAT_WM_PAINT}));
  ASSERT_EQ(SIM_DefaultProcMessages().size(), 1u);
  EXPECT_EQ(SIM_DefaultProcMessages()[0].message, PLAT_WM_SETCURSOR);
}

// A small dialog with one check box, 1018, ticked at the start and flipped by each click. Command
// 1 closes it with result 5. Returning 1 marks a message as handled, 0 leaves it to the dialog's
// default handling.
intptr_t PLAT_CALLBACK dialog_proc(PlatWindow dialog, uint32_t message, uintptr_t wparam, intptr_t) {
  switch (message) {
    case PLAT_WM_INITDIALOG:
      PLAT_DialogSetCheck(dialog, 1018, 1);
      return 1;
    case PLAT_WM_COMMAND:
      // The control's number is in the low 16 bits of wparam; the upper bits carry other data and
      // are masked off.
      if ((wparam & 0xFFFF) == 1018) PLAT_DialogSetCheck(dialog, 1018, !PLAT_DialogGetCheck(dialog, 1018));
      // The close is posted rather than sent, so the dialog ends only after this command has been
      // handled.
      if ((wparam & 0xFFFF) == 1) PLAT_WindowPostMessage(dialog, PLAT_WM_CLOSE, 0, 0);
      return 1;
    case PLAT_WM_CLOSE:
      PLAT_DialogEnd(dialog, 5);
      return 1;
    default:
      return 0;
  }
}

TEST_F(SimTest, ScriptedDialogs) {
  // The box starts at 1 and the three clicks take it to 0, 1 and 0. Had the last entry still been
  // delivered after the 1, the recorded state would be 1 instead.
  SIM_ScriptDialog({1018, 1018, 1018, 1, 1018});
  EXPECT_EQ(PLAT_DialogRun(nullptr, 135, nullptr, dialog_proc), 5);
  ASSERT_EQ(SIM_Dialogs().size(), 1u);
  EXPECT_EQ(SIM_Dialogs()[0].templateId, 135);
  // Three clicks before OK; the click after it never arrives.
  EXPECT_EQ(SIM_Dialogs()[0].checks, (std::vector<std::pair<int32_t, uint32_t>>{{1018, 0}}));
  // Without a script the dialog is closed as the user would.
  EXPECT_EQ(PLAT_DialogRun(nullptr, 133, window, dialog_proc), 5);
  EXPECT_EQ(SIM_Dialogs()[1].owner, window);
}

TEST_F(SimTest, Registry) {
  const char* key = "Software\\Tarnwick\\Corvane Pro\\GPU\\Lumevo";
  // Opening does not create: a missing key gives null, and only PLAT_RegCreate() brings it into
  // being.
  EXPECT_EQ(PLAT_RegOpen(key), nullptr);
  PlatKey k = PLAT_RegCreate(key);
  ASSERT_NE(k, nullptr);
  EXPECT_TRUE(PLAT_RegSetDword(k, "Blit Mode", 2));
  PLAT_RegClose(k);
  k = PLAT_RegOpen(key);
  ASSERT_NE(k, nullptr);
  uint32_t value = 9;
  EXPECT_TRUE(PLAT_RegQueryDword(k, "Blit Mode", &value));
  EXPECT_EQ(value, 2u);
  // The 9 is a marker: a query for a missing value must return false and leave the caller's
  // variable untouched, so defaults set beforehand survive.
  value = 9;
  EXPECT_FALSE(PLAT_RegQueryDword(k, "Enable VSync", &value));
  EXPECT_EQ(value, 9u);
  PLAT_RegClose(k);

  const std::string file = testing::TempDir() + "sim_registry.txt";
  ASSERT_TRUE(SIM_RegSave(file.c_str()));
  // Emptying the registry between save and load proves that the value read afterwards comes from
  // the file.
  SIM_Reset();
  EXPECT_FALSE(SIM_RegKeyExists(key));
  ASSERT_TRUE(SIM_RegLoad(file.c_str()));
  EXPECT_TRUE(SIM_RegGet(key, "Blit Mode", &value));
  EXPECT_EQ(value, 2u);
  std::remove(file.c_str());

  // The key exists again after the load, so the null results below come from the simulated failure
  // and not from a missing key.
  SIM_RegSetFailing(true);
  EXPECT_EQ(PLAT_RegCreate(key), nullptr);
  EXPECT_EQ(PLAT_RegOpen(key), nullptr);
  EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
}

// Values of every type and size read as the real registry reads them (the same cases are
// checked against it in the Windows build), and kept through a save and a load.
TEST_F(SimTest, RegistryValuesOfEveryTypeAndSize) {
  const char* key = "Software\\Lumevo Test\\Registry";
  const std::string file = testing::TempDir() + "sim_registry_typed.txt";
  for (const RegistryCase& c : registry_cases()) {
    SIM_Reset();
    SIM_RegSetValue(key, "value", c.type, c.bytes.data(), c.bytes.size());
    // Pass 0 reads the value as it was set, pass 1 as it came back from the file written at the
    // end of pass 0.
    for (int pass = 0; pass < 2; ++pass) {
      PlatKey k = PLAT_RegOpen(key);
      ASSERT_NE(k, nullptr) << c.what;
      // A marker again: when the value cannot be read as a number, these bits must come back
      // unchanged.
      uint32_t value = 0xA5A5A5A5u;
      EXPECT_EQ(PLAT_RegQueryDword(k, "value", &value), c.readable) << c.what << ", pass " << pass;
      EXPECT_EQ(value, c.readable ? c.value : 0xA5A5A5A5u) << c.what << ", pass " << pass;
      PLAT_RegClose(k);
      // Only a four-byte DWORD counts as a stored setting.
      uint32_t dword = 0;
      EXPECT_EQ(SIM_RegGet(key, "value", &dword), c.type == kRegDword && c.bytes.size() == 4) << c.what;
      ASSERT_TRUE(SIM_RegSave(file.c_str()));
      SIM_Reset();
      ASSERT_TRUE(SIM_RegLoad(file.c_str()));
    }
  }
  std::remove(file.c_str());
  EXPECT_EQ(SIM_InvalidHandleCalls(), 0);
}

TEST_F(SimTest, ClockKeysShellAndCursor) {
  SIM_SetTime(1000);
  PLAT_Sleep(16);
  SIM_AdvanceTime(4);
  // Sleeping moves the simulated clock just as SIM_AdvanceTime() does: 1000 + 16 + 4 = 1020. Only
  // the sleep is recorded in SIM_Sleeps().
  EXPECT_EQ(PLAT_TimeMs(), 1020u);
  EXPECT_EQ(SIM_Sleeps(), std::vector<uint32_t>{16});
  EXPECT_EQ(PLAT_KeyState(PLAT_VK_SHIFT), 0);
  SIM_SetKeyDown(PLAT_VK_SHIFT, true);
  // A held key sets the sign bit, so callers test for a negative state.
  EXPECT_LT(PLAT_KeyState(PLAT_VK_SHIFT), 0);
  EXPECT_TRUE(PLAT_ShellOpen(window, "http://example.invalid/"));
  EXPECT_EQ(SIM_ShellOpens(), std::vector<std::string>{"http://example.invalid/"});
  // The call returns the display count after the change, here from 0 to 1.
  EXPECT_EQ(PLAT_ShowCursor(true), 1);
  EXPECT_EQ(SIM_CursorCount(), 1);
}

// A fill through a window's context blackens exactly the pixels of the client area that are
// on the screen and not under the covering window, at every depth, and nothing of a hidden
// or minimised window.
TEST_F(SimTest, FillBlackReachesOnlyTheVisibleClientArea) {
  // Each depth has its own background in that format's raw pixel value. None is zero, so a
  // blackened pixel can always be told from an untouched one.
  const struct {
    SimPixelFormat format;
    uint32_t background;
  } desktops[] = {{kSimRgb565, 0x5A5A}, {kSimBgr24, 0x5A5A5A}, {kSimBgr32, 0x5A5A5A}, {kSimPal8, 0x5A}};
  for (const auto& [format, background] : desktops) {
    SCOPED_TRACE(format.bpp);
    SIM_SetDesktop(320, 240, format);
    // Client area (204, 43) to (496, 216): its right part is off the screen.
    PLAT_WindowSetPos(window, 200, 20, 300, 200, PLAT_SWP_NOZORDER);
    const PlatRect cover{250, 60, 280, 90};
    SIM_SetWindowCover(window, cover);
    // The first fill is larger than the client area and must be cut to it. The second moves by the
    // client origin, 204 + 40 = 244 and 43 + 10 = 53, and loses columns 250 to 279 from row 60
    // down to the cover. The third has no width and reaches nothing.
    const struct {
      PlatRect fill;  // client coordinates
      PlatRect hit;   // screen pixels it may reach, before the cover and the screen's edge
    } cases[] = {{{-5, -5, 1000, 1000}, {204, 43, 496, 216}}, {{40, 10, 90, 30}, {244, 53, 294, 73}}, {{5, 5, 5, 50}, {}}};
    for (const auto& c : cases) {
      // Repainted for every case, so black left by the case before cannot count as a hit.
      SIM_FillScreen(background);
      PlatDC dc = PLAT_WindowGetDC(window);
      ASSERT_NE(dc, nullptr);
      PLAT_FillBlack(dc, c.fill);
      PLAT_WindowReleaseDC(window, dc);
      // Mismatches are counted and checked once, so a broken fill gives one failure instead of up
      // to 76,800.
      int wrong = 0;
      for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x) {
          // Right and bottom edges are exclusive, for the fill and the cover alike.
          const bool hit = x >= c.hit.left && x < c.hit.right && y >= c.hit.top && y < c.hit.bottom &&
                           !(x >= cover.left && x < cover.right && y >= cover.top && y < cover.bottom);
          wrong += SIM_ScreenPixel(x, y) != (hit ? 0u : background);
        }
      EXPECT_EQ(wrong, 0) << c.fill.left << "," << c.fill.top;
    }
    SIM_SetWindowCover(window, PlatRect{});
    SIM_FillScreen(background);
    PLAT_WindowShow(window, PLAT_SW_MINIMIZE);
    PlatDC dc = PLAT_WindowGetDC(window);
    PLAT_FillBlack(dc, PlatRect{0, 0, 1000, 1000});
    PLAT_WindowReleaseDC(window, dc);
    // Restored before the check, so the next desktop starts with an ordinary window. The pixel at
    // (210, 50) lies in the client area and outside the cover, so a fill that ignored the
    // minimised state would have blackened it.
    PLAT_WindowShow(window, PLAT_SW_RESTORE);
    EXPECT_EQ(SIM_ScreenPixel(210, 50), background);
  }
}

// Fills and copies into the primary surface through a clipper reach exactly the visible part
// of its window (on the screen, not under the cover); a stretched copy repeats each source
// pixel, an unstretched one moves it as it is.
TEST_F(SimTest, FillsAndCopiesThroughAClipperReachOnlyTheVisiblePart) {
  // Three bytes per pixel, which the 3 * x steps in the source loop below depend on.
  SIM_SetDesktop(320, 240, kSimBgr24);
  PLAT_WindowSetPos(window, 200, 20, 300, 200, PLAT_SWP_NOZORDER);  // client (204, 43) to (496, 216)
  const PlatRect cover{250, 60, 280, 90};
  SIM_SetWindowCover(window, cover);
  PlatDirectDraw* d = nullptr;
  ASSERT_EQ(PLAT_DisplayCreate(&d), PLAT_DD_OK);
  ASSERT_EQ(PLAT_DisplaySetCooperativeLevel(d, window, PLAT_DDSCL_NORMAL), PLAT_DD_OK);
  Surface* primary = nullptr;
  Surface* source = nullptr;
  PlatClipper* clipper = nullptr;
  ASSERT_EQ(PLAT_SurfaceCreatePrimary(d, &primary), PLAT_DD_OK);
  ASSERT_EQ(PLAT_SurfaceCreateOffscreen(d, 60, 40, PlatSurfaceMemory::Any, &source), PLAT_DD_OK);
  ASSERT_EQ(PLAT_ClipperCreate(d, &clipper), PLAT_DD_OK);
  ASSERT_EQ(PLAT_ClipperSetWindow(clipper, window), PLAT_DD_OK);
  // Each source pixel tells its place: x in the low byte, y in the next.
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  ASSERT_EQ(PLAT_SurfaceLock(source, &pixels, &pitch), PLAT_DD_OK);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x) {
      // The low byte comes first in memory, so the pixel at x = 30, y = 20 reads back as 0x77141E.
      // Rows are stepped by pitch, which may be more than the 180 bytes a row of 60 pixels fills.
      pixels[y * pitch + 3 * x] = uint8_t(x);
      pixels[y * pitch + 3 * x + 1] = uint8_t(y);
      pixels[y * pitch + 3 * x + 2] = 0x77;
    }
  ASSERT_EQ(PLAT_SurfaceUnlock(source, pixels), PLAT_DD_OK);

  // The client area's right edge at 496 needs no test, because the loops below stop at the
  // screen's edge, 320.
  const auto visible = [&](int32_t x, int32_t y) {
    return x >= 204 && y >= 43 && y < 216 && !(x >= cover.left && x < cover.right && y >= cover.top && y < cover.bottom);
  };
  const uint32_t background = 0x5A5A5A;
  // The fill runs past the client area's bottom at 216. The first copy is 60 by 40 and
  // unstretched, the second doubles the rows, and the third is 120 by 120, twice as wide and three
  // times as high. That last one also starts 4 pixels left of the client area and 3 above it.
  const struct {
    PlatRect to;
    bool fill;  // a fill with 0x123456, else a copy of the whole source
  } cases[] = {{{210, 50, 320, 240}, true}, {{240, 70, 300, 110}, false}, {{230, 50, 290, 130}, false},
               {{200, 40, 320, 160}, false}};
  ASSERT_EQ(PLAT_SurfaceSetClipper(primary, clipper), PLAT_DD_OK);
  for (const auto& c : cases) {
    SIM_FillScreen(background);
    const PlatResult r = c.fill ? PLAT_SurfaceFill(primary, c.to, 0x123456) : PLAT_SurfaceBlt(primary, &c.to, source, nullptr);
    ASSERT_EQ(r, PLAT_DD_OK);
    const int32_t w = c.to.right - c.to.left, h = c.to.bottom - c.to.top;
    int wrong = 0;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 320; ++x) {
        // The source pixel is worked out from the whole target rectangle, not its visible part, so
        // clipping must not shift the picture. In the last case the screen pixel (251, 100) takes
        // x = 51 * 60 / 120 = 25 and y = 60 * 40 / 120 = 20, giving 0x771419.
        uint32_t want = background;
        if (x >= c.to.left && x < c.to.right && y >= c.to.top && y < c.to.bottom && visible(x, y))
          want = c.fill ? 0x123456 : 0x770000u | uint32_t((y - c.to.top) * 40 / h) << 8 | uint32_t((x - c.to.left) * 60 / w);
        wrong += SIM_ScreenPixel(x, y) != want;
      }
    EXPECT_EQ(wrong, 0) << c.to.left << "," << c.to.top;
  }
  // Without the clipper a fill covers its whole rectangle.
  ASSERT_EQ(PLAT_SurfaceSetClipper(primary, nullptr), PLAT_DD_OK);
  SIM_FillScreen(background);
  ASSERT_EQ(PLAT_SurfaceFill(primary, PlatRect{240, 70, 300, 110}, 0x123456), PLAT_DD_OK);
  // This point lies under the cover and is now painted. The next two checks pin the exclusive
  // right edge: column 299 is filled, column 300 is not.
  EXPECT_EQ(SIM_ScreenPixel(260, 80), 0x123456u);
  EXPECT_EQ(SIM_ScreenPixel(299, 109), 0x123456u);
  EXPECT_EQ(SIM_ScreenPixel(300, 109), background);
  // The clipper and the surfaces go before the display object they were created from.
  EXPECT_EQ(PLAT_ClipperRelease(clipper), PLAT_DD_OK);
  EXPECT_EQ(PLAT_SurfaceRelease(source), PLAT_DD_OK);
  EXPECT_EQ(PLAT_SurfaceRelease(primary), PLAT_DD_OK);
  EXPECT_EQ(PLAT_DisplayRelease(d), PLAT_DD_OK);
}

// As through IDirectDraw2: a mode set by an exclusive owner ends with its exclusive use, by
// a return to shared use or by the release of the object, and the surfaces are lost.
TEST_F(SimTest, ExclusiveUseEndsWithTheDesktopMode) {
  for (bool byRelease : {false, true}) {
    PlatDirectDraw* d = nullptr;
    ASSERT_EQ(PLAT_DisplayCreate(&d), PLAT_DD_OK);
    ASSERT_EQ(PLAT_DisplaySetCooperativeLevel(d, window, PLAT_DDSCL_EXCLUSIVE_FULLSCREEN), PLAT_DD_OK);
    // Differs from the desktop in both width and depth, so the checks at the end of the loop show
    // a real return to 1024 pixels at 16 bits.
    ASSERT_EQ(PLAT_DisplaySetMode(d, 640, 480, 32), PLAT_DD_OK);
    Surface* primary = nullptr;
    ASSERT_EQ(PLAT_SurfaceCreatePrimary(d, &primary), PLAT_DD_OK);
    if (byRelease) {
      EXPECT_EQ(PLAT_SurfaceRelease(primary), PLAT_DD_OK);
      EXPECT_EQ(PLAT_DisplayRelease(d), PLAT_DD_OK);
    } else {
      EXPECT_EQ(PLAT_DisplaySetCooperativeLevel(d, window, PLAT_DDSCL_NORMAL), PLAT_DD_OK);
      // The surface is kept across the change here to see it marked as lost. A lost surface must
      // still be released, and the release succeeds.
      SimSurfaceInfo info{};
      ASSERT_TRUE(SIM_SurfaceInfo(primary, &info));
      EXPECT_TRUE(info.lost);
      EXPECT_EQ(PLAT_SurfaceRelease(primary), PLAT_DD_OK);
      EXPECT_EQ(PLAT_DisplayRelease(d), PLAT_DD_OK);
    }
    EXPECT_EQ(SIM_Screen().width, 1024) << byRelease;
    EXPECT_EQ(SIM_Screen().format.bpp, 16u) << byRelease;
  }
}

TEST_F(SimTest, TheCardAcceptsOnlyItsModes) {
  PlatDirectDraw* d = nullptr;
  ASSERT_EQ(PLAT_DisplayCreate(&d), PLAT_DD_OK);
  // No cooperative level has been set yet, so even a mode size the card has is refused.
  EXPECT_EQ(PLAT_DisplaySetMode(d, 640, 480, 16), PLAT_DDERR_NOCOOPERATIVELEVELSET);
  ASSERT_EQ(PLAT_DisplaySetCooperativeLevel(d, window, PLAT_DDSCL_EXCLUSIVE_FULLSCREEN), PLAT_DD_OK);
  // Exclusive use alone is not enough: a mode outside the card's list is refused with a different
  // error.
  EXPECT_EQ(PLAT_DisplaySetMode(d, 1280, 1024, 16), PLAT_DDERR_INVALIDMODE);
  EXPECT_EQ(PLAT_DisplaySetMode(d, 800, 600, 32), PLAT_DD_OK);
  EXPECT_EQ(SIM_Screen().width, 800);
  EXPECT_EQ(SIM_Screen().format.bpp, 32u);
  Surface* primary = nullptr;
  ASSERT_EQ(PLAT_SurfaceCreatePrimary(d, &primary), PLAT_DD_OK);
  Surface* second = nullptr;
  // A second primary is refused while the first one is still alive.
  EXPECT_EQ(PLAT_SurfaceCreatePrimary(d, &second), PLAT_DDERR_PRIMARYSURFACEALREADYEXISTS);
  EXPECT_EQ(PLAT_DisplayRestoreMode(d), PLAT_DD_OK);
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  EXPECT_EQ(PLAT_SurfaceLock(primary, &pixels, &pitch), PLAT_DDERR_SURFACELOST);  // the mode changed
  // Restoring makes the lost surface usable again in the mode now in force. The pitch shows it:
  // 1024 pixels of 2 bytes are 2048 bytes, where the 800 by 600 mode used 4 bytes a pixel.
  EXPECT_EQ(PLAT_SurfaceRestore(primary), PLAT_DD_OK);
  EXPECT_EQ(PLAT_SurfaceLock(primary, &pixels, &pitch), PLAT_DD_OK);
  EXPECT_EQ(pitch, 2048);
  // One lock at a time: a second is refused until the first is undone, and an unlock without a
  // lock is an error too.
  EXPECT_EQ(PLAT_SurfaceLock(primary, &pixels, &pitch), PLAT_DDERR_SURFACEBUSY);
  EXPECT_EQ(PLAT_SurfaceUnlock(primary, pixels), PLAT_DD_OK);
  EXPECT_EQ(PLAT_SurfaceUnlock(primary, pixels), PLAT_DDERR_NOTLOCKED);
  EXPECT_EQ(PLAT_SurfaceRelease(primary), PLAT_DD_OK);
  EXPECT_EQ(PLAT_SurfaceRelease(primary), PLAT_DDERR_INVALIDOBJECT);
  // Only the second release counts as the use of an invalid handle. The busy, lost and not-locked
  // errors above came from a live surface and leave the count alone.
  EXPECT_EQ(SIM_InvalidHandleCalls(), 1);
  EXPECT_EQ(PLAT_DisplayRelease(d), PLAT_DD_OK);
}

}  // namespace
