// GPU traces: a recording of the host's calls into the plugin, in order, as a file that the
// replay tools play back through the exports. The format is described in tools/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/trace/byte_stream.h"

namespace trace {

constexpr char kMagic[8] = {'L', 'M', 'V', 'T', 'R', 'A', 'C', 'E'};
constexpr uint32_t kVersion = 1;
constexpr uint32_t kHeaderBytes = 16;
constexpr uint32_t kRamBytes = 2u * 1024 * 1024;
// The limit that keeps a damaged record from claiming an absurd length.
constexpr uint32_t kMaxWordsPerRecord = 1u << 20;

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

// Room for a count per record type, indexed by its byte.
constexpr int kTypeSlots = int(Type::Modifiers) + 1;

// The record's name as the tools print it ("GP0 word", "vertical blank", ...); "" for a byte
// that names no record.
const char* type_name(Type type);

constexpr uint8_t kShift = 1;
constexpr uint8_t kCtrl = 2;

struct Record {
  Type type;
  uint32_t value;  // the word, value seen, mode, address, key or modifier bits
  uint32_t count;  // words of Gp0Words, bytes of RamWrite
};

// Reads a trace in pieces through a buffer of a fixed size, so that the memory it takes does
// not depend on the length of the file. A file is read twice: check() passes over all of it
// and refuses a damaged one, then next() hands out the records one at a time for playing.
// The words or bytes of a record's payload are read while it is the current record, and any
// left unread are skipped by the next call. Both passes decode records through the same
// code, so the playing pass refuses what the checking pass would (a file that changed
// between the two passes ends in a one-line error, not a read past its end).
class Reader {
 public:
  static constexpr size_t kDefaultBufferBytes = 64 * 1024;
  explicit Reader(size_t bufferBytes = kDefaultBufferBytes);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The source: a file, or bytes in memory that outlive the reader (read through the same
  // buffer, in the same pieces), either of them possibly compressed (byte_stream.h). On failure `error` holds one line. The reader then stands
  // before the first record (a fault in the header is in error()); check() it before playing.
  bool open(const std::string& path, std::string& error);
  void open(const uint8_t* data, size_t size);

  // The checking pass over the whole source; on success the reader stands before the first
  // record, ready for the playing pass. On failure returns false and sets `error` to one
  // line that names the byte offset of the fault.
  bool check(std::string& error);
  // Back to the first record (the header read and checked again).
  bool rewind();
  // For a reader whose state was put back from a copy of memory taken earlier (the trace
  // inspector's checkpoints): the file is moved to where that state stands, the byte after
  // the buffer's piece. Nothing to do for bytes in memory. False, with error(), when the
  // file cannot be moved.
  bool reposition();

  // The next record, or false at the end of the trace or on a fault (then error() is set).
  bool next(Record& r);
  // The next word of the current Gp0Words record's payload, and the next `n` bytes of the
  // current RamWrite record's payload. A fault sets error() (and the rest reads as zeros).
  uint32_t word();
  void bytes(void* out, uint32_t n);

  const std::string& error() const { return error_; }
  // The offset of the next byte the player takes: after a record, the byte after it.
  uint64_t offset() const { return offset_; }
  // The bytes the last check() read: after a successful one, the size of the file.
  uint64_t checked_bytes() const { return checkedBytes_; }
  // The vertical blanks the last check() read: after a successful one, the trace's frames,
  // known before anything is played.
  uint64_t checked_frames() const { return checkedFrames_; }
  Compression compression() const { return source_.compression(); }
  // The records of one type the last check() read.
  uint64_t checked_records(Type type) const { return checkedRecords_[size_t(type)]; }

 private:
  bool fill();
  size_t take(uint8_t* out, size_t n);
  bool skip_payload();
  bool fail(uint64_t offset, const std::string& what);

  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;  // the unread bytes of the buffer
  ByteSource source_;
  uint64_t offset_ = 0;        // of the next byte handed out
  uint64_t recordStart_ = 0;   // of the current record
  uint64_t payloadLeft_ = 0;   // unread payload bytes of the current record
  uint64_t payloadBytes_ = 0;  // the whole payload of the current record
  const char* payloadWhat_ = "";
  uint64_t checkedBytes_ = 0;
  uint64_t checkedFrames_ = 0;
  uint64_t checkedRecords_[kTypeSlots] = {};
  std::string error_;
};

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
  // The vertical blanks encoded so far.
  uint64_t vblanks() const { return vblanks_; }

 protected:
  // The 16-byte file header.
  void header();
  std::vector<uint8_t> out_;

 private:
  void put8(uint8_t v) { out_.push_back(v); }
  void put32(uint32_t v);
  uint64_t vblanks_ = 0;
};

// Builds a trace file record by record in memory.
class Writer : public Encoder {
 public:
  Writer() { header(); }
  bool save(const std::string& path) const;
};

}  // namespace trace
