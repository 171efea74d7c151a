// Reading and writing GPU dumps. The reader checks every packet against the bytes that are
// left and reads words byte by byte from its buffer, so DuckStation's 14-byte header (which
// leaves every packet off 4-byte alignment) reads as the standard one does, and a damaged file
// ends in a one-line error naming its offset, never a read past its end.
#include "tools/trace/gpudump.h"

#include <algorithm>
#include <cstring>

#include "tools/trace/trace.h"

namespace gpudump {

namespace {

// Takes a dump apart packet by packet, and builds one the same way. In reading, next() skips what
// is unread of the last packet, checks the new header and leaves the payload to word() or text().
// check() walks the whole dump once to fill the summary and find where the state-restoring part
// ends, then rewinds, so it belongs before playing. Player turns packets into one visitor call per
// step. In writing, the current packet stays open in memory until its word count is known and can
// be put into its header.
constexpr char kSignature[] = "PSXGPUDUMPv";
constexpr size_t kSignatureBytes = sizeof kSignature - 1;

uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string at(uint64_t offset, const std::string& what) {
  return "dump: offset " + std::to_string(offset) + ": " + what;
}

std::string hex2(uint8_t v) {
  char s[8];
  std::snprintf(s, sizeof s, "0x%02X", unsigned(v));
  return s;
}

// The decimal number at `p` (at most 9 digits, so it fits), and where it ends.
bool number(const uint8_t* p, size_t n, size_t& at, uint32_t& value) {
  const size_t start = at;
  value = 0;
  while (at < n && at - start < 9 && p[at] >= '0' && p[at] <= '9') value = value * 10 + uint32_t(p[at++] - '0');
  // False when no digit stands at `at`, which is then unmoved. A tenth digit is left unread, for
  // the caller to meet.
  return at > start;
}

// The payload words a packet of a type this reader plays must have; -1 for any number.
int fixed_words(uint8_t type) {
  switch (Packet(type)) {
    case Packet::Discard: case Packet::ReadBack: case Packet::GpuVersion: case Packet::Field: return 1;
    case Packet::TraceBegin: return 0;
    // Port words and texts have any length, a vertical blank has its own range checked in next(),
    // and unknown types are let through to be skipped.
    default: return -1;
  }
}

}  // namespace

const char* packet_name(uint8_t type) {
  switch (Packet(type)) {
    case Packet::Gp0: return "port 0 words";
    case Packet::Gp1: return "port 1 words";
    case Packet::VBlank: return "vertical blank";
    case Packet::Discard: return "read and throw away";
    case Packet::ReadBack: return "read back";
    case Packet::TraceBegin: return "trace begins";
    case Packet::GpuVersion: return "GPU version";
    case Packet::Field: return "interlace field";
    case Packet::GameId: return "game ID";
    case Packet::VideoFormat: return "video format";
    case Packet::Comment: return "comment";
  }
  return "";
}

const char* gpu_version_name(uint32_t value) {
  switch (value) {
    case 1: return "version 1 with 1 MiB";
    case 2: return "version 2 with 1 MiB";
    case 3: return "version 2 with 2 MiB";
  }
  return "";
}

Format format_of(const uint8_t* first, size_t count) {
  if (count >= sizeof trace::kMagic && std::memcmp(first, trace::kMagic, sizeof trace::kMagic) == 0) return Format::Trace;
  if (count >= kSignatureBytes && std::memcmp(first, kSignature, kSignatureBytes) == 0) return Format::Dump;
  return Format::Unknown;
}

// Tells the formats by the decompressed bytes, so a compressed dump is recognised as well. A file
// of neither kind is no failure: the result is true with Format::Unknown.
bool sniff(const std::string& path, Format& format, std::string& error) {
  trace::ByteSource source;
  if (!source.open(path, error)) {
    error = "trace: " + error;
    return false;
  }
  uint8_t first[kStandardHeaderBytes];
  const size_t got = source.read(first, sizeof first);
  // A file damaged inside its first bytes is refused by the reader of either format; one
  // this build cannot decompress is refused here, with the way to decompress it.
  if (!source.error().empty() && !trace::can_decompress(source.compression())) {
    error = "trace: " + source.error();
    return false;
  }
  format = format_of(first, got);
  return true;
}

// At least one byte, because a read into an empty buffer returns 0, which fill() would take for
// the end of the file.
Reader::Reader(size_t bufferBytes) : buffer_(bufferBytes ? bufferBytes : 1) {}

bool Reader::open(const std::string& path, std::string& error) {
  if (!source_.open(path, error)) {
    error = "dump: " + error;
    return false;
  }
  // A bad header does not fail the open: it stays in error_, where next() refuses to go on and
  // check() reports it.
  rewind();
  return true;
}

void Reader::open(const uint8_t* data, size_t size) {
  source_.open(data, size);
  rewind();
}

// Overwrites the buffer from its start, so it may be called only when at_ has reached end_.
bool Reader::fill() {
  at_ = 0;
  end_ = source_.read(buffer_.data(), buffer_.size());
  if (end_ == 0 && !source_.error().empty() && error_.empty()) error_ = "dump: " + source_.error();
  return end_ > 0;
}

// Returns fewer than `n` bytes only at the end or on a fault. offset_ moves by what is taken, not
// by what is buffered, so it names the place of a packet in the decompressed dump.
size_t Reader::take(uint8_t* out, size_t n) {
  size_t done = 0;
  while (done < n) {
    if (at_ == end_ && !fill()) break;
    const size_t piece = std::min(n - done, end_ - at_);
    std::memcpy(out + done, buffer_.data() + at_, piece);
    at_ += piece;
    done += piece;
  }
  offset_ += done;
  return done;
}

bool Reader::fail(uint64_t offset, const std::string& what) {
  if (error_.empty()) error_ = at(offset, what);
  return false;
}

bool Reader::rewind() {
  error_.clear();
  at_ = end_ = 0;
  offset_ = packetStart_ = payloadLeft_ = payloadBytes_ = 0;
  begun_ = restore_ = false;
  firstBlank_ = 0;
  restorePort_ = trace::PortCommands{};
  if (!source_.rewind()) {
    error_ = "dump: " + source_.error();
    return false;
  }
  // The longest header there is, or as much of the file as there is: a DuckStation header's
  // last two bytes are followed by the first packet.
  uint8_t h[kStandardHeaderBytes] = {};
  const size_t got = take(h, kDuckStationHeaderBytes);
  if (!error_.empty()) return false;
  // Compares only the bytes there are: an empty file passes here and is reported as truncated
  // below, not as having a bad signature.
  if (std::memcmp(h, kSignature, std::min(got, kSignatureBytes)) != 0) return fail(0, "not a GPU dump (bad signature)");
  if (got < kDuckStationHeaderBytes)
    return fail(got, "header truncated (" + std::to_string(kDuckStationHeaderBytes) + " bytes needed)");
  // The signature takes 11 bytes, so the version starts at byte 11. For "PSXGPUDUMPv1" p becomes
  // 12, where an 'r' means the 16-byte header and a zero the 14-byte one.
  size_t p = kSignatureBytes;
  uint32_t major = 0;
  if (!number(h, got, p, major)) return fail(p, "no version number after the signature");
  if (major != kVersion)
    return fail(kSignatureBytes, "unsupported dump version " + std::to_string(major) + " (this reader takes " +
                                     std::to_string(kVersion) + ")");
  if (h[p] == 'r') {
    // The standard header: a revision (later ones only add packet types), zeros to byte 16.
    if (take(h + got, kStandardHeaderBytes - got) < kStandardHeaderBytes - got) {
      if (!error_.empty()) return false;
      return fail(offset_, "header truncated (" + std::to_string(kStandardHeaderBytes) + " bytes needed)");
    }
    ++p;
    if (!number(h, kStandardHeaderBytes, p, summary_.revision)) return fail(p, "no revision number after 'r'");
    summary_.form = HeaderForm::Standard;
    for (; p < kStandardHeaderBytes; ++p)
      if (h[p] != 0) return fail(p, "header text not followed by zeros");
  } else {
    summary_.form = HeaderForm::DuckStation;
    for (; p < kDuckStationHeaderBytes; ++p)
      if (h[p] != 0) return fail(p, "header text not followed by zeros");
  }
  return true;
}

bool Reader::reposition() {
  if (source_.reposition()) return true;
  if (error_.empty()) error_ = "dump: " + source_.error();
  return false;
}

// Passes over payload that word() or text() left unread, which lets a caller ignore a packet.
// Running out of file here is a fault of the packet, so the message names the packet's own start.
bool Reader::skip_payload() {
  while (payloadLeft_ > 0) {
    if (at_ == end_ && !fill()) {
      return fail(packetStart_, std::string("packet ") + hex2(type_) + " runs past the end of the file (" +
                                    std::to_string(payloadBytes_) + " payload bytes, " +
                                    std::to_string(payloadBytes_ - payloadLeft_) + " left)");
    }
    const size_t piece = size_t(std::min<uint64_t>(payloadLeft_, end_ - at_));
    at_ += piece;
    offset_ += piece;
    payloadLeft_ -= piece;
  }
  return true;
}

bool Reader::next(Record& r) {
  // Once there is a fault, no further record is given.
  if (!error_.empty() || !skip_payload()) return false;
  packetStart_ = offset_;
  uint8_t h[4];
  const size_t got = take(h, 4);
  // No byte at a packet boundary is the normal end; callers tell it from a fault by error().
  if (got == 0) return false;  // the end of the dump, or a read error
  if (got < 4) {
    if (!error_.empty()) return false;
    return fail(packetStart_, "packet header truncated (4 bytes needed, " + std::to_string(got) + " left)");
  }
  const uint32_t header = get32(h);
  type_ = uint8_t(header >> 24);
  // restoreEnd_ is 0 until check() has found it, so before that no packet counts as restoring
  // state.
  r = Record{type_, header & kMaxPacketWords, 0, packetStart_ < restoreEnd_};
  restore_ = r.restore;
  payloadBytes_ = payloadLeft_ = uint64_t(r.words) * 4;
  const std::string name = std::string("packet ") + hex2(type_) + " (" + packet_name(type_) + ")";
  if (const int fixed = fixed_words(type_); fixed >= 0 && r.words != uint32_t(fixed))
    return fail(packetStart_, name + " with " + std::to_string(r.words) + " payload words (" +
                                  std::to_string(fixed) + " expected)");
  // A one-word packet has its value read here, which uses up its payload: a caller finds it in
  // r.value and not through word().
  if (r.words == 1 && fixed_words(type_) == 1) {
    r.value = word();
    if (!error_.empty()) return false;
  }
  switch (Packet(type_)) {
    case Packet::VBlank:
      if (r.words > 2)
        return fail(packetStart_, name + " with " + std::to_string(r.words) + " payload words (0, 1 or 2 expected)");
      if (!begun_) return fail(packetStart_, "vertical blank before the trace begins (no trace-begin packet 0x05 before it)");
      // 0 can stand for "none yet", since the header takes up offset 0 and no packet starts there.
      if (firstBlank_ == 0) firstBlank_ = packetStart_;
      break;
    case Packet::TraceBegin:
      // A later trace-begin shows that the blank already passed lay in the restoring part, so the
      // fault is placed at that blank and not here.
      if (firstBlank_ != 0)
        return fail(firstBlank_, "vertical blank before the trace begins (a trace-begin packet 0x05 follows it at offset " +
                                     std::to_string(packetStart_) + ")");
      begun_ = true;
      break;
    case Packet::Discard: case Packet::ReadBack:
      if (r.value > kVramWords)
        return fail(packetStart_, name + " of " + std::to_string(r.value) + " words, more than the video memory's " +
                                      std::to_string(kVramWords));
      break;
    default: break;
  }
  return true;
}

// Gives 0 when the payload is used up or a fault is set, so callers look at error() after it.
// Words of restoring packets also run through restorePort_, which must see them in order to know
// which command a word belongs to.
uint32_t Reader::word() {
  uint8_t w[4] = {};
  if (error_.empty() && payloadLeft_ >= 4) {
    const size_t got = take(w, 4);
    payloadLeft_ -= got;
    if (got < 4) {
      // The bytes of a cut word are not handed out in part; the caller gets 0 and an error.
      std::memset(w, 0, sizeof w);
      skip_payload();  // names the cut packet
    }
  }
  uint32_t v = get32(w);
  if (restore_ && type_ == uint8_t(Packet::Gp0)) {
    // With two words of a 0xA0 command collected, the next is its size. In the restoring part a
    // size of 0 is replaced by kWholeVramSize; elsewhere it is passed on unchanged.
    if (restorePort_.packet_open() && restorePort_.command() == 0xA0 && restorePort_.port.commandPacket.collected == 2 &&
        v == 0)
      v = kWholeVramSize;
    restorePort_.word(v);
  } else if (restore_ && type_ == uint8_t(Packet::Gp1)) {
    restorePort_.gp1(v);
  }
  return v;
}

// Takes characters from the lowest byte of each word up, until a zero byte or `limit`. Words left
// over are skipped by the next next().
std::string Reader::text(size_t limit) {
  std::string s;
  bool ended = false;
  while (payloadLeft_ >= 4 && error_.empty() && !ended && s.size() < limit) {
    const uint32_t w = word();
    for (int i = 0; i < 4 && !ended && s.size() < limit; ++i) {
      const char c = char(w >> (8 * i));
      if (c == 0) ended = true;
      else s += c;
    }
  }
  return s;
}

bool Reader::check(std::string& error) {
  // Cleared first, so that this pass sees the words as they stand in the file, with no restoring
  // packet among them.
  restoreEnd_ = 0;
  checkedFrames_ = 0;
  uint64_t lastBegin = 0, sinceBegin[2] = {};
  Record r;
  summary_ = Summary{};
  if (rewind()) {
    Summary& s = summary_;
    while (next(r)) {
      ++s.packets[r.type];
      if (r.type <= uint8_t(Packet::Gp1)) {
        s.portWords[r.type] += r.words;
        sinceBegin[r.type] += r.words;
      }
      switch (Packet(r.type)) {
        case Packet::VBlank: ++checkedFrames_; break;
        case Packet::TraceBegin:
          lastBegin = packetStart_;
          for (int port = 0; port < 2; ++port) {
            // Words are moved over only when a trace-begin follows them. With 10 words, a begin, 5
            // words, a second begin and 7 words, restoreWords ends at 15 and the last 7 count as
            // the trace.
            s.restoreWords[port] += sinceBegin[port];
            sinceBegin[port] = 0;
          }
          break;
        case Packet::GpuVersion: if (s.gpuVersion == 0) s.gpuVersion = r.value; break;
        case Packet::Field:
          if (s.fieldPackets++ == 0) s.firstField = r.value & 1;
          break;
        case Packet::GameId: if (s.gameId.empty()) s.gameId = text(); break;
        case Packet::VideoFormat: if (s.videoFormat.empty()) s.videoFormat = text(); break;
        case Packet::Comment:
          // Further comments are counted but not read; next() skips their payload.
          if (s.commentCount++ < Summary::kKeptComments) s.comments.push_back(text());
          break;
        default: break;
      }
    }
    // A dump with no vertical blank must still say where its trace begins.
    if (error_.empty() && !begun_) fail(offset_, "no trace-begin packet 0x05 in the dump");
  }
  // Taken before the rewind below, which sets offset_ to 0.
  checkedBytes_ = offset_;
  if (error_.empty()) {
    const Summary kept = summary_;
    rewind();
    summary_ = kept;
    // The offset of the last trace-begin: packets before it restore state when the dump is played,
    // those from it on are the trace.
    restoreEnd_ = lastBegin;
  }
  error = error_;
  return error_.empty();
}

// Makes one visitor call and returns, keeping the rest of a packet in wordsLeft_ or readsLeft_ for
// later steps. Packets that call for nothing, such as comments or an empty word packet, are passed
// over in the loop, so Played means that a call was made.
Player::Step Player::step(trace::Visitor& v) {
  for (;;) {
    if (wordsLeft_ > 0) {
      const uint32_t word = reader_.word();
      // Checked before the word is played, as the 0 that word() gives on a fault is not data.
      if (!reader_.error().empty()) return Step::Fault;
      --wordsLeft_;
      if (toPort1_)
        v.write_status(word);
      else
        v.write_data(word);
      return Step::Played;
    }
    if (readsLeft_ > 0) {
      --readsLeft_;
      v.read_unseen();
      return Step::Played;
    }
    Record r;
    if (!reader_.next(r)) return reader_.error().empty() ? Step::End : Step::Fault;
    switch (Packet(r.type)) {
      case Packet::Gp0: case Packet::Gp1:
        wordsLeft_ = r.words;
        toPort1_ = r.type == uint8_t(Packet::Gp1);
        break;
      case Packet::VBlank:
        ++frames_;
        v.vblank();
        return Step::Played;
      // One packet stands for this many data reads, made one per step; a count of 0 makes none.
      case Packet::Discard: case Packet::ReadBack: readsLeft_ = r.value; break;
      default: break;
    }
  }
}

Writer::Writer(trace::ByteSink& sink, HeaderForm form) : sink_(sink) {
  const char* text = form == HeaderForm::Standard ? "PSXGPUDUMPv1r1" : "PSXGPUDUMPv1";
  const size_t bytes = form == HeaderForm::Standard ? kStandardHeaderBytes : kDuckStationHeaderBytes;
  out_.assign(text, text + std::strlen(text));
  out_.resize(bytes, 0);
}

void Writer::put32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
}

void Writer::close() {
  if (open_ < 0) return;
  const uint32_t header = (uint32_t(open_) << 24) | openWords_;
  for (int i = 0; i < 4; ++i) out_[openAt_ + size_t(i)] = uint8_t(header >> (8 * i));
  // Marked closed before flushing, because flush() calls close() again. For two GP1 words the
  // header is 0x01000002, stored as the bytes 02 00 00 01.
  open_ = -1;
  flush_if_full();
}

void Writer::open(Packet type) {
  // Words of the same type join the open packet until it is full; a change of type starts a new
  // one, which keeps the order of the two ports.
  if (open_ == int(type) && openWords_ < kPacketWordsWritten) return;
  close();
  open_ = int(type);
  openAt_ = out_.size();
  openWords_ = 0;
  // Holds the header's place until close() fills it in. openAt_ stays valid because the buffer is
  // emptied only when no packet is open.
  put32(0);
}

void Writer::flush_if_full() {
  if (out_.size() >= kFlushBytes) flush();
}

void Writer::gp0(uint32_t word) {
  open(Packet::Gp0);
  put32(word);
  ++openWords_;
}

void Writer::gp1(uint32_t word) {
  open(Packet::Gp1);
  put32(word);
  ++openWords_;
}

// Adds to an open read-back packet when it can: three calls with 1 in a row give one packet with
// the value 3. The sum is kept within kVramWords, the most that Reader::next accepts, and beyond
// that a new packet is begun.
void Writer::read_back(uint32_t count) {
  if (open_ == int(Packet::ReadBack)) {
    const uint32_t had = get32(&out_[openAt_ + 4]);
    if (count <= kVramWords - had) {
      const uint32_t now = had + count;
      for (int i = 0; i < 4; ++i) out_[openAt_ + 4 + size_t(i)] = uint8_t(now >> (8 * i));
      return;
    }
  }
  close();
  open_ = int(Packet::ReadBack);
  openAt_ = out_.size();
  openWords_ = 1;
  put32(0);
  put32(count);
}

void Writer::vblank() {
  close();
  put32(uint32_t(Packet::VBlank) << 24);
  flush_if_full();
}

void Writer::trace_begin() {
  close();
  put32(uint32_t(Packet::TraceBegin) << 24);
}

void Writer::gpu_version(uint32_t value) {
  close();
  put32((uint32_t(Packet::GpuVersion) << 24) | 1);
  put32(value);
}

void Writer::text(Packet type, const std::string& text) {
  close();
  // Zero-padded to a whole word, with at least one zero.
  const uint32_t words = uint32_t(text.size() / 4 + 1);
  put32((uint32_t(type) << 24) | words);
  out_.insert(out_.end(), text.begin(), text.end());
  out_.resize(out_.size() + (words * 4 - text.size()), 0);
}

bool Writer::flush() {
  close();
  // The write comes first in the expression, so it is tried even after a failure, while ok_ once
  // false stays false.
  if (!out_.empty()) ok_ = sink_.write(out_.data(), out_.size()) && ok_;
  out_.clear();
  return ok_;
}

}  // namespace gpudump
