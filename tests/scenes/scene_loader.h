// Two builds of the drawing core in one process: each is a shared library of its own (see
// tests/scenes/CMakeLists.txt), loaded privately and bound to its own symbols, so that the
// packed build and the scalar one keep apart every piece of state they both define.
#pragma once

#ifdef _WIN32
#include "platform/host.h"
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/scenes/scene_core.h"

// The entry points of the build in `path`; false, with a line on stderr, if it does not load.
inline bool load_scene_core(const char* path, SceneCore& core) {
#ifdef _WIN32
  // A DLL loaded under another name is a module of its own, with its own state.
  const HostLibrary library = HOST_LoadLibrary(path);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", path);
    return false;
  }
  const auto symbol = [&](const char* name) { return HOST_Symbol(library, name); };
#else
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path, dlerror());
    return false;
  }
  const auto symbol = [&](const char* name) { return dlsym(library, name); };
#endif
  core.open = reinterpret_cast<void (*)(int)>(symbol("scene_open"));
  core.write = reinterpret_cast<void (*)(const uint32_t*, size_t)>(symbol("scene_write"));
  core.vram = reinterpret_cast<const uint16_t* (*)()>(symbol("scene_vram"));
  core.close = reinterpret_cast<void (*)()>(symbol("scene_close"));
  if (!core.open || !core.write || !core.vram || !core.close) {
    std::fprintf(stderr, "%s lacks the scene entry points\n", path);
    return false;
  }
  return true;
}

// Where two builds' video memories first differ after the same scene.
struct PlaneDifference {
  bool found = false;
  int x = 0, y = 0;  // y counted from the top of the array: the display plane starts at 512
  uint16_t packed = 0, scalar = 0;
  size_t pixels = 0;  // how many differ
};

// Plays a scene through both builds and compares their whole video memories.
inline PlaneDifference compare_builds(const SceneCore& packed, const SceneCore& scalar, int displayType,
                                      const std::vector<uint32_t>& words) {
  static std::vector<uint16_t> first(2 * kScenePlanePixels);
  packed.open(displayType);
  packed.write(words.data(), words.size());
  std::memcpy(first.data(), packed.vram(), first.size() * sizeof(uint16_t));
  packed.close();
  scalar.open(displayType);
  scalar.write(words.data(), words.size());
  const uint16_t* second = scalar.vram();
  PlaneDifference d;
  // One comparison of the whole memory first: pixel by pixel only where they differ.
  if (std::memcmp(first.data(), second, first.size() * sizeof(uint16_t)) != 0) {
    for (size_t i = 0; i < first.size(); ++i) {
      if (first[i] == second[i]) continue;
      if (!d.found) d = {true, int(i % 1024), int(i / 1024), first[i], second[i], 0};
      ++d.pixels;
    }
  }
  scalar.close();
  return d;
}
