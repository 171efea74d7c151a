// Reading and writing GPU traces. The reader checks every record against the bytes that
// are left, so a damaged file ends in a one-line error, never a read past its end.
#include "tools/trace/trace.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace trace {

namespace {

// Assembles the value byte by byte, lowest first, so neither the alignment of `p` nor the host's
// byte order matters: 10 00 00 00 (hex) gives 16.
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string at(uint64_t offset, const std::string& what) {
  return "trace: offset " + std::to_string(offset) + ": " + what;
}

// Fixed payload size of each record type, after the type byte; the two variable-length
// records give the size of their counted head.
int fixed_payload(uint8_t type) {
  switch (Type(type)) {
    case Type::Gp0Word: case Type::Gp1Word: case Type::ReadData: case Type::ReadStatus:
    case Type::GetMode: case Type::SetMode: case Type::DmaChain: case Type::KeyDown:
    case Type::Gp0Words:
      return 4;
    case Type::RamWrite: return 8;
    case Type::VBlank: return 0;
    case Type::Modifiers: return 1;
  }
  // -1 marks a byte that names no record; 0 would not do, since it is the valid size of a vertical
  // blank.
  return -1;
}

}  // namespace

const char* type_name(Type type) {
  switch (type) {
    case Type::Gp0Word: return "GP0 word";
    case Type::Gp0Words: return "GP0 words";
    case Type::Gp1Word: return "GP1 word";
    case Type::ReadData: return "data read";
    case Type::ReadStatus: return "status read";
    case Type::GetMode: return "mode read";
    case Type::SetMode: return "mode write";
    case Type::RamWrite: return "RAM write";
    case Type::DmaChain: return "display list";
    case Type::VBlank: return "vertical blank";
    case Type::KeyDown: return "key down";
    case Type::Modifiers: return "modifiers";
  }
  return "";
}

// At least one byte, since a fill() into an empty buffer would read nothing and pass for the end
// of the trace.
Reader::Reader(size_t bufferBytes) : buffer_(bufferBytes ? bufferBytes : 1) {}

Reader::~Reader() = default;

bool Reader::open(const std::string& path, std::string& error) {
  if (!source_.open(path, error)) {
    error = "trace: " + error;
    return false;
  }
  rewind();
  return true;
}

void Reader::open(const uint8_t* data, size_t size) {
  source_.open(data, size);
  rewind();
}

// Overwrites the buffer from its start, so it may run only once at_ has reached end_. False means
// the end of the source or a read error; the error is recorded unless an earlier one stands.
bool Reader::fill() {
  at_ = 0;
  end_ = source_.read(buffer_.data(), buffer_.size());
  if (end_ == 0 && !source_.error().empty() && error_.empty()) error_ = "trace: " + source_.error();
  return end_ > 0;
}

// Copies across refills: for 16 bytes with 10 left in the buffer it takes 10, refills and takes 6.
// A short result means the source ended or failed. offset_ counts the bytes handed out, not those
// read ahead, so the offsets in messages do not depend on the buffer size.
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

// Keeps the first fault, so later ones that follow from it do not hide the cause. The result is
// false so that callers can return it directly.
bool Reader::fail(uint64_t offset, const std::string& what) {
  if (error_.empty()) error_ = at(offset, what);
  return false;
}

// Resets all reading state before the source moves: stale buffered bytes or a leftover
// payloadLeft_ would otherwise be taken as part of the new pass. The header is then read through
// take(), which leaves offset_ at 16, the first record.
bool Reader::rewind() {
  error_.clear();
  at_ = end_ = 0;
  offset_ = recordStart_ = payloadLeft_ = payloadBytes_ = 0;
  if (!source_.rewind()) {
    error_ = "trace: " + source_.error();
    return false;
  }
  uint8_t h[kHeaderBytes];
  const size_t got = take(h, sizeof h);
  if (!error_.empty()) return false;
  if (got < kHeaderBytes)
    return fail(got, "header truncated (" + std::to_string(kHeaderBytes) + " bytes needed)");
  if (std::memcmp(h, kMagic, sizeof kMagic) != 0) return fail(0, "not a Lumevo GPU trace (bad signature)");
  if (const uint32_t version = get32(h + 8); version != kVersion)
    return fail(8, "unsupported trace version " + std::to_string(version) + " (this reader takes " +
                       std::to_string(kVersion) + ")");
  if (get32(h + 12) != 0) return fail(12, "reserved header field is not 0");
  return true;
}

// The buffer and counters stay untouched, because the unread bytes between at_ and end_ still come
// before the source's new position.
bool Reader::reposition() {
  if (source_.reposition()) return true;
  if (error_.empty()) error_ = "trace: " + source_.error();
  return false;
}

// Passes over the payload without copying it, yet still reads it through the buffer, so a cut
// payload is noticed. If 12 bytes were announced and the file ends after 5, payloadLeft_ stops at
// 7 and the message reports 12 - 7 = 5 left.
bool Reader::skip_payload() {
  while (payloadLeft_ > 0) {
    if (at_ == end_ && !fill()) {
      return fail(recordStart_, "record truncated (" + std::to_string(payloadBytes_) + " " + payloadWhat_ +
                                    " needed, " + std::to_string(payloadBytes_ - payloadLeft_) + " left)");
    }
    const size_t piece = size_t(std::min<uint64_t>(payloadLeft_, end_ - at_));
    at_ += piece;
    offset_ += piece;
    payloadLeft_ -= piece;
  }
  return true;
}

// Leaves the reader at the start of the record's payload, if it has one. Once an error is set,
// every call returns false until a rewind.
bool Reader::next(Record& r) {
  if (!error_.empty() || !skip_payload()) return false;
  recordStart_ = offset_;
  uint8_t type = 0;
  if (take(&type, 1) == 0) return false;  // the end of the trace, or a read error
  const int head = fixed_payload(type);
  if (head < 0) return fail(recordStart_, "unknown record type " + std::to_string(type));
  // Eight bytes hold the largest head, that of a RAM write. The zeros give a vertical blank, which
  // has no payload, the value 0.
  uint8_t h[8] = {};
  if (const size_t got = take(h, size_t(head)); got < size_t(head)) {
    if (!error_.empty()) return false;
    return fail(recordStart_, "record truncated (" + std::to_string(head) + " payload bytes needed, " +
                                  std::to_string(got) + " left)");
  }
  r = Record{Type(type), head == 1 ? h[0] : get32(h), 0};
  switch (r.type) {
    case Type::Gp0Words:
      r.count = r.value;
      if (r.count > kMaxWordsPerRecord)
        return fail(recordStart_, "word count " + std::to_string(r.count) + " exceeds the limit of " +
                                      std::to_string(kMaxWordsPerRecord));
      payloadBytes_ = uint64_t(r.count) * 4;
      payloadWhat_ = "bytes of words";
      break;
    case Type::RamWrite:
      // The test subtracts because address + count could wrap in 32 bits: 16 + 0xFFFFFFF8 gives 8
      // and would pass. Checking the address first keeps the subtraction from wrapping in turn.
      r.count = get32(h + 4);
      // address + n may reach the image's end exactly, so a write of nothing at its end is valid.
      if (r.value > kRamBytes || r.count > kRamBytes - r.value)
        return fail(recordStart_, "RAM write of " + std::to_string(r.count) + " bytes at " + std::to_string(r.value) +
                                      " reaches past the 2 MiB RAM image");
      payloadBytes_ = r.count;
      payloadWhat_ = "bytes of RAM";
      break;
    case Type::Modifiers:
      if (r.value & ~uint32_t(kShift | kCtrl))
        return fail(recordStart_, "unknown modifier bits " + std::to_string(r.value));
      payloadBytes_ = 0;
      break;
    default:
      payloadBytes_ = 0;
      break;
  }
  // Set after the checks, so a refused record leaves no payload to skip.
  payloadLeft_ = payloadBytes_;
  return true;
}

// Fills all `n` bytes of `out` whatever happens. Asking for 8 with 4 left in the payload gives 4
// bytes and 4 zeros without an error; a source that ends inside the payload gives zeros and an
// error.
void Reader::bytes(void* out, uint32_t n) {
  uint8_t* o = static_cast<uint8_t*>(out);
  const size_t wanted = error_.empty() ? size_t(std::min<uint64_t>(n, payloadLeft_)) : 0;
  const size_t got = take(o, wanted);
  payloadLeft_ -= got;
  if (got < n) std::memset(o + got, 0, n - got);
  if (got < wanted) skip_payload();  // names the cut record
}

uint32_t Reader::word() {
  uint8_t w[4];
  bytes(w, 4);
  return get32(w);
}

// Payloads are not read here: each next() skips the one before it, and the call that finds the end
// has by then checked the last one too.
bool Reader::check(std::string& error) {
  Record r;
  checkedFrames_ = 0;
  for (uint64_t& n : checkedRecords_) n = 0;
  if (rewind())
    while (next(r)) {
      checkedFrames_ += r.type == Type::VBlank;
      ++checkedRecords_[size_t(r.type)];
    }
  // Taken before the second rewind(), which moves offset_ back to the end of the header. That
  // rewind can fail as well, so the result is read from error_ after it.
  checkedBytes_ = offset_;
  if (error_.empty()) rewind();
  error = error_;
  return error_.empty();
}

// Signature, version and a reserved 0 make 8 + 4 + 4 = 16 bytes, the layout Reader::rewind()
// checks.
void Encoder::header() {
  out_.insert(out_.end(), kMagic, kMagic + sizeof kMagic);
  put32(kVersion);
  put32(0);
}

// Lowest byte first, the order get32() reads.
void Encoder::put32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
}

void Encoder::gp0(uint32_t word) {
  put8(uint8_t(Type::Gp0Word));
  put32(word);
}
// The reader refuses more than kMaxWordsPerRecord words in one record, so a longer run has to be
// split by the caller.
void Encoder::gp0(const std::vector<uint32_t>& words) {
  put8(uint8_t(Type::Gp0Words));
  put32(uint32_t(words.size()));
  for (uint32_t w : words) put32(w);
}
void Encoder::gp1(uint32_t word) {
  put8(uint8_t(Type::Gp1Word));
  put32(word);
}
void Encoder::read_data(uint32_t seen) {
  put8(uint8_t(Type::ReadData));
  put32(seen);
}
void Encoder::read_status(uint32_t seen) {
  put8(uint8_t(Type::ReadStatus));
  put32(seen);
}
void Encoder::get_mode(uint32_t seen) {
  put8(uint8_t(Type::GetMode));
  put32(seen);
}
void Encoder::set_mode(uint32_t mode) {
  put8(uint8_t(Type::SetMode));
  put32(mode);
}
// The range must lie inside the 2 MiB image, or the reader refuses the record.
void Encoder::ram_write(uint32_t address, const void* bytes, uint32_t count) {
  put8(uint8_t(Type::RamWrite));
  put32(address);
  put32(count);
  const uint8_t* b = static_cast<const uint8_t*>(bytes);
  out_.insert(out_.end(), b, b + count);
}
void Encoder::dma_chain(uint32_t address) {
  put8(uint8_t(Type::DmaChain));
  put32(address);
}
// The count lets StreamWriter note how many frames each group ends with.
void Encoder::vblank() {
  put8(uint8_t(Type::VBlank));
  ++vblanks_;
}
void Encoder::key_down(uint32_t key) {
  put8(uint8_t(Type::KeyDown));
  put32(key);
}
void Encoder::modifiers(uint8_t bits) {
  put8(uint8_t(Type::Modifiers));
  put8(bits);
}

bool Writer::save(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out_.data(), 1, out_.size(), f) == out_.size();
  // fclose comes first so that the file is closed even after a short write. Its result counts too,
  // because buffered bytes may fail to reach the disk only then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace trace
