// Image transfers between the host and the video memory through the data port, and the
// transfer mode word the host may read and overwrite. Owns the ports' state record.
#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPUEmu/gpuemu.h"

PortState ports;


namespace {

constexpr bool in_psx_plane(int16_t x, int16_t y) { return x >= 0 && x < kVramWidth && y >= 0 && y < kPlaneHeight; }

// Moves the transfer position on by `step` pixels, starting a new row when this one is done.
void advance(int16_t step) {
  VramTransfer& t = ports.vramTransfer;
  t.x = int16_t(t.x + step);
  t.columnsLeft = int16_t(t.columnsLeft - step);
  if (t.columnsLeft <= 0) {
    t.rowsLeft = int16_t(t.rowsLeft - 1);
    t.x = t.startX;
    t.columnsLeft = t.width;
    t.y = int16_t(t.y + 1);
  }
}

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
  VramTransfer& t = ports.vramTransfer;
  ports.TransferMode = kTransferUpload;
  GPUEMU_InvalidateClutCache();
  t.x = t.startX = int16_t(packet[1]);
  t.y = int16_t(packet[1] >> 16);
  t.width = t.columnsLeft = int16_t(packet[2]);
  t.rowsLeft = int16_t(packet[2] >> 16);
}

void gp0_vram_read(const uint32_t* packet) {
  VramTransfer& t = ports.vramTransfer;
  ports.TransferMode = kTransferDownload;
  t.x = t.startX = int16_t(packet[1] & 0x3FF);
  t.y = int16_t((packet[1] >> 16) & 0x1FF);
  t.width = t.columnsLeft = int16_t(packet[2]);
  t.rowsLeft = int16_t(packet[2] >> 16);
  t.wordsLeft = int32_t(t.width) * int32_t(t.rowsLeft) / 2;
  ports.GpuStatus |= kStatusDownloadReady;
}

bool transfer_upload_word(uint32_t word) {
  VramTransfer& t = ports.vramTransfer;
  if (t.rowsLeft <= 0 || t.columnsLeft <= 0) {
    ports.TransferMode = kTransferNone;
    return false;
  }
  const uint16_t pixels[2] = {uint16_t(word), uint16_t(word >> 16)};
  for (uint16_t pixel : pixels) {
    store_pixel(pixel);
    advance(1);
    if (t.rowsLeft <= 0) {
      ports.TransferMode = kTransferNone;
      break;
    }
  }
  return true;
}

uint32_t GPU_CALL GPUreadData() {
  if (ports.TransferMode != kTransferDownload) return ports.lastDataWord;

  VramTransfer& t = ports.vramTransfer;
  if (in_psx_plane(t.x, t.y)) {
    // The word of the PSX plane that holds pixel x: the even column below it and the next
    // (TransferTest.DownloadPositionIsMaskedAndAnOddColumnStartsOneLeft).
    const uint32_t i = vram_index(uint32_t(t.x) & ~1u, uint32_t(t.y));
    ports.lastDataWord = uint32_t(psxVram[i]) | (uint32_t(psxVram[i + 1]) << 16);
  }
  const uint32_t result = ports.lastDataWord;
  advance(2);
  if (t.wordsLeft > 0) --t.wordsLeft;
  if (t.wordsLeft <= 0) {
    ports.TransferMode = kTransferNone;
    ports.GpuStatus &= ~kStatusDownloadReady;
  }
  return result;
}

uint32_t GPU_CALL GPUgetMode() { return ports.TransferMode; }
void GPU_CALL GPUsetMode(uint32_t mode) { ports.TransferMode = mode; }
