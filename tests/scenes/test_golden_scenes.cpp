// The frozen corpora (tests/golden/scenes.txt, and small_scenes.txt of small polygons):
// every scene, generated from its seed or read from its file, must leave both planes of the
// video memory with the hashes recorded there, on both display types. Natively the scenes go through the packed build of the core as a
// shared library (optimised, as the core ships; sanitizers on), on Windows through the core
// this program is linked with.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/scenes/scene_core.h"
#include "tests/scenes/scene_gen.h"
#include "tests/scenes/small_gen.h"
#ifdef LUMEVO_SCENE_CORE
#include "tests/scenes/scene_loader.h"
#endif

namespace {

const std::string kGolden = LUMEVO_GOLDEN_DIR;

struct CorpusScene {
  std::string name;          // ordinary/SEED, dense/SEED, small/SEED or a file under tests/golden
  PlaneHashes expected[2];   // display types 15 and 16
};

std::vector<CorpusScene> read_corpus(const char* file) {
  std::vector<CorpusScene> corpus;
  std::ifstream in(kGolden + "/" + file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    CorpusScene scene;
    std::string h[4];
    fields >> scene.name >> h[0] >> h[1] >> h[2] >> h[3];
    for (int k = 0; k < 2; ++k)
      scene.expected[k] = {std::strtoull(h[2 * k].c_str(), nullptr, 16), std::strtoull(h[2 * k + 1].c_str(), nullptr, 16)};
    corpus.push_back(scene);
  }
  return corpus;
}

std::vector<uint32_t> scene_words(const std::string& name) {
  const size_t slash = name.find('/');
  const std::string kind = name.substr(0, slash);
  if (kind == "ordinary" || kind == "dense") {
    const scenes::Density density = kind == "dense" ? scenes::Density::Dense : scenes::Density::Ordinary;
    return scenes::make_scene(std::strtoull(name.c_str() + slash + 1, nullptr, 10), density);
  }
  if (kind == "small") return scenes::make_small_scene(std::strtoull(name.c_str() + slash + 1, nullptr, 10));
  std::vector<uint32_t> words;
  if (FILE* f = std::fopen((kGolden + "/" + name).c_str(), "rb")) {
    for (uint32_t w; std::fread(&w, sizeof w, 1, f) == 1;) words.push_back(w);
    std::fclose(f);
  }
  return words;
}

SceneCore core_under_test() {
#ifdef LUMEVO_SCENE_CORE
  static SceneCore core{};
  static const bool loaded = load_scene_core(LUMEVO_SCENE_CORE, core);
  EXPECT_TRUE(loaded);
  return core;
#else
  return linked_scene_core();
#endif
}

std::string hex(uint64_t v) {
  char text[20];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// Plays every scene of a corpus on both display types; the number of pictures played.
int check_corpus(const std::vector<CorpusScene>& corpus) {
  const SceneCore core = core_under_test();
  EXPECT_NE(core.open, nullptr);
  if (core.open == nullptr) return 0;
  int played = 0;
  for (const CorpusScene& s : corpus) {
    const std::vector<uint32_t> words = scene_words(s.name);
    for (int k = 0; k < 2; ++k) {
      const int type = k == 0 ? 15 : 16;
      const PlaneHashes got = play_scene(core, type, words.data(), words.size());
      EXPECT_EQ(got, s.expected[k]) << s.name << ", display type " << type << ": PSX plane " << hex(got.psx)
                                    << " (recorded " << hex(s.expected[k].psx) << "), display plane "
                                    << hex(got.display) << " (recorded " << hex(s.expected[k].display) << ")";
      ++played;
    }
  }
  return played;
}

TEST(GoldenScenes, TheCorpusHoldsGeneratedScenesAndTheRegressionScenes) {
  const std::vector<CorpusScene> corpus = read_corpus("scenes.txt");
  int generated = 0, files = 0;
  for (const CorpusScene& s : corpus) {
    if (s.name.rfind("regressions/", 0) == 0) {
      ++files;
      EXPECT_FALSE(scene_words(s.name).empty()) << s.name << " is missing or empty";
    } else {
      ++generated;
    }
  }
  EXPECT_GE(generated, 300);
  EXPECT_EQ(files, 8);
}

TEST(GoldenScenes, EveryPictureOfTheCorpusIsAsRecorded) { EXPECT_GT(check_corpus(read_corpus("scenes.txt")), 600); }

TEST(SmallScenes, TheCorpusHoldsSmallPolygonScenesOnly) {
  const std::vector<CorpusScene> corpus = read_corpus("small_scenes.txt");
  EXPECT_GE(corpus.size(), 300u);
  for (const CorpusScene& s : corpus) EXPECT_EQ(s.name.rfind("small/", 0), 0u) << s.name;
}

TEST(SmallScenes, EveryPictureOfTheCorpusIsAsRecorded) {
  EXPECT_GE(check_corpus(read_corpus("small_scenes.txt")), 600);
}

}  // namespace
