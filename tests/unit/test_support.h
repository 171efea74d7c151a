// Shared fixtures of the unit tests: resetting the module state between cases, recording
// handler calls, and a host RAM image with display lists.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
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
    calls().push_back({command, std::vector<uint32_t>(packet, packet + gp0CommandTable.size[command]), packet});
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
