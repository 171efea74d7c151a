// GP0 commands: the command table (built from the rows of GPU/gp0_commands.h) and the
// display-list walker, which asks the frame skip (pacing.h) whether the list's frame is drawn
// and which packets a skipped one still runs. The data port's words reach the table through
// the assembler of GPU/data_port.h (GPUwriteData, in transfer.cpp).
#include <cstring>

#include "GPU/exports.h"
#include "GPU/gp0_commands.h"
#include "GPU/gpu.h"
#include "GPU/pacing.h"
#include "GPUEmu/gpuemu.h"
#include "GPUEmu/poly.h"

void gp0_nop(const uint32_t*) {}

namespace {

constexpr Gp0Handler handler_of(Gp0Op op) {
  switch (op) {
    case Gp0Op::Nop: return gp0_nop;
    case Gp0Op::Fill: return gp0_fill;
    case Gp0Op::FlatTri:
    case Gp0Op::TexTri:
    case Gp0Op::FlatQuad:
    case Gp0Op::TexQuad:
    case Gp0Op::GouraudTri:
    case Gp0Op::GouraudTexTri:
    case Gp0Op::GouraudQuad:
    case Gp0Op::GouraudTexQuad: return gp0_polygon;
    case Gp0Op::Line: return gp0_line;
    case Gp0Op::Rect: return gp0_rect;
    case Gp0Op::Sprite: return gp0_sprite;
    case Gp0Op::Sprite8: return gp0_sprite8;
    case Gp0Op::Sprite16: return gp0_sprite16;
    case Gp0Op::Copy: return gp0_copy;
    case Gp0Op::VramWrite: return gp0_vram_write;
    case Gp0Op::VramRead: return gp0_vram_read;
    case Gp0Op::TexPage: return gp0_texpage;
    case Gp0Op::TexWindow: return gp0_texwindow;
    case Gp0Op::AreaStart: return gp0_area_start;
    case Gp0Op::AreaEnd: return gp0_area_end;
    case Gp0Op::Offset: return gp0_offset;
    case Gp0Op::Mask: return gp0_mask;
  }
  return gp0_nop;
}

constexpr Gp0CommandTable build_table() {
  Gp0CommandTable t{};
  for (int c = 0; c < 256; ++c) t.handler[c] = gp0_nop;
  for (const Gp0CommandRow& row : kGp0CommandRows)
    for (int c = row.first; c <= row.last; ++c) t.handler[c] = handler_of(row.op);
  return t;
}

}  // namespace

constinit Gp0CommandTable gp0CommandTable = build_table();

// The walk and its cutting into packets follow display_list.h.
int32_t GPU_CALL GPUdmaChain(uint32_t* baseAddrL, uint32_t addr) {
  frame_skip_decide();
  if (baseAddrL == nullptr) return 0;

  const uint32_t* ram = baseAddrL;
  display_list::walk_packets(
      ram, addr, [](uint8_t command) { return uint32_t(gp0_packet_words(command)); },
      [ram](uint32_t pos, uint8_t command, uint32_t size) {
        if (frame_skip_drops(command)) return;
        if (pos + size <= kHostRamWords) {
          gp0CommandTable.handler[command](ram + pos);
        } else {
          // The packet wraps past the image's end: gather it so the handler sees it whole.
          uint32_t gathered[kMaxPacketWords];
          for (uint32_t i = 0; i < size; ++i) gathered[i] = ram[display_list::word_after(pos, i)];
          gp0CommandTable.handler[command](gathered);
        }
      });
  return 0;
}
