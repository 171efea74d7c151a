// The replay loop shared by both hosts.
#include "tools/replay/replay.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

void mismatch(ReplayStats& s, size_t index, const char* what, uint32_t got, uint32_t seen) {
  ++s.mismatches;
  if (s.firstMismatches.size() >= 10) return;
  char line[160];
  std::snprintf(line, sizeof line, "record %zu: %s gave 0x%08x, the recording saw 0x%08x", index, what,
                static_cast<unsigned>(got), static_cast<unsigned>(seen));
  s.firstMismatches.push_back(line);
}

}  // namespace

ReplayStats replay(const trace::Trace& t, const ReplayApi& api) {
  ReplayStats s;
  std::vector<uint32_t> ram(trace::kRamBytes / 4, 0);
  uint32_t pendingPolygons = 0;
  // A presentation (inside a GP1 write or a blank) resets the plugin's polygon count; take
  // what it had counted before each such call.
  const auto around_presentation = [&](auto&& call) {
    const uint32_t before = api.polygons ? api.polygons() : 0;
    call();
    if (api.polygons && api.polygons() < before) pendingPolygons += before;
  };

  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < t.records.size(); ++i) {
    const trace::Record& r = t.records[i];
    switch (r.type) {
      case trace::Type::Gp0Word: api.writeData(r.value); break;
      case trace::Type::Gp0Words:
        for (uint32_t k = 0; k < r.count; ++k) api.writeData(t.word(r, k));
        break;
      case trace::Type::Gp1Word: around_presentation([&] { api.writeStatus(r.value); }); break;
      case trace::Type::ReadData:
        if (const uint32_t v = api.readData(); v != r.value) mismatch(s, i, "data read", v, r.value);
        break;
      case trace::Type::ReadStatus:
        if (const uint32_t v = api.readStatus(); v != r.value) mismatch(s, i, "status read", v, r.value);
        break;
      case trace::Type::GetMode:
        if (const uint32_t v = api.getMode(); v != r.value) mismatch(s, i, "mode read", v, r.value);
        break;
      case trace::Type::SetMode: api.setMode(r.value); break;
      case trace::Type::RamWrite: std::memcpy(reinterpret_cast<uint8_t*>(ram.data()) + r.value, t.bytes(r), r.count); break;
      case trace::Type::DmaChain: api.dmaChain(ram.data(), r.value); break;
      case trace::Type::VBlank:
        around_presentation([&] { api.updateLace(); });
        ++s.frames;
        if (api.afterFrame) api.afterFrame(s.frames);
        break;
      case trace::Type::KeyDown:
        around_presentation([&] { api.keyDown(r.value); });
        break;
      case trace::Type::Modifiers: api.modifiers(uint8_t(r.value)); break;
    }
  }
  s.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.polygons = pendingPolygons + (api.polygons ? api.polygons() : 0);
  return s;
}

bool write_bmp(const std::string& path, int32_t width, int32_t height, const std::vector<uint32_t>& rgb) {
  const uint32_t rowBytes = (uint32_t(width) * 3 + 3) & ~3u;
  std::vector<uint8_t> file(54 + size_t(rowBytes) * uint32_t(height), 0);
  const auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) file[at + size_t(k)] = uint8_t(v >> (8 * k));
  };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, uint32_t(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  file[26] = 1;
  file[28] = 24;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = &file[54 + size_t(height - 1 - y) * rowBytes];
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = rgb[size_t(y) * size_t(width) + size_t(x)];
      row[x * 3 + 0] = uint8_t(p);
      row[x * 3 + 1] = uint8_t(p >> 8);
      row[x * 3 + 2] = uint8_t(p >> 16);
    }
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && ok;
}
