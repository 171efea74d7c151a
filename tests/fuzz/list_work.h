// What a display list's walk may cost the plugin, reckoned before it is played, so that the
// harnesses that walk lists can pass over the inputs that would cost too much. The walk is
// bounded by nodes, not by work: a node linked to itself repeats its packets up to the node
// bound, and a packet may rewrite the whole plane each time, so one input of a few bytes can
// keep the plugin busy for minutes (docs/behaviour-at-the-edges.md, "A list pointing to
// itself"). That is kept in the plugin, and a fuzzer whose per-unit time-out is a hang
// detector would report it as one; an input within the bound below plays in seconds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"

// Counted over the packets a walk runs, cut as the plugin's own walk cuts them (display_list.h
// with the plugin's command table); the pixels are upper bounds.
struct ListWork {
  uint64_t steps = 0;  // words looked up: each packet's first and each word passed over
  uint64_t packets = 0;
  uint64_t copied = 0;  // pixels of the copies' rectangles, cut to the plane
  uint64_t drawn = 0;   // a fill's rectangle, cut to the plane, and a whole plane for any other drawing command
};

// About a thousand whole planes: copies, the dearest per pixel under the sanitizers, move
// them in a few seconds.
constexpr uint64_t kListPixelBound = uint64_t(1) << 29;

// The operation of every command byte, as a table beside the plugin's table of sizes: a walk
// to the node bound runs up to 20 million packets.
constexpr std::array<Gp0Op, 256> kListOps = [] {
  std::array<Gp0Op, 256> ops{};
  for (size_t c = 0; c < ops.size(); ++c) ops[c] = gp0_op(uint8_t(c));
  return ops;
}();

// Adds the walk of the list at byte address `address` in `ram` (the 2 MiB image) to `work`.
inline void add_list_work(const uint32_t* ram, uint32_t address, ListWork& work) {
  constexpr uint64_t kPlane = uint64_t(kVramWidth) * kPlaneHeight;
  // A rectangle's size word, width low and height high, each cut to the plane.
  const auto area = [](uint32_t size, bool isSigned) {
    const int32_t w = isSigned ? int16_t(size) : int32_t(size & 0xFFFF);
    const int32_t h = isSigned ? int16_t(size >> 16) : int32_t(size >> 16);
    return uint64_t(std::clamp(w, 0, kVramWidth)) * uint64_t(std::clamp(h, 0, kPlaneHeight));
  };
  display_list::walk_packets(
      ram, address,
      [&](uint8_t command) {
        ++work.steps;
        return uint32_t(gp0_packet_words(command));
      },
      [&](uint32_t pos, uint8_t command, uint32_t) {
        ++work.packets;
        switch (kListOps[command]) {
          case Gp0Op::Fill: work.drawn += area(ram[display_list::word_after(pos, 2)], true); break;
          case Gp0Op::Copy: work.copied += area(ram[display_list::word_after(pos, 3)], false); break;
          case Gp0Op::FlatTri: case Gp0Op::TexTri: case Gp0Op::FlatQuad: case Gp0Op::TexQuad:
          case Gp0Op::GouraudTri: case Gp0Op::GouraudTexTri: case Gp0Op::GouraudQuad: case Gp0Op::GouraudTexQuad:
          case Gp0Op::Line: case Gp0Op::Rect: case Gp0Op::Sprite: case Gp0Op::Sprite8: case Gp0Op::Sprite16:
            work.drawn += kPlane;
            break;
          default: break;
        }
      });
}
