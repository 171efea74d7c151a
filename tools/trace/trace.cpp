// Reading and writing GPU traces. The reader checks every record against the bytes that
// are left, so a damaged file ends in a one-line error, never a read past its end.
#include "tools/trace/trace.h"

#include <cstdio>
#include <cstring>

namespace trace {

namespace {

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
  return -1;
}

}  // namespace

uint32_t Trace::word(const Record& r, uint32_t i) const { return get32(data.data() + r.payload + 4 * i); }

bool parse(const std::vector<uint8_t>& file, Trace& out, std::string& error) {
  out.records.clear();
  out.data = file;
  const uint8_t* p = out.data.data();
  const uint64_t size = out.data.size();

  if (size > kMaxFileBytes) {
    error = at(0, "file of " + std::to_string(size) + " bytes is larger than any trace (1 GiB)");
    return false;
  }
  if (size < kHeaderBytes) {
    error = at(size, "header truncated (" + std::to_string(kHeaderBytes) + " bytes needed)");
    return false;
  }
  if (std::memcmp(p, kMagic, sizeof kMagic) != 0) {
    error = at(0, "not a Lumevo GPU trace (bad signature)");
    return false;
  }
  if (const uint32_t version = get32(p + 8); version != kVersion) {
    error = at(8, "unsupported trace version " + std::to_string(version) + " (this reader takes " +
                      std::to_string(kVersion) + ")");
    return false;
  }
  if (get32(p + 12) != 0) {
    error = at(12, "reserved header field is not 0");
    return false;
  }

  uint64_t pos = kHeaderBytes;
  while (pos < size) {
    const uint64_t start = pos;
    const uint8_t type = p[pos++];
    const int head = fixed_payload(type);
    if (head < 0) {
      error = at(start, "unknown record type " + std::to_string(type));
      return false;
    }
    if (size - pos < uint64_t(head)) {
      error = at(start, "record truncated (" + std::to_string(head) + " payload bytes needed, " +
                            std::to_string(size - pos) + " left)");
      return false;
    }
    Record r{Type(type), 0, 0, 0};
    if (head == 1) r.value = p[pos];
    if (head >= 4) r.value = get32(p + pos);
    pos += uint64_t(head);

    switch (r.type) {
      case Type::Gp0Words: {
        r.count = r.value;
        if (r.count > kMaxWordsPerRecord) {
          error = at(start, "word count " + std::to_string(r.count) + " exceeds the limit of " +
                                std::to_string(kMaxWordsPerRecord));
          return false;
        }
        if (size - pos < uint64_t(r.count) * 4) {
          error = at(start, "record truncated (" + std::to_string(uint64_t(r.count) * 4) + " bytes of words needed, " +
                                std::to_string(size - pos) + " left)");
          return false;
        }
        r.payload = uint32_t(pos);
        pos += uint64_t(r.count) * 4;
        break;
      }
      case Type::RamWrite: {
        r.count = get32(p + start + 5);
        if (r.value >= kRamBytes || r.count > kRamBytes - r.value) {
          error = at(start, "RAM write of " + std::to_string(r.count) + " bytes at " + std::to_string(r.value) +
                                " reaches past the 2 MiB RAM image");
          return false;
        }
        if (size - pos < r.count) {
          error = at(start, "record truncated (" + std::to_string(r.count) + " bytes of RAM needed, " +
                                std::to_string(size - pos) + " left)");
          return false;
        }
        r.payload = uint32_t(pos);
        pos += r.count;
        break;
      }
      case Type::Modifiers:
        if (r.value & ~uint32_t(kShift | kCtrl)) {
          error = at(start, "unknown modifier bits " + std::to_string(r.value));
          return false;
        }
        break;
      default:
        break;
    }
    out.records.push_back(r);
  }
  return true;
}

bool load(const std::string& path, Trace& out, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    error = "trace: cannot open " + path;
    return false;
  }
  std::vector<uint8_t> file;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
    file.insert(file.end(), chunk, chunk + n);
    if (file.size() > kMaxFileBytes) break;
  }
  const bool readError = std::ferror(f) != 0;
  std::fclose(f);
  if (readError) {
    error = "trace: read error in " + path;
    return false;
  }
  return parse(file, out, error);
}

void Encoder::header() {
  out_.insert(out_.end(), kMagic, kMagic + sizeof kMagic);
  put32(kVersion);
  put32(0);
}

void Encoder::put32(uint32_t v) {
  for (int i = 0; i < 4; ++i) out_.push_back(uint8_t(v >> (8 * i)));
}

void Encoder::gp0(uint32_t word) {
  put8(uint8_t(Type::Gp0Word));
  put32(word);
}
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
void Encoder::vblank() { put8(uint8_t(Type::VBlank)); }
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
  return std::fclose(f) == 0 && ok;
}

}  // namespace trace
