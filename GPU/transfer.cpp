// The data port: each word written routed by GPU/data_port.h (to an image upload, or to the
// assembler and then the command table), image downloads read back, and the transfer mode
// word the host may read and overwrite. Owns the ports' state record.
#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"

PortState ports;

namespace {

constexpr bool in_psx_plane(int16_t x, int16_t y) { return x >= 0 && x < kVramWidth && y >= 0 && y < kPlaneHeight; }

// Uploads always reach the array, whether or not it is published: it is static and never
// moves, and an image sent while the display is released must still be there (in the PSX
// plane) when the display plane is rebuilt (TransferTest.UploadReachesTheArrayWhileThePointerIsWithdrawn).
void store_pixel(uint16_t pixel) {
  const VramTransfer& t = ports.vramTransfer;
  if (!in_psx_plane(t.x, t.y)) return;
  const uint32_t i = vram_index(uint32_t(t.x), uint32_t(t.y));
  psxVram[i] = pixel;
  psxVram[i + kDisplayPlaneOffset] = colourTables.convTable[pixel];
}

}  // namespace

void gp0_vram_write(const uint32_t* packet) {
  port_begin_upload(ports, packet);
  GPUEMU_InvalidateClutCache();
}

void gp0_vram_read(const uint32_t* packet) {
  port_begin_download(ports, packet);
  ports.GpuStatus |= kStatusDownloadReady;
}

namespace {

// A word while an upload is open: the port's whole routine, pixels or (once the upload has
// ended) a command word.
[[gnu::noinline]] void upload_word(uint32_t word) {
  const CommandPacket& p = ports.commandPacket;
  if (port_word(ports, word, store_pixel).packetDone) gp0CommandTable.handler[p.command](p.buffer);
}

}  // namespace

// Packet words, nearly all of the traffic, go straight to the assembler, which is what the
// port's routine does with them; an upload's words take that routine out of line. Inlined
// here, its registers were saved and restored for every word, and the 32-bit build took
// twice as long over the words of small primitives.
void GPU_CALL GPUwriteData(uint32_t word) {
  ports.lastDataWord = word;
  if (ports.TransferMode & kTransferUpload) return upload_word(word);
  const CommandPacket& p = ports.commandPacket;
  if (port_assemble(ports.commandPacket, word).packetDone) gp0CommandTable.handler[p.command](p.buffer);
}

uint32_t GPU_CALL GPUreadData() {
  if (ports.TransferMode != kTransferDownload) return ports.lastDataWord;

  const VramTransfer& t = ports.vramTransfer;
  if (in_psx_plane(t.x, t.y)) {
    // The word of the PSX plane that holds pixel x: the even column below it and the next
    // (TransferTest.DownloadPositionIsMaskedAndAnOddColumnStartsOneLeft).
    const uint32_t i = vram_index(uint32_t(t.x) & ~1u, uint32_t(t.y));
    ports.lastDataWord = uint32_t(psxVram[i]) | (uint32_t(psxVram[i + 1]) << 16);
  }
  if (port_download_step(ports)) ports.GpuStatus &= ~kStatusDownloadReady;
  return ports.lastDataWord;
}

uint32_t GPU_CALL GPUgetMode() { return ports.TransferMode; }
void GPU_CALL GPUsetMode(uint32_t mode) { ports.TransferMode = mode; }
