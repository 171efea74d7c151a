// Shared fixtures of the unit tests: resetting the module state between cases, opening the
// core for drawing, recording handler calls, and a host RAM image with display lists.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"
#include "platform/sim/sim.h"
#include "tests/port_state.h"

// A display type in force and both planes initialised, all pixels 0.
inline void reset_core(int displayType = 15) {
  GPUEMU_VramRelease();
  GPUEMU_Init();
  EXPECT_EQ(GPUEMU_SetDispType(displayType), 0);
  std::memset(psxVram, 0, sizeof psxVram);
  GPUEMU_VramInit();
  vram_lock();
}

// A folder for the running test alone, named after its suite, its name and the process, so
// that test programs run side by side (or by several people on one machine) never share
// one. Not created here.
inline std::filesystem::path private_folder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
#ifdef _WIN32
  const long pid = long(_getpid());
#else
  const long pid = long(getpid());
#endif
  std::string name = std::string("lumevo-") + test->test_suite_name() + "-" + test->name() + "-" + std::to_string(pid);
  for (char& c : name)
    if (c == '/' || c == '\\') c = '-';
  return std::filesystem::temp_directory_path() / name;
}

// GP0 words as the console sends them, and the data port they go through.
inline void send(std::initializer_list<uint32_t> words) {
  for (uint32_t w : words) GPUwriteData(w);
}
// A vertex or size word: x in bits 0-15, y in bits 16-31.
inline uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
// A texture word: u, v and the CLUT or page attribute in the high half.
inline uint32_t uv(int u, int v, uint32_t high = 0) {
  return (high << 16) | (uint32_t(v & 255) << 8) | uint32_t(u & 255);
}
inline uint32_t area_start(int x, int y) { return 0xE3000000u | uint32_t(x) | (uint32_t(y) << 10); }
inline uint32_t area_end(int x, int y) { return 0xE4000000u | uint32_t(x) | (uint32_t(y) << 10); }
inline uint32_t offset_word(int x, int y) { return 0xE5000000u | (uint32_t(x) & 0x7FF) | ((uint32_t(y) & 0x7FF) << 11); }
inline void set_area(int left, int top, int right, int bottom) { send({area_start(left, top), area_end(right, bottom)}); }
inline void set_offset(int x, int y) { send({offset_word(x, y)}); }
inline void set_texpage(uint32_t word) { send({0xE1000000u | word}); }

// A PSX pixel from its 5-bit levels and the mask bit.
inline uint16_t psx(uint32_t r, uint32_t g, uint32_t b, bool mask = false) {
  return uint16_t(r | (g << 5) | (b << 10) | (mask ? 0x8000 : 0));
}
// An image upload through the data port: the rectangle's pixels row by row, two to a word, the
// last word's high half 0 when their count is odd.
inline void upload(int x, int y, int w, int h, const std::vector<uint16_t>& pixels) {
  send({0xA0000000u, xy(x, y), xy(w, h)});
  for (size_t i = 0; i < pixels.size(); i += 2)
    GPUwriteData(uint32_t(pixels[i]) | (i + 1 < pixels.size() ? uint32_t(pixels[i + 1]) << 16 : 0));
}
// The same, each pixel given by its column and row in the rectangle.
template <class Pixel>
void upload_each(int x, int y, int w, int h, const Pixel& pixel) {
  std::vector<uint16_t> p;
  p.reserve(size_t(w) * size_t(h));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) p.push_back(pixel(i, j));
  upload(x, y, w, h, p);
}

// The core as a test starts it: no message box echoed, the ports at their load-time state,
// and the video memory reset for one display type. Nothing draws yet.
inline void open_core(int displayType) {
  SIM_SetMessageBoxEcho(false);
  reset_ports();
  reset_core(displayType);
}

// What a drawing fixture sets beyond the reset. Without an area the drawing state stays as
// the test before left it, for cases that set their own.
struct DrawingSetup {
  struct Bounds {
    int left, top, right, bottom;  // inclusive
  };
  std::optional<Bounds> area = std::nullopt;  // sent with offset 0 and the texture page below
  uint32_t texPage = 0;
  bool freshSpans = false;  // the span fillers' state as at load: no expanded CLUT cached
};

// The core open for drawing: primitives draw into the video memory.
inline void open_core_for_drawing(int displayType, const DrawingSetup& setup = {}) {
  open_core(displayType);
  drawTarget = &vramBitmap;
  if (setup.area) {
    set_area(setup.area->left, setup.area->top, setup.area->right, setup.area->bottom);
    set_offset(0, 0);
    set_texpage(setup.texPage);
  }
  if (setup.freshSpans) spanState = SpanState{};
}

// After a test that opened the core: nothing draws and the ports are as at load.
inline void close_core() {
  drawTarget = nullptr;
  reset_ports();
}

inline uint16_t psx_pixel(int x, int y) { return psxVram[vram_index(x, y)]; }
inline uint16_t display_pixel(int x, int y) { return psxVram[vram_index(x, y) + kDisplayPlaneOffset]; }

// Replaces the handlers of chosen commands by a recorder for the life of the object.
class HandlerProbe {
 public:
  struct Call {
    uint8_t command;
    std::vector<uint32_t> words;
    const uint32_t* where;
  };

  explicit HandlerProbe(std::initializer_list<int> commands) {
    std::memcpy(saved_, gp0CommandTable.handler, sizeof saved_);
    calls().clear();
    for (int c : commands) gp0CommandTable.handler[c] = record;
  }
  ~HandlerProbe() { std::memcpy(gp0CommandTable.handler, saved_, sizeof saved_); }
  HandlerProbe(const HandlerProbe&) = delete;
  HandlerProbe& operator=(const HandlerProbe&) = delete;

  static std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
  }

 private:
  static void record(const uint32_t* packet) {
    const uint8_t command = uint8_t(packet[0] >> 24);
    calls().push_back({command, std::vector<uint32_t>(packet, packet + gp0_packet_words(command)), packet});
  }
  Gp0Handler saved_[256];
};

// The host's image of console RAM (2 MiB) with helpers to lay out list nodes.
class HostRam {
 public:
  HostRam() : words_(kHostRamWords, 0) {}

  uint32_t* data() { return words_.data(); }
  uint32_t& at(uint32_t byteAddr) { return words_.at(byteAddr / 4); }

  // A node at `addr`: header (count, next) followed by its words.
  void node(uint32_t addr, uint32_t next, std::initializer_list<uint32_t> words, int count = -1) {
    const uint32_t n = count < 0 ? uint32_t(words.size()) : uint32_t(count);
    at(addr) = (n << 24) | (next & 0xFFFFFF);
    uint32_t a = addr + 4;
    for (uint32_t w : words) {
      at(a % kHostRamBytes) = w;
      a += 4;
    }
  }

 private:
  std::vector<uint32_t> words_;
};
