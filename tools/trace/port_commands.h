// The words written to the data port, cut into packets as the plugin's assembler cuts them:
// the first word of a packet names the command and its size (GPU/gp0_commands.h); an image
// upload's pixel words (width x height halfwords, two to a word) follow its packet and are no
// commands. GP1 0x04 with parameter 0 stops routing words to an upload, parameter 2 resumes
// it; the host's transfer mode does the same, by its upload bit. Shared by the trace summary
// and the inspector's command list.
#pragma once

#include <cstdint>

#include "GPU/gp0_commands.h"

namespace trace {

struct PortCommands {
  // What a word is to the assembler.
  enum class Role : uint8_t { Start, Part, Pixel, Dropped };

  uint64_t started[256] = {};
  uint64_t dropped = 0;      // words whose byte starts no command the plugin accepts
  uint64_t pixelWords = 0;   // of image uploads
  uint8_t command = 0;
  int collected = 0, expected = 0;
  uint64_t uploadLeft = 0;
  bool routed = false;

  Role word(uint32_t w) {
    if (routed && uploadLeft > 0) {
      ++pixelWords;
      if (--uploadLeft == 0) routed = false;
      return Role::Pixel;
    }
    Role role = Role::Part;
    if (expected == 0) {
      command = uint8_t(w >> 24);
      expected = gp0_packet_words(command);
      if (expected == 0) {
        ++dropped;
        return Role::Dropped;
      }
      ++started[command];
      collected = 0;
      role = Role::Start;
    }
    ++collected;
    if (command == 0xA0 && collected == 3) {
      const int32_t width = int16_t(w), height = int16_t(w >> 16);
      uploadLeft = width > 0 && height > 0 ? (uint64_t(width) * uint64_t(height) + 1) / 2 : 0;
      routed = uploadLeft > 0;
    }
    if (command == 0xC0 && collected == 3) uploadLeft = 0;
    if (collected == expected) expected = 0;
    return role;
  }
  void gp1(uint32_t w) {
    if (w == 0x04000000u) routed = false;
    if (w == 0x04000002u) routed = uploadLeft > 0;
  }
  void set_mode(uint32_t mode) { routed = (mode & 1) != 0 && uploadLeft > 0; }
};

}  // namespace trace
