// The common GPU dump format (.psxgpu, version 1): the recordings emulators make and play, as
// words written to the GPU's two ports, vertical blanks and reads, in packets of 32-bit words
// after a text header. Read in pieces through the byte source (so a dump may come
// compressed), checked whole before it is played, like our own traces; and written from one
// of our traces by `lumevo_trace export`. The format is described in tools/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/trace/byte_stream.h"
#include "tools/trace/player.h"
#include "tools/trace/port_commands.h"

namespace gpudump {

constexpr uint32_t kVersion = 1;
constexpr uint32_t kStandardHeaderBytes = 16;     // "PSXGPUDUMPv1r1" and two zeros
constexpr uint32_t kDuckStationHeaderBytes = 14;  // "PSXGPUDUMPv1" and two zeros, no revision
constexpr uint32_t kRevision = 1;                 // the one this writer writes
constexpr uint32_t kMaxPacketWords = 0xFFFFFF;
// A read of more words than the video memory holds is no read a console makes: refused, so
// that a hostile count cannot keep a player busy for billions of calls.
constexpr uint32_t kVramWords = 1024 * 512 / 2;
// An upload's size word of 0 in the state restore means the whole video memory.
constexpr uint32_t kWholeVramSize = (512u << 16) | 1024u;

enum class HeaderForm : uint8_t { Standard, DuckStation };

enum class Packet : uint8_t {
  Gp0 = 0x00,          // words written to port 0
  Gp1 = 0x01,          // words written to port 1
  VBlank = 0x02,       // 0, 1 or 2 words of a cycle timestamp
  Discard = 0x03,      // 1 word: words to read from port 0 and throw away
  ReadBack = 0x04,     // 1 word: words to read back from port 0
  TraceBegin = 0x05,   // what comes before was made up to restore the GPU's state
  GpuVersion = 0x06,   // 1 word: 1, 2 or 3
  Field = 0x07,        // 1 word: bit 0, the interlace field from here on
  GameId = 0x10,       // text
  VideoFormat = 0x11,  // text, PAL or NTSC
  Comment = 0x12,      // text
};

// The packet's name as the tools print it ("port 0 words", ...); "" for a type this reader
// does not know (and skips).
const char* packet_name(uint8_t type);
// "version 1 with 1 MiB" and the like for the GPU version packet's word; "" for another.
const char* gpu_version_name(uint32_t value);

// What the first bytes of a file (decompressed) are.
enum class Format : uint8_t { Trace, Dump, Unknown };
Format format_of(const uint8_t* first, size_t count);
// Opens the file, decompressing its start if it is compressed, and tells which format it
// holds; false with one line in `error` when it cannot be opened or decompressed.
bool sniff(const std::string& path, Format& format, std::string& error);

struct Record {
  uint8_t type;    // a Packet, or a type this reader skips
  uint32_t words;  // payload words
  uint32_t value;  // the one payload word of Discard, ReadBack, GpuVersion and Field
  bool restore;    // before the (last) trace-begin packet: part of the made-up state restore
};

// What the checking pass found besides the packets to play: the header, the information
// packets (the first of each, and the first comments) and the frames.
struct Summary {
  HeaderForm form = HeaderForm::Standard;
  uint32_t revision = 0;  // 0 for DuckStation's header, which has none
  uint32_t gpuVersion = 0;  // 0 when no GPU version packet
  std::string gameId, videoFormat;
  std::vector<std::string> comments;  // the first kKeptComments
  uint64_t commentCount = 0;
  uint64_t fieldPackets = 0;
  uint32_t firstField = 0;  // the value of the first interlace field packet
  uint64_t packets[256] = {};     // by type
  uint64_t portWords[2] = {};     // written to port 0 and port 1
  uint64_t restoreWords[2] = {};  // of them, before the (last) trace-begin packet
  static constexpr size_t kKeptComments = 8;
  static constexpr size_t kKeptTextBytes = 256;  // of each text kept
};

// Reads a dump in pieces through a buffer of a fixed size, twice like trace::Reader: check()
// over the whole file, then next() packet by packet for playing, word() for the payload of
// the port packets. Both passes decode through the same code. In the state restore, an image
// upload's size word of 0 is handed out as 1024 x 512 (what the dump means by it, and what
// the plugin, which takes 0 as nothing, needs to be told).
class Reader {
 public:
  static constexpr size_t kDefaultBufferBytes = 64 * 1024;
  explicit Reader(size_t bufferBytes = kDefaultBufferBytes);

  bool open(const std::string& path, std::string& error);
  void open(const uint8_t* data, size_t size);
  bool check(std::string& error);
  bool rewind();
  bool reposition();

  // The next packet, or false at the end of the dump or on a fault (error()).
  bool next(Record& r);
  // The next payload word of the current packet (port 0 or 1; zeros past its end and after
  // a fault).
  uint32_t word();
  // The current packet's payload as text, up to its first zero byte and at most `limit`
  // bytes of it.
  std::string text(size_t limit = Summary::kKeptTextBytes);

  const std::string& error() const { return error_; }
  uint64_t offset() const { return offset_; }
  uint64_t checked_bytes() const { return checkedBytes_; }
  uint64_t checked_frames() const { return checkedFrames_; }
  const Summary& summary() const { return summary_; }
  trace::Compression compression() const { return source_.compression(); }

 private:
  bool fill();
  size_t take(uint8_t* out, size_t n);
  bool skip_payload();
  bool fail(uint64_t offset, const std::string& what);

  trace::ByteSource source_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0, end_ = 0;
  uint64_t offset_ = 0;
  uint64_t packetStart_ = 0;
  uint64_t payloadLeft_ = 0, payloadBytes_ = 0;
  uint8_t type_ = 0;
  bool restore_ = false;
  bool begun_ = false;           // a trace-begin packet has been read
  uint64_t firstBlank_ = 0;      // offset of the first vertical blank, 0 before one
  uint64_t restoreEnd_ = 0;      // offset of the last trace-begin packet, from check()
  trace::PortCommands restorePort_;  // the state restore's commands, for the upload's size
  uint64_t checkedBytes_ = 0, checkedFrames_ = 0;
  Summary summary_;
  std::string error_;
};

// Plays a checked reader's packets as the calls a host makes of the plugin, one at a time, on
// the visitor of our traces' player (tools/trace/player.h), so that every tool plays a dump
// through the visitor it plays a trace with: port 0 words as data writes, port 1 words as
// status writes, a vertical blank, and a read (thrown away or read back) as that many reads
// with nothing to compare. The state restore before the trace begins is played too; the
// other packets carry nothing to play.
class Player {
 public:
  using Step = trace::Player::Step;
  explicit Player(Reader& reader) : reader_(reader) {}

  Step step(trace::Visitor& v);
  template <class Stop>
  Step play_until(trace::Visitor& v, Stop&& stop) {
    for (;;) {
      const Step s = step(v);
      if (s != Step::Played || stop()) return s;
    }
  }
  Step play_all(trace::Visitor& v) {
    return play_until(v, [] { return false; });
  }
  // For a reader moved back before its first packet.
  void restart() {
    wordsLeft_ = readsLeft_ = 0;
    frames_ = 0;
  }
  uint64_t frames() const { return frames_; }

 private:
  Reader& reader_;
  uint32_t wordsLeft_ = 0;  // of the current port packet
  bool toPort1_ = false;
  uint32_t readsLeft_ = 0;
  uint64_t frames_ = 0;
};

// Writes a dump packet by packet into a byte sink: consecutive words to the same port go into
// one packet (cut at kPacketWordsWritten words, which readers take as any other cut), and
// consecutive read-backs into one count. What it gathers stays under kFlushBytes plus one
// packet.
class Writer {
 public:
  static constexpr uint32_t kPacketWordsWritten = 1u << 16;
  Writer(trace::ByteSink& sink, HeaderForm form);

  void gp0(uint32_t word);
  void gp1(uint32_t word);
  void vblank();
  void read_back(uint32_t count);
  void trace_begin();
  void gpu_version(uint32_t value);
  void text(Packet type, const std::string& text);
  // Closes the packet being gathered and writes everything to the sink; false once the sink
  // failed. Called by itself whenever kFlushBytes are gathered.
  bool flush();
  static constexpr size_t kFlushBytes = 1u << 20;

 private:
  void open(Packet type);
  void close();
  void put32(uint32_t v);
  void flush_if_full();

  trace::ByteSink& sink_;
  std::vector<uint8_t> out_;
  int open_ = -1;  // the type of the packet being gathered, -1 for none
  size_t openAt_ = 0;  // where its header lies in out_
  uint32_t openWords_ = 0;
  bool ok_ = true;
};

}  // namespace gpudump
