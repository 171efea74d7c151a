// The hashes of both planes after one scene, played as a host would play it in a process of
// its own: GPUinit and GPUopen on a window of a desktop of the display type, the words one
// by one through GPUwriteData. It calls only the plugin's exports and the simulated
// platform's set-up, so that it builds against the core of any revision; the frozen hashes
// of tests/golden were recorded so (tests/golden/README.md).
//
// Usage: lumevo_scene_hashes 15|16 ordinary|dense|small SEED
//        lumevo_scene_hashes 15|16 file SCENE.gp0
// Prints the two hashes, PSX plane first, as 16 hexadecimal digits each.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "GPU/exports.h"
#include "GPU/present.h"
#include "GPUEmu/gpuemu.h"
#include "platform/sim/sim.h"
#include "tests/scenes/scene_core.h"
#include "tests/scenes/scene_gen.h"
#include "tests/scenes/small_gen.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s 15|16 ordinary|dense|small SEED, or 15|16 file SCENE.gp0\n", argv[0]);
    return 2;
  }
  const int type = std::atoi(argv[1]);
  const std::string kind = argv[2];
  std::vector<uint32_t> words;
  if (kind == "file") {
    FILE* f = std::fopen(argv[3], "rb");
    if (f == nullptr) {
      std::fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[3]);
      return 1;
    }
    for (uint32_t w; std::fread(&w, sizeof w, 1, f) == 1;) words.push_back(w);
    std::fclose(f);
  } else if (kind == "small") {
    words = scenes::make_small_scene(std::strtoull(argv[3], nullptr, 10));
  } else {
    const scenes::Density density = kind == "dense" ? scenes::Density::Dense : scenes::Density::Ordinary;
    words = scenes::make_scene(std::strtoull(argv[3], nullptr, 10), density);
  }
  SIM_SetMessageBoxEcho(false);
  SIM_SetDesktop(1024, 768, type == 16 ? kSimRgb565 : kSimRgb555);
  SIM_RegSet(kConfigKey, "Start Full-screen", 0);
  const PlatWindow window = SIM_CreateWindow("scene", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 0, 0, 660, 520);
  if (GPUinit() != 0 || GPUopen(window) != 0) {
    std::fprintf(stderr, "%s: the plugin did not open\n", argv[0]);
    return 1;
  }
  for (uint32_t w : words) GPUwriteData(w);
  std::printf("%016llx %016llx\n", static_cast<unsigned long long>(plane_hash(psxVram, kScenePlanePixels)),
              static_cast<unsigned long long>(plane_hash(psxVram + kScenePlanePixels, kScenePlanePixels)));
  return 0;
}
