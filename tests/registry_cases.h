// Registry values of every type and size and what a 4-byte read makes of each: shared by
// the simulated registry's tests and the check of the real registry, so that the model the
// settings are tested against answers as the real one does.
#pragma once

#include <cstdint>
#include <vector>

// Value types, numbered as the registry numbers them.
enum RegType : uint32_t {
  kRegNone = 0,
  kRegSz = 1,
  kRegBinary = 3,
  kRegDword = 4,
  kRegDwordBigEndian = 5,
  kRegMultiSz = 7,
  kRegQword = 11,
};

struct RegistryCase {
  const char* what;
  uint32_t type;
  std::vector<uint8_t> bytes;  // as written, and as a narrow-character read gives them back
  bool readable;               // false: the read fails and leaves its target alone
  uint32_t value;              // what a successful read gives
};

inline const std::vector<RegistryCase>& registry_cases() {
  static const std::vector<RegistryCase> cases = {
      {"dword", kRegDword, {2, 0, 0, 0}, true, 2},
      {"dword, every bit", kRegDword, {0xFF, 0xFF, 0xFF, 0xFF}, true, 0xFFFFFFFFu},
      {"big-endian dword, taken as its bytes", kRegDwordBigEndian, {0, 0, 0, 1}, true, 0x01000000u},
      {"untyped, four bytes", kRegNone, {1, 0, 0, 0}, true, 1},
      {"binary, no bytes", kRegBinary, {}, true, 0},
      {"binary, one byte", kRegBinary, {5}, true, 5},
      {"binary, three bytes", kRegBinary, {1, 2, 3}, true, 0x030201u},
      {"binary, five bytes", kRegBinary, {1, 0, 0, 0, 0}, false, 0},
      {"qword", kRegQword, {1, 0, 0, 0, 0, 0, 0, 0}, false, 0},
      {"string \"1\"", kRegSz, {'1', 0}, true, 0x31},
      {"string \"0\"", kRegSz, {'0', 0}, true, 0x30},
      {"string \"Filtered\"", kRegSz, {'F', 'i', 'l', 't', 'e', 'r', 'e', 'd', 0}, false, 0},
      {"multi-string", kRegMultiSz, {'o', 'n', 0, 'o', 'f', 'f', 0, 0}, false, 0},
  };
  return cases;
}
