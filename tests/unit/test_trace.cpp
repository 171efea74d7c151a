// The trace file format: every record type round trip, and damaged files of every kind
// ending in a one-line error that names the offset, all read through buffers of several
// sizes (down to one byte), so that records straddle every boundary between the pieces; and
// the streamed writer, whose file ends between whole groups of records at any limit or
// failed write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/unit/test_support.h"
#include "tools/replay/replay.h"
#include "tools/trace/info.h"
#include "tools/trace/trace.h"
#include "tools/trace/trace_stream.h"

namespace {

using trace::Type;

// A trace with one record of every type; the offsets where each record starts.
trace::Writer every_record(std::vector<size_t>* starts = nullptr) {
  trace::Writer w;
  const uint8_t ram[6] = {1, 2, 3, 4, 5, 6};
  auto mark = [&] {
    if (starts) starts->push_back(w.bytes().size());
  };
  mark(); w.gp0(0xE1000123u);
  mark(); w.gp0(std::vector<uint32_t>{0xA0000000u, 0x00000000u, 0x00010002u, 0x7FFF001Fu});
  mark(); w.gp1(0x08000001u);
  mark(); w.read_data(0x12345678u);
  mark(); w.read_status(0x74000000u);
  mark(); w.get_mode(2);
  mark(); w.set_mode(3);
  mark(); w.ram_write(0x1FFFFA, ram, 6);
  mark(); w.dma_chain(0x100);
  mark(); w.vblank();
  mark(); w.key_down(0x77);
  mark(); w.modifiers(trace::kShift | trace::kCtrl);
  return w;
}

// The buffer sizes every file is read through: a byte, sizes smaller than one record and
// than the whole fixture, and the tools' own.
const size_t kBuffers[] = {1, 3, 64, trace::Reader::kDefaultBufferBytes};

// A trace as the playing pass hands it out, each record with its payload.
struct Played {
  std::vector<trace::Record> records;
  std::vector<std::vector<uint32_t>> words;  // of each record (empty but for Gp0Words)
  std::vector<std::vector<uint8_t>> bytes;   // of each record (empty but for RamWrite)
};

// The checking pass over `file` in memory, and on success the playing pass.
bool read_all(const std::vector<uint8_t>& file, size_t buffer, Played& out, std::string& error) {
  trace::Reader reader(buffer);
  reader.open(file.data(), file.size());
  if (!reader.check(error)) return false;
  EXPECT_EQ(reader.checked_bytes(), file.size());
  trace::Record r;
  uint64_t blanks = 0;
  while (reader.next(r)) {
    blanks += r.type == Type::VBlank;
    out.records.push_back(r);
    out.words.emplace_back();
    out.bytes.emplace_back();
    if (r.type == Type::Gp0Words)
      for (uint32_t i = 0; i < r.count; ++i) out.words.back().push_back(reader.word());
    if (r.type == Type::RamWrite) {
      out.bytes.back().resize(r.count);
      reader.bytes(out.bytes.back().data(), r.count);
    }
  }
  // The checking pass knew the frames before the playing pass met them.
  EXPECT_EQ(reader.checked_frames(), blanks);
  error = reader.error();
  return error.empty();
}
bool check(const std::vector<uint8_t>& file, size_t buffer, std::string& error) {
  trace::Reader reader(buffer);
  reader.open(file.data(), file.size());
  return reader.check(error);
}

TEST(TraceFormat, EveryRecordRoundTrips) {
  const trace::Writer w = every_record();
  for (const size_t buffer : kBuffers) {
    SCOPED_TRACE(buffer);
    Played t;
    std::string error;
    ASSERT_TRUE(read_all(w.bytes(), buffer, t, error)) << error;
    ASSERT_EQ(t.records.size(), 12u);
    const Type types[] = {Type::Gp0Word, Type::Gp0Words, Type::Gp1Word, Type::ReadData, Type::ReadStatus, Type::GetMode,
                          Type::SetMode, Type::RamWrite, Type::DmaChain, Type::VBlank, Type::KeyDown, Type::Modifiers};
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(t.records[i].type, types[i]) << i;
    EXPECT_EQ(t.records[0].value, 0xE1000123u);
    EXPECT_EQ(t.records[1].count, 4u);
    EXPECT_EQ(t.words[1], (std::vector<uint32_t>{0xA0000000u, 0x00000000u, 0x00010002u, 0x7FFF001Fu}));
    EXPECT_EQ(t.records[2].value, 0x08000001u);
    EXPECT_EQ(t.records[3].value, 0x12345678u);
    EXPECT_EQ(t.records[6].value, 3u);
    EXPECT_EQ(t.records[7].value, 0x1FFFFAu);
    EXPECT_EQ(t.records[7].count, 6u);
    EXPECT_EQ(t.bytes[7], (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.records[10].value, 0x77u);
    EXPECT_EQ(t.records[11].value, uint32_t(trace::kShift | trace::kCtrl));
  }
}

TEST(TraceFormat, UnreadPayloadsAreSkipped) {
  // A player may leave a payload unread, or read part of it; the next record is still found.
  trace::Writer w;
  const uint8_t ram[100] = {9};
  w.gp0(std::vector<uint32_t>(50, 0x11111111u));
  w.ram_write(0, ram, sizeof ram);
  w.gp0(std::vector<uint32_t>{1, 2, 3});
  w.gp1(0x05000000u);
  for (const size_t buffer : kBuffers) {
    trace::Reader reader(buffer);
    reader.open(w.bytes().data(), w.bytes().size());
    std::string error;
    ASSERT_TRUE(reader.check(error)) << error;
    trace::Record r;
    ASSERT_TRUE(reader.next(r));
    ASSERT_TRUE(reader.next(r));
    uint8_t first[1];
    reader.bytes(first, 1);
    EXPECT_EQ(first[0], 9);
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(reader.word(), 1u);
    ASSERT_TRUE(reader.next(r));
    EXPECT_EQ(r.type, Type::Gp1Word) << buffer;
    EXPECT_EQ(r.value, 0x05000000u) << buffer;
    EXPECT_FALSE(reader.next(r));
    EXPECT_EQ(reader.error(), "") << buffer;
  }
}

TEST(TraceFormat, HeaderAloneIsAnEmptyTrace) {
  for (const size_t buffer : kBuffers) {
    Played t;
    std::string error;
    ASSERT_TRUE(read_all(trace::Writer().bytes(), buffer, t, error)) << error;
    EXPECT_TRUE(t.records.empty());
  }
}

TEST(TraceFormat, TruncationAnywhereIsReportedAtItsRecord) {
  std::vector<size_t> starts;
  const std::vector<uint8_t> full = every_record(&starts).bytes();
  for (const size_t buffer : kBuffers) {
    for (size_t cut = 0; cut < full.size(); ++cut) {
      std::vector<uint8_t> file(full.begin(), full.begin() + long(cut));
      std::string error;
      const bool boundary = cut >= trace::kHeaderBytes &&
                            (std::find(starts.begin(), starts.end(), cut) != starts.end());
      const bool ok = check(file, buffer, error);
      if (boundary) {
        EXPECT_TRUE(ok) << "a cut between records leaves a shorter, valid trace: " << error;
        continue;
      }
      ASSERT_FALSE(ok) << "cut at " << cut << ", buffer " << buffer;
      EXPECT_EQ(error.find('\n'), std::string::npos);
      // The error names the start of the record that was cut (or the header).
      size_t named = cut < trace::kHeaderBytes ? cut : 0;
      for (size_t s : starts)
        if (s < cut) named = s;
      EXPECT_NE(error.find("offset " + std::to_string(named) + ":"), std::string::npos)
          << cut << ", buffer " << buffer << ": " << error;
    }
  }
}

// A header alone with one byte changed, and a header followed by these bytes.
std::vector<uint8_t> header_with(size_t at, uint8_t value) {
  std::vector<uint8_t> b = trace::Writer().bytes();
  b.at(at) = value;
  return b;
}
std::vector<uint8_t> after_header(std::initializer_list<uint8_t> bytes) {
  std::vector<uint8_t> b = trace::Writer().bytes();
  b.insert(b.end(), bytes);
  return b;
}

TEST(TraceFormat, DamagedFilesGiveClearErrors) {
  const auto ram_write_past_the_image = [] {
    trace::Writer w;
    const uint8_t byte = 0;
    w.ram_write(0x200000 - 1, &byte, 1);
    auto b = w.bytes();
    b[21] = 2;  // count 2 at the image's last byte
    return b;
  };
  const auto unknown_modifier = [] {
    trace::Writer w;
    w.modifiers(4);
    return w.bytes();
  };
  const struct Case {
    const char* name;
    std::vector<uint8_t> file;
    const char* message;
  } cases[] = {
      {"signature", header_with(0, 'X'), "offset 0: not a Lumevo GPU trace"},
      {"version", header_with(8, 7), "offset 8: unsupported trace version 7"},
      {"reserved", header_with(13, 1), "offset 12: reserved header field"},
      {"unknown type", after_header({0x55}), "offset 16: unknown record type 85"},
      {"absurd word count", after_header({2, 0xFF, 0xFF, 0xFF, 0x7F}),
       "offset 16: word count 2147483647 exceeds the limit"},
      {"word count past the end", after_header({2, 0x00, 0x10, 0x00, 0x00, 1, 2, 3, 4}),
       "offset 16: record truncated (16384 bytes of words needed, 4 left)"},
      {"RAM bytes past the end", after_header({8, 0, 0, 0, 0, 9, 0, 0, 0, 1, 2}),
       "offset 16: record truncated (9 bytes of RAM needed, 2 left)"},
      {"RAM write past the image", ram_write_past_the_image(),
       "offset 16: RAM write of 2 bytes at 2097151 reaches past the 2 MiB RAM image"},
      {"empty RAM write past the image", after_header({8, 1, 0, 0x20, 0, 0, 0, 0, 0}),
       "offset 16: RAM write of 0 bytes at 2097153 reaches past the 2 MiB RAM image"},
      {"RAM write with a huge count", after_header({8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
       "offset 16: RAM write of 4294967295 bytes at 0 reaches past"},
      {"modifier bits", unknown_modifier(), "offset 16: unknown modifier bits 4"},
  };
  for (const Case& c : cases) {
    for (const size_t buffer : kBuffers) {
      std::string error;
      EXPECT_FALSE(check(c.file, buffer, error)) << c.name;
      EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ", buffer " << buffer << ": " << error;
      EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
    }
  }
}

TEST(TraceFormat, RecordsAtTheLimitsAreAccepted) {
  const auto ram_write = [](uint32_t address, uint32_t count) {
    trace::Writer w;
    const std::vector<uint8_t> bytes(count, 0xAB);
    w.ram_write(address, bytes.data(), count);
    return w.bytes();
  };
  const struct Case {
    const char* name;
    std::vector<uint8_t> file;
    uint32_t count;
  } cases[] = {
      {"an empty RAM write at the image's end", ram_write(trace::kRamBytes, 0), 0},
      {"a RAM write up to the image's end", ram_write(trace::kRamBytes - 3, 3), 3},
      {"the whole image", ram_write(0, trace::kRamBytes), trace::kRamBytes},
      {"the most words in one record",
       [] {
         trace::Writer w;
         w.gp0(std::vector<uint32_t>(trace::kMaxWordsPerRecord, 0xE1000000u));
         return w.bytes();
       }(),
       trace::kMaxWordsPerRecord},
  };
  for (const Case& c : cases) {
    Played t;
    std::string error;
    ASSERT_TRUE(read_all(c.file, 64, t, error)) << c.name << ": " << error;
    ASSERT_EQ(t.records.size(), 1u) << c.name;
    EXPECT_EQ(t.records[0].count, c.count) << c.name;
  }
}

TEST(TraceFormat, MissingFileIsReported) {
  trace::Reader reader;
  std::string error;
  EXPECT_FALSE(reader.open("no/such/trace.lmv", error));
  EXPECT_NE(error.find("cannot open no/such/trace.lmv"), std::string::npos);
}

// A file on disk, read in pieces of 64 bytes.
class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "t.trace").string();
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  const std::filesystem::path folder_ = private_folder();
  std::string path_;
};

TEST_F(TraceFile, IsCheckedAndPlayedInPieces) {
  std::vector<size_t> starts;
  const trace::Writer w = every_record(&starts);
  ASSERT_TRUE(w.save(path_));
  trace::Reader reader(64);
  std::string error;
  ASSERT_TRUE(reader.open(path_, error)) << error;
  ASSERT_TRUE(reader.check(error)) << error;
  EXPECT_EQ(reader.checked_bytes(), w.bytes().size());
  trace::Record r;
  size_t records = 0;
  std::vector<uint32_t> words;
  while (reader.next(r)) {
    ++records;
    if (r.type == Type::Gp0Words)
      for (uint32_t i = 0; i < r.count; ++i) words.push_back(reader.word());
  }
  EXPECT_EQ(reader.error(), "");
  EXPECT_EQ(records, 12u);
  EXPECT_EQ(words, (std::vector<uint32_t>{0xA0000000u, 0x00000000u, 0x00010002u, 0x7FFF001Fu}));
}

// Moving the file to where the reader stands, at any point of the play (between records and
// inside a payload, with part of a piece unread), changes nothing it hands out: the file's
// place is computed from the reader's own state alone, as after that state was put back.
TEST_F(TraceFile, RepositionPutsTheFileWhereTheReaderStands) {
  const trace::Writer w = every_record();
  ASSERT_TRUE(w.save(path_));
  for (const size_t buffer : kBuffers) {
    trace::Reader reader(buffer);
    std::string error;
    ASSERT_TRUE(reader.open(path_, error) && reader.check(error)) << error;
    trace::Record r;
    std::vector<uint32_t> words;
    std::vector<uint8_t> ram;
    size_t records = 0;
    while (reader.next(r)) {
      ++records;
      ASSERT_TRUE(reader.reposition());
      for (uint32_t i = 0; r.type == Type::Gp0Words && i < r.count; ++i) {
        words.push_back(reader.word());
        ASSERT_TRUE(reader.reposition());
      }
      for (uint32_t i = 0; r.type == Type::RamWrite && i < r.count; ++i) {
        ram.push_back(0);
        reader.bytes(&ram.back(), 1);
        ASSERT_TRUE(reader.reposition());
      }
    }
    EXPECT_EQ(reader.error(), "") << "buffer " << buffer;
    EXPECT_EQ(records, 12u) << "buffer " << buffer;
    EXPECT_EQ(words, (std::vector<uint32_t>{0xA0000000u, 0x00000000u, 0x00010002u, 0x7FFF001Fu}));
    EXPECT_EQ(ram, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  }
  trace::Reader memory(3);
  memory.open(w.bytes().data(), w.bytes().size());
  EXPECT_TRUE(memory.reposition()) << "bytes in memory have no file to move";
}

TEST_F(TraceFile, CutBetweenTheTwoPassesEndsThePlayInOneLine) {
  // The file shrinks after its check, inside the RAM write's bytes: the play stops there.
  std::vector<size_t> starts;
  const trace::Writer w = every_record(&starts);
  ASSERT_TRUE(w.save(path_));
  trace::Reader reader(64);
  std::string error;
  ASSERT_TRUE(reader.open(path_, error) && reader.check(error)) << error;
  std::filesystem::resize_file(path_, starts[7] + 9 + 2);
  trace::Record r;
  uint8_t ram[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  while (reader.next(r))
    if (r.type == Type::RamWrite) reader.bytes(ram, r.count);
  EXPECT_EQ(reader.error(), "trace: offset " + std::to_string(starts[7]) +
                                ": record truncated (6 bytes of RAM needed, 2 left)");
  EXPECT_EQ(ram[1], 2);
  EXPECT_EQ(ram[2], 0) << "the bytes the file no longer holds read as zeros";
}

// The replay on a long trace through a small buffer: every blank, word and RAM byte arrives,
// in order, however the records fall across the pieces. 2^24 + 1 blanks, a trace of over
// 16 MiB: the replay once held a record for each in memory, which the 32-bit host could not
// (this program runs in the Windows build too).
namespace fake {
uint64_t blanks = 0, words = 0, lists = 0;
uint32_t lastWord = 0;
bool listSeen = true;
void GPU_CALL write_data(uint32_t w) {
  ++words;
  lastWord = w;
}
uint32_t GPU_CALL read_zero() { return 0; }
void GPU_CALL write_status(uint32_t) {}
void GPU_CALL set_mode(uint32_t) {}
int32_t GPU_CALL dma_chain(uint32_t* ram, uint32_t address) {
  ++lists;
  // The node the trace wrote just before: its words are the list's number.
  listSeen = listSeen && ram[address / 4] == uint32_t(lists) && ram[address / 4 + 1] == ~uint32_t(lists);
  return 0;
}
void GPU_CALL update_lace() { ++blanks; }
}  // namespace fake

TEST(TraceReplay, LongTraceThroughASmallBufferPlaysEveryRecord) {
  constexpr uint32_t kBlanks = (1u << 24) + 1;
  trace::Writer w;
  for (uint32_t i = 1; i <= kBlanks; ++i) {
    w.vblank();
    if (i % 1000 == 0) {
      const uint32_t node[2] = {i / 1000, ~(i / 1000)};
      w.ram_write(0x1000 + 8 * (i % 7), node, sizeof node);
      w.dma_chain(0x1000 + 8 * (i % 7));
      w.gp0(std::vector<uint32_t>(i % 37, i));
    }
  }
  trace::Reader reader(64);
  reader.open(w.bytes().data(), w.bytes().size());
  std::string error;
  ASSERT_TRUE(reader.check(error)) << error;
  EXPECT_EQ(reader.checked_frames(), kBlanks);
  ReplayApi api{};
  api.writeData = fake::write_data;
  api.readData = api.readStatus = api.getMode = fake::read_zero;
  api.writeStatus = fake::write_status;
  api.setMode = fake::set_mode;
  api.dmaChain = fake::dma_chain;
  api.updateLace = fake::update_lace;
  const ReplayStats s = replay(reader, api);
  EXPECT_EQ(s.error, "");
  EXPECT_EQ(s.frames, kBlanks);
  EXPECT_EQ(fake::blanks, kBlanks);
  EXPECT_EQ(fake::lists, kBlanks / 1000);
  EXPECT_TRUE(fake::listSeen);
  uint64_t words = 0;
  uint32_t lastWord = 0;
  for (uint32_t i = 1000; i <= kBlanks; i += 1000) {
    words += i % 37;
    if (i % 37) lastWord = i;
  }
  EXPECT_EQ(fake::words, words);
  EXPECT_EQ(fake::lastWord, lastWord);
}

}  // namespace

namespace {

TEST_F(TraceFile, InfoSummarisesTheRecording) {
  trace::Writer w;
  w.gp1(0x08000001u);                            // 320 wide, 15-bit, not interlaced
  w.gp1(0x07000000u | (256u << 10) | 16u);       // 240 lines
  w.gp1(0x05000000u | (8u << 10) | 4u);          // start (4, 8)
  w.gp0(0xE1000000u);
  w.gp0(std::vector<uint32_t>{0x20FF0000u, 0, 0x00100010u});  // a triangle cut between records
  w.gp0(std::vector<uint32_t>{0x00200000u, 0x00000000u,       // its last vertex; a dropped word
                              0xA0000000u, 0, 0x00030002u,    // an upload of 2 x 3 pixels:
                              0xE1000001u});                  // its first pixel word
  w.gp1(0x04000000u);                                         // the upload paused:
  w.gp0(0xE2000000u);                                         // a command
  w.gp1(0x04000002u);                                         // and resumed
  w.gp0(std::vector<uint32_t>{0xE3000000u, 0xE4000000u, 0xE5000000u});  // two pixel words, a command
  w.vblank();
  w.gp1(0x08000037u);  // 640 wide, double height, 24-bit, interlaced
  const uint8_t node[4] = {0xFF, 0xFF, 0xFF, 0x00};
  w.ram_write(0x100, node, sizeof node);
  w.dma_chain(0x100);
  w.read_status(0);
  w.vblank();
  w.vblank();
  w.key_down(0x77);
  ASSERT_TRUE(w.save(path_));

  std::string out, error;
  ASSERT_TRUE(trace::info(path_, out, error, 64)) << error;
  EXPECT_EQ(out, "trace " + path_ + "\n" +
                     "version 1\n"
                     "size " + std::to_string(w.bytes().size()) + " bytes\n"
                     "frames 3 (vertical blanks)\n"
                     "records by type:\n"
                     "  GP0 word                   2\n"
                     "  GP0 words                  3 (14 words on the data port in all)\n"
                     "  GP1 word                   6\n"
                     "  status read                1\n"
                     "  RAM write                  1 (4 bytes)\n"
                     "  display list               1\n"
                     "  vertical blank             3\n"
                     "  key down                   1\n"
                     "GP0 commands started on the data port, by command byte (the words of display lists are "
                     "not counted):\n"
                     "  0x20            1\n"
                     "  0xA0            1\n"
                     "  0xE1            1\n"
                     "  0xE2            1\n"
                     "  0xE5            1\n"
                     "  image upload pixel words 3\n"
                     "  words the plugin drops 1\n"
                     "display mode at the first frame: start (4, 8), 320 x 240, 15-bit, not interlaced\n"
                     "display mode at the last frame: start (4, 8), 640 x 480 (double height), 24-bit, "
                     "interlaced\n");
}

// The host's transfer mode stops and resumes an upload as GP1 0x04 does: the word sent while
// it is stopped is a command, the words after it resumes are pixel words.
TEST_F(TraceFile, InfoFollowsTheTransferModeThroughAnUpload) {
  trace::Writer w;
  w.gp0(std::vector<uint32_t>{0xA0000000u, 0, 0x00030002u, 0xE1000001u});  // 2 x 3 pixels, the first two
  w.set_mode(0);
  w.gp0(0xE2000000u);
  w.set_mode(1);
  w.gp0(std::vector<uint32_t>{0xE3000000u, 0xE4000000u, 0xE5000000u});  // the last four pixels, a command
  ASSERT_TRUE(w.save(path_));
  std::string out, error;
  ASSERT_TRUE(trace::info(path_, out, error)) << error;
  EXPECT_NE(out.find("  0xE2            1\n  0xE5            1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("0xE1 "), std::string::npos) << out;
  EXPECT_NE(out.find("image upload pixel words 3\n"), std::string::npos) << out;
}

// A path of any length is printed whole.
TEST_F(TraceFile, InfoNamesALongPathWhole) {
  const std::string path = (folder_ / (std::string(240, 'n') + ".trace")).string();
  ASSERT_TRUE(trace::Writer().save(path));
  std::string out, error;
  ASSERT_TRUE(trace::info(path, out, error)) << error;
  EXPECT_EQ(out.substr(0, out.find('\n')), "trace " + path);
}

TEST_F(TraceFile, InfoWithoutFramesOrDisplayCommands) {
  trace::Writer w;
  w.gp0(0xE1000000u);
  ASSERT_TRUE(w.save(path_));
  std::string out, error;
  ASSERT_TRUE(trace::info(path_, out, error)) << error;
  EXPECT_NE(out.find("frames 0 (vertical blanks)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\ndisplay mode: no frames\n"), std::string::npos) << out;

  trace::Writer blank;
  blank.vblank();
  ASSERT_TRUE(blank.save(path_));
  ASSERT_TRUE(trace::info(path_, out, error)) << error;
  EXPECT_NE(out.find("\ndisplay mode at the first frame: no display command before it\n"), std::string::npos) << out;
}

TEST_F(TraceFile, InfoRefusesADamagedFileWithTheReadersLine) {
  trace::Writer w;
  w.vblank();
  w.gp0(std::vector<uint32_t>{1, 2, 3});
  std::vector<uint8_t> bytes = w.bytes();
  bytes.pop_back();
  FILE* f = std::fopen(path_.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  ASSERT_EQ(std::fclose(f), 0);
  std::string out = "untouched", error;
  EXPECT_FALSE(trace::info(path_, out, error));
  EXPECT_EQ(error, "trace: offset 17: record truncated (12 bytes of words needed, 11 left)");
  EXPECT_EQ(out, "untouched");
  EXPECT_FALSE(trace::info("no/such/trace.lmv", out, error));
  EXPECT_EQ(error, "trace: cannot open no/such/trace.lmv");
}

// A file that takes `room` bytes, storing the first part of a write that does not fit.
class RoomSink : public trace::Sink {
 public:
  explicit RoomSink(uint64_t room) : room_(room) {}
  size_t write(const uint8_t* bytes, size_t count) override {
    const size_t fits = size_t(std::min<uint64_t>(count, room_ - file.size()));
    file.insert(file.end(), bytes, bytes + fits);
    return fits;
  }
  void cut(uint64_t size) override { file.resize(size_t(size)); }
  std::vector<uint8_t> file;

 private:
  uint64_t room_;
};

// Groups of records of several sizes, flushed after each vertical blank as a recording is:
// at every limit and every room of the file, the stream ends with the file holding exactly
// the groups that fitted whole (those of a piece that reached the file only in part among
// them) and knowing its frames.
TEST(TraceStream, TheFileEndsAfterTheLastWholeGroupThatFitted) {
  const uint8_t ram[7] = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<void (*)(trace::StreamWriter&, const uint8_t*)> groups = {
      [](trace::StreamWriter& w, const uint8_t*) { w.gp1(0x08000001u); },
      [](trace::StreamWriter& w, const uint8_t* bytes) {
        w.ram_write(0x100, bytes, 7);
        w.dma_chain(0x100);
      },
      [](trace::StreamWriter& w, const uint8_t*) { w.vblank(); },
      [](trace::StreamWriter& w, const uint8_t*) { w.gp0(std::vector<uint32_t>{1, 2, 3}); },
      [](trace::StreamWriter& w, const uint8_t*) { w.read_status(0x14802000u); },
      [](trace::StreamWriter& w, const uint8_t*) {
        w.modifiers(trace::kShift);
        w.vblank();
      },
      [](trace::StreamWriter& w, const uint8_t*) { w.key_down(0x77); },
  };
  // Where each group ends, and the frames up to it, the header's first.
  std::vector<std::pair<uint64_t, uint64_t>> ends = {{trace::kHeaderBytes, 0}};
  {
    RoomSink all(UINT64_MAX);
    trace::StreamWriter w(all, UINT64_MAX);
    ASSERT_EQ(w.commit(), trace::StreamWriter::Status::Ok);
    for (const auto& group : groups) {
      group(w, ram);
      ASSERT_EQ(w.commit(), trace::StreamWriter::Status::Ok);
      ends.push_back({w.size(), w.vblanks()});
    }
  }
  const uint64_t total = ends.back().first;
  for (uint64_t bound = trace::kHeaderBytes; bound <= total; ++bound) {
    for (const bool byLimit : {true, false}) {
      SCOPED_TRACE((byLimit ? "limit " : "room ") + std::to_string(bound));
      RoomSink sink(byLimit ? UINT64_MAX : bound);
      trace::StreamWriter w(sink, byLimit ? bound : UINT64_MAX);
      trace::StreamWriter::Status status = w.commit();
      if (status == trace::StreamWriter::Status::Ok) status = w.flush();
      for (size_t i = 0; i < groups.size() && status == trace::StreamWriter::Status::Ok; ++i) {
        groups[i](w, ram);
        status = w.commit();
        if (status == trace::StreamWriter::Status::Ok && w.vblanks() > ends[i].second) status = w.flush();
      }
      if (status == trace::StreamWriter::Status::Ok) status = w.flush();
      const auto fitted = *std::prev(std::upper_bound(ends.begin(), ends.end(), std::make_pair(bound, UINT64_MAX)));
      const trace::StreamWriter::Status expected = bound == total ? trace::StreamWriter::Status::Ok
                                                   : byLimit      ? trace::StreamWriter::Status::Limit
                                                                  : trace::StreamWriter::Status::WriteError;
      EXPECT_EQ(status, expected);
      EXPECT_EQ(sink.file.size(), fitted.first);
      EXPECT_EQ(w.size(), fitted.first);
      EXPECT_EQ(w.frames(), fitted.second);
      trace::Reader reader;
      reader.open(sink.file.data(), sink.file.size());
      std::string error;
      EXPECT_TRUE(reader.check(error)) << error;
      EXPECT_EQ(reader.checked_frames(), fitted.second);
    }
  }
}

}  // namespace
