// Writes the fuzz harnesses' seeds that come from real streams: the first frames and the
// closing 24-bit and interlaced pictures of the demo trace, and the word streams the unit
// tests send (the golden scenes, the data-port, display-list, transfer and GP1 tests).
// The unit tests are compiled in with seed_capture.h forced in front, run here under
// GoogleTest with their calls recorded, and each chosen stream is encoded in the input
// format of the harness it seeds. Two seeds are built here instead: display lists walked to
// their node bound (self_linked_fill below).
//
// To regenerate, from the repository root, in the fuzz build (the tool is not part of the
// default build nor of the test command; the files it writes are committed):
//   cmake --preset fuzz
//   cmake --build build/fuzz --target make_seeds
//   build/fuzz/tests/fuzz/make_seeds tests/fixtures/demo.trace tests/fuzz/corpus
// It overwrites only the files it names below and leaves the hand-made seeds alone. The
// output depends only on the demo trace and the unit tests' sources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GPU/exports.h"
#include "GPU/gpu.h"
#include "GPU/pacing.h"
#include "tools/trace/player.h"
#include "tools/trace/trace.h"

namespace {

constexpr uint32_t kWordMask = kHostRamWords - 1;
constexpr uint32_t kListEnd = 0xFFFFFF;
// Uploads are cut to their first rows up to this many pixels: the textures of the scenes
// would otherwise make each seed tens of KB, and a few rows reach the same code.
constexpr uint32_t kMaxUploadPixels = 256;

enum class Kind { Gp0, Gp1, ReadData, ReadStatus, GetMode, SetMode, List, VBlank, Key, Modifiers };

// One call of the host interface with its word (the value written, the value read, the
// list's start address, the key or the modifier bits). A display list keeps the part of the
// RAM image it reaches -- `window` from word `place` on, wrapping at the image's end -- the
// words of its nodes in walk order, and the frame-skip state it met.
struct Call {
  Kind kind = Kind::Gp0;
  uint32_t value = 0;
  uint32_t place = 0;
  std::vector<uint32_t> window;
  std::vector<uint32_t> walked;
  bool noImage = false;
  bool skipKey = false;
  int skipState = kSkipInStep;
};
using Stream = std::vector<Call>;

Call make(Kind kind, uint32_t value = 0) {
  Call c;
  c.kind = kind;
  c.value = value;
  return c;
}

Call list_call(const uint32_t* ram, uint32_t addr) {
  Call c = make(Kind::List, addr);
  c.skipKey = pacing.skipKeyFlag;
  c.skipState = pacing.FrameSkipState;
  if (ram == nullptr) {
    c.noImage = true;
    return c;
  }
  // The nodes as the walker follows them, each once.
  std::set<uint32_t> touched, nodes;
  for (uint32_t node = addr;;) {
    const uint32_t at = (node >> 2) & kWordMask;
    if (!nodes.insert(at).second || nodes.size() > kMaxListNodes) break;
    touched.insert(at);
    for (uint32_t i = 1; i <= ram[at] >> 24; ++i) {
      touched.insert((at + i) & kWordMask);
      c.walked.push_back(ram[(at + i) & kWordMask]);
    }
    const uint32_t next = ram[at] & 0xFFFFFF;
    if (next == 0 || next == kListEnd) break;
    node = next;
  }
  // The shortest run of words, wrapping, that holds every word reached: it starts behind the
  // largest gap between them.
  const std::vector<uint32_t> t(touched.begin(), touched.end());
  uint32_t gap = t.front() + kHostRamWords - t.back(), start = t.front();
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] - t[i - 1] > gap) gap = t[i] - t[i - 1], start = t[i];
  c.place = start;
  for (uint32_t k = 0; k < kHostRamWords - gap + 1; ++k) c.window.push_back(ram[(start + k) & kWordMask]);
  return c;
}

// --- Recording the unit tests ------------------------------------------------------------

std::map<std::string, Stream> recordings;
Stream* recording = nullptr;

void note(Kind kind, uint32_t value) {
  if (recording) recording->push_back(make(kind, value));
}

class Recorder : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    recording = &recordings[std::string(info.test_suite_name()) + "." + info.name()];
  }
  void OnTestEnd(const ::testing::TestInfo&) override { recording = nullptr; }
};

}  // namespace

extern "C" {
void seed_GPUwriteData(uint32_t word) {
  note(Kind::Gp0, word);
  GPUwriteData(word);
}
void seed_GPUwriteStatus(uint32_t word) {
  note(Kind::Gp1, word);
  GPUwriteStatus(word);
}
uint32_t seed_GPUreadData() {
  const uint32_t v = GPUreadData();
  note(Kind::ReadData, v);
  return v;
}
uint32_t seed_GPUreadStatus() {
  const uint32_t v = GPUreadStatus();
  note(Kind::ReadStatus, v);
  return v;
}
uint32_t seed_GPUgetMode() {
  const uint32_t v = GPUgetMode();
  note(Kind::GetMode, v);
  return v;
}
void seed_GPUsetMode(uint32_t mode) {
  note(Kind::SetMode, mode);
  GPUsetMode(mode);
}
int32_t seed_GPUdmaChain(uint32_t* baseAddrL, uint32_t addr) {
  if (recording) recording->push_back(list_call(baseAddrL, addr));
  return GPUdmaChain(baseAddrL, addr);
}
void seed_GPUupdateLace() {
  note(Kind::VBlank, 0);
  GPUupdateLace();
}
}

namespace {

// --- The demo trace as calls ---------------------------------------------------------------

// The trace's calls as they are recorded from the unit tests.
class DemoCalls : public trace::Visitor {
 public:
  explicit DemoCalls(Stream& out) : out_(out) {}

  void write_data(uint32_t word) override { out_.push_back(make(Kind::Gp0, word)); }
  void write_status(uint32_t word) override { out_.push_back(make(Kind::Gp1, word)); }
  void read_data(uint32_t seen) override { out_.push_back(make(Kind::ReadData, seen)); }
  void read_status(uint32_t seen) override { out_.push_back(make(Kind::ReadStatus, seen)); }
  void get_mode(uint32_t seen) override { out_.push_back(make(Kind::GetMode, seen)); }
  void set_mode(uint32_t mode) override { out_.push_back(make(Kind::SetMode, mode)); }
  void dma_chain(uint32_t* ram, uint32_t address) override { out_.push_back(list_call(ram, address)); }
  void vblank() override { out_.push_back(make(Kind::VBlank)); }
  void key_down(uint32_t key) override { out_.push_back(make(Kind::Key, key)); }
  void modifiers(uint8_t bits) override { out_.push_back(make(Kind::Modifiers, bits)); }

 private:
  Stream& out_;
};

bool load_demo(const std::string& path, Stream& out) {
  trace::Reader t;
  std::string error;
  if (!t.open(path, error) || !t.check(error)) {
    std::fprintf(stderr, "make_seeds: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  trace::Player player(t);
  DemoCalls calls(out);
  if (player.play_all(calls) == trace::Player::Step::Fault) {
    std::fprintf(stderr, "make_seeds: %s: %s\n", path.c_str(), t.error().c_str());
    return false;
  }
  return true;
}

// The calls up to and including the n-th vertical blank.
Stream up_to_blank(const Stream& s, int n) {
  Stream out;
  for (const Call& c : s) {
    out.push_back(c);
    if (c.kind == Kind::VBlank && --n == 0) break;
  }
  return out;
}

// The display programming before the first data-port word, then the calls after the n-th
// vertical blank.
Stream after_blank(const Stream& s, int n) {
  Stream out;
  size_t i = 0;
  for (; i < s.size() && s[i].kind != Kind::Gp0; ++i) out.push_back(s[i]);
  for (; i < s.size() && n > 0; ++i) n -= s[i].kind == Kind::VBlank;
  out.insert(out.end(), s.begin() + ptrdiff_t(i), s.end());
  return out;
}

std::vector<Call> lists_of(const Stream& s) {
  std::vector<Call> out;
  for (const Call& c : s)
    if (c.kind == Kind::List && !c.noImage) out.push_back(c);
  return out;
}

// Follows the data-port packets and cuts every upload to its first rows within
// kMaxUploadPixels; its size word is rewritten to match.
Stream trim_uploads(const Stream& s) {
  Stream out;
  uint32_t packetLeft = 0, keep = 0, drop = 0;
  uint8_t command = 0;
  for (Call c : s) {
    if (c.kind != Kind::Gp0) {
      out.push_back(c);
      continue;
    }
    if (keep || drop) {
      if (keep) --keep, out.push_back(c);
      else --drop;
      continue;
    }
    if (packetLeft == 0) {
      command = uint8_t(c.value >> 24);
      packetLeft = gp0_packet_words(command);
      packetLeft -= packetLeft != 0;
    } else if (--packetLeft == 0 && command == 0xA0) {
      const int32_t w = int16_t(c.value), h = int16_t(c.value >> 16);
      if (w > 0 && h > 0) {
        const uint32_t rows = uint32_t(std::clamp<int32_t>(int32_t(kMaxUploadPixels) / w, 1, h));
        keep = (uint32_t(w) * rows + 1) / 2;
        drop = (uint32_t(w) * uint32_t(h) + 1) / 2 - keep;
        c.value = (rows << 16) | uint32_t(w);
      }
    }
    out.push_back(c);
  }
  return out;
}

Stream join(std::initializer_list<Stream> parts) {
  Stream out;
  for (const Stream& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// --- Encoding per harness ------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t w) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(w >> (8 * k)));
}

// fuzz_gp0: the data-port words, a list's packets sent through the port; a stream that
// reads the port reads after every word, others after every eighth.
Bytes as_gp0(const Stream& s, int displayType) {
  const bool reads = std::any_of(s.begin(), s.end(), [](const Call& c) { return c.kind == Kind::ReadData; });
  Bytes b{uint8_t((displayType == 16 ? 1 : 0) | ((reads ? 0 : 7) << 1))};
  for (const Call& c : s) {
    if (c.kind == Kind::Gp0) put32(b, c.value);
    if (c.kind == Kind::List)
      for (uint32_t w : c.walked) put32(b, w);
  }
  return b;
}

// fuzz_dma: the frame-skip state, the start address, then the list's window of the image.
Bytes as_dma(const Call& list, int displayType) {
  Bytes b{uint8_t((displayType == 16 ? 1 : 0) | (list.skipKey ? 2 : 0) | (list.skipState << 2))};
  put32(b, list.value);
  put32(b, list.place);
  for (uint32_t w : list.window) put32(b, w);
  return b;
}

// fuzz_ports: one selector byte and one word per call; a list's packets go through the data
// port; mode reads and keys the harness leaves out (F8) are dropped.
Bytes as_ports(const Stream& s) {
  constexpr uint32_t kKeys[] = {0x20, 0x74, 0x75, 0x76, 0x78};
  Bytes b;
  const auto put = [&](uint8_t selector, uint32_t w) {
    b.push_back(selector);
    put32(b, w);
  };
  for (const Call& c : s) {
    switch (c.kind) {
      case Kind::Gp1: put(0, c.value); break;
      case Kind::ReadData: put(2, 0); break;
      case Kind::SetMode: put(3, c.value); break;
      case Kind::VBlank: put(4, 0); break;
      case Kind::Gp0: put(5, c.value); break;
      case Kind::ReadStatus: put(6, 0); break;
      case Kind::GetMode: break;
      case Kind::Key:
        for (uint32_t k = 0; k < std::size(kKeys); ++k)
          if (kKeys[k] == c.value) put(7, k);
        break;
      case Kind::Modifiers:
        put(8, ((c.value & trace::kCtrl) ? 1 : 0) | ((c.value & trace::kShift) ? 2 : 0));
        break;
      case Kind::List:
        for (uint32_t w : c.walked) put(5, w);
        break;
    }
  }
  return b;
}

// fuzz_trace: a trace file; a list's window becomes RAM writes before the list record.
Bytes as_trace(const Stream& s) {
  trace::Writer w;
  std::vector<uint32_t> words;
  const auto flush = [&] {
    if (words.size() == 1) w.gp0(words[0]);
    else if (!words.empty()) w.gp0(words);
    words.clear();
  };
  for (const Call& c : s) {
    if (c.kind == Kind::Gp0) {
      words.push_back(c.value);
      continue;
    }
    flush();
    switch (c.kind) {
      case Kind::Gp0: break;
      case Kind::Gp1: w.gp1(c.value); break;
      case Kind::ReadData: w.read_data(c.value); break;
      case Kind::ReadStatus: w.read_status(c.value); break;
      case Kind::GetMode: w.get_mode(c.value); break;
      case Kind::SetMode: w.set_mode(c.value); break;
      case Kind::VBlank: w.vblank(); break;
      case Kind::Key: w.key_down(c.value); break;
      case Kind::Modifiers: w.modifiers(uint8_t(c.value)); break;
      case Kind::List: {
        if (c.noImage) break;
        const uint32_t first = std::min<uint32_t>(uint32_t(c.window.size()), kHostRamWords - c.place);
        w.ram_write(c.place * 4, c.window.data(), first * 4);
        if (first < c.window.size()) w.ram_write(0, c.window.data() + first, uint32_t(c.window.size() - first) * 4);
        w.dma_chain(c.value);
        break;
      }
    }
  }
  flush();
  return w.bytes();
}

// A trace whose one display list is a node linked to itself holding one small fill: the walk
// runs to its node bound, kMaxListNodes commands in one frame for a few pixels each, so a
// harness whose own work grows faster than the frame's commands meets its time-out here.
// The node's header may claim more words than the fill's three: the rest are zero words,
// which the walk looks up one by one and passes over (20 million of them in all for 253).
Bytes self_linked_fill(uint32_t nodeWords) {
  constexpr uint32_t kNode = 0x100;
  const uint32_t node[] = {(nodeWords << 24) | kNode, 0x02336699u, 0x00080008u, 0x00010010u};  // 16 x 1 at (8, 8)
  trace::Writer w;
  w.ram_write(kNode, node, sizeof node);
  w.dma_chain(kNode);
  w.vblank();
  return w.bytes();
}

// --- The seeds -------------------------------------------------------------------------------

const Stream& recorded(const std::string& test, bool& ok) {
  static const Stream none;
  const auto it = recordings.find(test);
  if (it == recordings.end() || it->second.empty()) {
    std::fprintf(stderr, "make_seeds: no calls recorded for %s\n", test.c_str());
    ok = false;
    return none;
  }
  return it->second;
}

bool write(const std::string& dir, const std::string& harness, const std::string& name, const Bytes& b) {
  const std::string path = dir + "/" + harness + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(b.data(), 1, b.size(), f) == b.size();
  if (f && std::fclose(f) != 0) return false;
  std::printf("%-46s %6zu bytes\n", (harness + "/" + name).c_str(), b.size());
  if (!ok) std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds <demo.trace> <corpus folder>\n");
    return 2;
  }
  const std::string demoPath = argv[1], out = argv[2];
  Stream demo;
  if (!load_demo(demoPath, demo)) return 1;

  int gtestArgc = 1;
  GTEST_FLAG_SET(filter, "Gp0Test.*:Gp1Test.*:TransferTest.*:*.MatchesTheExpectedPicture/*");
  GTEST_FLAG_SET(brief, true);
  ::testing::InitGoogleTest(&gtestArgc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new Recorder);
  if (RUN_ALL_TESTS() != 0) std::fprintf(stderr, "make_seeds: some recorded tests failed; their streams are kept\n");

  bool ok = true;
  const auto rec = [&](const char* test) { return recorded(test, ok); };
  const auto joined = [&](const char* suite) {
    Stream s;
    for (const auto& [name, calls] : recordings)
      if (name.rfind(std::string(suite) + ".", 0) == 0) s.insert(s.end(), calls.begin(), calls.end());
    return s;
  };
  const auto nth_list = [&](const Stream& s, size_t n) {
    const std::vector<Call> lists = lists_of(s);
    if (n < lists.size()) return lists[n];
    ok = false;
    std::fprintf(stderr, "make_seeds: a display list is missing\n");
    return make(Kind::List);
  };

  // The demo: display set-up, the textures (cut), one frame as a list and one through the
  // port; and its end: a download read back, a 24-bit picture, an interlaced 640 x 480 list.
  const Stream demoFrames = trim_uploads(up_to_blank(demo, 4));
  const Stream demoEnd = trim_uploads(after_blank(demo, 240));
  const std::vector<Call> demoLists = lists_of(demo);
  if (demoLists.size() < 2) ok = false;

  const Stream goldenPrimitives = trim_uploads(rec("BothFormats/GoldenPrimitives.MatchesTheExpectedPicture/Rgb555"));
  const Stream goldenPolygons = trim_uploads(rec("BothFormats/GoldenPolygons.MatchesTheExpectedPicture/Rgb565"));
  const Stream gp1Rest = join({rec("Gp1Test.AMovedStartPresentsWithoutAClearAndTheSameStartPresentsNothing"),
                               rec("Gp1Test.HeightIsASignedDifference"), rec("Gp1Test.IgnoredCommandsChangeNothing"),
                               rec("Gp1Test.TransferModeCommand"), rec("Gp1Test.InformationCommandMakesTheNextReadTwo"),
                               rec("Gp1Test.StatusBitTwentySevenDuringADownload")});
  const Stream smallLists = join({rec("Gp0Test.PacketLongerThanTheRestOfItsNodeEndsTheNode"),
                                  rec("Gp0Test.PacketWrappingPastTheImageEndIsGatheredWhole"),
                                  rec("Gp0Test.AddressesWrapInsideTheTwoMebibyteImage"),
                                  rec("Gp0Test.SkippedListRunsOnlyStateAndMemoryCommands"),
                                  rec("Gp0Test.UploadStartedInAListWaitsForPortWords")});
  if (!ok) return 1;

  struct Seed {
    const char* harness;
    const char* name;
    Bytes bytes;
  };
  const std::vector<Seed> seeds = {
      {"fuzz_gp0", "demo_frames", as_gp0(demoFrames, 15)},
      {"fuzz_gp0", "demo_end", as_gp0(demoEnd, 16)},
      {"fuzz_gp0", "golden_primitives", as_gp0(goldenPrimitives, 15)},
      {"fuzz_gp0", "golden_polygons", as_gp0(goldenPolygons, 16)},
      {"fuzz_gp0", "transfers", as_gp0(joined("TransferTest"), 15)},
      {"fuzz_gp0", "port_packets_and_lists", as_gp0(joined("Gp0Test"), 15)},

      {"fuzz_dma", "demo_frame_list", as_dma(demoLists.front(), 15)},
      {"fuzz_dma", "demo_interlaced_list", as_dma(demoLists.back(), 16)},
      {"fuzz_dma", "list_links", as_dma(nth_list(rec("Gp0Test.ListPacketsRunInPlaceAndNodesFollowTheirLinks"), 0), 15)},
      {"fuzz_dma", "list_packet_past_node", as_dma(nth_list(rec("Gp0Test.PacketLongerThanTheRestOfItsNodeEndsTheNode"), 0), 15)},
      {"fuzz_dma", "list_wraps_at_image_end", as_dma(nth_list(rec("Gp0Test.PacketWrappingPastTheImageEndIsGatheredWhole"), 0), 16)},
      {"fuzz_dma", "list_mirror_addresses", as_dma(nth_list(rec("Gp0Test.AddressesWrapInsideTheTwoMebibyteImage"), 0), 15)},
      {"fuzz_dma", "list_start_at_end_marker", as_dma(nth_list(rec("Gp0Test.FirstNodeIsWalkedEvenAtTheEndMarker"), 0), 15)},
      {"fuzz_dma", "list_node_zero", as_dma(nth_list(rec("Gp0Test.NextAddressZeroEndsTheListButTheFirstNodeMayBeAtZero"), 1), 15)},
      {"fuzz_dma", "list_skipped_frame", as_dma(nth_list(rec("Gp0Test.SkippedListRunsOnlyStateAndMemoryCommands"), 0), 15)},
      {"fuzz_dma", "list_upload", as_dma(nth_list(rec("Gp0Test.UploadStartedInAListWaitsForPortWords"), 0), 16)},

      {"fuzz_ports", "demo_frames", as_ports(demoFrames)},
      {"fuzz_ports", "demo_end", as_ports(demoEnd)},
      {"fuzz_ports", "gp1_mode_flags", as_ports(rec("Gp1Test.EveryModeFlagIsAChange"))},
      {"fuzz_ports", "gp1_width_codes", as_ports(rec("Gp1Test.WidthCodesWithAndWithoutBitSix"))},
      {"fuzz_ports", "gp1_double_height", as_ports(rec("Gp1Test.DoubleHeightDoublesTheCurrentHeightAndARepeatPresentsNothing"))},
      {"fuzz_ports", "gp1_interlaced_start", as_ports(rec("Gp1Test.InterlacedStartWaitsForTheNextModeCommand"))},
      {"fuzz_ports", "gp1_interlace_field", as_ports(rec("Gp1Test.StatusAfterInitAndTheInterlaceField"))},
      {"fuzz_ports", "gp1_commands", as_ports(gp1Rest)},

      {"fuzz_trace", "demo_frames", as_trace(demoFrames)},
      {"fuzz_trace", "demo_end", as_trace(demoEnd)},
      {"fuzz_trace", "gp1_tests", as_trace(joined("Gp1Test"))},
      {"fuzz_trace", "list_tests", as_trace(smallLists)},
      {"fuzz_trace", "self_linked_fill", self_linked_fill(3)},
      {"fuzz_trace", "self_linked_fill_in_long_node", self_linked_fill(253)},
  };
  if (!ok) return 1;
  for (const Seed& s : seeds) ok = write(out, s.harness, s.name, s.bytes) && ok;
  return ok ? 0 : 1;
}
