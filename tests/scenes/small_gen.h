// Random scenes of small polygons, as games draw most of a frame: hundreds of triangles and
// quadrilaterals of 1 to about 100 pixels, of all 32 polygon commands, among them slivers
// one pixel thin or thinner, degenerate outlines (vertices that coincide or lie on one
// line), shapes cut by the drawing area's edges and areas at the plane's edges, under
// offsets of either sign. Texture coordinates follow the vertices in every direction (u or
// v falling as x or y grows, u following y), sit on the texels under the polygon, or are
// anything, and lean to the ends of the page where a rounded step takes them past 0 or 255;
// pages lie at the plane's right and bottom edges as often as elsewhere, CLUTs at the
// array's end, and small uploads between the polygons overwrite texels and CLUTs in use.
// The set-up of such polygons, which the big ones of scene_gen.h hardly exercise, is what
// these scenes hold fixed (tests/golden/small_scenes.txt).
//
// As in scene_gen.h, the stream depends on the seed alone, every draw of the generator in
// its own statement; the frozen hashes are of these very scenes, so a change here changes
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/scenes/scene_gen.h"

namespace scenes {

namespace small_detail {

using detail::Box;
using detail::clamp;
using detail::xy;

class SmallSceneBuilder {
 public:
  // Its own stream, apart from the ordinary and dense scenes of the same seed.
  explicit SmallSceneBuilder(uint64_t seed) : rnd_(seed + 0x5A11000000000000ull) {}

  std::vector<uint32_t> build() {
    choose_area();
    const int textures = rnd_.between(3, 6), cluts = rnd_.between(2, 5);
    for (int k = 0; k < textures; ++k) upload_texture();
    for (int k = 0; k < cluts; ++k) upload_clut();
    const int primitives = rnd_.between(400, 600);
    for (int k = 0; k < primitives; ++k) primitive();
    return std::move(words_);
  }

 private:
  struct Page {
    uint32_t attribute;  // bits 0-4: the page
    uint32_t mode;       // 0 4-bit, 1 8-bit, 2 15-bit
    int32_t x, y;        // where its texture was uploaded, in texels from the page's origin
    int32_t w, h;
  };

  Random rnd_;
  std::vector<uint32_t> words_;
  Box area_{};
  int32_t offsetX_ = 0, offsetY_ = 0;
  std::vector<Page> pages_;
  std::vector<uint32_t> cluts_;

  void put(uint32_t w) { words_.push_back(w); }

  // --- Drawing area and offset -----------------------------------------------------------

  void send_area() {
    put(0xE3000000u | uint32_t(area_.x) | (uint32_t(area_.y) << 10));
    put(0xE4000000u | uint32_t(area_.x + area_.w - 1) | (uint32_t(area_.y + area_.h - 1) << 10));
  }

  // A game's screen, or a small area anywhere, often against the plane's right or bottom
  // edge.
  void choose_area() {
    switch (rnd_.below(5)) {
      case 0: area_ = {0, 0, 320, 240}; break;
      case 1: area_ = {0, 0, 640, 480}; break;
      case 2: area_ = {0, 0, 1024, 512}; break;
      default: {
        const int32_t w = rnd_.between(4, 200), h = rnd_.between(4, 160);
        int32_t x = rnd_.between(0, 1024 - w);
        int32_t y = rnd_.between(0, 512 - h);
        if (rnd_.percent(40)) x = 1024 - w;
        if (rnd_.percent(40)) y = 512 - h;
        area_ = {x, y, w, h};
      }
    }
    send_area();
    int32_t ox = 0, oy = 0;
    if (rnd_.percent(50)) ox = rnd_.between(-40, 40);
    if (rnd_.percent(50)) oy = rnd_.between(-40, 40);
    set_offset(ox, oy);
  }

  void set_offset(int32_t x, int32_t y) {
    offsetX_ = x;
    offsetY_ = y;
    put(0xE5000000u | (uint32_t(x) & 0x7FF) | ((uint32_t(y) & 0x7FF) << 11));
  }

  // --- Uploads ---------------------------------------------------------------------------

  uint16_t texel_word() {
    switch (rnd_.below(6)) {
      case 0: return 0;
      case 1: return uint16_t(rnd_.bits(15) | 0x8000);
      default: return uint16_t(rnd_.bits(16));
    }
  }

  template <class Pixel>
  void upload(int32_t x, int32_t y, int32_t w, int32_t h, Pixel&& pixel) {
    detail::put_upload(words_, x, y, w, h, pixel);
  }

  // A texture of up to 64 x 64 texels at a corner of its page or anywhere in it; the page
  // at the plane's last column or in its lower half as often as not, so that columns run
  // past the array's right edge and onto the next row.
  void upload_texture() {
    const uint32_t mode = rnd_.below(3);
    const int32_t reach = mode == 0 ? 64 : (mode == 1 ? 128 : 256);  // texels across a page
    const int32_t perPixel = mode == 0 ? 4 : (mode == 1 ? 2 : 1);
    const int32_t tw = rnd_.between(8, 64), th = rnd_.between(8, 64);
    int32_t pageX = int32_t(rnd_.below(16));
    if (rnd_.percent(30)) pageX = 15;
    const int32_t pageY = rnd_.percent(50) ? 1 : 0;
    int32_t tx = 0, ty = 0;
    switch (rnd_.below(3)) {
      case 0: break;
      case 1:
        tx = reach - tw;
        ty = 256 - th;
        break;
      default:
        tx = rnd_.between(0, reach - tw);
        ty = rnd_.between(0, 256 - th);
    }
    // In pixels of the plane: a 4-bit texture of tw texels takes tw / 4 pixels.
    const int32_t x = pageX * 64 + tx / perPixel, y = pageY * 256 + ty;
    const int32_t w = std::max(1, tw / perPixel);
    const int32_t pw = std::min(w, 1024 - x), ph = std::min(th, 512 - y);
    upload(x, y, pw, ph, [&](int32_t) { return texel_word(); });
    pages_.push_back({uint32_t(pageX) | uint32_t(pageY << 4), mode, tx, ty, tw, th});
  }

  void upload_clut() {
    const bool wide = rnd_.percent(40);
    const int32_t entries = wide ? 256 : 16;
    int32_t x = rnd_.between(0, (1024 - entries) / 16) * 16;
    int32_t y = rnd_.between(0, 511);
    if (rnd_.percent(25)) {
      // The array's last row, a 256-entry CLUT read from there running on at its start.
      x = 1024 - 16 * rnd_.between(1, 4);
      y = 511;
    }
    const int32_t stored = std::min(entries, 1024 - x);
    const uint32_t kind = rnd_.below(3);
    upload(x, y, stored, 1, [&](int32_t k) -> uint16_t {
      if (kind == 0 && k == 0) return 0;                             // a transparent entry 0
      if (kind == 1) return uint16_t(texel_word() | 0x0421u);         // premodulated
      return texel_word();
    });
    cluts_.push_back(uint32_t(x / 16) | (uint32_t(y) << 6));
  }

  // A few texels or CLUT entries over ones in use, or pixels under the drawing area.
  void small_upload() {
    const int32_t w = rnd_.between(1, 16), h = rnd_.between(1, 4);
    int32_t x = rnd_.between(0, 1024 - w), y = rnd_.between(0, 512 - h);
    if (!cluts_.empty() && rnd_.percent(50)) {
      const uint32_t c = cluts_[rnd_.below(uint32_t(cluts_.size()))];
      x = std::min(int32_t(c & 63) * 16 + rnd_.between(0, 8), 1024 - w);
      y = std::min(int32_t(c >> 6), 512 - h);
    }
    upload(x, y, w, h, [&](int32_t) { return texel_word(); });
  }

  // --- Attributes ------------------------------------------------------------------------

  uint32_t colour() {
    switch (rnd_.below(7)) {
      case 0: return 0x808080;
      case 1: return 0xFFFFFF;
      case 2: return 0x000000;
      case 3: return uint32_t(rnd_.between(0, 31)) * 0x080808;
      default: return rnd_.bits(24);
    }
  }

  uint32_t clut_attribute() {
    if (cluts_.empty() || rnd_.percent(10)) return rnd_.bits(16);
    return cluts_[rnd_.below(uint32_t(cluts_.size()))];
  }

  // --- Primitives ------------------------------------------------------------------------

  void primitive() {
    const uint32_t k = rnd_.below(100);
    if (k < 90) polygon(0x20 + rnd_.below(32));
    else if (k < 93) small_upload();
    else environment();
  }

  void environment() {
    switch (rnd_.below(5)) {
      case 0: {
        int32_t x = rnd_.between(-40, 40), y = rnd_.between(-40, 40);
        if (rnd_.percent(30)) x = 0;
        set_offset(x, y);
        break;
      }
      case 1: {
        // A smaller area within the screen, or the whole plane again.
        if (rnd_.percent(30)) {
          area_ = {0, 0, 1024, 512};
        } else {
          const int32_t w = rnd_.between(2, 120), h = rnd_.between(2, 100);
          const int32_t x = rnd_.between(0, 1024 - w), y = rnd_.between(0, 512 - h);
          area_ = {x, y, w, h};
        }
        send_area();
        break;
      }
      case 2: put(0xE1000000u | rnd_.bits(16)); break;
      case 3: put(0xE2000000u | rnd_.bits(20)); break;
      default: put(0xE6000000u | rnd_.bits(2)); break;
    }
  }

  // A vertex spot: inside the area, or across one of its edges, so that the clipper cuts
  // the polygon (in the coordinates before the offset).
  void anchor(int32_t& x, int32_t& y) {
    x = rnd_.between(area_.x, area_.x + area_.w - 1);
    y = rnd_.between(area_.y, area_.y + area_.h - 1);
    switch (rnd_.below(6)) {
      case 0: x = area_.x + rnd_.between(-12, 4); break;
      case 1: x = area_.x + area_.w + rnd_.between(-12, 4); break;
      case 2: y = area_.y + rnd_.between(-12, 4); break;
      case 3: y = area_.y + area_.h + rnd_.between(-12, 4); break;
      default: break;
    }
    x -= offsetX_;
    y -= offsetY_;
  }

  // The outline of a small polygon from (cx, cy): `count` vertices in outline order of the
  // packet (a quadrilateral's 0 1 / 2 3).
  void outline(int count, int32_t cx, int32_t cy, int32_t* x, int32_t* y) {
    const int32_t w = rnd_.between(1, 10), h = rnd_.between(1, 10);
    const uint32_t shape = rnd_.below(10);
    for (int i = 0; i < count; ++i) {
      int32_t dx = 0, dy = 0;
      if (shape < 3) {
        // An upright right-angled triangle or rectangle, its corners in any order: legs
        // along x and y as the sprites and tiles of games.
        const int corner = (count == 4 || i < 2) ? i : 2;
        dx = (corner & 1) ? w : 0;
        dy = (corner & 2) ? h : 0;
        if (shape == 1) dx = -dx;
        if (shape == 2) dy = -dy;
      } else if (shape == 3 && count == 4) {
        // A rectangle whose corners 2 and 3 are swapped: crossing itself.
        const int corner = i >= 2 ? 5 - i : i;
        dx = (corner & 1) ? w : 0;
        dy = (corner & 2) ? h : 0;
      } else if (shape == 4) {
        // A sliver along a line: a long side and vertices at most a pixel off it.
        const int32_t length = rnd_.between(2, 100);
        const int32_t off = rnd_.between(-1, 1);
        const uint32_t direction = rnd_.below(4);
        const int32_t along = i == 0 ? 0 : (i == count - 1 ? length : rnd_.between(0, length));
        const int32_t across = i == 0 ? 0 : off;
        switch (direction) {
          case 0: dx = along; dy = across; break;
          case 1: dx = across; dy = along; break;
          case 2: dx = along; dy = along + across; break;
          default: dx = along; dy = -along + across; break;
        }
      } else if (shape == 5) {
        // Degenerate: vertices that coincide, all or some of them.
        const bool same = rnd_.percent(50);
        if (!same) {
          dx = rnd_.between(-w, w);
          dy = rnd_.between(-h, h);
        }
      } else {
        dx = rnd_.between(-w, w);
        dy = rnd_.between(-h, h);
      }
      x[i] = cx + dx;
      y[i] = cy + dy;
    }
  }

  // A page attribute: one of the uploaded pages, or any page; the blend mode in bits 5-6,
  // the texture mode in bits 7-8 (3 now and then: 15-bit for a polygon).
  uint32_t page_attribute(const Page*& page) {
    page = nullptr;
    uint32_t attribute, mode;
    if (pages_.empty() || rnd_.percent(10)) {
      attribute = rnd_.bits(5);
      mode = rnd_.below(4);
    } else {
      page = &pages_[rnd_.below(uint32_t(pages_.size()))];
      attribute = page->attribute;
      mode = page->mode;
      if (rnd_.percent(5)) mode = 3;
    }
    return attribute | (rnd_.bits(2) << 5) | (mode << 7);
  }

  void polygon(uint32_t command) {
    const bool textured = command & 0x04, quad = command & 0x08, gouraud = command & 0x10;
    const int count = quad ? 4 : 3;
    int32_t cx, cy;
    anchor(cx, cy);
    int32_t x[4], y[4];
    outline(count, cx, cy, x, y);

    const Page* page = nullptr;
    const uint32_t clut = clut_attribute();
    const uint32_t attribute = page_attribute(page);
    // Texture coordinates: mapped from the vertices with steps of -2..2 texels a pixel (or
    // of an eighth of that) in each direction (u from y instead of x now and then), from an origin in the uploaded
    // texture or at an end of the page; on the texels under the polygon; or anything.
    const uint32_t mapping = rnd_.below(100);
    int32_t u0 = rnd_.between(0, 255), v0 = rnd_.between(0, 255);
    if (page != nullptr && rnd_.percent(60)) {
      u0 = clamp(page->x + rnd_.between(0, page->w - 1), 0, 255);
      v0 = clamp(page->y + rnd_.between(0, page->h - 1), 0, 255);
    }
    // A few texels from an end of the page, so that coordinates falling towards it stop
    // there (held at 0 or 255) and the steps between round past it.
    if (rnd_.percent(20)) u0 = rnd_.percent(50) ? rnd_.between(0, 3) : rnd_.between(252, 255);
    if (rnd_.percent(20)) v0 = rnd_.percent(50) ? rnd_.between(0, 3) : rnd_.between(252, 255);
    const int32_t su = rnd_.between(-4, 4), sv = rnd_.between(-4, 4);
    // Now and then a texel every few pixels, so that a long row or side of a sliver steps
    // by less than a texel and its rounding can carry it past the page's end (v below 0
    // reads row 255).
    const int32_t scale = rnd_.percent(25) ? 32 : 2;
    const bool swapped = rnd_.percent(20);
    const int32_t du = rnd_.between(-4, 4) + offsetX_ - int32_t(attribute & 15) * 64;
    const int32_t dv = rnd_.between(-2, 2) + offsetY_ - ((attribute & 16) ? 256 : 0);
    const auto tex = [&](int i, uint32_t high) {
      int32_t u, v;
      if (mapping < 65) {
        const int32_t ax = x[i] - x[0], ay = y[i] - y[0];
        u = clamp(u0 + (swapped ? ay : ax) * su / scale, 0, 255);
        v = clamp(v0 + (swapped ? ax : ay) * sv / scale, 0, 255);
      } else if (mapping < 80) {
        u = clamp(x[i] + du, 0, 255);
        v = clamp(y[i] + dv, 0, 255);
      } else {
        u = rnd_.between(0, 255);
        v = rnd_.between(0, 255);
      }
      return (high << 16) | (uint32_t(v) << 8) | uint32_t(u);
    };
    for (int i = 0; i < count; ++i) {
      if (i == 0) {
        put((command << 24) | colour());
      } else if (gouraud) {
        const uint32_t c = colour();
        put(c | (rnd_.percent(10) ? rnd_.bits(8) << 24 : 0u));
      }
      put(xy(x[i], y[i]));
      if (textured) {
        const uint32_t high = i == 0 ? clut : (i == 1 ? attribute : rnd_.bits(16));
        put(tex(i, high));
      }
    }
  }
};

}  // namespace small_detail

// The small-polygon scene of a seed.
inline std::vector<uint32_t> make_small_scene(uint64_t seed) { return small_detail::SmallSceneBuilder(seed).build(); }

}  // namespace scenes
