// GPU traces: a recording of the host's calls into the plugin, in order, as a file that the
// replay tools play back through the exports. The format is described in tools/README.md.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trace {

constexpr char kMagic[8] = {'L', 'M', 'V', 'T', 'R', 'A', 'C', 'E'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kRamBytes = 2u * 1024 * 1024;
// Limits that keep a damaged file from asking for absurd amounts of memory.
constexpr uint32_t kMaxWordsPerRecord = 1u << 20;
constexpr uint64_t kMaxFileBytes = 1ull << 30;

enum class Type : uint8_t {
  Gp0Word = 1,     // u32 word: GPUwriteData
  Gp0Words = 2,    // u32 n, n x u32: GPUwriteData for each word
  Gp1Word = 3,     // u32 word: GPUwriteStatus
  ReadData = 4,    // u32 value seen: GPUreadData
  ReadStatus = 5,  // u32 value seen: GPUreadStatus
  GetMode = 6,     // u32 value seen: GPUgetMode
  SetMode = 7,     // u32 mode: GPUsetMode
  RamWrite = 8,    // u32 address, u32 n, n bytes: into the 2 MiB console RAM image
  DmaChain = 9,    // u32 address: GPUdmaChain on the RAM image
  VBlank = 10,     // GPUupdateLace
  KeyDown = 11,    // u32 virtual key: a key-down message to the host window
  Modifiers = 12,  // u8 bits: 1 SHIFT held, 2 CTRL held (from now on)
};

constexpr uint8_t kShift = 1;
constexpr uint8_t kCtrl = 2;

struct Record {
  Type type;
  uint32_t value;    // the word, value seen, mode, address, key or modifier bits
  uint32_t count;    // words of Gp0Words, bytes of RamWrite
  uint32_t payload;  // offset of the words or bytes in Trace::data
};

struct Trace {
  std::vector<Record> records;
  std::vector<uint8_t> data;  // the file; payloads are read from it

  const uint8_t* bytes(const Record& r) const { return data.data() + r.payload; }
  uint32_t word(const Record& r, uint32_t i) const;
};

// Parses a whole trace file. On failure returns false and sets `error` to one line that
// names the byte offset of the fault.
bool parse(const std::vector<uint8_t>& file, Trace& out, std::string& error);
bool load(const std::string& path, Trace& out, std::string& error);

// The encoding of every record, appended to a byte buffer: one definition shared by the
// writer of whole files and the streaming writer (trace_stream.h).
class Encoder {
 public:
  void gp0(uint32_t word);
  void gp0(const std::vector<uint32_t>& words);
  void gp1(uint32_t word);
  void read_data(uint32_t seen);
  void read_status(uint32_t seen);
  void get_mode(uint32_t seen);
  void set_mode(uint32_t mode);
  void ram_write(uint32_t address, const void* bytes, uint32_t count);
  void dma_chain(uint32_t address);
  void vblank();
  void key_down(uint32_t key);
  void modifiers(uint8_t bits);

  const std::vector<uint8_t>& bytes() const { return out_; }

 protected:
  // The 16-byte file header.
  void header();
  std::vector<uint8_t> out_;

 private:
  void put8(uint8_t v) { out_.push_back(v); }
  void put32(uint32_t v);
};

// Builds a trace file record by record in memory.
class Writer : public Encoder {
 public:
  Writer() { header(); }
  bool save(const std::string& path) const;
};

}  // namespace trace
