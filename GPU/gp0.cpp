// The GP0 data port: the command table, the word-at-a-time packet assembler, the
// display-list walker and its frame-skip filter.
#include <cstring>

#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"

void gp0_nop(const uint32_t*) {}

namespace {

struct TableRow {
  int first, last;  // command bytes, inclusive
  uint8_t size;     // words, command word included
  Gp0Handler handler;
};

// Every accepted command; bytes not listed are dropped (size 0). Commands that are accepted
// but draw nothing run the no-operation handler so that their words are consumed.
constexpr TableRow kTableRows[] = {
    {0x02, 0x02, 3, gp0_fill},                // fill a rectangle of video memory
    {0x20, 0x23, 4, gp0_flat_tri},            // flat triangle
    {0x24, 0x27, 7, gp0_tex_tri},             // flat textured triangle
    {0x28, 0x2B, 5, gp0_flat_quad},           // flat quadrilateral
    {0x2C, 0x2F, 9, gp0_tex_quad},            // flat textured quadrilateral
    {0x30, 0x33, 6, gp0_gouraud_tri},         // Gouraud triangle
    {0x34, 0x37, 9, gp0_gouraud_tex_tri},     // Gouraud textured triangle
    {0x38, 0x3B, 8, gp0_gouraud_quad},        // Gouraud quadrilateral
    {0x3C, 0x3F, 12, gp0_gouraud_tex_quad},   // Gouraud textured quadrilateral
    {0x40, 0x43, 3, gp0_line},                // flat line
    {0x48, 0x4B, 5, gp0_nop},                 // consumed, no effect
    {0x4C, 0x4F, 6, gp0_nop},
    {0x50, 0x53, 4, gp0_nop},
    {0x58, 0x5B, 7, gp0_nop},
    {0x5C, 0x5F, 9, gp0_nop},
    {0x60, 0x60, 3, gp0_rect},                // flat rectangle of given size
    {0x61, 0x63, 3, gp0_nop},                 // consumed, no effect
    {0x64, 0x67, 4, gp0_sprite},              // textured rectangle of given size
    {0x68, 0x6B, 2, gp0_nop},                 // consumed, no effect
    {0x70, 0x73, 2, gp0_nop},
    {0x74, 0x77, 3, gp0_sprite8},             // textured 8 x 8 sprite
    {0x78, 0x7B, 2, gp0_nop},                 // consumed, no effect
    {0x7C, 0x7F, 3, gp0_sprite16},            // textured 16 x 16 sprite
    {0x80, 0x80, 4, gp0_copy},                // copy a rectangle within video memory
    {0xA0, 0xA0, 3, gp0_vram_write},
    {0xC0, 0xC0, 3, gp0_vram_read},
    {0xE1, 0xE1, 1, gp0_texpage},
    {0xE2, 0xE2, 1, gp0_texwindow},
    {0xE3, 0xE3, 1, gp0_area_start},
    {0xE4, 0xE4, 1, gp0_area_end},
    {0xE5, 0xE5, 1, gp0_offset},
    {0xE6, 0xE6, 1, gp0_mask},
};

constexpr Gp0CommandTable build_table() {
  Gp0CommandTable t{};
  for (int c = 0; c < 256; ++c) t.handler[c] = gp0_nop;
  for (const TableRow& row : kTableRows)
    for (int c = row.first; c <= row.last; ++c) {
      t.size[c] = row.size;
      t.handler[c] = row.handler;
    }
  return t;
}

constexpr bool is_skip_safe(int c) { return c == 0x02 || c == 0x80 || c == 0xA0 || c == 0xC0 || (c >= 0xE1 && c <= 0xE6); }

constexpr auto build_skip_safe() {
  struct { bool safe[256]; } t{};
  for (int c = 0; c < 256; ++c) t.safe[c] = is_skip_safe(c);
  return t;
}
constexpr auto kSkipSafe = build_skip_safe();

}  // namespace

constinit Gp0CommandTable gp0CommandTable = build_table();

bool gp0_skip_safe(uint8_t command) { return kSkipSafe.safe[command]; }

void gp0_assemble(uint32_t word) {
  CommandPacket& p = ports.commandPacket;
  if (p.expected == 0) {
    const uint8_t command = uint8_t(word >> 24);
    const uint8_t size = gp0CommandTable.size[command];
    if (size == 0) return;
    p.command = command;
    p.expected = size;
    p.buffer[0] = word;
    p.collected = 1;
  } else {
    p.buffer[p.collected++] = word;
  }
  if (p.collected == p.expected) {
    // Reset first: a handler that opens an upload gets the very next word as data.
    p.expected = 0;
    p.collected = 0;
    gp0CommandTable.handler[p.command](p.buffer);
  }
}

void GPU_CALL GPUwriteData(uint32_t word) {
  ports.lastDataWord = word;
  if ((ports.TransferMode & kTransferUpload) && transfer_upload_word(word)) return;
  gp0_assemble(word);
}

void frame_skip_decide() {
  if (pacing.skipKeyFlag) {
    pacing.skipFlag = true;
    pacing.FrameSkipState = kSkipLate;
  } else if (pacing.FrameSkipState == kSkipLate) {
    if (pacing.skippedFrames != 0) {
      pacing.FrameSkipState = kSkipInStep;
      pacing.skippedFrames = 0;
      pacing.skipFlag = false;
    } else {
      pacing.FrameSkipState = kSkipSkipping;
      pacing.skipFlag = true;
    }
  }
}

// The walk follows display_list.h. A packet that does not fit in what is left of its node's
// word count ends that node unexecuted, so the 8-bit count never wraps.
int32_t GPU_CALL GPUdmaChain(uint32_t* baseAddrL, uint32_t addr) {
  frame_skip_decide();
  if (baseAddrL == nullptr) return 0;

  const uint32_t* ram = baseAddrL;
  display_list::walk(ram, addr, [ram](const display_list::Node& node) {
    uint32_t count = node.count;
    uint32_t pos = display_list::word_after(node.header, 1);
    while (count != 0) {
      const uint8_t command = uint8_t(ram[pos] >> 24);
      const uint32_t size = gp0CommandTable.size[command];
      if (size == 0) {
        pos = display_list::word_after(pos, 1);
        --count;
        continue;
      }
      if (size > count) break;
      if (!pacing.skipFlag || kSkipSafe.safe[command]) {
        if (pos + size <= kHostRamWords) {
          gp0CommandTable.handler[command](ram + pos);
        } else {
          // The packet wraps past the image's end: gather it so the handler sees it whole.
          uint32_t gathered[kMaxPacketWords];
          for (uint32_t i = 0; i < size; ++i) gathered[i] = ram[display_list::word_after(pos, i)];
          gp0CommandTable.handler[command](gathered);
        }
      }
      pos = display_list::word_after(pos, size);
      count -= size;
    }
  });
  return 0;
}
