// The recorder's core: the numbering of its traces, the display lists' words captured as
// RAM writes (wrapping at the image's end, a list linked back on itself), the demo played
// through it into the plugin and its recording played again, the size limits it takes, and
// every way the recording can stop, with the plugin still getting every call and the file
// left readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "GPU/display_list.h"
#include "GPU/present.h"
#include "tests/unit/test_support.h"
#include "tools/recorder/recorder.h"
#include "tools/recorder/trace_compare.h"
#include "tools/replay/replay.h"
#include "tools/trace/info.h"

namespace {

namespace fs = std::filesystem;

// A file in memory that takes `room` bytes, then fails a write after storing part of it.
struct MemoryFile {
  std::vector<uint8_t> bytes;
  uint64_t room = UINT64_MAX;
  int cuts = 0;
};

class MemorySink : public trace::Sink {
 public:
  explicit MemorySink(MemoryFile& file) : file_(file) {}
  size_t write(const uint8_t* bytes, size_t count) override {
    const size_t fits = size_t(std::min<uint64_t>(count, file_.room - file_.bytes.size()));
    file_.bytes.insert(file_.bytes.end(), bytes, bytes + fits);
    return fits;
  }
  void cut(uint64_t size) override {
    ++file_.cuts;
    file_.bytes.resize(size_t(size));
  }

 private:
  MemoryFile& file_;
};

// The folder the recorder sees: the names that are taken, the files it created.
struct Folder {
  std::set<std::string> taken;
  bool refuses = false;  // nothing can be created
  std::map<std::string, MemoryFile> files;
  uint64_t room = UINT64_MAX;
  std::vector<std::string> messages;
};

// A stand-in plugin that counts its calls and answers with fixed values.
struct FakePlugin {
  int calls = 0;
  std::vector<uint32_t> walked;  // the addresses of the lists it was given
};
FakePlugin fake;
int32_t GPU_CALL fake_init() { return ++fake.calls, 0; }
int32_t GPU_CALL fake_shutdown() { return ++fake.calls, 0; }
void GPU_CALL fake_write(uint32_t) { ++fake.calls; }
uint32_t GPU_CALL fake_read_data() { return ++fake.calls, 0x11112222u; }
uint32_t GPU_CALL fake_read_status() { return ++fake.calls, 0x14802000u; }
uint32_t GPU_CALL fake_get_mode() { return ++fake.calls, 2u; }
int32_t GPU_CALL fake_dma(uint32_t*, uint32_t address) { return ++fake.calls, fake.walked.push_back(address), 0; }
void GPU_CALL fake_lace() { ++fake.calls; }
constexpr PluginExports kFake = {.init = fake_init,
                                 .shutdown = fake_shutdown,
                                 .writeData = fake_write,
                                 .writeStatus = fake_write,
                                 .readData = fake_read_data,
                                 .readStatus = fake_read_status,
                                 .dmaChain = fake_dma,
                                 .getMode = fake_get_mode,
                                 .setMode = fake_write,
                                 .updateLace = fake_lace};

recorder::Services services(Folder& folder, uint8_t* modifiers = nullptr) {
  recorder::Services s;
  s.createNew = [&folder](const std::string& name) -> std::unique_ptr<trace::Sink> {
    if (folder.refuses || !folder.taken.insert(name).second) return nullptr;
    MemoryFile& file = folder.files[name];
    file.room = folder.room;
    return std::make_unique<MemorySink>(file);
  };
  s.remove = [&folder](const std::string& name) {
    folder.files.erase(name);
    folder.taken.erase(name);
  };
  s.message = [&folder](const std::string& text) { folder.messages.push_back(text); };
  s.modifiers = [modifiers] { return modifiers ? *modifiers : uint8_t(0); };
  return s;
}

// A small recording taken apart whole: its records, and the payload bytes of each.
struct Parsed {
  std::vector<trace::Record> records;
  std::vector<std::vector<uint8_t>> payloads;
  const uint8_t* bytes(size_t i) const { return payloads[i].data(); }
};

Parsed parsed(const std::vector<uint8_t>& bytes) {
  Parsed t;
  trace::Reader reader;
  reader.open(bytes.data(), bytes.size());
  std::string error;
  EXPECT_TRUE(reader.check(error)) << error;
  for (trace::Record r; reader.next(r);) {
    std::vector<uint8_t> payload;
    if (r.type == trace::Type::RamWrite) {
      payload.resize(r.count);
      reader.bytes(payload.data(), r.count);
    }
    t.records.push_back(r);
    t.payloads.push_back(std::move(payload));
  }
  EXPECT_EQ(reader.error(), "");
  return t;
}

// A checked reader over bytes that outlive it.
void open_checked(trace::Reader& reader, const std::vector<uint8_t>& bytes) {
  reader.open(bytes.data(), bytes.size());
  std::string error;
  EXPECT_TRUE(reader.check(error)) << error;
}

bool same_traffic(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, std::string& difference) {
  trace::Reader ra, rb;
  open_checked(ra, a);
  open_checked(rb, b);
  return recorder::same_traffic(ra, rb, difference);
}

// The recorder the ReplayApi trampolines forward to.
recorder::Recorder* current = nullptr;
void GPU_CALL rec_write_data(uint32_t w) { current->write_data(w); }
uint32_t GPU_CALL rec_read_data() { return current->read_data(); }
void GPU_CALL rec_write_status(uint32_t w) { current->write_status(w); }
uint32_t GPU_CALL rec_read_status() { return current->read_status(); }
uint32_t GPU_CALL rec_get_mode() { return current->get_mode(); }
void GPU_CALL rec_set_mode(uint32_t m) { current->set_mode(m); }
int32_t GPU_CALL rec_dma(uint32_t* ram, uint32_t a) { return current->dma_chain(ram, a); }
void GPU_CALL rec_lace() { current->update_lace(); }

ReplayApi through_recorder(recorder::Recorder& r, void (*keyDown)(uint32_t), void (*modifiers)(uint8_t)) {
  current = &r;
  ReplayApi api{};
  api.writeData = rec_write_data;
  api.readData = rec_read_data;
  api.writeStatus = rec_write_status;
  api.readStatus = rec_read_status;
  api.getMode = rec_get_mode;
  api.setMode = rec_set_mode;
  api.dmaChain = rec_dma;
  api.updateLace = rec_lace;
  api.keyDown = keyDown;
  api.modifiers = modifiers;
  return api;
}

// The demo fixture's bytes.
std::vector<uint8_t> demo() {
  std::ifstream in(LUMEVO_DEMO_TRACE, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

ReplayStats replay_bytes(const std::vector<uint8_t>& bytes, const ReplayApi& api) {
  trace::Reader reader;
  open_checked(reader, bytes);
  return replay(reader, api);
}

TEST(RecorderNumbering, TakesTheFirstFreeNameAndNeverAnotherOne) {
  struct Case {
    const char* what;
    std::set<std::string> taken;
    const char* chosen;
  };
  const Case cases[] = {
      {"an empty folder", {}, "lumevo-0001.trace"},
      {"the first two taken", {"lumevo-0001.trace", "lumevo-0002.trace"}, "lumevo-0003.trace"},
      {"a gap", {"lumevo-0001.trace", "lumevo-0003.trace"}, "lumevo-0002.trace"},
      {"all but the last", {}, "lumevo-9999.trace"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    folder.taken = c.taken;
    if (std::string(c.chosen) == "lumevo-9999.trace")
      for (uint32_t n = 1; n < recorder::kLastNumber; ++n) folder.taken.insert(recorder::trace_name(n));
    recorder::Recorder r(kFake, services(folder));
    EXPECT_EQ(r.init(), 0);
    EXPECT_TRUE(r.recording());
    EXPECT_EQ(r.name(), c.chosen);
    ASSERT_EQ(folder.files.size(), 1u);
    EXPECT_EQ(folder.files.begin()->first, c.chosen);
    EXPECT_TRUE(folder.messages.empty());
    r.shutdown();
    EXPECT_EQ(parsed(folder.files.begin()->second.bytes).records.size(), 0u);
  }
}

// LUMEVO_TRACE_LIMIT as a user may write it: decimal digits are a size in bytes, and
// anything else stops the recording before it starts, with one message naming the value,
// while the plugin gets every call.
TEST(RecorderLimit, OnlyDigitsAreASizeAndAnythingElseStopsTheRecordingBeforeItStarts) {
  struct Case {
    const char* text;
    bool size;
    uint64_t bytes;
  };
  const Case cases[] = {
      {"5000", true, 5000},
      {"0100", true, 100},
      {"18446744073709551615", true, UINT64_MAX},
      {"100k", false, 0},
      {"abc", false, 0},
      {"-5", false, 0},
      {"+5000", false, 0},
      {"", false, 0},
      {" 5000", false, 0},
      {"5000 ", false, 0},
      {"5 000", false, 0},
      {"0x1000", false, 0},
      {"5e3", false, 0},
      {"18446744073709551616", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    uint64_t bytes = 7;
    EXPECT_EQ(recorder::parse_limit(c.text, bytes), c.size);
    EXPECT_EQ(bytes, c.size ? c.bytes : 7u);

    Folder folder;
    fake = {};
    recorder::Services s = services(folder);
    s.limit = c.text;
    recorder::Recorder r(kFake, s);
    EXPECT_EQ(r.init(), 0);
    EXPECT_EQ(r.recording(), c.size);
    r.write_status(0x08000001u);
    EXPECT_EQ(r.read_status(), 0x14802000u);
    r.update_lace();
    r.shutdown();
    EXPECT_EQ(fake.calls, 5);
    if (c.size) {
      EXPECT_TRUE(folder.messages.empty());
      ASSERT_EQ(folder.files.size(), 1u);
      EXPECT_EQ(parsed(folder.files.begin()->second.bytes).records.size(), 3u);
      continue;
    }
    EXPECT_TRUE(folder.files.empty());
    ASSERT_EQ(folder.messages.size(), 1u);
    EXPECT_EQ(folder.messages[0].find(std::string("Lumevo could not start recording: LUMEVO_TRACE_LIMIT is \"") +
                                      c.text + "\", not a size in bytes"),
              0u)
        << folder.messages[0];
  }
}

// A list's words, placed in a RAM image, recorded and walked again from the recording alone.
TEST(RecorderLists, TheWalkedWordsAreRecordedAndWalkAlike) {
  using display_list::kRamWords;
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> words;  // word index, words there
    uint32_t address;
    size_t ramWrites;
  };
  const Case cases[] = {
      {"two nodes and the end marker",
       {{0x100, {0x02000200u, 0x60FF0000u, 0x00100010u}}, {0x80, {0x01FFFFFFu, 0xE1000005u}}},
       0x400,
       2},
      {"a node wrapping at the end of the image",
       {{kRamWords - 2, {0x04FFFFFFu, 0x02123456u, 0x00000000u}}, {0, {0x00100010u, 0xE1000001u}}},
       (kRamWords - 2) * 4,
       2},
      {"a node linked to itself", {{0x40, {0x01000100u, 0xE1000002u}}}, 0x100, 1},
      {"a mirrored address", {{0x10, {0x01FFFFFFu, 0xE1000003u}}}, 0x00A00040u, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> ram(kRamWords, 0xDEADBEEFu);
    for (const auto& [at, words] : c.words)
      for (size_t i = 0; i < words.size(); ++i) ram[(at + i) % kRamWords] = words[i];
    Folder folder;
    fake = {};
    recorder::Recorder r(kFake, services(folder));
    r.init();
    r.dma_chain(ram.data(), c.address);
    r.shutdown();
    EXPECT_EQ(fake.walked, std::vector<uint32_t>{c.address});

    const Parsed t = parsed(folder.files.begin()->second.bytes);
    ASSERT_EQ(t.records.size(), c.ramWrites + 1);
    EXPECT_EQ(t.records.back().type, trace::Type::DmaChain);
    std::vector<uint32_t> replayed(kRamWords, 0);
    for (size_t i = 0; i < c.ramWrites; ++i) {
      ASSERT_EQ(t.records[i].type, trace::Type::RamWrite);
      std::memcpy(reinterpret_cast<uint8_t*>(replayed.data()) + t.records[i].value, t.bytes(i),
                  t.records[i].count);
    }
    const auto walk = [&](const std::vector<uint32_t>& image) {
      std::vector<uint32_t> seen;
      display_list::walk(image.data(), c.address, [&](const display_list::Node& node) {
        for (uint32_t i = 0; i <= node.count; ++i) seen.push_back(image[display_list::word_after(node.header, i)]);
      });
      return seen;
    };
    EXPECT_EQ(walk(replayed), walk(ram));
  }
}

TEST(RecorderKeys, KeysTheHostWindowGetsAreRecordedWithTheModifiersBeforeTheNextCall) {
  Folder folder;
  uint8_t held = 0;
  recorder::Recorder r(kFake, services(folder, &held));
  r.init();
  r.write_data(0xE1000001u);
  r.key_down(uint32_t(PLAT_VK_F8));
  r.key_down('A');  // not one of the plugin's keys
  held = trace::kShift;
  r.key_down(uint32_t(PLAT_VK_F5));
  r.write_data(0xE1000002u);
  r.update_lace();
  held = trace::kShift | trace::kCtrl;
  r.update_lace();
  r.shutdown();
  const Parsed t = parsed(folder.files.begin()->second.bytes);
  const std::vector<std::pair<trace::Type, uint32_t>> expected = {
      {trace::Type::Gp0Word, 0xE1000001u},
      {trace::Type::KeyDown, uint32_t(PLAT_VK_F8)},
      {trace::Type::Modifiers, trace::kShift},
      {trace::Type::KeyDown, uint32_t(PLAT_VK_F5)},
      {trace::Type::Gp0Word, 0xE1000002u},
      {trace::Type::VBlank, 0},
      {trace::Type::Modifiers, trace::kShift | trace::kCtrl},
      {trace::Type::VBlank, 0},
  };
  std::vector<std::pair<trace::Type, uint32_t>> got;
  for (const trace::Record& rec : t.records) got.push_back({rec.type, rec.value});
  EXPECT_EQ(got, expected);
}

// What the comparison of two traces lets differ (how GP0 words and RAM were written,
// repeated modifier states) and what it does not.
TEST(RecorderCompare, SameTrafficHowEverWritten) {
  const uint32_t node[3] = {0x02FFFFFFu, 0xE1000001u, 0xE2000002u};
  const auto base = [&](trace::Writer& w) {
    w.gp0(std::vector<uint32_t>{0xE3000000u, 0xE4000000u});
    w.ram_write(0x100, node, sizeof node);
    w.dma_chain(0x100);
    w.key_down(0x77);
  };
  struct Case {
    const char* what;
    void (*other)(trace::Writer&, const uint32_t*);
    const char* difference;  // the first one, "" for the same traffic
  };
  const Case cases[] = {
      {"GP0 words one a record, the RAM in two writes and with more around it",
       [](trace::Writer& w, const uint32_t* n) {
         w.gp0(0xE3000000u);
         w.gp0(0xE4000000u);
         const uint32_t more[2] = {0x12345678u, n[0]};
         w.ram_write(0xFC, more, sizeof more);
         w.ram_write(0x104, n + 1, 8);
         w.modifiers(0);
         w.dma_chain(0x100);
         w.key_down(0x77);
       },
       ""},
      {"another GP0 word",
       [](trace::Writer& w, const uint32_t* n) {
         w.gp0(std::vector<uint32_t>{0xE3000000u, 0xE4000001u});
         w.ram_write(0x100, n, 12);
         w.dma_chain(0x100);
         w.key_down(0x77);
       },
       "call 1: GP0 word 0xe4000000 against GP0 word 0xe4000001"},
      {"another word walked",
       [](trace::Writer& w, const uint32_t* n) {
         w.gp0(std::vector<uint32_t>{0xE3000000u, 0xE4000000u});
         const uint32_t changed[3] = {n[0], n[1], 0xE2000003u};
         w.ram_write(0x100, changed, 12);
         w.dma_chain(0x100);
         w.key_down(0x77);
       },
       "call 5: word 0xe2000002 walked by the display list against word 0xe2000003 walked by the display list"},
      {"the key missing",
       [](trace::Writer& w, const uint32_t* n) {
         w.gp0(std::vector<uint32_t>{0xE3000000u, 0xE4000000u});
         w.ram_write(0x100, n, 12);
         w.dma_chain(0x100);
       },
       "call 6: key down 0x00000077 against the end"},
  };
  trace::Writer a;
  base(a);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    trace::Writer b;
    c.other(b, node);
    std::string difference;
    EXPECT_EQ(same_traffic(a.bytes(), b.bytes(), difference), !*c.difference);
    EXPECT_EQ(difference, c.difference);
  }
}

// The demo played through the recorder on a stand-in plugin: every call arrives whether or
// not the recording goes on, and a recording that stops leaves the calls before it, whole,
// and one message.
TEST(RecorderFailures, TheGameGoesOnWithAValidShorterTraceAndOneMessage) {
  const std::vector<uint8_t> original = demo();
  const auto record = [&](Folder& folder, uint64_t limit) {
    fake = {};
    recorder::Services s = services(folder);
    if (limit != UINT64_MAX) s.limit = std::to_string(limit);
    recorder::Recorder r(kFake, s);
    r.init();
    replay_bytes(original, through_recorder(r, [](uint32_t) {}, [](uint8_t) {}));
    r.shutdown();
    return fake.calls;
  };
  Folder full;
  const int allCalls = record(full, UINT64_MAX);
  ASSERT_TRUE(full.messages.empty());
  const std::vector<uint8_t> whole = full.files.begin()->second.bytes;

  struct Case {
    const char* what;
    bool refuses;
    uint64_t room, limit;
    const char* says;
    bool leavesFile;
  };
  const Case cases[] = {
      {"nothing can be created", true, UINT64_MAX, UINT64_MAX, "could not start recording", false},
      {"a size limit mid-run", false, UINT64_MAX, whole.size() / 2, "size limit", true},
      {"a write error mid-run", false, whole.size() / 3, UINT64_MAX, "could not be written", true},
      {"a write error in the header", false, 7, UINT64_MAX, "could not be written", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder folder;
    folder.refuses = c.refuses;
    folder.room = c.room;
    EXPECT_EQ(record(folder, c.limit), allCalls);
    ASSERT_EQ(folder.messages.size(), 1u);
    EXPECT_NE(folder.messages[0].find(c.says), std::string::npos) << folder.messages[0];
    if (!c.leavesFile) {
      EXPECT_TRUE(folder.files.empty());
      continue;
    }
    const std::vector<uint8_t>& cut = folder.files.begin()->second.bytes;
    EXPECT_LE(cut.size(), std::min(c.room, c.limit));
    // A prefix of the whole recording, ending between two records.
    ASSERT_LT(cut.size(), whole.size());
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
    parsed(cut);
  }
}

// The demo played through the recorder into the plugin on the simulated platform, then its
// recording played into a fresh plugin: the same traffic, and every read as the plugin
// answered it. (The pictures of the round trip are compared through the DLLs under Wine.)
PlatWindow demoWindow = nullptr;
recorder::Recorder* keysTo = nullptr;

void start_plugin() {
  SIM_Reset();
  ASSERT_TRUE(write_settings(replay_settings(false, true)));
  demoWindow = SIM_CreateWindow("Lumevo replay", PLAT_WS_OVERLAPPEDWINDOW | PLAT_WS_VISIBLE, 0, 0, 660, 520);
  ASSERT_EQ(GPUinit(), 0);
  ASSERT_EQ(GPUopen(demoWindow), 0);
}

void send_key(uint32_t key) {
  if (keysTo) keysTo->key_down(key);
  SIM_SendMessage(demoWindow, PLAT_WM_KEYDOWN, key, 0);
}
void hold_modifiers(uint8_t bits) {
  SIM_SetKeyDown(PLAT_VK_SHIFT, bits & trace::kShift);
  SIM_SetKeyDown(PLAT_VK_CONTROL, bits & trace::kCtrl);
}

int32_t GPU_CALL already_open() { return 0; }

// The test's own current folder, where the plugin writes its snapshots, removed after it.
struct PrivateCurrentFolder {
  const fs::path work = private_folder();
  const fs::path home = fs::current_path();
  PrivateCurrentFolder() {
    fs::remove_all(work);
    fs::create_directories(work);
    fs::current_path(work);
  }
  ~PrivateCurrentFolder() {
    fs::current_path(home);
    fs::remove_all(work);
  }
};

// The demo played through a recorder with these services into the plugin, which is opened
// and closed around the recording, as the host would have; what that replay saw.
ReplayStats record_demo(const std::vector<uint8_t>& original, recorder::Services s) {
  PluginExports plugin = linked_exports();
  plugin.init = plugin.shutdown = already_open;
  s.modifiers = recorder::held_modifiers;
  recorder::Recorder r(plugin, s);
  start_plugin();
  r.init();
  keysTo = &r;
  const ReplayStats played = replay_bytes(original, through_recorder(r, send_key, hold_modifiers));
  keysTo = nullptr;
  r.shutdown();
  GPUclose();
  GPUshutdown();
  return played;
}

// A recording played straight into a fresh plugin.
ReplayStats play_recording(const std::vector<uint8_t>& recorded) {
  start_plugin();
  const ReplayApi direct{linked_exports(), send_key, hold_modifiers, nullptr, nullptr};
  const ReplayStats played = replay_bytes(recorded, direct);
  GPUclose();
  GPUshutdown();
  return played;
}

TEST(RecorderRoundTrip, TheDemoRecordedPlaysAsTheOriginal) {
  const std::vector<uint8_t> original = demo();
  const PrivateCurrentFolder here;
  Folder folder;
  EXPECT_EQ(record_demo(original, services(folder)).mismatches, 0u);

  const std::vector<uint8_t>& recorded = folder.files.begin()->second.bytes;
  std::string difference;
  EXPECT_TRUE(same_traffic(original, recorded, difference)) << difference;
  EXPECT_EQ(play_recording(recorded).mismatches, 0u);
}

// Where each call's records end in a recording: after every record but a RAM write or a
// modifier state, which lead into the record of their call. Each end with the vertical
// blanks up to it, the header's first.
struct GroupEnd {
  uint64_t end, frames;
};
std::vector<GroupEnd> group_ends(const std::vector<uint8_t>& bytes) {
  trace::Reader reader;
  open_checked(reader, bytes);
  std::vector<GroupEnd> ends = {{trace::kHeaderBytes, 0}};
  uint64_t at = trace::kHeaderBytes, frames = 0;
  for (trace::Record r; reader.next(r);) {
    switch (r.type) {
      case trace::Type::Gp0Words: at += 5 + 4ull * r.count; break;
      case trace::Type::RamWrite: at += 9 + uint64_t(r.count); break;
      case trace::Type::VBlank: at += 1, ++frames; break;
      case trace::Type::Modifiers: at += 2; break;
      default: at += 5; break;
    }
    if (r.type != trace::Type::RamWrite && r.type != trace::Type::Modifiers) ends.push_back({at, frames});
  }
  EXPECT_EQ(at, bytes.size());
  return ends;
}

// The demo played through the recorder into the plugin, with a size limit and a disk that
// takes `room` bytes of the file: wherever the recording stops, the file left holds every
// whole call that fitted, passes lumevo_trace info's reading, replays through the plugin
// with every read as recorded, and holds the frames its message names. A limit below the
// header's 16 bytes, or a disk without room for the header, leaves no file at all; and the
// game goes on throughout.
TEST(RecorderStops, TheFileLeftHoldsEveryWholeCallThatFittedAndTheFramesTheMessageNames) {
  const std::vector<uint8_t> original = demo();
  const PrivateCurrentFolder here;
  const auto record = [&](Folder& folder, uint64_t limit) {
    recorder::Services s = services(folder);
    if (limit != UINT64_MAX) s.limit = std::to_string(limit);
    return record_demo(original, s);
  };
  Folder all;
  record(all, UINT64_MAX);
  ASSERT_TRUE(all.messages.empty());
  const std::vector<uint8_t> whole = all.files.begin()->second.bytes;
  const std::vector<GroupEnd> ends = group_ends(whole);

  // The demo's first call is a status read and its sixth a GP0 run of 14960 bytes; two
  // vertical blanks end at byte 15707.
  struct Case {
    uint64_t limit, room;
    const char* says;
  };
  const Case cases[] = {
      {0, UINT64_MAX, "could not start recording: LUMEVO_TRACE_LIMIT is \"0\", less than the 16 bytes"},
      {1, UINT64_MAX, "could not start recording: LUMEVO_TRACE_LIMIT is \"1\", less than the 16 bytes"},
      {15, UINT64_MAX, "could not start recording: LUMEVO_TRACE_LIMIT is \"15\", less than the 16 bytes"},
      {16, UINT64_MAX, "stopped recording: the trace reached its size limit of 16 bytes"},
      {17, UINT64_MAX, "stopped recording: the trace reached its size limit of 17 bytes"},
      {5000, UINT64_MAX, "stopped recording: the trace reached its size limit of 5000 bytes"},
      {15707, UINT64_MAX, "stopped recording: the trace reached its size limit of 15707 bytes"},
      {whole.size() / 2, UINT64_MAX, "stopped recording: the trace reached its size limit"},
      {UINT64_MAX, 0, "could not start recording: lumevo-0001.trace could not be written"},
      {UINT64_MAX, 15, "could not start recording: lumevo-0001.trace could not be written"},
      {UINT64_MAX, 16, "stopped recording: the trace could not be written"},
      {UINT64_MAX, 8192, "stopped recording: the trace could not be written"},
      {UINT64_MAX, 49152, "stopped recording: the trace could not be written"},
      {UINT64_MAX, whole.size() / 3, "stopped recording: the trace could not be written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", room " + std::to_string(c.room));
    Folder folder;
    folder.room = c.room;
    const ReplayStats played = record(folder, c.limit);
    EXPECT_EQ(played.frames, 249u);
    EXPECT_EQ(played.mismatches, 0u);
    ASSERT_EQ(folder.messages.size(), 1u);
    const std::string& said = folder.messages[0];
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
    if (std::min(c.limit, c.room) < trace::kHeaderBytes) {
      EXPECT_TRUE(folder.files.empty());
      continue;
    }

    ASSERT_EQ(folder.files.size(), 1u);
    const std::vector<uint8_t>& left = folder.files.begin()->second.bytes;
    const GroupEnd fitted = *std::prev(std::upper_bound(
        ends.begin(), ends.end(), std::min(c.limit, c.room), [](uint64_t n, const GroupEnd& g) { return n < g.end; }));
    EXPECT_EQ(left.size(), fitted.end);
    EXPECT_TRUE(std::equal(left.begin(), left.end(), whole.begin()));
    EXPECT_NE(said.find("lumevo-0001.trace holds what was recorded until then: " + std::to_string(fitted.frames) +
                        (fitted.frames == 1 ? " frame." : " frames.")),
              std::string::npos)
        << said;

    const fs::path file = here.work / "left.trace";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(left.data()), std::streamsize(left.size()));
    }
    std::string summary, error;
    EXPECT_TRUE(trace::info(file.string(), summary, error)) << error;
    EXPECT_NE(summary.find("\nframes " + std::to_string(fitted.frames) + " (vertical blanks)\n"), std::string::npos)
        << summary;
    const ReplayStats replayed = play_recording(left);
    EXPECT_EQ(replayed.frames, fitted.frames);
    EXPECT_EQ(replayed.mismatches, 0u);
    EXPECT_EQ(replayed.error, "");
  }
}

}  // namespace
