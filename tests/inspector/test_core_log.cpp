// The inspector's core through its C interface, natively: the player that stops after each
// GP0 command however its words arrive (word records, word blocks, a command cut across
// records or across a blank, an image upload's pixel words, display-list packets), the
// frame's command log and counts beside it, its limits, the player's return values, traces
// in memory and in files read by path, and the bounds of the RAM image and of the pixel reads. The core starts once per process, so every
// case shares it; each trace begins with a frame that puts the drawing state back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GPU/display_list.h"
#include "GPU/gp0_commands.h"
#include "tools/inspector/core_api.h"
#include "tools/trace/player.h"
#include "tools/trace/trace.h"

namespace {

using Words = std::vector<uint32_t>;

constexpr int32_t kCommand = 2, kBlank = 1, kEnd = 0, kFault = -1;

constexpr uint32_t xy(int x, int y) { return (uint32_t(uint16_t(y)) << 16) | uint16_t(x); }
constexpr uint32_t rgb(int r, int g, int b) { return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16); }
constexpr uint32_t word(uint8_t command, uint32_t low = 0) { return (uint32_t(command) << 24) | low; }

// Byte address in the RAM image of an empty display list (one node, no words, the end).
constexpr uint32_t kEmptyList = 0x100;
// Where the cases put their own lists.
constexpr uint32_t kListBase = 0x4000;

// The one core of this program.
void start_core() {
  static const int32_t started = lumevo_core_start();
  ASSERT_EQ(started, 0);
}

// Two display starts in a row: at least the second changes it, which presents a frame, and a
// presentation is where the plugin reads the SHIFT key.
void present(trace::Writer& w) {
  w.gp1(0x05000000u | (1u << 10));
  w.gp1(0x05000000u);
}

// A trace whose first frame puts back what an earlier case may have left: SHIFT released and
// the skipping of display lists it started ended (a presentation, a list, another), any
// upload or packet the data port had open ended (routing off, then words that complete the
// longest packet), a 320 x 240 display, the whole drawing state, and the display plane filled
// with 0. The cases' own records follow its blank.
trace::Writer fresh_trace() {
  trace::Writer w;
  w.modifiers(0);
  w.gp1(0x04000000u);
  w.gp0(Words(11, word(0xE6)));
  w.gp1(0x03000000u);
  w.gp1(0x08000001u);
  w.gp1(0x07000000u | 16u | (256u << 10));
  present(w);
  const uint32_t empty = display_list::kEnd;
  w.ram_write(kEmptyList, &empty, 4);
  w.dma_chain(kEmptyList);
  present(w);
  w.gp0(Words{word(0xE1), word(0xE2), word(0xE3), word(0xE4, 1023 | (511u << 10)), word(0xE5), word(0xE6),
              word(0x02), xy(0, 0), xy(1024, 512)});
  w.vblank();
  return w;
}

// Packets as display-list nodes at `base`, each node the packets of one inner vector and its
// extra words (a packet cut short, a word that starts no command), linked in order.
void write_list(trace::Writer& w, uint32_t base, const std::vector<Words>& nodes) {
  Words ram;
  for (size_t n = 0; n < nodes.size(); ++n) {
    const uint32_t next = n + 1 == nodes.size() ? display_list::kEnd
                                                : base + uint32_t(ram.size() + 1 + nodes[n].size()) * 4;
    ram.push_back((uint32_t(nodes[n].size()) << 24) | next);
    ram.insert(ram.end(), nodes[n].begin(), nodes[n].end());
  }
  w.ram_write(base, ram.data(), uint32_t(ram.size() * 4));
}

Words join(const std::vector<Words>& packets) {
  Words all;
  for (const Words& p : packets) all.insert(all.end(), p.begin(), p.end());
  return all;
}

void load(const trace::Writer& w) {
  ASSERT_EQ(lumevo_trace_load(w.bytes().data(), uint32_t(w.bytes().size())), 0) << lumevo_trace_error();
}

// Loads the trace and plays its first frame, the set-up of fresh_trace().
void load_past_setup(const trace::Writer& w) {
  load(w);
  ASSERT_EQ(lumevo_trace_play_frame(), kBlank) << lumevo_trace_error();
}

// One entry of the frame's log with its words.
struct Logged {
  uint32_t op, source;
  Words words;
  bool operator==(const Logged&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Logged& c) {
  out << "op " << c.op << " source " << c.source << " words";
  for (uint32_t w : c.words) out << ' ' << std::hex << w << std::dec;
  return out;
}

Logged from_port(const Words& words) { return {lumevo_gp0_op(words[0] >> 24), 0, words}; }
Logged from_list(const Words& words, uint32_t source = 1) { return {lumevo_gp0_op(words[0] >> 24), source, words}; }

// The frame's log; each command's words follow the one before's in lumevo_frame_words().
std::vector<Logged> frame_log() {
  std::vector<Logged> log;
  const LumevoCommand* c = lumevo_frame_commands();
  const uint32_t* words = lumevo_frame_words();
  uint32_t at = 0;
  for (uint32_t i = 0; i < lumevo_frame_command_count(); ++i) {
    EXPECT_EQ(c[i].first, at) << "command " << i;
    at = c[i].first + c[i].words;
    EXPECT_LE(at, kLumevoFrameWordsMax);
    log.push_back({c[i].op, c[i].source, Words(words + c[i].first, words + at)});
  }
  return log;
}

Words counts() {
  const uint32_t* c = lumevo_frame_counts();
  return Words(c, c + 6);
}

// Both planes of the video memory.
std::vector<uint16_t> vram_copy() {
  const uint16_t* v = lumevo_vram();
  return std::vector<uint16_t>(v, v + size_t(kLumevoVramWidth) * kLumevoVramHeight * kLumevoVramPlanes);
}

size_t differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// The trace's records straight into the ports of the interface, as the replay tool plays
// them: each display list walked whole by one call of the plugin.
class PortCalls : public trace::Visitor {
  void write_data(uint32_t word) override { lumevo_gp0(&word, 1); }
  void write_status(uint32_t word) override { lumevo_gp1(word); }
  void read_data(uint32_t) override { lumevo_read_data(); }
  void read_status(uint32_t) override { lumevo_read_status(); }
  void get_mode(uint32_t) override { lumevo_get_mode(); }
  void set_mode(uint32_t mode) override { lumevo_set_mode(mode); }
  void ram_write(uint32_t address, const uint8_t* bytes, uint32_t count) override {
    EXPECT_EQ(lumevo_ram_write(address, bytes, count), 0);
  }
  void dma_chain(uint32_t*, uint32_t address) override { lumevo_display_list(address); }
  void vblank() override { lumevo_vblank(); }
  void key_down(uint32_t key) override { lumevo_key_down(key); }
  void modifiers(uint8_t bits) override { lumevo_modifiers(bits); }
};

void replay_through_ports(const trace::Writer& w) {
  trace::Reader r;
  r.open(w.bytes().data(), w.bytes().size());
  std::string error;
  ASSERT_TRUE(r.check(error)) << error;
  trace::Player player(r);
  PortCalls calls;
  EXPECT_EQ(player.play_all(calls), trace::Player::Step::End);
  ASSERT_EQ(r.error(), "");
}

class CoreLog : public ::testing::Test {
 protected:
  void SetUp() override { start_core(); }
};

TEST_F(CoreLog, TheCoreStartsOnce) { EXPECT_EQ(lumevo_core_start(), -1); }

// ---- where the player stops ------------------------------------------------------------

const Words kTri = {word(0x20, rgb(248, 0, 0)), xy(10, 10), xy(60, 12), xy(30, 50)};
const Words kFill = {word(0x02, rgb(0, 0, 248)), xy(96, 96), xy(32, 16)};
const Words kLine = {word(0x40, rgb(248, 248, 0)), xy(0, 100), xy(80, 140)};
const Words kPage = {word(0xE1, 0x20)};

struct PixelAt {
  uint32_t x, y, value;
};

// What one call of lumevo_trace_play_command returns, and for a command the log's last entry
// and pixels that must hold by then.
struct Stop {
  int32_t played;
  Logged command;
  std::vector<PixelAt> pixels;
};

struct ArrivalCase {
  const char* name;
  void (*records)(trace::Writer&);
  std::vector<Stop> stops;  // then the trace's end
};

const ArrivalCase kArrivals[] = {
    {"one word record per word",
     [](trace::Writer& w) {
       for (uint32_t v : join({kTri, kFill, kPage})) w.gp0(v);
     },
     {{kCommand, from_port(kTri), {}}, {kCommand, from_port(kFill), {}}, {kCommand, from_port(kPage), {}}}},
    {"several commands in one block, a word that starts none between them",
     [](trace::Writer& w) { w.gp0(join({kPage, kTri, {0x00000000u}, kLine, kFill})); },
     {{kCommand, from_port(kPage), {}},
      {kCommand, from_port(kTri), {}},
      {kCommand, from_port(kLine), {}},
      {kCommand, from_port(kFill), {}}}},
    {"one command cut across two blocks",
     [](trace::Writer& w) {
       w.gp0(Words{kTri[0], kTri[1]});
       w.gp0(Words{kTri[2], kTri[3], kPage[0]});
     },
     {{kCommand, from_port(kTri), {}}, {kCommand, from_port(kPage), {}}}},
    {"one command across a word record, a block and a word record",
     [](trace::Writer& w) {
       w.gp0(kFill[0]);
       w.gp0(Words{kFill[1]});
       w.gp0(kFill[2]);
     },
     {{kCommand, from_port(kFill), {}}}},
    // 4 x 2 pixels, four words, two of them looking like command words: the upload ends with
    // its last pixel word, which is then in video memory.
    {"an image upload whose pixel words span records",
     [](trace::Writer& w) {
       w.gp0(Words{word(0xA0), xy(500, 300), xy(4, 2), 0x20001111u});
       w.gp0(Words{0x02003333u, 0x00005555u});
       w.gp0(Words{0x7FFF0001u, kPage[0]});
     },
     {{kCommand, from_port({word(0xA0), xy(500, 300), xy(4, 2)}), {{500, 300, 0x1111}, {503, 301, 0x7FFF}}},
      {kCommand, from_port(kPage), {}}}},
    {"an image upload whose pixel words straddle a blank",
     [](trace::Writer& w) {
       w.gp0(Words{word(0xA0), xy(510, 300), xy(2, 2), 0x00010002u});
       w.vblank();
       w.gp0(Words{0x00030004u, kPage[0]});
     },
     {{kBlank, {}, {}},
      {kCommand, from_port({word(0xA0), xy(510, 300), xy(2, 2)}), {{510, 300, 0x0002}, {511, 301, 0x0003}}},
      {kCommand, from_port(kPage), {}}}},
    // An upload whose words stop going to it ends there; the words sent while it is stopped
    // are commands, and those after it resumes are its pixel words again.
    {"an image upload stopped and resumed by GP1 0x04",
     [](trace::Writer& w) {
       w.gp0(Words{word(0xA0), xy(520, 300), xy(4, 2), 0x00020001u});
       w.gp1(0x04000000u);
       w.gp0(kPage);
       w.gp1(0x04000002u);
       w.gp0(Words{0x00040003u, 0x00060005u, 0x00080007u});
       w.gp0(kFill);
     },
     {{kCommand, from_port({word(0xA0), xy(520, 300), xy(4, 2)}), {{520, 300, 0x0001}, {521, 300, 0x0002}}},
      {kCommand, from_port(kPage), {}},
      {kCommand, from_port(kFill), {{523, 301, 0x0008}}}}},
    {"an image upload stopped and resumed by the transfer mode",
     [](trace::Writer& w) {
       w.gp0(Words{word(0xA0), xy(530, 300), xy(4, 2), 0x00020001u});
       w.set_mode(0);
       w.gp0(kPage);
       w.set_mode(1);
       w.gp0(Words{0x00040003u, 0x00060005u, 0x00080007u});
       w.gp0(kFill);
     },
     {{kCommand, from_port({word(0xA0), xy(530, 300), xy(4, 2)}), {{530, 300, 0x0001}, {531, 300, 0x0002}}},
      {kCommand, from_port(kPage), {}},
      {kCommand, from_port(kFill), {{533, 301, 0x0008}}}}},
    // The command begun before the blank is the next frame's first, with all its words.
    {"a command whose words straddle a blank",
     [](trace::Writer& w) {
       w.gp0(Words{kPage[0], kTri[0], kTri[1]});
       w.vblank();
       w.gp0(Words{kTri[2], kTri[3]});
     },
     {{kCommand, from_port(kPage), {}}, {kBlank, {}, {}}, {kCommand, from_port(kTri), {}}}},
    // A list walked while a data-port command is half sent: its packet runs first, and the
    // data-port command keeps its own words.
    {"a display list between the words of a data-port command",
     [](trace::Writer& w) {
       w.gp0(Words{kTri[0], kTri[1]});
       write_list(w, kListBase, {kFill});
       w.dma_chain(kListBase);
       w.gp0(Words{kTri[2], kTri[3]});
     },
     {{kCommand, from_list(kFill), {}}, {kCommand, from_port(kTri), {}}}},
};

TEST_F(CoreLog, ThePlayerStopsAfterEachCommandHoweverItsWordsArrive) {
  for (const ArrivalCase& c : kArrivals) {
    SCOPED_TRACE(c.name);
    trace::Writer w = fresh_trace();
    c.records(w);
    ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
    std::vector<Logged> frame;  // the commands of the frame so far
    for (size_t i = 0; i < c.stops.size(); ++i) {
      SCOPED_TRACE("stop " + std::to_string(i));
      const Stop& s = c.stops[i];
      ASSERT_EQ(lumevo_trace_play_command(), s.played);
      if (s.played == kBlank) {
        EXPECT_EQ(frame_log(), frame);  // the frame's log stays readable after its blank
        frame.clear();
        continue;
      }
      frame.push_back(s.command);
      EXPECT_EQ(frame_log(), frame);
      for (const PixelAt& p : s.pixels) EXPECT_EQ(lumevo_pixel(p.x, p.y), p.value) << p.x << "," << p.y;
    }
    EXPECT_EQ(lumevo_trace_play_command(), kEnd);
    EXPECT_EQ(lumevo_frame_overflow(), 0u);
  }
}

// ---- display lists ---------------------------------------------------------------------

// The packets a list holds, drawn only in parts of the display plane that no other packet
// touches where the pixels are read. The first node ends with a word that starts no command,
// the second with a packet its word count cuts short; neither is a command.
const Words kListTri = {word(0x20, rgb(248, 0, 0)), xy(200, 20), xy(260, 20), xy(200, 80)};
const Words kListGouraud = {word(0x30, rgb(0, 248, 0)), xy(20, 150), rgb(0, 0, 248), xy(90, 150),
                            rgb(248, 0, 248), xy(20, 220)};
const Words kListRect = {word(0x60, rgb(0, 248, 248)), xy(280, 200), xy(16, 16)};
const Words kListBlendQuad = {word(0x2A, rgb(128, 128, 128)), xy(90, 90), xy(130, 90), xy(90, 130), xy(130, 130)};

void list_frame(trace::Writer& w) {
  w.gp0(kTri);  // the data port in the same frame
  write_list(w, kListBase,
             {join({kFill, kListTri, kPage, {0x00000000u}}),
              join({kListGouraud, kLine, kListBlendQuad, kListRect, {kTri[0], kTri[1]}})});
  w.dma_chain(kListBase);
  w.vblank();
}

struct ListCase {
  const char* name;
  bool shift;
  uint32_t skippedSource;  // of the packets the plugin skips with SHIFT held
  Words counts;
  uint32_t listTriPixel;
};

const ListCase kListCases[] = {
    {"drawn", false, 1, {4, 1, 1, 1, 0, 0}, 0x001F},
    // Fills, copies, uploads and the state commands still run; drawing packets are skipped.
    {"SHIFT held", true, 2, {1, 0, 0, 1, 0, 0}, 0},
};

TEST_F(CoreLog, EachListPacketIsOneCommandAndAFrameDrawsAsTheWholeListDoes) {
  for (const ListCase& c : kListCases) {
    SCOPED_TRACE(c.name);
    trace::Writer w = fresh_trace();
    if (c.shift) {
      w.modifiers(trace::kShift);
      present(w);
    }
    list_frame(w);

    // The reference: the plugin walks each list whole, as the replay tool has it do.
    ASSERT_NO_FATAL_FAILURE(replay_through_ports(w));
    const std::vector<uint16_t> whole = vram_copy();
    EXPECT_EQ(lumevo_pixel(210, 30), c.listTriPixel);

    ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
    const uint32_t skipped = c.skippedSource;
    const std::vector<Logged> expected = {
        from_port(kTri),
        from_list(kFill),
        from_list(kListTri, skipped),
        from_list(kPage),
        from_list(kListGouraud, skipped),
        from_list(kLine, skipped),
        from_list(kListBlendQuad, skipped),
        from_list(kListRect, skipped),
    };
    for (size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(lumevo_trace_play_command(), kCommand) << "command " << i;
      const std::vector<Logged> log = frame_log();
      ASSERT_EQ(log.size(), i + 1);
      EXPECT_EQ(log.back(), expected[i]) << "command " << i;
    }
    ASSERT_EQ(lumevo_trace_play_command(), kBlank);
    EXPECT_EQ(counts(), c.counts);
    EXPECT_EQ(differing(vram_copy(), whole), 0u) << "pixels differing from the whole list's walk";

    // lumevo_trace_play_frame from a fresh load draws the same.
    ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
    ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
    EXPECT_EQ(frame_log(), expected);
    EXPECT_EQ(differing(vram_copy(), whole), 0u) << "pixels differing from the whole list's walk";
    EXPECT_EQ(lumevo_trace_play_frame(), kEnd);
  }
}

// The plugin decides once per list whether its drawing is skipped, and a list of no packets
// is decided too: SHIFT released, the next list ends the skip (or skips once more, as the
// count of skipped frames has it) and the presentation after it ends that. Twice, so that
// one of the empty lists meets each count; the list after must be drawn both times.
TEST_F(CoreLog, AListOfNoPacketsIsDecidedAsAWholeListIs) {
  trace::Writer w = fresh_trace();
  const std::vector<Words> drawn = {{word(0x20, rgb(248, 0, 0)), xy(200, 20), xy(260, 20), xy(200, 80)},
                                    {word(0x20, rgb(0, 248, 0)), xy(300, 20), xy(360, 20), xy(300, 80)}};
  for (const Words& tri : drawn) {
    w.modifiers(trace::kShift);
    present(w);
    write_list(w, kListBase, {kFill});
    w.dma_chain(kListBase);
    w.modifiers(0);
    present(w);
    w.dma_chain(kEmptyList);
    present(w);
    write_list(w, kListBase, {tri});
    w.dma_chain(kListBase);
    w.vblank();
  }
  ASSERT_NO_FATAL_FAILURE(replay_through_ports(w));
  const std::vector<uint16_t> whole = vram_copy();
  EXPECT_EQ(lumevo_pixel(210, 30), 0x001Fu);
  EXPECT_EQ(lumevo_pixel(310, 30), 0x03E0u);

  ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
  for (const Words& tri : drawn) {
    ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
    EXPECT_EQ(frame_log(), (std::vector<Logged>{from_list(kFill), from_list(tri)}));
  }
  EXPECT_EQ(differing(vram_copy(), whole), 0u) << "pixels differing from the whole lists' walks";
}

// ---- the frame's counts ----------------------------------------------------------------

// A packet of `command` with every vertex, size and texture word at (8, 8): small or empty
// shapes, whatever the command.
Words packet(uint8_t command) {
  Words p(gp0_packet_words(command), xy(8, 8));
  p[0] = word(command, rgb(64, 64, 64));
  return p;
}

TEST_F(CoreLog, TheFrameCountsEachGroupAndStartAgainAtTheFirstCommandAfterABlank) {
  const struct {
    uint8_t command;
    int times;
  } kinds[] = {
      // polygons: all eight kinds, 8
      {0x20, 1}, {0x24, 1}, {0x28, 1}, {0x2C, 1}, {0x30, 1}, {0x34, 1}, {0x38, 1}, {0x3C, 1},
      // rectangles and sprites, 5
      {0x60, 2}, {0x64, 1}, {0x74, 1}, {0x7C, 1},
      // lines 4, fills 3, copies 2
      {0x40, 4}, {0x02, 3}, {0x80, 2},
      // in no group: state, consumed without effect
      {0xE1, 1}, {0xE2, 1}, {0xE5, 1}, {0x48, 1}, {0x68, 1},
  };
  trace::Writer w = fresh_trace();
  Words frame;
  for (const auto& k : kinds)
    for (int i = 0; i < k.times; ++i) {
      const Words p = packet(k.command);
      frame.insert(frame.end(), p.begin(), p.end());
    }
  w.gp0(frame);
  // One upload of two pixels, and their download read back (in no group).
  w.gp0(Words{word(0xA0), xy(600, 300), xy(2, 1), 0x7C1F03E0u});
  w.gp0(Words{word(0xC0), xy(600, 300), xy(2, 1)});
  w.read_data(0x7C1F03E0u);
  w.vblank();
  // The next frame: records that are no commands, then one fill.
  w.gp1(0x05000000u);
  w.read_status(0);
  w.gp0(kFill);
  w.vblank();

  ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
  const uint32_t mismatches = lumevo_trace_mismatches();
  ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
  const Words first = {8, 5, 4, 3, 2, 1};
  EXPECT_EQ(counts(), first);
  EXPECT_EQ(lumevo_frame_command_count(), 8u + 5 + 4 + 3 + 2 + 5 + 2);
  EXPECT_EQ(lumevo_trace_mismatches(), mismatches) << "the download read back what was uploaded";

  // The next frame's first command starts its counts and log.
  ASSERT_EQ(lumevo_trace_play_command(), kCommand);
  const Words second = {0, 0, 0, 1, 0, 0};
  EXPECT_EQ(counts(), second);
  ASSERT_EQ(frame_log(), std::vector<Logged>{from_port(kFill)});
  ASSERT_EQ(lumevo_trace_play_command(), kBlank);
  EXPECT_EQ(counts(), second);
}

// ---- the log's limits ------------------------------------------------------------------

// Fills of nothing (three words each, drawing no pixel) up to the frame's word cap: a command
// that no longer fits is counted as beyond it, and so is every command after it, even one
// that would fit in what is left, so that the log is the frame's first commands. A command
// begun at the capped frame's end is the next frame's first, whole.
TEST_F(CoreLog, TheLogKeepsTheFramesFirstWordsAndCountsTheCommandsBeyond) {
  const Words empty = {word(0x02), xy(0, 0), xy(0, 0)};
  constexpr uint32_t kFits = (kLumevoFrameWordsMax - 1) / 3;  // one word left after these
  Words frame;
  frame.reserve(size_t(kFits) * 3 + 8);
  for (uint32_t i = 0; i < kFits; ++i) frame.insert(frame.end(), empty.begin(), empty.end());

  const struct {
    const char* name;
    Words tail;          // after the fills
    uint32_t kept;       // commands in the log
    uint32_t overflow;
  } cases[] = {
      {"a one-word command fills the cap exactly", {kPage[0]}, kFits + 1, 0},
      {"past the cap", {kPage[0], kFill[0], kFill[1], kFill[2], kPage[0]}, kFits + 1, 2},
      {"a command that fits after one that does not", {kFill[0], kFill[1], kFill[2], kPage[0]}, kFits, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    trace::Writer w = fresh_trace();
    Words words = frame;
    words.insert(words.end(), c.tail.begin(), c.tail.end());
    words.insert(words.end(), {kTri[0], kTri[1]});
    // In two blocks, as one holds at most 2^20 words.
    const auto half = words.begin() + ptrdiff_t(words.size() / 2);
    w.gp0(Words(words.begin(), half));
    w.gp0(Words(half, words.end()));
    w.vblank();
    w.gp0(Words{kTri[2], kTri[3]});
    w.vblank();
    ASSERT_NO_FATAL_FAILURE(load_past_setup(w));

    ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
    EXPECT_EQ(lumevo_frame_command_count(), c.kept);
    EXPECT_EQ(lumevo_frame_overflow(), c.overflow);
    const uint32_t fills = kFits + (c.tail.size() > 1 ? 1 : 0);
    EXPECT_EQ(counts()[3], fills) << "commands beyond the cap are counted all the same";
    const LumevoCommand& last = lumevo_frame_commands()[c.kept - 1];
    EXPECT_LE(last.first + last.words, kLumevoFrameWordsMax);

    ASSERT_EQ(lumevo_trace_play_command(), kCommand);
    EXPECT_EQ(frame_log(), std::vector<Logged>{from_port(kTri)});
    EXPECT_EQ(lumevo_frame_overflow(), 0u);
    EXPECT_EQ(lumevo_trace_play_command(), kBlank);
  }
}

TEST_F(CoreLog, OperationsOfCommandBytesAndTheirNames) {
  const struct {
    uint32_t command;
    Gp0Op op;
    const char* name;
  } cases[] = {
      {0x02, Gp0Op::Fill, "fill"},
      {0x20, Gp0Op::FlatTri, "flat triangle"},
      {0x3F, Gp0Op::GouraudTexQuad, "Gouraud textured quad"},
      {0x7C, Gp0Op::Sprite16, "16x16 sprite"},
      {0xA0, Gp0Op::VramWrite, "image upload"},
      {0xE6, Gp0Op::Mask, "mask setting"},
      {0x48, Gp0Op::Nop, "no-op"},  // consumed without effect
      {0x00, Gp0Op::Nop, "no-op"},  // dropped
      {0xFF, Gp0Op::Nop, "no-op"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lumevo_gp0_op(c.command), uint32_t(c.op)) << std::hex << c.command;
    EXPECT_STREQ(lumevo_gp0_op_name(lumevo_gp0_op(c.command)), c.name) << std::hex << c.command;
  }
  EXPECT_STREQ(lumevo_gp0_op_name(uint32_t(Gp0Op::Mask) + 1), "");
  EXPECT_STREQ(lumevo_gp0_op_name(0xFFFFFFFFu), "");
}

// ---- the player's answers ----------------------------------------------------------------

TEST_F(CoreLog, ThePlayerAnswersACommandABlankAndTheEnd) {
  trace::Writer w = fresh_trace();
  w.gp0(kTri);
  w.gp1(0x05000000u);
  w.vblank();
  w.vblank();
  w.gp0(kPage[0]);
  w.read_status(0);  // the records after the last blank are played
  ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
  const uint32_t frames = lumevo_frames();
  for (const int32_t expected : {kCommand, kBlank, kBlank, kCommand, kEnd})
    EXPECT_EQ(lumevo_trace_play_command(), expected);
  EXPECT_EQ(lumevo_frames(), frames + 2);
  EXPECT_EQ(frame_log(), std::vector<Logged>{from_port(kPage)}) << "the log at the end: the last records";
  EXPECT_EQ(lumevo_trace_play_command(), kEnd);
  EXPECT_EQ(lumevo_trace_play_frame(), kEnd);
}

// A file of this program's own in the temporary folder.
std::string temp_trace_path() {
  return (std::filesystem::temp_directory_path() / ("lumevo_core_log_" + std::to_string(getpid()) + ".trace")).string();
}

bool save_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// A line of text: not empty, no line break.
bool one_line(const std::string& s) { return !s.empty() && s.find('\n') == std::string::npos; }

// The player's offset is the byte after the last record it took: the header's end before any,
// each blank's end after its frame, the file's size at the end; the same for the file read by
// path. Both ways of reading must agree, as the page spaces its checkpoints by it.
TEST_F(CoreLog, TheOffsetIsTheByteAfterTheRecordsPlayed) {
  trace::Writer w = fresh_trace();
  const double setUp = double(w.bytes().size());
  w.gp0(kTri);
  const double afterTri = double(w.bytes().size());
  w.vblank();
  const double firstBlank = double(w.bytes().size());
  const std::vector<uint8_t> bytes(3 * trace::Reader::kDefaultBufferBytes);
  w.ram_write(0, bytes.data(), uint32_t(bytes.size()));
  w.vblank();
  const double secondBlank = double(w.bytes().size());
  w.gp0(kPage[0]);
  const double end = double(w.bytes().size());
  const std::string path = temp_trace_path();
  ASSERT_TRUE(w.save(path));
  for (const bool byPath : {false, true}) {
    SCOPED_TRACE(byPath ? "read by path" : "in memory");
    if (byPath) ASSERT_EQ(lumevo_trace_open(path.c_str()), 0) << lumevo_trace_error();
    else ASSERT_NO_FATAL_FAILURE(load(w));
    EXPECT_EQ(lumevo_trace_offset(), double(trace::kHeaderBytes));
    ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
    EXPECT_EQ(lumevo_trace_offset(), setUp);
    ASSERT_EQ(lumevo_trace_play_command(), kCommand);
    EXPECT_EQ(lumevo_trace_offset(), afterTri);
    ASSERT_EQ(lumevo_trace_play_command(), kBlank);
    EXPECT_EQ(lumevo_trace_offset(), firstBlank);
    ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
    EXPECT_EQ(lumevo_trace_offset(), secondBlank);
    ASSERT_EQ(lumevo_trace_play_frame(), kEnd);
    EXPECT_EQ(lumevo_trace_offset(), end);
  }
  std::remove(path.c_str());
}

TEST_F(CoreLog, ADamagedTraceIsRefusedWithOneLineAndNothingPlays) {
  const auto header = [] { return trace::Writer().bytes(); };
  const auto with = [&](std::initializer_list<uint8_t> tail) {
    std::vector<uint8_t> b = header();
    b.insert(b.end(), tail);
    return b;
  };
  const auto written = [](void (*records)(trace::Writer&)) {
    trace::Writer w;
    records(w);
    return w.bytes();
  };
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"cut inside the header", [&] { auto b = header(); b.resize(5); return b; }()},
      {"bad signature", [&] { auto b = header(); b[0] = 'X'; return b; }()},
      {"unknown record type", with({0x55})},
      {"a word block cut short", with({uint8_t(trace::Type::Gp0Words), 3, 0, 0, 0, 1, 2, 3, 4})},
      {"a word count past the limit", with({uint8_t(trace::Type::Gp0Words), 1, 0, 0x10, 0})},
      {"a RAM write past the image", written([](trace::Writer& w) {
         const uint8_t four[4] = {};
         w.ram_write(trace::kRamBytes - 2, four, 4);
       })},
      {"unknown modifier bits", written([](trace::Writer& w) { w.modifiers(4); })},
  };
  const std::string path = temp_trace_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A good trace first: the refused one takes its place. The same bytes in memory and in
    // a file, read by path, get the same line.
    ASSERT_NO_FATAL_FAILURE(load(fresh_trace()));
    ASSERT_EQ(lumevo_trace_load(c.bytes.data(), uint32_t(c.bytes.size())), kFault);
    const std::string error = lumevo_trace_error();
    EXPECT_TRUE(one_line(error)) << error;
    EXPECT_EQ(error.rfind("trace: offset ", 0), 0u) << error;
    EXPECT_EQ(lumevo_trace_play_command(), kFault);
    EXPECT_EQ(lumevo_trace_play_frame(), kFault);
    EXPECT_EQ(lumevo_trace_error(), error);

    ASSERT_NO_FATAL_FAILURE(load(fresh_trace()));
    ASSERT_TRUE(save_bytes(path, c.bytes));
    EXPECT_EQ(lumevo_trace_open(path.c_str()), kFault);
    EXPECT_EQ(lumevo_trace_error(), error);
    EXPECT_EQ(lumevo_trace_play_frame(), kFault);
  }
  std::remove(path.c_str());
}

// A trace read by path plays as the same bytes in memory do; a file that is not there is
// refused with one line naming it.
TEST_F(CoreLog, ATraceFileIsReadByPath) {
  trace::Writer w = fresh_trace();
  w.gp0(kTri);
  w.gp0(Words{kFill[0], kFill[1]});
  w.vblank();
  w.gp0(kFill[2]);
  w.vblank();
  const std::string path = temp_trace_path();
  ASSERT_TRUE(w.save(path));
  ASSERT_EQ(lumevo_trace_open(path.c_str()), 0) << lumevo_trace_error();
  ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
  ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
  EXPECT_EQ(frame_log(), std::vector<Logged>{from_port(kTri)});
  ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
  EXPECT_EQ(frame_log(), std::vector<Logged>{from_port(kFill)});
  EXPECT_EQ(lumevo_trace_play_frame(), kEnd);
  EXPECT_EQ(lumevo_trace_resume(), 0) << "the file put back where the reader stands";
  std::remove(path.c_str());

  EXPECT_EQ(lumevo_trace_open(path.c_str()), kFault);
  EXPECT_EQ(lumevo_trace_error(), "trace: cannot open " + path);
  EXPECT_EQ(lumevo_trace_play_frame(), kFault);
}

// The room the page fills is the trace itself: bytes changed after their check are read as
// they are then (past the reader's first buffer), and a record damaged so stops the player
// with the reader's one line.
TEST_F(CoreLog, ATraceDamagedAfterItsCheckStopsThePlayerWithOneLine) {
  trace::Writer w = fresh_trace();
  w.gp0(kTri);
  const std::vector<uint8_t> zeros(2 * trace::Reader::kDefaultBufferBytes);
  w.ram_write(0x20000, zeros.data(), uint32_t(zeros.size()));
  const size_t damaged = w.bytes().size();
  w.gp0(kPage[0]);
  w.vblank();
  uint8_t* room = lumevo_trace_reserve(uint32_t(w.bytes().size()));
  ASSERT_NE(room, nullptr);
  std::memcpy(room, w.bytes().data(), w.bytes().size());
  ASSERT_EQ(lumevo_trace_check(), 0) << lumevo_trace_error();
  room[damaged] = 0x55;  // no record type

  ASSERT_EQ(lumevo_trace_play_frame(), kBlank);
  EXPECT_EQ(lumevo_trace_play_command(), kCommand);
  EXPECT_EQ(lumevo_trace_play_command(), kFault);
  const std::string error = lumevo_trace_error();
  EXPECT_TRUE(one_line(error)) << error;
  EXPECT_EQ(error, "trace: offset " + std::to_string(damaged) + ": unknown record type 85");
  EXPECT_EQ(lumevo_trace_play_command(), kFault);
  EXPECT_EQ(lumevo_trace_error(), error);
}

TEST_F(CoreLog, WithoutATraceNothingPlays) {
  ASSERT_NO_FATAL_FAILURE(load(fresh_trace()));
  // Room reserved for the next trace and not yet checked: no trace.
  ASSERT_NE(lumevo_trace_reserve(64), nullptr);
  EXPECT_EQ(lumevo_trace_play_command(), kFault);
  EXPECT_TRUE(one_line(lumevo_trace_error())) << lumevo_trace_error();
  EXPECT_EQ(lumevo_trace_play_frame(), kFault);
}

// ---- bounds ------------------------------------------------------------------------------

// A one-node list in the last 16 bytes of the RAM image: a fill of a colour.
std::vector<uint8_t> last_node(uint32_t colour) {
  const uint32_t node[4] = {(3u << 24) | display_list::kEnd, word(0x02, colour), xy(400, 400), xy(16, 16)};
  std::vector<uint8_t> bytes(sizeof node);
  std::memcpy(bytes.data(), node, sizeof node);
  return bytes;
}

TEST_F(CoreLog, RamWritesStayInsideTheImage) {
  constexpr uint32_t kEndOfRam = trace::kRamBytes;
  const std::vector<uint8_t> kept = last_node(rgb(0, 248, 0)), refused = last_node(rgb(248, 0, 0));
  ASSERT_EQ(lumevo_ram_write(kEndOfRam - 16, kept.data(), 16), 0) << "up to exactly the end";
  const uint8_t byte = 0;
  const struct {
    uint32_t address, count;
    int32_t result;
  } cases[] = {
      {kEndOfRam, 0, 0},               // nothing, at the end
      {0, 0, 0},
      {kEndOfRam - 15, 16, -1},        // one byte past
      {kEndOfRam - 16, 17, -1},
      {kEndOfRam, 1, -1},
      {kEndOfRam + 1, 0, -1},
      {0xFFFFFFF0u, 0x20, -1},         // address + count wraps to a small number
      {16, 0xFFFFFFF8u, -1},
  };
  // A write of nothing is given no bytes.
  for (const auto& c : cases) {
    const uint8_t* bytes = c.count == 0 ? nullptr : c.count <= refused.size() ? refused.data() : &byte;
    EXPECT_EQ(lumevo_ram_write(c.address, bytes, c.count), c.result) << c.address << " + " << c.count;
  }
  // Nothing of a refused write was copied: the list at the end still fills in green.
  lumevo_display_list(kEndOfRam - 16);
  EXPECT_EQ(lumevo_pixel(408, 408), 0x1F << 5);
}

TEST_F(CoreLog, PixelReadsWrapInsideVideoMemory) {
  // Single pixels at the corners and inside, one with the mask bit.
  const struct {
    uint32_t x, y;
    uint16_t value;
  } placed[] = {{0, 0, 0x0011}, {1023, 0, 0x0222}, {0, 511, 0x3300}, {1023, 511, 0x8444}, {5, 7, 0x7FFF}};
  trace::Writer w = fresh_trace();
  for (const auto& p : placed) w.gp0(Words{word(0xA0), xy(int(p.x), int(p.y)), xy(1, 1), p.value});
  w.vblank();
  ASSERT_NO_FATAL_FAILURE(load_past_setup(w));
  ASSERT_EQ(lumevo_trace_play_frame(), kBlank);

  const struct {
    uint32_t x, y;
    uint32_t value;
  } reads[] = {
      {0, 0, 0x0011},          {1024, 0, 0x0011},       {0, 512, 0x0011},       {2048, 1536, 0x0011},
      {1023, 0, 0x0222},       {2047, 512, 0x0222},     {0, 1023, 0x3300},      {1023, 511, 0x8444},
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0x8444},               {1029, 519, 0x7FFF},    {5, 7 + 512 * 3, 0x7FFF},
  };
  for (const auto& r : reads) EXPECT_EQ(lumevo_pixel(r.x, r.y), r.value) << r.x << "," << r.y;
}

}  // namespace
