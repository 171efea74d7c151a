// The packed-versus-scalar differential: random scenes played through the packed build of
// the drawing core and through its scalar build must leave the same video memory, both
// planes, on both display types. A scene that differs is written out (scene-DENSITY-SEED.gp0
// in the working folder, the stream tests/golden/README.md says how to play) with the first
// pixel that differs. The scenes are those of scene_gen.h (ordinary, dense) or of
// small_gen.h (small).
//
// Usage: lumevo_scene_diff PACKED.so SCALAR.so ordinary|dense|small FIRST_SEED COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/scenes/scene_gen.h"
#include "tests/scenes/scene_loader.h"
#include "tests/scenes/small_gen.h"

namespace {

void write_scene(const std::string& path, const std::vector<uint32_t>& words) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(words.data(), sizeof(uint32_t), words.size(), f);
    std::fclose(f);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s PACKED.so SCALAR.so ordinary|dense|small FIRST_SEED COUNT\n", argv[0]);
    return 2;
  }
  SceneCore packed{}, scalar{};
  if (!load_scene_core(argv[1], packed) || !load_scene_core(argv[2], scalar)) return 2;
  const std::string kind = argv[3];
  const bool small = kind == "small";
  const scenes::Density density = kind == "dense" ? scenes::Density::Dense : scenes::Density::Ordinary;
  const char* const kindName = small ? "small" : scenes::density_name(density);
  const uint64_t first = std::strtoull(argv[4], nullptr, 10), count = std::strtoull(argv[5], nullptr, 10);
  unsigned failed = 0;
  for (uint64_t seed = first; seed < first + count; ++seed) {
    const std::vector<uint32_t> words = small ? scenes::make_small_scene(seed) : scenes::make_scene(seed, density);
    bool written = false;
    for (int type : {15, 16}) {
      const PlaneDifference d = compare_builds(packed, scalar, type, words);
      if (!d.found) continue;
      ++failed;
      const std::string name = std::string("scene-") + kindName + "-" + std::to_string(seed) + ".gp0";
      std::printf("%s scene %llu, display type %d: %zu pixels differ, the first at (%d, %d) of the %s plane: "
                  "packed 0x%04X, scalar 0x%04X; written to %s\n",
                  kindName, static_cast<unsigned long long>(seed), type, d.pixels, d.x,
                  d.y % 512, d.y < 512 ? "PSX" : "display", d.packed, d.scalar, name.c_str());
      if (!written) write_scene(name, words);
      written = true;
    }
  }
  std::printf("%llu %s scenes from seed %llu on both display types: %s\n", static_cast<unsigned long long>(count),
              kindName, static_cast<unsigned long long>(first),
              failed == 0 ? "the packed and the scalar build draw the same" : "the builds differ");
  return failed == 0 ? 0 : 1;
}
