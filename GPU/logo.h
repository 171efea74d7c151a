// The logo blended into the lower right corner of every snapshot: the word Corvane in light
// letters with a dark outline, on the colour that lets the picture through.
#pragma once

#include <array>
#include <cstdint>

constexpr int32_t kLogoWidth = 57;
constexpr int32_t kLogoHeight = 13;
constexpr int32_t kLogoBytes = kLogoWidth * kLogoHeight * 3;

// Blue, green, red of the transparent colour.
constexpr uint8_t kLogoTransparent[3] = {255, 0, 255};

namespace logo_art {

// '.' transparent, '#' letter, 'o' outline; top row first.
constexpr const char* kRows[kLogoHeight] = {
    ".........................................................",
    "..oooooo.................................................",
    ".oo####oo................................................",
    "oo######o..oooo..ooooooooooooooo.oooooo.ooooooo..oooooo..",
    "o##oooo#o.oo##oo.o##o##oo##oo##o.o####ooo#o###oooo####oo.",
    "o##o..ooooo####ooo#####oo##oo##o.oooo##oo######oo##oo##o.",
    "o##o.....o##oo##oo###oooo##oo##ooo#####oo##oo##oo######o.",
    "o##o..oooo##oo##oo##oo..oo####ooo##oo##oo##oo##oo##ooooo.",
    "o##oooo#oo##oo##oo##o....o####o.o##oo##oo##oo##oo##ooooo.",
    "oo######ooo####ooo##o....oo##oo.o######oo##oo##oo##oo##o.",
    ".oo####oo.oo##oo.o##o.....o##o..oo###o#oo##oo##ooo####oo.",
    "..oooooo...oooo..oooo.....oooo...ooooooooooooooo.oooooo..",
    "........................................................."};

constexpr uint8_t kLetter[3] = {255, 255, 255};
constexpr uint8_t kOutline[3] = {0, 0, 0};

constexpr bool rows_are_whole() {
  for (const char* row : kRows) {
    int32_t n = 0;
    for (; row[n]; ++n)
      if (row[n] != '.' && row[n] != '#' && row[n] != 'o') return false;
    if (n != kLogoWidth) return false;
  }
  return true;
}
static_assert(rows_are_whole(), "every logo row is kLogoWidth pixels of '.', '#' or 'o'");

constexpr std::array<uint8_t, kLogoBytes> pixels() {
  std::array<uint8_t, kLogoBytes> out{};
  int32_t i = 0;
  for (const char* row : kRows) {
    for (int32_t x = 0; x < kLogoWidth; ++x) {
      const uint8_t* colour = row[x] == '#' ? kLetter : row[x] == 'o' ? kOutline : kLogoTransparent;
      for (int32_t c = 0; c < 3; ++c) out[size_t(i++)] = colour[c];
    }
  }
  return out;
}

}  // namespace logo_art

// 3 bytes per pixel in the order blue, green, red; top row first.
inline constexpr std::array<uint8_t, kLogoBytes> kLogo = logo_art::pixels();
