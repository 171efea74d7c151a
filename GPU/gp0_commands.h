// The GP0 commands the plugin accepts: for each range of command bytes, the size of the
// packet in words (the command word included) and the operation it runs. The plugin's
// command table is built from these rows (gp0.cpp); the trace tool delimits the packets of
// a recording by them. Bytes not listed are dropped (size 0). Commands that are accepted but
// draw nothing run the no-operation handler so that their words are consumed.
#pragma once

#include <cstdint>

enum class Gp0Op : uint8_t {
  Nop, Fill, FlatTri, TexTri, FlatQuad, TexQuad, GouraudTri, GouraudTexTri, GouraudQuad, GouraudTexQuad, Line,
  Rect, Sprite, Sprite8, Sprite16, Copy, VramWrite, VramRead, TexPage, TexWindow, AreaStart, AreaEnd, Offset, Mask,
};

struct Gp0CommandRow {
  int first, last;  // command bytes, inclusive
  uint8_t size;     // words, command word included
  Gp0Op op;
};

constexpr Gp0CommandRow kGp0CommandRows[] = {
    {0x02, 0x02, 3, Gp0Op::Fill},            // fill a rectangle of video memory
    {0x20, 0x23, 4, Gp0Op::FlatTri},         // flat triangle
    {0x24, 0x27, 7, Gp0Op::TexTri},          // flat textured triangle
    {0x28, 0x2B, 5, Gp0Op::FlatQuad},        // flat quadrilateral
    {0x2C, 0x2F, 9, Gp0Op::TexQuad},         // flat textured quadrilateral
    {0x30, 0x33, 6, Gp0Op::GouraudTri},      // Gouraud triangle
    {0x34, 0x37, 9, Gp0Op::GouraudTexTri},   // Gouraud textured triangle
    {0x38, 0x3B, 8, Gp0Op::GouraudQuad},     // Gouraud quadrilateral
    {0x3C, 0x3F, 12, Gp0Op::GouraudTexQuad}, // Gouraud textured quadrilateral
    {0x40, 0x43, 3, Gp0Op::Line},            // flat line
    {0x48, 0x4B, 5, Gp0Op::Nop},             // consumed, no effect
    {0x4C, 0x4F, 6, Gp0Op::Nop},
    {0x50, 0x53, 4, Gp0Op::Nop},
    {0x58, 0x5B, 7, Gp0Op::Nop},
    {0x5C, 0x5F, 9, Gp0Op::Nop},
    {0x60, 0x60, 3, Gp0Op::Rect},            // flat rectangle of given size
    {0x61, 0x63, 3, Gp0Op::Nop},             // consumed, no effect
    {0x64, 0x67, 4, Gp0Op::Sprite},          // textured rectangle of given size
    {0x68, 0x6B, 2, Gp0Op::Nop},             // consumed, no effect
    {0x70, 0x73, 2, Gp0Op::Nop},
    {0x74, 0x77, 3, Gp0Op::Sprite8},         // textured 8 x 8 sprite
    {0x78, 0x7B, 2, Gp0Op::Nop},             // consumed, no effect
    {0x7C, 0x7F, 3, Gp0Op::Sprite16},        // textured 16 x 16 sprite
    {0x80, 0x80, 4, Gp0Op::Copy},            // copy a rectangle within video memory
    {0xA0, 0xA0, 3, Gp0Op::VramWrite},       // image upload; its pixel words follow
    {0xC0, 0xC0, 3, Gp0Op::VramRead},        // image download
    {0xE1, 0xE1, 1, Gp0Op::TexPage},
    {0xE2, 0xE2, 1, Gp0Op::TexWindow},
    {0xE3, 0xE3, 1, Gp0Op::AreaStart},
    {0xE4, 0xE4, 1, Gp0Op::AreaEnd},
    {0xE5, 0xE5, 1, Gp0Op::Offset},
    {0xE6, 0xE6, 1, Gp0Op::Mask},
};

// The longest packet of the table: the room every buffer that holds a whole packet needs.
constexpr uint8_t gp0_longest_packet() {
  uint8_t longest = 0;
  for (const Gp0CommandRow& row : kGp0CommandRows) longest = row.size > longest ? row.size : longest;
  return longest;
}

// The packet sizes by command byte, looked up once per packet on the data port.
struct Gp0PacketSizes {
  uint8_t size[256];
};
constexpr Gp0PacketSizes gp0_build_packet_sizes() {
  Gp0PacketSizes t{};
  for (const Gp0CommandRow& row : kGp0CommandRows)
    for (int c = row.first; c <= row.last; ++c) t.size[c] = row.size;
  return t;
}
inline constexpr Gp0PacketSizes kGp0PacketSizes = gp0_build_packet_sizes();

// The packet size of a command byte; 0 for a byte the plugin drops.
constexpr uint8_t gp0_packet_words(uint8_t command) { return kGp0PacketSizes.size[command]; }

// The operation of a command byte; Nop for a byte the plugin drops.
constexpr Gp0Op gp0_op(uint8_t command) {
  for (const Gp0CommandRow& row : kGp0CommandRows)
    if (command >= row.first && command <= row.last) return row.op;
  return Gp0Op::Nop;
}
