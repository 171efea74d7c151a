// The trace file format: every record type round trip, and damaged files of every kind
// ending in a one-line error that names the offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "tools/trace/trace.h"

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

TEST(TraceFormat, EveryRecordRoundTrips) {
  const trace::Writer w = every_record();
  trace::Trace t;
  std::string error;
  ASSERT_TRUE(trace::parse(w.bytes(), t, error)) << error;
  ASSERT_EQ(t.records.size(), 12u);
  const Type types[] = {Type::Gp0Word, Type::Gp0Words, Type::Gp1Word, Type::ReadData, Type::ReadStatus, Type::GetMode,
                        Type::SetMode, Type::RamWrite, Type::DmaChain, Type::VBlank, Type::KeyDown, Type::Modifiers};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(t.records[i].type, types[i]) << i;
  EXPECT_EQ(t.records[0].value, 0xE1000123u);
  EXPECT_EQ(t.records[1].count, 4u);
  EXPECT_EQ(t.word(t.records[1], 3), 0x7FFF001Fu);
  EXPECT_EQ(t.records[2].value, 0x08000001u);
  EXPECT_EQ(t.records[3].value, 0x12345678u);
  EXPECT_EQ(t.records[6].value, 3u);
  EXPECT_EQ(t.records[7].value, 0x1FFFFAu);
  EXPECT_EQ(t.records[7].count, 6u);
  EXPECT_EQ(t.bytes(t.records[7])[5], 6);
  EXPECT_EQ(t.records[10].value, 0x77u);
  EXPECT_EQ(t.records[11].value, uint32_t(trace::kShift | trace::kCtrl));
}

TEST(TraceFormat, HeaderAloneIsAnEmptyTrace) {
  trace::Trace t;
  std::string error;
  ASSERT_TRUE(trace::parse(trace::Writer().bytes(), t, error)) << error;
  EXPECT_TRUE(t.records.empty());
}

TEST(TraceFormat, TruncationAnywhereIsReportedAtItsRecord) {
  std::vector<size_t> starts;
  const std::vector<uint8_t> full = every_record(&starts).bytes();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<uint8_t> file(full.begin(), full.begin() + long(cut));
    trace::Trace t;
    std::string error;
    const bool boundary = cut >= trace::kHeaderBytes &&
                          (std::find(starts.begin(), starts.end(), cut) != starts.end());
    const bool ok = trace::parse(file, t, error);
    if (boundary) {
      EXPECT_TRUE(ok) << "a cut between records leaves a shorter, valid trace: " << error;
      continue;
    }
    ASSERT_FALSE(ok) << "cut at " << cut;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The error names the start of the record that was cut (or the header).
    size_t named = cut < trace::kHeaderBytes ? cut : 0;
    for (size_t s : starts)
      if (s < cut) named = s;
    EXPECT_NE(error.find("offset " + std::to_string(named) + ":"), std::string::npos) << cut << ": " << error;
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
      {"RAM write past the image", ram_write_past_the_image(),
       "offset 16: RAM write of 2 bytes at 2097151 reaches past the 2 MiB RAM image"},
      {"RAM write with a huge count", after_header({8, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
       "offset 16: RAM write of 4294967295 bytes at 0 reaches past"},
      {"modifier bits", unknown_modifier(), "offset 16: unknown modifier bits 4"},
  };
  for (const Case& c : cases) {
    trace::Trace t;
    std::string error;
    EXPECT_FALSE(trace::parse(c.file, t, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << c.name;
  }
}

TEST(TraceFormat, MissingFileIsReported) {
  trace::Trace t;
  std::string error;
  EXPECT_FALSE(trace::load("no/such/trace.lmv", t, error));
  EXPECT_NE(error.find("cannot open no/such/trace.lmv"), std::string::npos);
}

}  // namespace
