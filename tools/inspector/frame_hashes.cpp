// Plays a trace through the inspector's C interface and prints, for every frame in which a
// snapshot was asked for (F8), the frame number, a hash of the whole PSX plane and the
// display state in force; then the frame count and the reads that differed. Built natively
// and as WebAssembly (run under Node), so that the two builds' lines can be compared.
//
// With --pictures, also a line for each of the given frames (after that many blanks, 0 for
// none yet), `picture N size WxH hash H`: the same hash over the RGBA bytes of the visible
// picture as the page builds it, the reference of the page's test.
//
// With --every-frame, the frame line for every frame, snapshot or not: a trace and its export
// as a GPU dump (which holds no keys) must give the same lines.
//
// Usage: lumevo_inspector_hashes [--every-frame] [--pictures N,N,...] TRACE
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/inspector/core_api.h"

namespace {

// FNV-1a, 64 bits, over bytes (the plane's pixels as two bytes each, low first).
uint64_t fnv1a(const uint8_t* bytes, size_t count) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < count; ++i) {
    h ^= bytes[i];
    h *= 0x100000001b3ull;
  }
  return h;
}

uint64_t plane_hash(const uint16_t* pixels, size_t count) {
  std::vector<uint8_t> bytes(count * 2);
  for (size_t i = 0; i < count; ++i) {
    bytes[2 * i] = uint8_t(pixels[i]);
    bytes[2 * i + 1] = uint8_t(pixels[i] >> 8);
  }
  return fnv1a(bytes.data(), bytes.size());
}

void print_picture(uint32_t frame) {
  const uint8_t* rgba = lumevo_picture();
  const LumevoDisplay& d = *lumevo_display();
  const size_t pixels = d.width > 0 && d.height > 0 ? size_t(d.width) * size_t(d.height) : 0;
  std::printf("picture %u size %dx%d hash %016llx\n", frame, pixels ? d.width : 0, pixels ? d.height : 0,
              static_cast<unsigned long long>(fnv1a(rgba, pixels * 4)));
}

// "N,N,..." as frame numbers; false on anything else.
bool parse_frames(const char* text, std::vector<uint32_t>& frames) {
  for (const char* at = text;;) {
    char* end = nullptr;
    const unsigned long n = std::strtoul(at, &end, 10);
    if (end == at || n > 0xFFFFFFFFul) return false;
    frames.push_back(uint32_t(n));
    if (*end == 0) return true;
    if (*end != ',') return false;
    at = end + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<uint32_t> pictures;
  const bool everyFrame = argc >= 2 && std::strcmp(argv[1], "--every-frame") == 0;
  if (everyFrame) {
    --argc;
    ++argv;
  }
  const bool withPictures = argc == 4 && std::strcmp(argv[1], "--pictures") == 0;
  if (!(argc == 2 || (withPictures && parse_frames(argv[2], pictures)))) {
    std::fprintf(stderr, "usage: lumevo_inspector_hashes [--every-frame] [--pictures N,N,...] TRACE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  // The file read in pieces as the page's worker reads a user's file.
  if (lumevo_trace_open(path) != 0) {
    std::fprintf(stderr, "%s\n", lumevo_trace_error());
    return 1;
  }
  if (lumevo_core_start() != 0) return 1;

  const auto picture_at = [&pictures](uint32_t frame) {
    if (std::find(pictures.begin(), pictures.end(), frame) != pictures.end()) print_picture(frame);
  };
  picture_at(0);
  int32_t played;
  while ((played = lumevo_trace_play_frame()) == 1) {
    picture_at(lumevo_frames());
    if (!everyFrame && lumevo_trace_frame_snapshots() == 0) continue;
    const LumevoDisplay& d = *lumevo_display();
    std::printf("frame %u vram %016llx start %d,%d size %dx%d 24bit %d interlace %d field %d\n", lumevo_frames(),
                static_cast<unsigned long long>(
                    plane_hash(lumevo_vram(), size_t(kLumevoVramWidth) * size_t(kLumevoVramHeight) * kLumevoVramPlanes)),
                d.startX, d.startY, d.width, d.height, d.is24Bit, d.interlace, d.field);
  }
  if (played < 0) {
    std::fprintf(stderr, "%s\n", lumevo_trace_error());
    return 1;
  }
  std::printf("frames %u mismatches %u\n", lumevo_frames(), lumevo_trace_mismatches());
  return 0;
}
