// State and internal routines of the command ports, shared within GPU/.
#pragma once

#include <cstdint>

#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"

// ---------------------------------------------------------------------------------------
// GP0 command table, packet assembler, display-list walker
// ---------------------------------------------------------------------------------------

// Executes one complete packet; the packet's words follow `packet` contiguously.
using Gp0Handler = void (*)(const uint32_t* packet);

constexpr int kMaxPacketWords = 12;
static_assert(gp0_longest_packet() <= kMaxPacketWords, "a packet buffer holds every packet of the table");

// Packet size (0 = command not accepted, its word dropped) and handler per command byte.
struct Gp0CommandTable {
  uint8_t size[256];
  Gp0Handler handler[256];
};
extern Gp0CommandTable gp0CommandTable;

void gp0_nop(const uint32_t* packet);

// The word-at-a-time assembler of the data port (in PortState).
struct CommandPacket {
  uint8_t command;
  int expected;   // packet size; 0 while no packet is open
  int collected;
  uint32_t buffer[kMaxPacketWords];
};

// Feeds one command-stream word to the assembler.
void gp0_assemble(uint32_t word);

// The host's RAM image is taken to be the console's 2 MiB; list addresses wrap inside it.
constexpr uint32_t kHostRamBytes = display_list::kRamBytes;
constexpr uint32_t kHostRamWords = display_list::kRamWords;
constexpr uint32_t kMaxListNodes = display_list::kMaxNodes;

// ---------------------------------------------------------------------------------------
// Transfers between host and video memory
// ---------------------------------------------------------------------------------------

enum TransferModeValue : uint32_t { kTransferNone = 0, kTransferUpload = 1, kTransferDownload = 2 };

constexpr uint32_t kStatusInit = 0x74000000;
constexpr uint32_t kStatusDownloadReady = 0x08000000;  // bit 27

struct VramTransfer {
  int16_t x, y;
  int16_t startX;
  int16_t width;
  int16_t columnsLeft;
  int16_t rowsLeft;
  int32_t wordsLeft;
};

void gp0_vram_write(const uint32_t* packet);  // 0xA0
void gp0_vram_read(const uint32_t* packet);   // 0xC0

// Stores one data word of an upload. Returns false, with the mode cleared, when the upload
// had no rows or columns left: the word is then a command word.
bool transfer_upload_word(uint32_t word);

// ---------------------------------------------------------------------------------------
// State, one record per concern, each with its load-time values as member initialisers
// ---------------------------------------------------------------------------------------

// The command ports between calls (defined in GPU/transfer.cpp).
struct PortState {
  uint32_t TransferMode = kTransferNone;  // a TransferModeValue, or whatever the host or GP1 set
  uint32_t lastDataWord = 0;              // the last data-port word, read back outside a download
  uint32_t GpuStatus = kStatusInit;
  VramTransfer vramTransfer{};
  CommandPacket commandPacket{};
};
extern PortState ports;
