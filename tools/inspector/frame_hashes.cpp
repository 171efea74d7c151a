// Plays a trace through the inspector's C interface and prints, for every frame in which a
// snapshot was asked for (F8), the frame number, a hash of the whole PSX plane and the
// display state in force; then the frame count and the reads that differed. Built natively
// and as WebAssembly (run under Node), so that the two builds' lines can be compared.
//
// Usage: lumevo_inspector_hashes TRACE
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tools/inspector/core_api.h"

namespace {

// FNV-1a over the plane's pixels, each as two bytes low first.
uint64_t plane_hash(const uint16_t* pixels, size_t count) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < count; ++i)
    for (const uint8_t byte : {uint8_t(pixels[i]), uint8_t(pixels[i] >> 8)}) {
      h ^= byte;
      h *= 0x100000001b3ull;
    }
  return h;
}

bool read_file(const char* path, std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumevo_inspector_hashes TRACE\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  if (!read_file(argv[1], bytes)) {
    std::fprintf(stderr, "lumevo_inspector_hashes: cannot read %s\n", argv[1]);
    return 1;
  }
  if (lumevo_trace_load(bytes.data(), uint32_t(bytes.size())) != 0) {
    std::fprintf(stderr, "%s\n", lumevo_trace_error());
    return 1;
  }
  if (lumevo_core_start() != 0) return 1;

  int32_t played;
  while ((played = lumevo_trace_play_frame()) == 1) {
    if (lumevo_trace_frame_snapshots() == 0) continue;
    const LumevoDisplay& d = *lumevo_display();
    std::printf("frame %u vram %016llx start %d,%d size %dx%d 24bit %d interlace %d field %d\n", lumevo_frames(),
                static_cast<unsigned long long>(
                    plane_hash(lumevo_vram(), size_t(kLumevoVramWidth) * size_t(kLumevoVramHeight))),
                d.startX, d.startY, d.width, d.height, d.is24Bit, d.interlace, d.field);
  }
  if (played < 0) {
    std::fprintf(stderr, "%s\n", lumevo_trace_error());
    return 1;
  }
  std::printf("frames %u mismatches %u\n", lumevo_frames(), lumevo_trace_mismatches());
  return 0;
}
