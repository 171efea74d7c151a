// GPU dumps (.psxgpu): small hand-made dumps, one for each rule of the reader, played through
// the replay loop into a log of the plugin calls they make, each read through buffers of
// several sizes so that packets straddle every boundary between the pieces; a table of
// damaged dumps, each refused with its line and offset; the same small dump compressed with
// the zstd and xz tools (or, in a build without the libraries, refused with the way to
// decompress it); and the export of a trace, whose display lists become the words the
// plugin's walk takes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "tools/replay/replay.h"
#include "tools/trace/byte_stream.h"
#include "tools/trace/export.h"
#include "tools/trace/gpudump.h"
#include "tools/trace/info.h"
#include "tools/trace/trace.h"

namespace {

using gpudump::Packet;

// A dump built packet by packet.
struct Dump {
  std::vector<uint8_t> bytes;

  explicit Dump(gpudump::HeaderForm form = gpudump::HeaderForm::Standard) {
    const std::string text = form == gpudump::HeaderForm::Standard ? "PSXGPUDUMPv1r1" : "PSXGPUDUMPv1";
    bytes.assign(text.begin(), text.end());
    bytes.resize(form == gpudump::HeaderForm::Standard ? 16 : 14, 0);
  }
  Dump& word(uint32_t w) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
    return *this;
  }
  Dump& packet(uint8_t type, std::initializer_list<uint32_t> words) {
    word((uint32_t(type) << 24) | uint32_t(words.size()));
    for (uint32_t w : words) word(w);
    return *this;
  }
  Dump& packet(Packet type, std::initializer_list<uint32_t> words = {}) { return packet(uint8_t(type), words); }
  Dump& text(Packet type, const std::string& s) {
    const uint32_t words = uint32_t(s.size() / 4 + 1);
    word((uint32_t(type) << 24) | words);
    bytes.insert(bytes.end(), s.begin(), s.end());
    bytes.resize(bytes.size() + words * 4 - s.size(), 0);
    return *this;
  }
  Dump& begin() { return packet(Packet::TraceBegin); }
};

// The calls a replay makes, one string each: "D xxxxxxxx" data write, "S xxxxxxxx" status
// write, "L" vertical blank, "R" data read.
std::vector<std::string> calls;

void GPU_CALL write_data(uint32_t w) {
  char s[16];
  std::snprintf(s, sizeof s, "D %08x", unsigned(w));
  calls.push_back(s);
}
void GPU_CALL write_status(uint32_t w) {
  char s[16];
  std::snprintf(s, sizeof s, "S %08x", unsigned(w));
  calls.push_back(s);
}
uint32_t GPU_CALL read_data() {
  calls.push_back("R");
  return 0;
}
void GPU_CALL update_lace() { calls.push_back("L"); }

ReplayApi logging_api() {
  ReplayApi api{};
  api.writeData = write_data;
  api.writeStatus = write_status;
  api.readData = read_data;
  api.updateLace = update_lace;
  return api;
}

const size_t kBuffers[] = {1, 3, 64, gpudump::Reader::kDefaultBufferBytes};

// Checks and plays the dump in memory; the reader's error, "" when it played to its end.
std::string play(const std::vector<uint8_t>& bytes, size_t buffer, gpudump::Summary* summary = nullptr) {
  calls.clear();
  gpudump::Reader reader(buffer);
  reader.open(bytes.data(), bytes.size());
  std::string error;
  if (!reader.check(error)) return error;
  if (summary) *summary = reader.summary();
  const ReplayStats s = replay(reader, logging_api());
  EXPECT_EQ(s.frames, reader.checked_frames());
  return s.error;
}

std::vector<std::string> words(const char* prefix, std::initializer_list<uint32_t> ws) {
  std::vector<std::string> out;
  for (uint32_t w : ws) {
    char s[16];
    std::snprintf(s, sizeof s, "%s %08x", prefix, unsigned(w));
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct PlayCase {
  const char* name;
  std::vector<uint8_t> dump;
  std::vector<std::string> calls;
};

std::vector<PlayCase> play_cases() {
  const auto L = std::vector<std::string>{"L"};
  std::vector<PlayCase> cases;
  // A flat quad's five words in three port 0 packets, port 1 words between the pieces: the
  // words reach the ports in the file's order, the command whole.
  cases.push_back({"command split over packets",
                   Dump().begin()
                       .packet(Packet::Gp0, {0x28FF0000u, 0x00000000u})
                       .packet(Packet::Gp1, {0x08000001u})
                       .packet(Packet::Gp0, {0x00000010u})
                       .packet(Packet::Gp1, {0x05000000u, 0x03000000u})
                       .packet(Packet::Gp0, {0x00100000u, 0x00100010u})
                       .bytes,
                   join({words("D", {0x28FF0000u, 0}), words("S", {0x08000001u}), words("D", {0x10}),
                         words("S", {0x05000000u, 0x03000000u}), words("D", {0x00100000u, 0x00100010u})})});
  cases.push_back({"vertical blanks with 0, 1 and 2 words",
                   Dump().begin().packet(Packet::VBlank).packet(Packet::VBlank, {7}).packet(Packet::VBlank, {1, 2}).bytes,
                   {"L", "L", "L"}});
  cases.push_back({"unknown packet types skipped with their payload",
                   Dump().begin().packet(0x42, {0x0100FFFFu, 0x02000000u}).packet(0x7F, {}).packet(Packet::Gp1, {0x03000001u})
                       .packet(0xFF, {0x02000000u}).bytes,
                   words("S", {0x03000001u})});
  cases.push_back({"information packets are not played",
                   Dump().packet(Packet::GpuVersion, {2}).text(Packet::GameId, "SLUS-12345").text(Packet::VideoFormat, "NTSC")
                       .text(Packet::Comment, "four").begin().packet(Packet::Field, {1}).packet(Packet::VBlank).bytes,
                   L});
  cases.push_back({"reads thrown away and read back",
                   Dump().begin().packet(Packet::Discard, {2}).packet(Packet::ReadBack, {1}).packet(Packet::ReadBack, {0}).bytes,
                   {"R", "R", "R"}});
  // In the state restore an upload's size of 0 is the whole video memory; a pixel word of 0
  // and a recorded upload's size of 0 (after the trace begins) stay as they are.
  cases.push_back({"zero-size upload in the state restore",
                   Dump().packet(Packet::Gp0, {0xA0000000u, 0x00000000u, 0x00010002u, 0x00000000u})
                       .packet(Packet::Gp1, {0x04000000u})
                       .packet(Packet::Gp0, {0xA0000000u, 0x00000000u})
                       .packet(Packet::Gp0, {0x00000000u})
                       .begin()
                       .packet(Packet::Gp0, {0xA0000000u, 0x00000000u, 0x00000000u})
                       .bytes,
                   join({words("D", {0xA0000000u, 0, 0x00010002u, 0}), words("S", {0x04000000u}),
                         words("D", {0xA0000000u, 0, gpudump::kWholeVramSize, 0xA0000000u, 0, 0})})});
  // With two trace-begin packets the restore runs to the last.
  cases.push_back({"the state restore ends at the last trace-begin packet",
                   Dump().begin().packet(Packet::Gp0, {0xA0000000u, 0x00000000u, 0x00000000u}).begin().bytes,
                   words("D", {0xA0000000u, 0, gpudump::kWholeVramSize})});
  // DuckStation's header leaves every packet two bytes off a word boundary.
  cases.push_back({"DuckStation's 14-byte header",
                   Dump(gpudump::HeaderForm::DuckStation).begin().packet(Packet::Gp0, {0x02FF00FFu, 0x00010002u, 0x00030004u})
                       .packet(Packet::VBlank, {5}).bytes,
                   join({words("D", {0x02FF00FFu, 0x00010002u, 0x00030004u}), L})});
  return cases;
}

TEST(GpuDump, PlaysEachRule) {
  for (const PlayCase& c : play_cases())
    for (size_t buffer : kBuffers) {
      EXPECT_EQ(play(c.dump, buffer), "") << c.name << ", buffer " << buffer;
      EXPECT_EQ(calls, c.calls) << c.name << ", buffer " << buffer;
    }
}

TEST(GpuDump, SummaryHoldsTheInformationPackets) {
  gpudump::Summary s;
  const auto dump = Dump().packet(Packet::GpuVersion, {3}).text(Packet::GameId, "SLPS-00001").text(Packet::VideoFormat, "PAL")
                        .text(Packet::Comment, "one").text(Packet::Comment, "").text(Packet::Comment, "twelve bytes")
                        .begin().packet(Packet::Field, {1}).packet(Packet::Field, {0}).bytes;
  ASSERT_EQ(play(dump, 3, &s), "");
  EXPECT_EQ(s.form, gpudump::HeaderForm::Standard);
  EXPECT_EQ(s.revision, 1u);
  EXPECT_EQ(s.gpuVersion, 3u);
  EXPECT_EQ(s.gameId, "SLPS-00001");
  EXPECT_EQ(s.videoFormat, "PAL");
  EXPECT_EQ(s.comments, (std::vector<std::string>{"one", "", "twelve bytes"}));
  EXPECT_EQ(s.fieldPackets, 2u);
  EXPECT_EQ(s.firstField, 1u);
}

struct DamageCase {
  const char* name;
  std::vector<uint8_t> dump;
  const char* error;
};

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t size) {
  b.resize(size);
  return b;
}

std::vector<uint8_t> with(std::vector<uint8_t> b, size_t at, uint8_t v) {
  b[at] = v;
  return b;
}

TEST(GpuDump, RefusesDamagedDumps) {
  const auto ok = Dump().begin().packet(Packet::Gp0, {1, 2, 3}).packet(Packet::VBlank).bytes;
  const DamageCase cases[] = {
      {"empty", {}, "dump: offset 0: header truncated (14 bytes needed)"},
      {"cut in the header", cut(ok, 12), "dump: offset 12: header truncated (14 bytes needed)"},
      {"cut in the revision", cut(ok, 15), "dump: offset 15: header truncated (16 bytes needed)"},
      {"signature", with(ok, 3, 'X'), "dump: offset 0: not a GPU dump (bad signature)"},
      {"major version", with(ok, 11, '2'), "dump: offset 11: unsupported dump version 2 (this reader takes 1)"},
      {"no zeros after the revision", with(ok, 15, ' '), "dump: offset 15: header text not followed by zeros"},
      {"packet header cut", cut(ok, 22), "dump: offset 20: packet header truncated (4 bytes needed, 2 left)"},
      {"packet past the end", cut(ok, 30),
       "dump: offset 20: packet 0x00 runs past the end of the file (12 payload bytes, 6 left)"},
      {"vertical blank before the trace begins", Dump().packet(Packet::VBlank).begin().bytes,
       "dump: offset 16: vertical blank before the trace begins (no trace-begin packet 0x05 before it)"},
      {"trace-begin packet after a vertical blank", Dump().begin().packet(Packet::VBlank).begin().bytes,
       "dump: offset 20: vertical blank before the trace begins (a trace-begin packet 0x05 follows it at offset 24)"},
      {"no trace-begin packet", Dump().packet(Packet::Gp0, {1}).bytes, "dump: offset 24: no trace-begin packet 0x05 in the dump"},
      {"vertical blank of 3 words", Dump().begin().packet(Packet::VBlank, {1, 2, 3}).bytes,
       "dump: offset 20: packet 0x02 (vertical blank) with 3 payload words (0, 1 or 2 expected)"},
      {"read back of 2 words", Dump().begin().packet(Packet::ReadBack, {1, 2}).bytes,
       "dump: offset 20: packet 0x04 (read back) with 2 payload words (1 expected)"},
      {"read back past the video memory", Dump().begin().packet(Packet::Discard, {gpudump::kVramWords + 1}).bytes,
       "dump: offset 20: packet 0x03 (read and throw away) of 262145 words, more than the video memory's 262144"},
      {"trace-begin packet with a payload", Dump().packet(Packet::TraceBegin, {0}).bytes,
       "dump: offset 16: packet 0x05 (trace begins) with 1 payload words (0 expected)"},
      {"DuckStation header, packet past the end", cut(Dump(gpudump::HeaderForm::DuckStation).begin().packet(Packet::Gp1, {1, 2}).bytes, 25),
       "dump: offset 18: packet 0x01 runs past the end of the file (8 payload bytes, 3 left)"},
  };
  for (const DamageCase& c : cases)
    for (size_t buffer : kBuffers) EXPECT_EQ(play(c.dump, buffer), c.error) << c.name << ", buffer " << buffer;
}

// A dump of a fill, a GP1 word, a blank, a read back of 2 words and a blank with a timestamp,
// as the zstd and xz tools compress it (with their checksums).
const std::vector<uint8_t> kSmall = Dump().begin().packet(Packet::Gp0, {0x02112233u, 0x00100010u, 0x00080008u})
                                        .packet(Packet::Gp1, {0x08000001u}).packet(Packet::VBlank)
                                        .packet(Packet::ReadBack, {2}).packet(Packet::VBlank, {7}).bytes;
const std::vector<std::string> kSmallCalls =
    join({words("D", {0x02112233u, 0x00100010u, 0x00080008u}), words("S", {0x08000001u}), {"L", "R", "R", "L"}});
const std::vector<uint8_t> kSmallZstd = {
    0x28, 0xb5, 0x2f, 0xfd, 0x24, 0x40, 0xb5, 0x01, 0x00, 0x92, 0x03, 0x0b, 0x11, 0xa0, 0x6d, 0x0c, 0xec,
    0x37, 0xe6, 0x2b, 0xde, 0x6f, 0x75, 0x35, 0x63, 0x3b, 0xde, 0x4d, 0xca, 0x14, 0xff, 0xd0, 0xcf, 0x5f,
    0xc3, 0xa7, 0xfe, 0x9b, 0x9f, 0xef, 0x3b, 0x99, 0x68, 0x31, 0xe8, 0x07, 0xe2, 0x03, 0x4f, 0x64, 0xcb,
    0x25, 0xc7, 0xd4, 0x6b, 0x2c, 0x02, 0x00, 0x5d, 0x60, 0x02, 0x50, 0x07, 0x06, 0x97, 0x73, 0xa6};
const std::vector<uint8_t> kSmallXz = {
    0xfd, 0x37, 0x7a, 0x58, 0x5a, 0x00, 0x00, 0x04, 0xe6, 0xd6, 0xb4, 0x46, 0x02, 0x00, 0x21, 0x01, 0x1c, 0x00, 0x00,
    0x00, 0x10, 0xcf, 0x58, 0xcc, 0xe0, 0x00, 0x3f, 0x00, 0x34, 0x5d, 0x00, 0x28, 0x14, 0xc7, 0x4d, 0x76, 0xcd, 0x6d,
    0xa9, 0x31, 0x09, 0xd6, 0xa0, 0x5c, 0xae, 0x19, 0x1a, 0xaa, 0x01, 0x2f, 0x92, 0x2b, 0x64, 0x12, 0x39, 0x70, 0x56,
    0xf3, 0x56, 0x5b, 0x2c, 0x4e, 0x10, 0xa3, 0xc5, 0xb1, 0x6a, 0x2a, 0x17, 0x09, 0xea, 0x75, 0xfc, 0xac, 0xeb, 0xcd,
    0x65, 0x38, 0x2d, 0x2f, 0x77, 0x54, 0x71, 0x00, 0xb0, 0xe1, 0x1d, 0x56, 0x88, 0x23, 0xfd, 0xc2, 0x00, 0x01, 0x50,
    0x40, 0xef, 0xa9, 0xe1, 0xec, 0x1f, 0xb6, 0xf3, 0x7d, 0x01, 0x00, 0x00, 0x00, 0x00, 0x04, 0x59, 0x5a};

struct CompressedCase {
  const char* name;
  trace::Compression compression;
  std::vector<uint8_t> file;
  const char* error;  // "" for the small dump, played whole
};

TEST(GpuDump, ReadsCompressedDumps) {
  const CompressedCase cases[] = {
      {"zstd", trace::Compression::Zstd, kSmallZstd, ""},
      {"xz", trace::Compression::Xz, kSmallXz, ""},
      // A byte of the compressed data changed, and one of the xz block's check: the decoder
      // or the checksum refuses the stream.
      {"zstd damaged", trace::Compression::Zstd, with(kSmallZstd, 40, uint8_t(kSmallZstd[40] ^ 0x55)), "zstd stream damaged"},
      {"xz check damaged", trace::Compression::Xz, with(kSmallXz, 88, uint8_t(kSmallXz[88] ^ 0x55)), "xz stream damaged"},
      {"zstd cut short", trace::Compression::Zstd, cut(kSmallZstd, 50), "zstd stream cut short"},
      {"xz cut short", trace::Compression::Xz, cut(kSmallXz, 90), "xz stream cut short"},
  };
  for (const CompressedCase& c : cases)
    for (size_t buffer : kBuffers) {
      const std::string error = play(c.file, buffer);
      if (!trace::can_decompress(c.compression)) {
        EXPECT_NE(error.find("which this build cannot decompress"), std::string::npos) << c.name << ": " << error;
        continue;
      }
      if (*c.error == 0) {
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(calls, kSmallCalls) << c.name << ", buffer " << buffer;
      } else {
        // One line, naming the offset in the decompressed stream.
        EXPECT_EQ(error.rfind("dump: offset ", 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
      }
    }
}

std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("lumevo_test_gpudump_" + name)).string();
}

// The byte sink writes what the byte source reads back, through each compression.
TEST(GpuDump, SinkAndSourceRoundTrip) {
  for (trace::Compression c : {trace::Compression::None, trace::Compression::Zstd, trace::Compression::Xz}) {
    if (!trace::can_decompress(c)) continue;
    const std::string path = temp_path(std::string("sink") + trace::compression_name(c));
    std::string error;
    trace::ByteSink sink;
    ASSERT_TRUE(sink.open(path, c, error)) << error;
    std::vector<uint8_t> bytes(300000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 7919) >> 5);
    ASSERT_TRUE(sink.write(bytes.data(), 1000));
    ASSERT_TRUE(sink.write(bytes.data() + 1000, bytes.size() - 1000));
    ASSERT_TRUE(sink.finish());
    {  // closed before the file is removed (Windows keeps an open file)
      trace::ByteSource source;
      ASSERT_TRUE(source.open(path, error)) << error;
      std::vector<uint8_t> back(bytes.size() + 10);
      size_t got = 0;
      for (size_t n; (n = source.read(back.data() + got, std::min<size_t>(4099, back.size() - got))) > 0;) got += n;
      EXPECT_EQ(source.error(), "");
      EXPECT_EQ(source.compression(), c);
      back.resize(got);
      EXPECT_EQ(back, bytes) << trace::compression_name(c);
    }
    std::filesystem::remove(path);
  }
}

// The export of a trace: port words, each display list as the words the plugin's walk takes
// (its second node's header and a word that starts no command left out), an image upload the
// data port has open stopped around the list's packets and taken up after, reads as read-back
// counts, and what the format cannot hold counted.
TEST(GpuDump, ExportWritesWhatThePluginTakes) {
  trace::Writer w;
  w.gp0(std::vector<uint32_t>{0xA0000000u, 0x00000000u, 0x00010004u, 0x11112222u});  // 2 of 4 pixels
  // Node at 0x100: a fill and an unknown word, linked to 0x200 holding a texture page command.
  const uint32_t list1[] = {0x04000200u, 0x02010203u, 0x00000000u, 0x00010001u, 0x01000000u};
  const uint32_t list2[] = {0x01FFFFFFu, 0xE1000005u};
  w.ram_write(0x100, list1, sizeof list1);
  w.ram_write(0x200, list2, sizeof list2);
  w.dma_chain(0x100);
  w.gp0(0x33334444u);  // the upload's last pixels
  w.read_data(5);
  w.read_data(6);
  w.read_status(0);
  w.vblank();
  w.key_down(0x77);
  w.set_mode(0);
  ASSERT_TRUE(w.save(temp_path("export.trace")));

  for (const auto form : {gpudump::HeaderForm::Standard, gpudump::HeaderForm::DuckStation}) {
    std::string report, error;
    const std::string out = temp_path("export.psxgpu");
    ASSERT_TRUE(trace::export_dump(temp_path("export.trace"), out, form, report, error)) << error;
    EXPECT_NE(report.find(form == gpudump::HeaderForm::Standard ? "the standard 16-byte header" : "DuckStation's 14-byte header"),
              std::string::npos) << report;
    EXPECT_NE(report.find("dropped, records the format cannot hold: 1 status read, 1 mode write, 1 key down"),
              std::string::npos) << report;

    auto reader = std::make_unique<gpudump::Reader>(7);  // closed before the file is removed
    ASSERT_TRUE(reader->open(out, error)) << error;
    ASSERT_TRUE(reader->check(error)) << error;
    EXPECT_EQ(reader->summary().form, form);
    EXPECT_EQ(reader->summary().gpuVersion, 2u);
    ASSERT_EQ(reader->summary().comments.size(), 1u);
    EXPECT_EQ(reader->summary().comments[0].rfind("Lumevo ", 0), 0u);
    calls.clear();
    const ReplayStats s = replay(*reader, logging_api());
    reader.reset();
    EXPECT_EQ(s.error, "");
    EXPECT_EQ(calls, join({words("D", {0xA0000000u, 0, 0x00010004u, 0x11112222u}), words("S", {0x04000000u}),
                           words("D", {0x02010203u, 0, 0x00010001u, 0xE1000005u}), words("S", {0x04000002u}),
                           words("D", {0x33334444u}),
                           {"R", "R", "L"}}));
    std::filesystem::remove(out);
  }
  std::filesystem::remove(temp_path("export.trace"));
}

// The summary tool tells a dump by its content, under any name.
TEST(GpuDump, InfoDescribesADump) {
  const std::string path = temp_path("info.trace");
  const auto dump = Dump(gpudump::HeaderForm::DuckStation).text(Packet::GameId, "SLUS-00001").begin()
                        .packet(Packet::Gp0, {0x02000000u, 0, 0x00010001u}).packet(0x42, {1}).packet(Packet::VBlank).bytes;
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(dump.data(), 1, dump.size(), f);
  std::fclose(f);
  std::string out, error;
  ASSERT_TRUE(trace::info(path, out, error)) << error;
  for (const char* line : {"format GPU dump version 1 (DuckStation's 14-byte header)\n", "frames 1 (vertical blanks)\n",
                           "game ID SLUS-00001\n", "  0x42 unknown, skipped", "  0x02            1\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  std::filesystem::remove(path);
}

}  // namespace
