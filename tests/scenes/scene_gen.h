// Random scenes of GP0 traffic for the picture tests: a seed gives one stream of whole packets
// (no upload left open at its end) to write through GPUwriteData right after the plugin opens
// with all of its video memory 0. A scene sets a drawing area and offset, uploads textures
// and CLUTs, as often under the drawing area as beside it, and then draws every kind of
// primitive over them: polygons of all 32 commands (tiny to larger than the area, quads
// crossed or not), sprites of the three sizes, rectangles, lines, fills and copies, with
// page, window, mask and area changes and small uploads between. Dense scenes pile a
// thousand overlapping primitives into a small area that holds their textures.
//
// The stream depends on the seed alone, on every compiler and word size: the generator is a
// fixed 64-bit mixer and integer arithmetic, every draw of it in its own statement, so the
// frozen hashes of tests/golden hold on both builds. Those hashes are of these very scenes:
// a change here changes them (tests/golden/README.md).
#pragma once

#include <cstdint>
#include <vector>

namespace scenes {

// SplitMix64: small, fast and fully defined.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0 .. n - 1 (n > 0).
  uint32_t below(uint32_t n) { return uint32_t(next() % n); }
  // lo .. hi inclusive.
  int32_t between(int32_t lo, int32_t hi) { return lo + int32_t(below(uint32_t(hi - lo + 1))); }
  bool percent(uint32_t p) { return below(100) < p; }
  uint32_t bits(int n) { return uint32_t(next() & ((uint64_t(1) << n) - 1)); }

 private:
  uint64_t state_;
};

enum class Density { Ordinary, Dense };

inline const char* density_name(Density d) { return d == Density::Dense ? "dense" : "ordinary"; }

namespace detail {

inline uint32_t xy(int32_t x, int32_t y) { return (uint32_t(uint16_t(int16_t(y))) << 16) | uint16_t(int16_t(x)); }
inline int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// An upload of w x h pixels at (x, y) appended to `words`; pixel(k) gives pixel k, called in
// order (the generators draw from their streams inside it).
template <class Pixel>
void put_upload(std::vector<uint32_t>& words, int32_t x, int32_t y, int32_t w, int32_t h, Pixel&& pixel) {
  words.push_back(0xA0000000u);
  words.push_back(xy(x, y));
  words.push_back(xy(w, h));
  const int32_t n = w * h;
  for (int32_t k = 0; k < n; k += 2) {
    const uint32_t first = pixel(k);
    words.push_back(first | (k + 1 < n ? uint32_t(pixel(k + 1)) << 16 : 0u));
  }
}

struct Box {
  int32_t x, y, w, h;  // in the plane, w and h > 0
};

inline bool meets(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A texture page that was uploaded: its attribute bits and the texels' mode.
struct Page {
  uint32_t attribute;  // bits 0-4 of a page attribute
  uint32_t mode;       // 0 4-bit, 1 8-bit, 2 15-bit
};

class SceneBuilder {
 public:
  SceneBuilder(uint64_t seed, Density density) : rnd_(seed * 2 + (density == Density::Dense ? 1 : 0)), dense_(density == Density::Dense) {}

  std::vector<uint32_t> build() {
    choose_area();
    const int textures = rnd_.between(2, 4), cluts = rnd_.between(2, 5);
    for (int k = 0; k < textures; ++k) upload_texture();
    for (int k = 0; k < cluts; ++k) upload_clut();
    const int primitives = dense_ ? 1000 : rnd_.between(250, 350);
    for (int k = 0; k < primitives; ++k) primitive();
    return std::move(words_);
  }

 private:
  Random rnd_;
  bool dense_;
  std::vector<uint32_t> words_;
  Box area_{};
  int32_t offsetX_ = 0, offsetY_ = 0;
  std::vector<Page> pages_;
  std::vector<uint32_t> cluts_;  // CLUT attributes
  uint32_t last_page_ = 0;       // of the last page word sent, as far as the scene knows

  void put(uint32_t w) { words_.push_back(w); }

  // --- Drawing area and offset ---------------------------------------------------------

  void send_area() {
    put(0xE3000000u | uint32_t(area_.x) | (uint32_t(area_.y) << 10));
    put(0xE4000000u | uint32_t(area_.x + area_.w - 1) | (uint32_t(area_.y + area_.h - 1) << 10));
  }

  void choose_area() {
    if (dense_) {
      const int32_t w = rnd_.between(96, 384), h = rnd_.between(96, 320);
      const int32_t x = rnd_.between(0, 1024 - w), y = rnd_.between(0, 512 - h);
      area_ = {x, y, w, h};
    } else {
      switch (rnd_.below(4)) {
        case 0: area_ = {0, 0, 320, 240}; break;
        case 1: area_ = {0, 0, 640, 480}; break;
        case 2: area_ = {0, 0, 1024, 512}; break;
        default: {
          const int32_t w = rnd_.between(16, 1024), h = rnd_.between(16, 512);
          const int32_t x = rnd_.between(0, 1024 - w), y = rnd_.between(0, 512 - h);
          area_ = {x, y, w, h};
        }
      }
    }
    send_area();
    const int32_t ox = rnd_.percent(70) ? 0 : rnd_.between(-64, 64);
    const int32_t oy = rnd_.percent(70) ? 0 : rnd_.between(-64, 64);
    set_offset(ox, oy);
  }

  void set_offset(int32_t x, int32_t y) {
    offsetX_ = x;
    offsetY_ = y;
    put(0xE5000000u | (uint32_t(x) & 0x7FF) | ((uint32_t(y) & 0x7FF) << 11));
  }

  // A spot for a block of w x h pixels: under the drawing area about half the time, anywhere
  // in the plane otherwise.
  Box place(int32_t w, int32_t h, int32_t alignX, int32_t alignY) {
    Box b{0, 0, w, h};
    const bool under = rnd_.percent(50);
    for (int tries = 0; tries < 16; ++tries) {
      b.x = rnd_.between(0, (1024 - w) / alignX) * alignX;
      b.y = rnd_.between(0, (512 - h) / alignY) * alignY;
      if (meets(b, area_) == under) break;
    }
    return b;
  }

  // --- Uploads -----------------------------------------------------------------------------

  uint16_t texel_word() {
    switch (rnd_.below(8)) {
      case 0: return 0;                                      // transparent
      case 1: return 0x8000;                                 // black with the mask bit
      case 2: return uint16_t(rnd_.bits(15) | 0x8000);       // semi-transparent texel
      case 3: return uint16_t(0x0421 * rnd_.between(1, 31)); // grey
      default: return uint16_t(rnd_.bits(16));
    }
  }

  template <class Pixel>
  void upload(int32_t x, int32_t y, int32_t w, int32_t h, Pixel&& pixel) {
    put_upload(words_, x, y, w, h, pixel);
  }

  void upload_texture() {
    const uint32_t mode = rnd_.below(3);
    // Pages are 64 pixels wide and 256 rows high; a page holds 256 4-bit, 128 8-bit or 64
    // 15-bit texels to a row of its 64 pixels, and its texture reaches 256 texels across.
    const int32_t reach = mode == 0 ? 64 : (mode == 1 ? 128 : 256);
    const int32_t w = rnd_.between(8, reach), h = rnd_.between(8, 128);
    const Box b = place(w, h, 64, 256);
    const int32_t ox = rnd_.percent(50) ? 0 : rnd_.between(0, reach - w);
    const int32_t oy = rnd_.percent(50) ? 0 : rnd_.between(0, 256 - h);
    const int32_t x = b.x + ox, y = b.y + oy;
    if (x + w > 1024 || y + h > 512) return;
    const uint32_t zeroes = rnd_.below(4);  // 0: no zero texel index at all
    upload(x, y, w, h, [&](int32_t) -> uint16_t {
      if (mode == 2) return texel_word();
      uint16_t v = uint16_t(rnd_.bits(16));
      if (zeroes == 0) v |= mode == 0 ? 0x1111 : 0x0101;
      return v;
    });
    pages_.push_back({uint32_t(b.x / 64) | (b.y >= 256 ? 0x10u : 0u), mode});
  }

  void upload_clut() {
    const bool wide = rnd_.percent(40);
    const int32_t entries = wide ? 256 : 16;
    const Box b = place(entries, 1, 16, 1);
    const uint32_t kind = rnd_.below(4);
    const uint16_t common = uint16_t(0x0421 * rnd_.between(1, 31));
    upload(b.x, b.y, entries, 1, [&](int32_t k) -> uint16_t {
      switch (kind) {
        case 0: return uint16_t(texel_word() | common);  // every pair shares a bit: premodulated
        case 1: return k == 0 ? 0 : texel_word();        // a transparent entry 0
        case 2: return uint16_t(0x7FFF);                 // all white
        default: return texel_word();
      }
    });
    cluts_.push_back(uint32_t(b.x / 16) | (uint32_t(b.y) << 6));
  }

  // --- Attributes and words ------------------------------------------------------------------

  uint32_t colour() {
    switch (rnd_.below(6)) {
      case 0: return 0x808080;
      case 1: return 0x808081;
      case 2: return uint32_t(rnd_.between(0, 31)) * 0x080808;
      default: return rnd_.bits(24);
    }
  }

  uint32_t clut_attribute() {
    if (cluts_.empty() || rnd_.percent(10)) {
      const uint32_t any = rnd_.bits(15);
      return any | (rnd_.percent(5) ? 0x8000u : 0u);
    }
    return cluts_[rnd_.below(uint32_t(cluts_.size()))];
  }

  // A page attribute: bits 0-4 the page, 5-6 the blend mode, 7-8 the texture mode (3 now and
  // then), and other bits at times.
  uint32_t page_attribute() {
    uint32_t page, mode;
    if (pages_.empty() || rnd_.percent(15)) {
      page = rnd_.bits(5);
      mode = rnd_.below(3);
    } else {
      const Page& p = pages_[rnd_.below(uint32_t(pages_.size()))];
      page = p.attribute;
      mode = p.mode;
    }
    if (rnd_.percent(3)) mode = 3;
    uint32_t attribute = page | (rnd_.bits(2) << 5) | (mode << 7);
    if (rnd_.percent(10)) attribute |= rnd_.bits(16) & 0xFE00u;
    return attribute;
  }

  // A page word of its own (0xE1), with bit 15 now and then.
  uint32_t texture_page() {
    const uint32_t attribute = page_attribute();
    put(0xE1000000u | attribute | (rnd_.percent(20) ? 0x8000u : 0u));
    return attribute;
  }

  // A size for a primitive: mostly small, as in games, sometimes larger than the area.
  int32_t extent() {
    const uint32_t k = rnd_.below(100);
    if (dense_) return k < 30 ? rnd_.between(2, 32) : (k < 80 ? rnd_.between(32, 128) : rnd_.between(128, 320));
    if (k < 40) return rnd_.between(1, 16);
    if (k < 75) return rnd_.between(16, 64);
    if (k < 95) return rnd_.between(64, 256);
    return rnd_.between(256, 1200);
  }

  // A point near the area (in the coordinates before the offset).
  void centre(int32_t& x, int32_t& y) {
    x = rnd_.between(area_.x - area_.w / 8, area_.x + area_.w + area_.w / 8) - offsetX_;
    y = rnd_.between(area_.y - area_.h / 8, area_.y + area_.h + area_.h / 8) - offsetY_;
  }

  // --- Primitives ----------------------------------------------------------------------------

  void primitive() {
    const uint32_t k = rnd_.below(100);
    if (k < 56) polygon(0x20 + rnd_.below(32));
    else if (k < 76) sprite();
    else if (k < 80) rectangle();
    else if (k < 87) line();
    else if (k < 89) fill();
    else if (k < 92) copy();
    else if (k < 94) small_upload();
    else environment();
  }

  void polygon(uint32_t command) {
    const bool textured = command & 0x04, quad = command & 0x08, gouraud = command & 0x10;
    const int vertices = quad ? 4 : 3;
    int32_t cx, cy;
    centre(cx, cy);
    const int32_t w = extent(), h = rnd_.percent(30) ? extent() : w;
    int32_t x[4], y[4];
    const uint32_t shape = rnd_.below(4);
    for (int i = 0; i < vertices; ++i) {
      if (quad && shape < 2) {
        // An upright rectangle (vertices 0 1 / 2 3, as games send sprites as quads), or one
        // whose corners 2 and 3 are swapped, crossing itself, when shape is 1.
        const int corner = shape == 1 && i >= 2 ? 5 - i : i;
        x[i] = cx + ((corner & 1) ? w : 0);
        y[i] = cy + ((corner & 2) ? h : 0);
      } else {
        x[i] = cx + rnd_.between(-w, w);
        y[i] = cy + rnd_.between(-h, h);
      }
    }
    // Texture coordinates follow the vertices (a mapped texture, u and v at most 255 apart),
    // or lie a few texels from where the vertex is drawn (a polygon over its own texels when
    // its page is under it), or are anything.
    const uint32_t clut = clut_attribute(), page = page_attribute();
    const uint32_t mapping = rnd_.below(100);
    const int32_t u0 = rnd_.between(0, 255), v0 = rnd_.between(0, 255);
    const int32_t su = rnd_.between(-2, 2), sv = rnd_.between(-2, 2);
    const int32_t du = rnd_.between(-8, 8) + offsetX_ - int32_t(page & 15) * 64;
    const int32_t dv = rnd_.between(-4, 4) + offsetY_ - ((page & 16) ? 256 : 0);
    const auto tex = [&](int i, uint32_t high) {
      int32_t u, v;
      if (mapping < 60) {
        u = clamp(u0 + (x[i] - x[0]) * su / 2, 0, 255);
        v = clamp(v0 + (y[i] - y[0]) * sv / 2, 0, 255);
      } else if (mapping < 80) {
        u = clamp(x[i] + du, 0, 255);
        v = clamp(y[i] + dv, 0, 255);
      } else {
        u = rnd_.between(0, 255);
        v = rnd_.between(0, 255);
      }
      return (high << 16) | (uint32_t(v) << 8) | uint32_t(u);
    };
    for (int i = 0; i < vertices; ++i) {
      if (i == 0) put((command << 24) | colour());
      else if (gouraud) {
        const uint32_t c = colour();
        put(c | (rnd_.percent(10) ? rnd_.bits(8) << 24 : 0u));
      }
      put(xy(x[i], y[i]));
      if (textured) put(tex(i, i == 0 ? clut : (i == 1 ? page : rnd_.bits(16))));
    }
    if (textured) last_page_ = page;
  }

  void sprite() {
    const uint32_t kind = rnd_.below(3);
    const uint32_t command = (kind == 0 ? 0x64 : (kind == 1 ? 0x74 : 0x7C)) + rnd_.below(4);
    int32_t x, y;
    centre(x, y);
    if (rnd_.percent(30)) last_page_ = texture_page();
    put((command << 24) | colour());
    put(xy(x, y));
    const uint32_t clut = clut_attribute();
    if (rnd_.percent(30)) {
      // Texels a few pixels from where the sprite is drawn.
      const int32_t u = clamp(x + offsetX_ - int32_t(last_page_ & 15) * 64 + rnd_.between(-8, 8), 0, 255);
      const int32_t v = clamp(y + offsetY_ - ((last_page_ & 16) ? 256 : 0) + rnd_.between(-4, 4), 0, 255);
      put((clut << 16) | (uint32_t(v) << 8) | uint32_t(u));
    } else {
      put((clut << 16) | rnd_.bits(16));
    }
    if (kind == 0) {
      const int32_t w = extent();
      const int32_t h = rnd_.percent(50) ? extent() : rnd_.between(1, 64);
      put(xy(w, h));
    }
  }

  void rectangle() {
    int32_t x, y;
    centre(x, y);
    put(0x60000000u | colour());
    put(xy(x, y));
    const int32_t w = extent(), h = extent();
    put(xy(w, h));
  }

  void line() {
    int32_t x0, y0, x1, y1;
    centre(x0, y0);
    const int32_t e = extent();
    x1 = x0 + rnd_.between(-e, e);
    y1 = y0 + rnd_.between(-e, e);
    put((0x40u + rnd_.below(4)) << 24 | colour());
    put(xy(x0, y0));
    put(xy(x1, y1));
  }

  void fill() {
    const int32_t w = rnd_.between(1, dense_ ? 128 : 400), h = rnd_.between(1, dense_ ? 128 : 300);
    const int32_t x = rnd_.between(0, 1023), y = rnd_.between(0, 511);
    put(0x02000000u | colour());
    put(xy(x, y));
    put(xy(w, h));
  }

  void copy() {
    // From anywhere, or from close beside the destination so that the two overlap.
    const int32_t w = rnd_.between(1, 200), h = rnd_.between(1, 100);
    const int32_t sx = rnd_.between(0, 1023), sy = rnd_.between(0, 511);
    const bool near = rnd_.percent(40);
    const int32_t dx = near ? sx + rnd_.between(-16, 16) : rnd_.between(0, 1023);
    const int32_t dy = near ? sy + rnd_.between(-2, 2) : rnd_.between(0, 511);
    put(0x80000000u);
    put(xy(sx, sy));
    put(xy(clamp(dx, 0, 1023), clamp(dy, 0, 511)));
    put(xy(w, h));
  }

  void small_upload() {
    const int32_t w = rnd_.between(1, 32), h = rnd_.between(1, 16);
    int32_t x, y;
    centre(x, y);
    upload(clamp(x, 0, 1024 - w), clamp(y, 0, 512 - h), w, h, [&](int32_t) { return texel_word(); });
  }

  void environment() {
    switch (rnd_.below(6)) {
      case 0: last_page_ = texture_page(); break;
      case 1: put(0xE2000000u | rnd_.bits(20)); break;
      case 2: put(0xE6000000u | rnd_.bits(2)); break;
      case 3: {
        const int32_t x = rnd_.between(-64, 64), y = rnd_.between(-64, 64);
        set_offset(x, y);
        break;
      }
      case 4: {
        // A new area over part of the old one; the next primitives are placed around it.
        const int32_t w = rnd_.between(8, area_.w), h = rnd_.between(8, area_.h);
        const int32_t x = area_.x + rnd_.between(0, area_.w - w), y = area_.y + rnd_.between(0, area_.h - h);
        area_ = {x, y, w, h};
        send_area();
        break;
      }
      default: {
        // Commands that take their words and draw nothing.
        static constexpr uint32_t kQuiet[] = {0x48, 0x4C, 0x50, 0x58, 0x5C, 0x61, 0x68, 0x70, 0x78, 0x00, 0x01};
        static constexpr int kWords[] = {5, 6, 4, 7, 9, 3, 2, 2, 2, 1, 1};
        const uint32_t q = rnd_.below(11);
        put(kQuiet[q] << 24 | rnd_.bits(24));
        for (int i = 1; i < kWords[q]; ++i) put(uint32_t(rnd_.bits(32)));
      }
    }
  }
};

}  // namespace detail

// The scene of a seed.
inline std::vector<uint32_t> make_scene(uint64_t seed, Density density) {
  return detail::SceneBuilder(seed, density).build();
}

}  // namespace scenes
