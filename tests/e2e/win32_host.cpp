// The Win32 test host: stands in for an emulator host. It loads gpuLumevo.dll, finds every
// export by name and checks it against its ordinal, calls the identification functions, then
// checks the display modules on a real window (linked into the host: a picture blitted
// directly and through the conversion buffer with the window partly off the desktop, a line
// of text, read back with GDI), and finally drives a whole run of the plugin through its
// exports as an emulator would: the settings in the registry (windowed, 1x1), GPUinit,
// GPUopen on a window of its own, the display programmed with GP1, a scene drawn through
// GPUwriteData and GPUdmaChain, the picture read back from the window, F8 and the snapshot
// compared with the expected picture, F7, F9 and F5 with the overlay found on the window,
// F6 to full screen and back, F9 to interline with the rows between the picture's rows read
// back black, GPUclose and GPUshutdown. With --fullscreen, instead, a run with the plugin's
// defaults (no settings in the registry): GPUopen straight to full screen, the scene and a
// 24-bit picture read back from the screen, F8 and the snapshot, F6 to the window and back.
// A watch closes any message box from the start (the plugin's boxes are modal and would stop
// the run for good); one put up on purpose proves it, and any other fails the run.
//
// Usage: win32_host [--fullscreen] <path of gpuLumevo.dll>, run in a folder of its own
// (snapshots and screenshots are written there). Exit code 0 when every check holds.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "GPU/identification.h"
#include "GPU/present.h"
#include "POS/bmp.h"
#include "POS/pos.h"
#include "POS/vga.h"
#include "platform/host.h"
#include "tools/plugin_api.h"
#include "tools/replay/replay.h"

namespace {

int passes = 0;
int failures = 0;

void check(bool ok, const char* what) {
  std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  ++(ok ? passes : failures);
}

// A box's text on one line.
std::string one_line(const std::string& text) {
  std::string line;
  for (char c : text) line += c == '\n' ? std::string("\\n") : std::string(1, c);
  return line;
}

// The watch on message boxes must be seen to work, or a broken one would let every run
// pass: a box put up here as the plugin puts up its own (through POS_MessageBox, owned by
// the host's window) must come back closed, its caption and text recorded. Were it missed,
// this call would wait until the test's time limit, which fails the test as well.
size_t boxesOnPurpose = 0;
void prove_watch(PlatWindow owner) {
  const size_t before = HOST_MessageBoxesSeen().size();
  POS_SetHostWindow(owner);
  POS_MessageBox("Lumevo test host", 42, "A box on purpose,\nclosed by the watch");
  const std::vector<HostMessageBox> boxes = HOST_MessageBoxesSeen();
  const bool seen = boxes.size() == before + 1;
  if (seen)
    std::printf("     the watch saw \"%s\": \"%s\"\n", boxes.back().caption.c_str(), one_line(boxes.back().text).c_str());
  check(seen && boxes.back().caption == "Lumevo test host : 42" &&
            boxes.back().text == "A box on purpose,\nclosed by the watch",
        "the watch closed a box put up on purpose and read its caption and text");
  boxesOnPurpose = boxes.size();
}

// Every other box came from the plugin, and would have stopped an unattended run.
void check_no_boxes() {
  const std::vector<HostMessageBox> boxes = HOST_MessageBoxesSeen();
  for (size_t i = boxesOnPurpose; i < boxes.size(); ++i)
    std::printf("     message box \"%s\": \"%s\"\n", boxes[i].caption.c_str(), one_line(boxes[i].text).c_str());
  check(boxes.size() == boxesOnPurpose, "no message box from the plugin");
}

// The test picture: eight bars of pure colours, full levels in the top half and half levels
// in the bottom half, as 5-bit levels per channel.
constexpr int32_t kWidth = 160, kHeight = 120;
struct Levels {
  uint32_t r, g, b;
};
Levels picture(int32_t x, int32_t y) {
  static const Levels bars[8] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {0, 0, 0}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}};
  const Levels on = bars[x / (kWidth / 8)];
  const uint32_t level = y < kHeight / 2 ? 31 : 15;
  return {on.r * level, on.g * level, on.b * level};
}

// The picture in the display plane's layout for the screen: RGB565 on a 565 screen, RGB555
// on every other.
std::vector<uint16_t> picture_pixels(bool rgb565) {
  std::vector<uint16_t> pixels(size_t(kWidth) * kHeight);
  for (int32_t y = 0; y < kHeight; ++y)
    for (int32_t x = 0; x < kWidth; ++x) {
      const Levels l = picture(x, y);
      pixels[size_t(y) * kWidth + x] =
          uint16_t(rgb565 ? (l.r << 11 | l.g << 6 | l.b) : (l.r << 10 | l.g << 5 | l.b));
    }
  return pixels;
}

// Whether a pixel read back shows the 5-bit levels (each 8-bit channel's top five bits).
bool shows(uint32_t rgb, const Levels& l) {
  return ((rgb >> 19) & 31) == l.r && ((rgb >> 11) & 31) == l.g && ((rgb >> 3) & 31) == l.b;
}

// Reads the first `columns` columns of the doubled picture at (0, 0) of the client area and
// counts the pixels that differ; waits a little for the display to reach the window.
int wrong_pixels(PlatWindow window, int32_t columns) {
  std::vector<uint32_t> rgb(size_t(columns) * 2 * kHeight);
  int wrong = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    HOST_PumpMessages();
    if (!HOST_ReadClient(window, 0, 0, columns, 2 * kHeight, rgb.data())) return -1;
    wrong = 0;
    for (int32_t y = 0; y < 2 * kHeight; ++y)
      for (int32_t x = 0; x < columns; ++x)
        if (!shows(rgb[size_t(y) * columns + x], picture(x / 2, y / 2))) {
          if (wrong < 3)
            std::printf("     (%d, %d) reads 0x%06x\n", int(x), int(y), unsigned(rgb[size_t(y) * columns + x]));
          ++wrong;
        }
    if (wrong == 0) return 0;
    PLAT_Sleep(50);
  }
  return wrong;
}

// Black, so that only the next frame can put the picture back.
void clear_client(PlatWindow window) {
  PlatDC dc = PLAT_WindowGetDC(window);
  PLAT_FillBlack(dc, PlatRect{0, 0, 2 * kWidth, 2 * kHeight});
  PLAT_WindowReleaseDC(window, dc);
}

// ---------------------------------------------------------------------------------------
// A whole run through the plugin's exports
// ---------------------------------------------------------------------------------------

// Every export of the library bound into `p`, as the check `what`; the names it lacks are
// printed.
bool bind_checked(HostLibrary library, PluginExports& p, const char* what) {
  const std::vector<std::string> missing =
      bind_exports([library](const char* name) { return HOST_Symbol(library, name); }, p);
  for (const std::string& name : missing) std::printf("     no export %s\n", name.c_str());
  check(missing.empty(), what);
  return missing.empty();
}

// The settings a user would choose for this: a window, the picture at its own size, no
// limiter and no frame skip (so that no display list of the scene is skipped).
void write_run_settings() {
  constexpr PluginSetting kRun[] = {{"Start Full-screen", 0}, {"Enable VSync", 0}, {"Enable Frame-skip", 0},
                                    {"Enable FPS Display", 0}, {"Blit Mode", 3}};
  check(write_settings(kRun), "settings key created");
}

// The scene, 320 x 240, drawn into both display buffers (rows 0 and 256) so that flipping
// between them presents the same picture. Colours are console colour words (red in the
// lowest byte) whose bytes are multiples of 8: each shows as exactly its 5-bit level.
constexpr int32_t kSceneW = 320, kSceneH = 240;
constexpr uint32_t kBackground = 0x600000;  // dark blue
struct SceneRect {
  int32_t x, y, w, h;
  uint32_t colour;
};
constexpr SceneRect kRects[] = {
    {80, 20, 60, 40, 0x00F8F8},    // yellow
    {160, 20, 60, 40, 0xF8F800},   // cyan
    {240, 20, 60, 40, 0xF8F8F8},   // white
    {80, 100, 220, 30, 0xF800F8},  // magenta
};
// An uploaded 32 x 32 checkerboard of 8 x 8 squares, white and grey (console pixels).
constexpr int32_t kCheckX = 16, kCheckY = 16, kCheckSize = 32;
constexpr uint16_t kCheckWhite = 0x7FFF, kCheckGrey = 0x3DEF;
// A flat orange triangle; only its inside point is checked, its edges are the rasteriser's.
constexpr uint32_t kTriangleColour = 0x0080F8;
constexpr int32_t kTriangle[3][2] = {{40, 150}, {140, 150}, {90, 220}};
constexpr int32_t kTriangleInsideX = 90, kTriangleInsideY = 170;

Levels levels_of(uint32_t colour) { return {(colour & 0xFF) >> 3, ((colour >> 8) & 0xFF) >> 3, (colour >> 16) >> 3}; }

uint16_t checker(int32_t x, int32_t y) { return ((x / 8) + (y / 8)) % 2 ? kCheckGrey : kCheckWhite; }

// Whether the expected picture fixes pixel (x, y): all but the triangle's bounding box, and
// the triangle's inside point.
bool scene_known(int32_t x, int32_t y) {
  return !(x >= 38 && x <= 142 && y >= 148 && y <= 222) || (x == kTriangleInsideX && y == kTriangleInsideY);
}

Levels scene_levels(int32_t x, int32_t y) {
  if (x == kTriangleInsideX && y == kTriangleInsideY) return levels_of(kTriangleColour);
  Levels l = levels_of(kBackground);
  if (x >= kCheckX && x < kCheckX + kCheckSize && y >= kCheckY && y < kCheckY + kCheckSize) {
    const uint16_t p = checker(x - kCheckX, y - kCheckY);
    l = {p & 31u, (p >> 5) & 31u, (p >> 10) & 31u};
  }
  for (const SceneRect& r : kRects)
    if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) l = levels_of(r.colour);
  return l;
}

// The console's image of its RAM, with the display list of one buffer.
std::vector<uint32_t> ram(2 * 1024 * 1024 / 4);

void draw_buffer(const PluginExports& p, uint32_t top) {
  // A fill and an upload word by word through the data port.
  p.writeData(0x02000000u | kBackground);
  p.writeData(top << 16);
  p.writeData(uint32_t(kSceneH) << 16 | uint32_t(kSceneW));
  p.writeData(0xA0000000u);
  p.writeData((top + kCheckY) << 16 | kCheckX);
  p.writeData(uint32_t(kCheckSize) << 16 | kCheckSize);
  for (int32_t y = 0; y < kCheckSize; ++y)
    for (int32_t x = 0; x < kCheckSize; x += 2) p.writeData(uint32_t(checker(x + 1, y)) << 16 | checker(x, y));

  // The drawing area and offset of the buffer, the rectangles and the triangle as a
  // display list of two nodes.
  std::vector<uint32_t> first = {0xE3000000u | top << 10, 0xE4000000u | (top + kSceneH - 1) << 10 | (kSceneW - 1),
                                 0xE5000000u | top << 11};
  for (const SceneRect& r : kRects) {
    first.push_back(0x60000000u | r.colour);
    first.push_back(uint32_t(r.y) << 16 | uint32_t(r.x));
    first.push_back(uint32_t(r.h) << 16 | uint32_t(r.w));
  }
  std::vector<uint32_t> second = {0x20000000u | kTriangleColour};
  for (const auto& v : kTriangle) second.push_back(uint32_t(v[1]) << 16 | uint32_t(v[0]));
  constexpr uint32_t kFirst = 0x1000, kSecond = 0x8000;
  ram[kFirst / 4] = uint32_t(first.size()) << 24 | kSecond;
  std::copy(first.begin(), first.end(), ram.begin() + kFirst / 4 + 1);
  ram[kSecond / 4] = uint32_t(second.size()) << 24 | 0xFFFFFF;
  std::copy(second.begin(), second.end(), ram.begin() + kSecond / 4 + 1);
  p.dmaChain(ram.data(), kFirst);
}

// Shows the other buffer: a moved display start presents a frame.
void flip(const PluginExports& p) {
  static uint32_t top = 0;
  top = top ? 0 : 256;
  p.writeStatus(0x05000000u | top << 10);
  HOST_PumpMessages();
}

void press(PlatWindow window, int32_t key) {
  PLAT_WindowPostMessage(window, PLAT_WM_KEYDOWN, uintptr_t(key), 0);
  HOST_PumpMessages();
}

// Pixels of the client area, waiting a little for the display to reach the window.
std::vector<uint32_t> read_client(PlatWindow window, int32_t w, int32_t h) {
  std::vector<uint32_t> rgb(size_t(w) * size_t(h));
  HOST_PumpMessages();
  if (!HOST_ReadClient(window, 0, 0, w, h, rgb.data())) rgb.clear();
  return rgb;
}

// The corner where the overlay's timed notices may still show (the help reminder after
// full screen, the zoom mode after F9).
constexpr int32_t kNoticeW = 128, kNoticeH = 48;

// Pixels of the scene that differ from the expected picture, shown at `scale`; the notice
// corner is left out when `notices`.
int scene_errors(const std::vector<uint32_t>& rgb, int32_t width, int32_t scale, bool notices = false) {
  if (rgb.empty()) return -1;
  int wrong = 0;
  for (int32_t y = 0; y < kSceneH * scale; ++y)
    for (int32_t x = 0; x < kSceneW * scale; ++x) {
      const int32_t sx = x / scale, sy = y / scale;
      if (!scene_known(sx, sy)) continue;
      if (notices && x < kNoticeW && y < kNoticeH) continue;
      const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
      if (!shows(p, scene_levels(sx, sy))) {
        if (wrong < 3) std::printf("     (%d, %d) reads 0x%06x\n", int(x), int(y), unsigned(p));
        ++wrong;
      }
    }
  return wrong;
}

int scene_errors_in_client(PlatWindow window, int32_t scale, bool notices = false) {
  int wrong = -1;
  for (int attempt = 0; attempt < 20 && wrong != 0; ++attempt) {
    if (attempt) PLAT_Sleep(50);
    wrong = scene_errors(read_client(window, kSceneW * scale, kSceneH * scale), kSceneW * scale, scale, notices);
  }
  return wrong;
}

// Overlay text is pure green (statistics, notices, help) or pure red (the help footer);
// the scene has neither.
bool pure_green(uint32_t p) { return ((p >> 8) & 0xFF) >= 0xC0 && (p >> 16) < 0x40 && (p & 0xFF) < 0x40; }
bool pure_red(uint32_t p) { return (p >> 16) >= 0xC0 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40; }

int count(const std::vector<uint32_t>& rgb, bool (*test)(uint32_t)) {
  int n = 0;
  for (uint32_t p : rgb) n += test(p);
  return n;
}

void keep_screenshot(const char* name, const std::vector<uint32_t>& rgb, int32_t w, int32_t h) {
  if (!rgb.empty()) write_bmp(name, w, h, rgb);
}

bool client_is(PlatWindow window, int32_t w, int32_t h) {
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  return client.right == w && client.bottom == h;
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The snapshot file against the scene: header, rows bottom-up in blue, green, red, each
// channel its level times 8; the logo's box (columns 258-314, rows 7-19 from the bottom) must
// differ somewhere and is otherwise not compared.
void check_snapshot(const char* name) {
  std::vector<uint8_t> file;
  if (FILE* f = std::fopen(name, "rb")) {
    uint8_t buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
  }
  check(file.size() == 230456, "snapshot zyn0001.bmp of 230,456 bytes");
  if (file.size() != 230456) return;
  check(file[0] == 'B' && file[1] == 'M' && le32(file, 2) == 230456 && le32(file, 10) == 54 && le32(file, 14) == 40 &&
            le32(file, 18) == 320 && le32(file, 22) == 240 && file[28] == 24 && le32(file, 38) == 2834,
        "snapshot header");
  int wrong = 0, logo = 0;
  for (int32_t row = 0; row < kSceneH; ++row) {
    const int32_t y = kSceneH - 1 - row, fromBottom = row + 1;
    for (int32_t x = 0; x < kSceneW; ++x) {
      const uint8_t* px = &file[54 + (size_t(row) * kSceneW + size_t(x)) * 3];
      const Levels l = scene_levels(x, y);
      const bool same = px[0] == l.b * 8 && px[1] == l.g * 8 && px[2] == l.r * 8;
      if (x >= 258 && x <= 314 && fromBottom >= 7 && fromBottom <= 19) {
        logo += !same;
      } else if (scene_known(x, y) && !same) {
        if (wrong < 3) std::printf("     snapshot (%d, %d) is %u %u %u\n", int(x), int(y), px[2], px[1], px[0]);
        ++wrong;
      }
    }
  }
  check(wrong == 0, "snapshot shows the expected picture");
  check(logo > 0, "snapshot carries the logo in its corner");
}

// The console's display programming: reset, display on, start, 240 lines, 320 wide.
void program_display(const PluginExports& p) {
  for (uint32_t word : {0x00000000u, 0x03000000u, 0x05000000u, 0x07000000u | 256u << 10 | 16u, 0x08000001u})
    p.writeStatus(word);
  HOST_PumpMessages();
}

// Reads the block at the centre of the screen where a doubled 320 x 240 picture goes in full
// screen, whatever mode the display layer gave, and counts the pixels `errors` finds wrong in
// it (leaving out the notice corner when the picture starts at the screen's corner); waits
// a little for the display to reach the screen, calling `next_frame` (when given) before
// each new look as a game would present its next frame in the meantime.
int errors_on_screen(const char* screenshot, int (*errors)(const std::vector<uint32_t>& rgb, bool notices),
                     const std::function<void()>& next_frame = {}) {
  PlatRect desktop{};
  PLAT_DesktopRect(&desktop);
  const int32_t x = ((desktop.right - desktop.left - 2 * kSceneW) / 2) & ~1;
  const int32_t y = ((desktop.bottom - desktop.top - 2 * kSceneH) / 2) & ~1;
  std::printf("     full screen %d x %d, picture at (%d, %d)\n", int(desktop.right - desktop.left),
              int(desktop.bottom - desktop.top), int(x), int(y));
  std::vector<uint32_t> screen(size_t(2 * kSceneW) * 2 * kSceneH);
  int wrong = -1;
  int attempt = 0;
  for (; attempt < 20 && wrong != 0; ++attempt) {
    if (attempt) {
      PLAT_Sleep(50);
      if (next_frame) next_frame();
    }
    HOST_PumpMessages();
    wrong = HOST_ReadScreen(x, y, 2 * kSceneW, 2 * kSceneH, screen.data()) ? errors(screen, x == 0 && y == 0) : -1;
  }
  if (wrong == 0 && next_frame && attempt > 1)
    std::printf("     whole after %d more frame%s\n", attempt - 1, attempt > 2 ? "s" : "");
  keep_screenshot(screenshot, screen, 2 * kSceneW, 2 * kSceneH);
  return wrong;
}

int doubled_scene_errors(const std::vector<uint32_t>& rgb, bool notices) {
  return scene_errors(rgb, 2 * kSceneW, 2, notices);
}

// The scene into both buffers, as a game draws its frame.
void draw_scene(const PluginExports& p) {
  draw_buffer(p, 0);
  draw_buffer(p, 256);
}

// The window's title, with the help suffix the plugin adds while it is open.
bool titled_for_help(PlatWindow window) {
  char title[256];
  PLAT_WindowGetTitle(window, title, sizeof title);
  return std::strcmp(title, "Lumevo run - F5 for help") == 0;
}

// The steps of the windowed run, in the order whole_run takes them: each starts where the one
// before left the plugin and the window.

void open_on_the_window(const PluginExports& p, PlatWindow window) {
  check(p.open(window) == 0, "GPUopen on the host's window");
  HOST_PumpMessages();
  check(titled_for_help(window), "the title carries the help suffix");
}

// The settings ask for 1x1: the window's client area takes the display's size.
void program_the_display(const PluginExports& p, PlatWindow window) {
  program_display(p);
  check(client_is(window, kSceneW, kSceneH), "client area 320 x 240 for 1x1");
}

void scene_in_the_window(const PluginExports& p, PlatWindow window) {
  draw_scene(p);
  flip(p);
  check(scene_errors_in_client(window, 1) == 0, "the scene read back from the window");
  keep_screenshot("screen-scene.bmp", read_client(window, kSceneW, kSceneH), kSceneW, kSceneH);
  uint32_t presents = 0;
  check(p.getUserData(1, &presents, nullptr) == 1 && presents >= 3, "presentations counted");
}

// F8: the snapshot is written by the next presentation.
void f8_snapshot(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F8);
  flip(p);
  check_snapshot("zyn0001.bmp");
}

// F7: the statistics in green; F7 again: gone after the clear.
void f7_statistics(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F7);
  flip(p);
  const std::vector<uint32_t> shot = read_client(window, kSceneW, kSceneH);
  keep_screenshot("screen-stats.bmp", shot, kSceneW, kSceneH);
  check(count(shot, pure_green) > 50, "F7 shows the statistics");
  press(window, PLAT_VK_F7);
  flip(p);
  check(scene_errors_in_client(window, 1) == 0, "F7 again: the statistics are gone");
}

// F9: from 1x1 to stretch, with the blit line. The frame that resizes the window may be
// clipped to the old size while the X server catches up; a game shows the next one 16 ms
// later.
void f9_to_stretch(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F9);
  flip(p);
  flip(p);
  check(client_is(window, 2 * kSceneW, 2 * kSceneH), "F9: client area 640 x 480 for stretch");
  const std::vector<uint32_t> shot = read_client(window, 2 * kSceneW, 2 * kSceneH);
  keep_screenshot("screen-blit.bmp", shot, 2 * kSceneW, 2 * kSceneH);
  check(count(shot, pure_green) > 50, "F9 shows the blit line");
  check(!shot.empty() && shows(shot[size_t(230) * 640 + 400], levels_of(kRects[3].colour)) &&
            shows(shot[size_t(340) * 640 + 180], levels_of(kTriangleColour)),
        "F9: the scene doubled");
}

// F5: the help page with its red footer; F5 again: gone.
void f5_help(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F5);
  flip(p);
  const std::vector<uint32_t> shot = read_client(window, 2 * kSceneW, 2 * kSceneH);
  keep_screenshot("screen-help.bmp", shot, 2 * kSceneW, 2 * kSceneH);
  check(count(shot, pure_red) > 50, "F5 shows the help page");
  press(window, PLAT_VK_F5);
  flip(p);
  check(count(read_client(window, 2 * kSceneW, 2 * kSceneH), pure_red) == 0, "F5 again: the help page is gone");
}

// F6: full screen, then back to the window. A switch rebuilds the display plane from the
// PSX plane, so what was drawn rather than uploaded is gone until the game draws its next
// frame, as it does here.
void f6_to_full_screen_and_back(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F6);
  flip(p);
  draw_scene(p);
  flip(p);
  flip(p);
  check((PLAT_WindowGetStyle(window) & PLAT_WS_CAPTION) != PLAT_WS_CAPTION, "F6: a bare full-screen window");
  check(errors_on_screen("screen-full.bmp", doubled_scene_errors) == 0, "F6: the scene centred on the full screen");
  press(window, PLAT_VK_F6);
  flip(p);
  draw_scene(p);
  flip(p);
  flip(p);
  check((PLAT_WindowGetStyle(window) & PLAT_WS_CAPTION) == PLAT_WS_CAPTION, "F6 again: a framed window");
  check(client_is(window, 2 * kSceneW, 2 * kSceneH), "F6 again: client area 640 x 480");
  check(scene_errors_in_client(window, 2, true) == 0, "F6 again: the scene in the window");
  keep_screenshot("screen-back.bmp", read_client(window, 2 * kSceneW, 2 * kSceneH), 2 * kSceneW, 2 * kSceneH);
}

// A stretched picture shown interlined: in `between` the pixels of the rows between the
// picture's rows that are not black, in `rows` the pixels of the picture's rows that do not
// show the scene (the zoom mode's notice corner left out).
void interline_errors(const std::vector<uint32_t>& rgb, int& between, int& rows) {
  between = rows = 0;
  for (int32_t y = 0; y < 2 * kSceneH; ++y)
    for (int32_t x = 0; x < 2 * kSceneW; ++x) {
      const int32_t sx = x / 2, sy = y / 2;
      const uint32_t px = rgb[size_t(y) * 2 * kSceneW + size_t(x)];
      if (x < kNoticeW && y < kNoticeH) continue;  // the zoom mode's notice
      if (y % 2) {
        between += px != 0;
      } else if (scene_known(sx, sy) && !shows(px, scene_levels(sx, sy))) {
        ++rows;
      }
    }
}

// F9: from stretch to interline. The frame before showed the scene on every row; the
// switch clears the client area, and the new frame writes only every other row, so the
// rows between must come out black. Wine keeps a copy of the primary surface of its own
// that a fill through the window's device context never reaches: these rows are where the
// clear on the primary surface itself shows.
void f9_to_interline(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F9);
  flip(p);
  int between = -1, rows = -1;
  std::vector<uint32_t> rgb;
  for (int attempt = 0; attempt < 20 && (between != 0 || rows != 0); ++attempt) {
    if (attempt) PLAT_Sleep(50);
    rgb = read_client(window, 2 * kSceneW, 2 * kSceneH);
    if (!rgb.empty()) interline_errors(rgb, between, rows);
  }
  keep_screenshot("screen-interline.bmp", rgb, 2 * kSceneW, 2 * kSceneH);
  if (between) std::printf("     %d pixels between the rows are not black\n", between);
  check(between == 0, "F9 to interline: the rows between the picture's rows are black");
  check(rows == 0, "F9 to interline: the picture's rows show the scene");
}

void close_the_display(const PluginExports& p, PlatWindow window) {
  check(p.close() == 0, "GPUclose");
  check(titled_for_help(window), "the window keeps its title after GPUclose");
}

// The windowed run, on a window of its own, with the settings the identification checks
// wrote (a window at 1x1) and the plugin initialised.
void whole_run(const PluginExports& p) {
  PlatWindow window = HOST_CreateWindow("Lumevo run", 60, 60, 400, 300);
  check(window != nullptr, "window of the run");
  if (!window) return;
  HOST_PumpMessages();

  open_on_the_window(p, window);
  program_the_display(p, window);
  scene_in_the_window(p, window);
  f8_snapshot(p, window);
  f7_statistics(p, window);
  f9_to_stretch(p, window);
  f5_help(p, window);
  f6_to_full_screen_and_back(p, window);
  f9_to_interline(p, window);
  close_the_display(p, window);
  HOST_DestroyWindow(window);
}

// A frame as a game makes it: a vertical blank (with VSync, held to the frame period), the
// scene into both buffers, the display start moved.
void game_frame(const PluginExports& p) {
  p.updateLace();
  draw_scene(p);
  flip(p);
}

// With frame skip on, the lists that follow a late blank are not drawn and their frame is not
// presented, but the frame after a skipped one always is: of two frames in a row one at least
// presents the whole scene, and the screen keeps the last one presented.
void game_frames(const PluginExports& p) {
  game_frame(p);
  game_frame(p);
}

// A 24-bit picture for the PSX plane at row `top`: the test picture at twice its size, 320 x
// 240 pixels of three bytes, red first, each channel its level times 8.
void upload_picture24(const PluginExports& p, uint32_t top) {
  p.writeData(0xA0000000u);
  p.writeData(top << 16);
  p.writeData(uint32_t(kSceneH) << 16 | uint32_t(kSceneW * 3 / 2));
  std::vector<uint8_t> row(size_t(kSceneW) * 3);
  for (int32_t y = 0; y < kSceneH; ++y) {
    for (int32_t x = 0; x < kSceneW; ++x) {
      const Levels l = picture(x / 2, y / 2);
      row[size_t(x) * 3] = uint8_t(l.r * 8);
      row[size_t(x) * 3 + 1] = uint8_t(l.g * 8);
      row[size_t(x) * 3 + 2] = uint8_t(l.b * 8);
    }
    for (size_t i = 0; i < row.size(); i += 4)
      p.writeData(uint32_t(row[i]) | uint32_t(row[i + 1]) << 8 | uint32_t(row[i + 2]) << 16 | uint32_t(row[i + 3]) << 24);
  }
}

// The 24-bit picture shown doubled: each pixel of the test picture four times across and down.
int doubled_picture24_errors(const std::vector<uint32_t>& rgb, bool notices) {
  int wrong = 0;
  for (int32_t y = 0; y < 2 * kSceneH; ++y)
    for (int32_t x = 0; x < 2 * kSceneW; ++x) {
      if (notices && x < kNoticeW && y < kNoticeH) continue;
      const uint32_t px = rgb[size_t(y) * 2 * kSceneW + size_t(x)];
      if (!shows(px, picture(x / 4, y / 4))) {
        if (wrong < 3) std::printf("     (%d, %d) reads 0x%06x\n", int(x), int(y), unsigned(px));
        ++wrong;
      }
    }
  return wrong;
}

// The steps of the run with the plugin's defaults, in the order fullscreen_run takes them.

void no_settings_in_the_registry() {
  if (PlatKey key = PLAT_RegOpen(kConfigKey)) {
    PLAT_RegClose(key);
    HOST_RegDeleteKey(kConfigKey);
  }
  PlatKey left = PLAT_RegOpen(kConfigKey);
  check(left == nullptr, "no settings in the registry");
  if (left) PLAT_RegClose(left);
}

// Under Wine the frames presented just after a full-screen display is set up can come out
// cut to the 640 x 480 the window had for a moment (the display layer then makes it cover
// the screen); a game's next frames show whole, so the checks on the screen go on
// presenting while they wait.
int scene_errors_on_screen(const char* screenshot, const PluginExports& p) {
  return errors_on_screen(screenshot, doubled_scene_errors, [&p] { game_frame(p); });
}

void full_screen_at_the_open(const PluginExports& p, PlatWindow window) {
  check(p.init() == 0, "GPUinit");
  check(p.open(window) == 0, "GPUopen");
  HOST_PumpMessages();
  program_display(p);
  game_frames(p);
  check(scene_errors_on_screen("screen-open.bmp", p) == 0,
        "GPUopen went to full screen: the scene doubled at the centre of the screen");
}

void f8_snapshot_of_the_game(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F8);
  game_frames(p);
  check_snapshot("zyn0001.bmp");
}

// The 24-bit picture over both buffers; the switch to 24 bits presents it, and flips
// between the buffers go on presenting it.
void picture24_on_the_screen(const PluginExports& p) {
  upload_picture24(p, 0);
  upload_picture24(p, 256);
  const size_t boxes = HOST_MessageBoxesSeen().size();
  p.writeStatus(0x08000001u | 0x10u);
  HOST_PumpMessages();
  // A box is modal: one put up by this switch was there before the call came back.
  check(HOST_MessageBoxesSeen().size() == boxes, "the switch to 24 bits shows no message box");
  check(errors_on_screen("screen-24bit.bmp", doubled_picture24_errors, [&p] {
          p.updateLace();
          flip(p);
        }) == 0,
        "the 24-bit picture doubled at the centre of the screen");
  p.writeStatus(0x08000001u);
}

// F6: to the window and back. A switch rebuilds the display plane from the PSX plane, so
// the game's next frames draw the scene again.
void f6_to_the_window_and_back(const PluginExports& p, PlatWindow window) {
  press(window, PLAT_VK_F6);
  flip(p);
  game_frames(p);
  check((PLAT_WindowGetStyle(window) & PLAT_WS_CAPTION) == PLAT_WS_CAPTION, "F6: a framed window");
  check(client_is(window, 2 * kSceneW, 2 * kSceneH), "F6: client area 640 x 480");
  check(scene_errors_in_client(window, 2, true) == 0, "F6: the scene in the window");
  keep_screenshot("screen-window.bmp", read_client(window, 2 * kSceneW, 2 * kSceneH), 2 * kSceneW, 2 * kSceneH);
  press(window, PLAT_VK_F6);
  flip(p);
  game_frames(p);
  check((PLAT_WindowGetStyle(window) & PLAT_WS_CAPTION) != PLAT_WS_CAPTION, "F6 again: a bare full-screen window");
  check(scene_errors_on_screen("screen-again.bmp", p) == 0, "F6 again: the scene centred on the full screen");
}

// A run with the plugin's defaults: no settings in the registry, so GPUopen goes straight to
// full screen, with VSync and frame skip on, stretch and no statistics. Where every change
// of display mode is refused (Xvfb), each step goes on in the mode in force: 640 x 480 at 16
// bits at the open, then 24 bits (and 32 and 16 after it) for the 24-bit picture. The display
// programmed, the scene on the screen, F8 and the snapshot, the 24-bit picture, F6 to the
// window and back, GPUclose and GPUshutdown.
void fullscreen_run(HostLibrary library) {
  PluginExports p{};
  if (!bind_checked(library, p, "the exports of a run")) return;
  no_settings_in_the_registry();

  PlatWindow window = HOST_CreateWindow("Lumevo full screen", 60, 60, 400, 300);
  check(window != nullptr, "window of the run");
  if (!window) return;
  HOST_PumpMessages();
  prove_watch(window);

  full_screen_at_the_open(p, window);
  f8_snapshot_of_the_game(p, window);
  picture24_on_the_screen(p);
  f6_to_the_window_and_back(p, window);
  check(p.close() == 0, "GPUclose");
  check(p.shutdown() == 0, "GPUshutdown");
  HOST_DestroyWindow(window);
}

// Every export by name, at its ordinal.
void exports_at_their_ordinals(HostLibrary plugin) {
  for_each_export([plugin](const auto& e) {
    void* byName = HOST_Symbol(plugin, e.name);
    void* byOrdinal = HOST_SymbolByOrdinal(plugin, e.ordinal);
    char what[96];
    std::snprintf(what, sizeof what, "export %s at ordinal %d", e.name, int(e.ordinal));
    check(byName != nullptr && byName == byOrdinal, what);
  });
  check(HOST_SymbolByOrdinal(plugin, 1) == nullptr, "ordinal 1 unused");
}

// Identification and the calls that work before a display exists; the settings of the run
// written before GPUinit reads them.
void before_a_run(const PluginExports& p) {
  check(std::strcmp(p.libName(), "Orvelle Software Rendering Driver") == 0, "CVNgetLibName");
  check(p.libType() == 2, "CVNgetLibType");
  check(p.libVersion() == kLibraryVersion, "CVNgetLibVersion");
  check(p.test() == 0, "GPUtest");
  write_run_settings();
  check(p.init() == 0, "GPUinit");
  check(p.readStatus() == 0xF4000000u, "GPUreadStatus after GPUinit");
  uint32_t out = 7;
  check(p.getUserData(3, &out, nullptr) == 0 && out == 7, "GPUgetUserData of an unknown type");
}

// The steps of the display modules on the host's window, in the order
// display_modules_on_a_window takes them.

void display_set_in_the_window(PlatWindow window) {
  VGA_SetFullScreen(false);
  check(VGA_DisplaySet(2 * kWidth, 2 * kHeight, 16) == 0, "VGA_DisplaySet in a window");
  HOST_PumpMessages();
  std::printf("     screen %d x %d, %d bits, format %d\n", int(VGA_Screen.width), int(VGA_Screen.height),
              int(VGA_Screen.bpp), int(VGA_Screen.format));
  check(VGA_Screen.format == kFormatRgb565 || VGA_Screen.format == kFormatRgb555 ||
            VGA_Screen.format == kFormatOther32 || VGA_Screen.format == kFormatOther24,
        "a screen format the rasteriser serves");
  PlatRect client{};
  PLAT_WindowGetClientRect(window, &client);
  check(client.right == 2 * kWidth && client.bottom == 2 * kHeight, "client area sized to the display");
}

void stretched_in_the_window(PlatWindow window, Bitmap& source) {
  check(vga_visibility(window) == 0, "window uncovered");
  VGA_Blit(&source, {0, 0, kWidth, kHeight}, {0, 0, 2 * kWidth, 2 * kHeight}, kBlitStretch);
  check(wrong_pixels(window, 2 * kWidth) == 0, "stretched picture read back from the window");
}

// Text through the window's device context: red glyphs on black cells.
void text_in_the_window(PlatWindow window) {
  BMP_CreateFont();
  check(BMP_TextHeight(nullptr) > 0, "font height");
  BMP_TextOut(nullptr, 8, 8, 0xFF0000, true, "LUMEVO");
  HOST_PumpMessages();
  const int32_t w = BMP_TextWidth(nullptr, "LUMEVO", -1), h = BMP_TextHeight(nullptr);
  std::vector<uint32_t> rgb(size_t(w) * h);
  int red = 0, black = 0;
  if (w > 0 && HOST_ReadClient(window, 8, 8, w, h, rgb.data()))
    for (uint32_t p : rgb) {
      red += p == 0xFF0000;
      black += p == 0;
    }
  check(red > 0 && black > 0, "red text on black cells");
}

// Partly off the desktop: the frame goes through the conversion buffer and the clipper,
// and the part on the desktop shows it. (Wine does not take other windows out of a
// window's clip box, so the covered case is left to the simulated platform's tests.)
void partly_off_the_desktop(PlatWindow window, Bitmap& source) {
  PlatRect desktop{};
  PLAT_DesktopRect(&desktop);
  PlatRect frame{};
  PLAT_WindowGetRect(window, &frame);
  PLAT_WindowSetPos(window, desktop.right - (frame.right - frame.left) + 80, 60, 0, 0,
                    PLAT_SWP_NOSIZE | PLAT_SWP_NOZORDER);
  HOST_PumpMessages();
  check(vga_visibility(window) == 1, "window partly off the desktop");
  clear_client(window);
  VGA_Blit(&source, {0, 0, kWidth, kHeight}, {0, 0, 2 * kWidth, 2 * kHeight}, kBlitStretch);
  check(vga_ccbuffer.surface != nullptr, "conversion buffer made");
  int32_t cx = 0, cy = 0;
  PLAT_WindowClientToScreen(window, &cx, &cy);
  const int32_t visible = (desktop.right - cx) & ~1;
  check(visible > 0 && wrong_pixels(window, visible) == 0, "buffered picture read back from the part on the desktop");
}

// A windowed display on a real window, through the display modules linked into the host;
// false when there is no window.
bool display_modules_on_a_window() {
  PlatWindow window = HOST_CreateWindow("Lumevo test host", 40, 40, 400, 300);
  check(window != nullptr, "host window");
  if (!window) return false;
  HOST_PumpMessages();
  prove_watch(window);
  POS_SetHostWindow(window);
  display_set_in_the_window(window);
  std::vector<uint16_t> pixels = picture_pixels(VGA_Screen.format == kFormatRgb565);
  Bitmap source{nullptr, reinterpret_cast<uint8_t*>(pixels.data()), kWidth, kHeight, kWidth * 2, 16, 15, BMP_SYSMEM};
  stretched_in_the_window(window, source);
  text_in_the_window(window);
  partly_off_the_desktop(window, source);
  VGA_DisplayRelease();
  check(vga_ccbuffer.surface == nullptr && VGA_Screen.width == 0, "display released");
  HOST_DestroyWindow(window);
  return true;
}

// The exports and the identification, the display modules on a window of the host's, then
// the windowed run.
void windowed_checks(HostLibrary plugin) {
  exports_at_their_ordinals(plugin);
  PluginExports p{};
  if (!bind_checked(plugin, p, "the exports before a run")) return;
  before_a_run(p);
  if (!display_modules_on_a_window()) return;
  whole_run(p);
  check(p.shutdown() == 0, "GPUshutdown");
  check(p.shutdown() == 0, "GPUshutdown again");
}

int usage() {
  std::printf("usage: win32_host [--fullscreen] <gpuLumevo.dll>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool fullScreen = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fullscreen") == 0) fullScreen = true;
    else if (!path && argv[i][0] != '-') path = argv[i];
    else return usage();
  }
  if (!path) return usage();

  check(HOST_WatchMessageBoxes(), "the watch on message boxes started");
  HostLibrary plugin = HOST_LoadLibrary(path);
  check(plugin != nullptr, "LoadLibrary of the plugin");
  if (!plugin) return 1;
  if (fullScreen) fullscreen_run(plugin);
  else windowed_checks(plugin);
  HOST_FreeLibrary(plugin);
  check_no_boxes();

  std::printf("checks: %d passed, %d failed\n", passes, failures);
  return failures == 0 ? 0 : 1;
}
