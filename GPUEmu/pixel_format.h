// The pixel formats: the console's own (the PSX plane) and the two display formats of the
// display plane. Everything that depends on where a channel or the mask bit lies is written
// once as a template over one of these traits types and instantiated for each.
#pragma once

#include <cstdint>

// Where the three 5-bit channels and the mask (semi-transparency) bit of a 16-bit pixel lie.
template <int RedShift, int GreenShift, int BlueShift, int MaskShift>
struct ChannelLayout {
  static constexpr int redShift = RedShift;
  static constexpr int greenShift = GreenShift;
  static constexpr int blueShift = BlueShift;
  static constexpr int maskShift = MaskShift;

  static constexpr uint16_t redMask = uint16_t(31u << redShift);
  static constexpr uint16_t greenMask = uint16_t(31u << greenShift);
  static constexpr uint16_t blueMask = uint16_t(31u << blueShift);
  static constexpr uint16_t maskBit = uint16_t(1u << maskShift);

  // 5-bit levels of a pixel, and its mask bit.
  static constexpr uint32_t red(uint16_t p) { return (p >> redShift) & 31u; }
  static constexpr uint32_t green(uint16_t p) { return (p >> greenShift) & 31u; }
  static constexpr uint32_t blue(uint16_t p) { return (p >> blueShift) & 31u; }
  static constexpr uint32_t mask(uint16_t p) { return (p >> maskShift) & 1u; }

  // A pixel from three 5-bit levels, without the mask bit.
  static constexpr uint16_t pack(uint32_t r, uint32_t g, uint32_t b) {
    return uint16_t((r << redShift) | (g << greenShift) | (b << blueShift));
  }
};

// Console pixel: red bits 0-4, green 5-9, blue 10-14, mask bit 15.
using PsxPixel = ChannelLayout<0, 5, 10, 15>;

// A display format: its display type and the display pixel of every console pixel.
template <int Type, int RedShift, int GreenShift, int MaskShift>
struct PixelFormat : ChannelLayout<RedShift, GreenShift, 0, MaskShift> {
  using Layout = ChannelLayout<RedShift, GreenShift, 0, MaskShift>;
  static constexpr int displayType = Type;

  // The mask bit is carried at its own position.
  static constexpr uint16_t from_psx(uint16_t p) {
    return uint16_t(Layout::pack(PsxPixel::red(p), PsxPixel::green(p), PsxPixel::blue(p)) |
                    (PsxPixel::mask(p) << MaskShift));
  }
  // Back to the console pixel (for the tools that read the display plane).
  static constexpr uint16_t to_psx(uint16_t p) {
    return uint16_t(PsxPixel::pack(Layout::red(p), Layout::green(p), Layout::blue(p)) |
                    (Layout::mask(p) << PsxPixel::maskShift));
  }
};

// RGB555: red 10-14, green 5-9, blue 0-4, mask bit 15.
using Rgb555 = PixelFormat<15, 10, 5, 15>;
// RGB565: red 11-15, the 5-bit green in 6-10, blue 0-4; the mask bit takes the lowest bit
// of the 6-bit green field (bit 5).
using Rgb565 = PixelFormat<16, 11, 6, 5>;
