// The words written to the data port, as the plugin takes them: its own routing and packet
// assembler (GPU/data_port.h) run on a copy of the port state, with the pixels of uploads
// going nowhere. The first word of a packet names the command and its size
// (GPU/gp0_commands.h); an image upload's pixel words follow its packet and are no commands.
// GP1 0x04, the host's transfer mode, data reads during a download and the transfer packets
// of display lists move the state as they move the plugin's. Shared by the trace summary and
// the inspector's command list.
#pragma once

#include <cstdint>

#include "GPU/data_port.h"
#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"

namespace trace {

struct PortCommands {
  using Role = PortWordRole;

  uint64_t started[256] = {};
  uint64_t dropped = 0;     // words whose byte starts no command the plugin accepts
  uint64_t pixelWords = 0;  // of image uploads
  DataPort port;

  // One word to the data port.
  PortWord word(uint32_t w) {
    const PortWord r = port_word(port, w, [](uint16_t) {});
    switch (r.role) {
      case Role::Start: ++started[command()]; break;
      case Role::Part: break;
      case Role::Pixel: ++pixelWords; break;
      case Role::Dropped: ++dropped; break;
    }
    if (r.packetDone) packet(command(), port.commandPacket.buffer);
    return r;
  }
  // The port's part of a whole packet run by the plugin, from the data port or a list: only
  // the transfer commands move the port.
  void packet(uint8_t command, const uint32_t* words) {
    if (gp0_op(command) == Gp0Op::VramWrite) port_begin_upload(port, words);
    if (gp0_op(command) == Gp0Op::VramRead) port_begin_download(port, words);
  }
  // A display list the plugin walks in `ram`: its packets cut as the plugin's walk cuts them.
  // Only the transfer packets are gathered; the frame skip never leaves those out.
  void list(const uint32_t* ram, uint32_t address) {
    display_list::walk_packets(
        ram, address, [](uint8_t c) { return uint32_t(gp0_packet_words(c)); },
        [&](uint32_t pos, uint8_t c, uint32_t size) {
          const Gp0Op op = gp0_op(c);
          if (op != Gp0Op::VramWrite && op != Gp0Op::VramRead) return;
          uint32_t words[kMaxPacketWords];
          for (uint32_t i = 0; i < size; ++i) words[i] = ram[display_list::word_after(pos, i)];
          packet(c, words);
        });
  }
  void gp1(uint32_t w) {
    if (w >> 24 == 0x04) port_gp1_transfer(port, w & 0xFFFFFF);
  }
  void set_mode(uint32_t mode) { port.TransferMode = mode; }
  void read_data() {
    if (port.TransferMode == kTransferDownload) port_download_step(port);
  }

  // The command of the packet begun last.
  uint8_t command() const { return port.commandPacket.command; }
  // A packet is begun and not complete.
  bool packet_open() const { return port.commandPacket.expected != 0; }
  // The next word goes to an upload.
  bool uploading() const { return (port.TransferMode & kTransferUpload) && port_upload_left(port.vramTransfer); }
};

}  // namespace trace
