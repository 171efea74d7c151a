// The drawing core as the picture tests play scenes through it: the plugin on the simulated
// platform, opened afresh for each scene. Its four entry points have C linkage, so that a
// program can hold two builds of the core side by side, each a shared library of its own
// (the packed build and the scalar one, see tests/scenes/CMakeLists.txt), or call the one it
// is linked with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" {
// The plugin as a host finds it just after loading it, then GPUinit and GPUopen on a
// window of a desktop whose format gives the display type (15: RGB555, 16: RGB565): every
// module's state at its load-time value and the whole video memory 0.
void scene_open(int displayType);
// GP0 words, one by one through GPUwriteData.
void scene_write(const uint32_t* words, size_t count);
// Both planes of the video memory, 1024 x 1024 pixels, the PSX plane first.
const uint16_t* scene_vram();
// GPUclose and GPUshutdown.
void scene_close();
}

constexpr size_t kScenePlanePixels = 1024u * 512u;

// The four entry points of one build of the core.
struct SceneCore {
  void (*open)(int);
  void (*write)(const uint32_t*, size_t);
  const uint16_t* (*vram)();
  void (*close)();
};

// The build this program is linked with.
inline SceneCore linked_scene_core() { return {scene_open, scene_write, scene_vram, scene_close}; }

// FNV-1a (64 bits) over the bytes of a plane's pixels, each pixel low byte first.
inline uint64_t plane_hash(const uint16_t* pixels, size_t count) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < count; ++i) {
    hash = (hash ^ (pixels[i] & 0xFFu)) * 1099511628211ull;
    hash = (hash ^ (pixels[i] >> 8)) * 1099511628211ull;
  }
  return hash;
}

// The hashes of both planes after a scene.
struct PlaneHashes {
  uint64_t psx, display;
  bool operator==(const PlaneHashes&) const = default;
};

inline PlaneHashes play_scene(const SceneCore& core, int displayType, const uint32_t* words, size_t count) {
  core.open(displayType);
  core.write(words, count);
  const uint16_t* vram = core.vram();
  const PlaneHashes h{plane_hash(vram, kScenePlanePixels), plane_hash(vram + kScenePlanePixels, kScenePlanePixels)};
  core.close();
  return h;
}
