// What the data port makes of each word, over state passed in: an open image upload takes the
// word as two pixels, else the packet assembler collects it into a packet cut by the command
// rows (gp0_commands.h). The host's transfer mode, GP1 0x04 and the 0xA0 / 0xC0 packets open,
// stop and resume transfers. No globals and no video memory: the plugin runs these on its port
// state (gp0.cpp, gp1.cpp, transfer.cpp), and the trace tools on a copy of their own
// (tools/trace/port_commands.h), so that a tool sees every word as the plugin saw it.
#pragma once

#include <cstdint>

#include "GPU/gp0_commands.h"

constexpr int kMaxPacketWords = 12;
static_assert(gp0_longest_packet() <= kMaxPacketWords, "a packet buffer holds every packet of the table");

struct CommandPacket {
  uint8_t command;
  int expected;   // packet size; 0 while no packet is open
  int collected;
  uint32_t buffer[kMaxPacketWords];
};

enum TransferModeValue : uint32_t { kTransferNone = 0, kTransferUpload = 1, kTransferDownload = 2 };
// TransferMode set by GP1 0x04 parameter 2: data words are routed like an upload's.
constexpr uint32_t kTransferRouted = 3;

struct VramTransfer {
  int16_t x, y;
  int16_t startX;
  int16_t width;
  int16_t columnsLeft;
  int16_t rowsLeft;
  int32_t wordsLeft;
};

// The state that decides what the next data-port word is.
struct DataPort {
  uint32_t TransferMode = kTransferNone;  // a TransferModeValue, or whatever the host or GP1 set
  VramTransfer vramTransfer{};
  CommandPacket commandPacket{};
};

// What one data-port word was: the first word of a packet, a later one, an upload's pixels, or
// a word whose byte starts no command (dropped).
enum class PortWordRole : uint8_t { Start, Part, Pixel, Dropped };

struct PortWord {
  PortWordRole role;
  bool packetDone;  // the word completed the packet in commandPacket (command and buffer)
};

// Moves the transfer position on by `step` pixels, starting a new row when this one is done.
inline void port_advance(VramTransfer& t, int16_t step) {
  t.x = int16_t(t.x + step);
  t.columnsLeft = int16_t(t.columnsLeft - step);
  if (t.columnsLeft <= 0) {
    t.rowsLeft = int16_t(t.rowsLeft - 1);
    t.x = t.startX;
    t.columnsLeft = t.width;
    t.y = int16_t(t.y + 1);
  }
}

// The upload has pixels left to take.
inline bool port_upload_left(const VramTransfer& t) { return t.rowsLeft > 0 && t.columnsLeft > 0; }

// One word of an upload, its two pixels given to `store(pixel)` while the transfer stands at
// each one's position. False, with the mode cleared, when the upload had no rows or columns
// left: the word is then a command word.
template <class Store>
bool port_upload_word(DataPort& port, uint32_t word, Store&& store) {
  VramTransfer& t = port.vramTransfer;
  if (!port_upload_left(t)) {
    port.TransferMode = kTransferNone;
    return false;
  }
  const uint16_t pixels[2] = {uint16_t(word), uint16_t(word >> 16)};
  for (uint16_t pixel : pixels) {
    store(pixel);
    port_advance(t, 1);
    if (t.rowsLeft <= 0) {
      port.TransferMode = kTransferNone;
      break;
    }
  }
  return true;
}

// One word to the packet assembler.
inline PortWord port_assemble(CommandPacket& p, uint32_t word) {
  // Most words fall inside an open packet: taken first, with nothing else to do.
  if (const int at = p.collected; at + 1 < p.expected) {
    p.buffer[at] = word;
    p.collected = at + 1;
    return {PortWordRole::Part, false};
  }
  PortWordRole role = PortWordRole::Part;
  if (p.expected == 0) {
    const uint8_t command = uint8_t(word >> 24);
    const uint8_t size = gp0_packet_words(command);
    if (size == 0) return {PortWordRole::Dropped, false};
    p.command = command;
    p.expected = size;
    p.collected = 0;
    role = PortWordRole::Start;
  }
  p.buffer[p.collected++] = word;
  if (p.collected < p.expected) return {role, false};
  // Reset first: a handler that opens an upload gets the very next word as data.
  p.expected = 0;
  p.collected = 0;
  return {role, true};
}

// One data-port word: to the upload while the transfer mode routes words to one, else (or
// once the upload has ended) to the assembler. A completed packet's handler is the caller's.
template <class Store>
PortWord port_word(DataPort& port, uint32_t word, Store&& store) {
  if ((port.TransferMode & kTransferUpload) && port_upload_word(port, word, store)) return {PortWordRole::Pixel, false};
  return port_assemble(port.commandPacket, word);
}

// The port's part of the 0xA0 packet: an upload of the rectangle it names.
inline void port_begin_upload(DataPort& port, const uint32_t* packet) {
  VramTransfer& t = port.vramTransfer;
  port.TransferMode = kTransferUpload;
  t.x = t.startX = int16_t(packet[1]);
  t.y = int16_t(packet[1] >> 16);
  t.width = t.columnsLeft = int16_t(packet[2]);
  t.rowsLeft = int16_t(packet[2] >> 16);
}

// The port's part of the 0xC0 packet: a download of the rectangle it names.
inline void port_begin_download(DataPort& port, const uint32_t* packet) {
  VramTransfer& t = port.vramTransfer;
  port.TransferMode = kTransferDownload;
  t.x = t.startX = int16_t(packet[1] & 0x3FF);
  t.y = int16_t((packet[1] >> 16) & 0x1FF);
  t.width = t.columnsLeft = int16_t(packet[2]);
  t.rowsLeft = int16_t(packet[2] >> 16);
  t.wordsLeft = int32_t(t.width) * int32_t(t.rowsLeft) / 2;
}

// A data read during a download, after the word at the position was read: the position moves
// on two pixels. True when that was the download's last word (the mode is then cleared).
inline bool port_download_step(DataPort& port) {
  VramTransfer& t = port.vramTransfer;
  port_advance(t, 2);
  if (t.wordsLeft > 0) --t.wordsLeft;
  if (t.wordsLeft > 0) return false;
  port.TransferMode = kTransferNone;
  return true;
}

// GP1 0x04: parameter 0 stops routing words to a transfer, 2 routes them like an upload's;
// any other changes nothing.
inline void port_gp1_transfer(DataPort& port, uint32_t parameter) {
  if (parameter == 0) port.TransferMode = kTransferNone;
  else if (parameter == 2) port.TransferMode = kTransferRouted;
}
