// The simulated system services: pixel helpers shared by the display and GDI parts, key
// states, scripted modal dialogs, recorded message boxes and shell requests, the in-memory
// registry, the virtual clock, and the reset of the whole model.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/sim/sim_internal.h"

// Keeps the non-graphical state of the simulation in process memory, so that a test can script
// what the program will meet and then read back what it did. PLAT_ functions are the side the
// program calls, and SIM_ functions set up, inspect or reset the same variables. Registry handles
// are heap objects that hold only a path; values live in one map keyed by path, and a set of open
// handles decides which pointers may be used. Dialogs run to completion inside one call, driven by
// a script set beforehand. Time moves only when told to, while file creation goes to the real file
// system.
struct PlatKeyObject {
  std::string path;
};

namespace sim {
namespace {

std::map<int32_t, bool> keysDown;
// Clicks for the next dialog only; running a dialog uses them up.
std::vector<int32_t> dialogScript;
std::vector<SimDialog> dialogs;
std::vector<SimMessageBox> boxes;
bool echo = true;
std::vector<std::string> shellOpens;

// A value as a narrow-character read hands it out: its type and its bytes.
struct RegValue {
  uint32_t type;
  std::vector<uint8_t> bytes;
};
constexpr uint32_t kRegDword = 4;

// Stores the low byte first, the order in which the readers below put the number together:
// 0x12345678 becomes 78 56 34 12.
RegValue dword_value(uint32_t value) {
  return {kRegDword, {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}};
}

std::map<std::string, std::map<std::string, RegValue>> registry;
// Owns the handle objects. Handles are looked up here by pointer before being dereferenced, so a
// closed or foreign one is rejected without touching its memory.
std::set<PlatKey> openKeys;
bool registryFailing = false;

uint32_t now = 0;
std::vector<uint32_t> sleeps;

// A channel of 8 bits placed in a mask of any width and position.
uint32_t place(uint32_t level, uint32_t mask) {
  // An absent channel must leave early: counting the trailing zeros of 0 gives 32, and shifting a
  // 32-bit value by that much is undefined.
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  // Narrow channels drop their low bits and wide ones are filled with zeros. Level 0x80 in mask
  // 0x07E0 has 6 bits at shift 5: 0x80 >> 2 is 0x20, and 0x20 << 5 gives 0x0400.
  const uint32_t value = bits >= 8 ? level << (bits - 8) : level >> (8 - bits);
  return (value << shift) & mask;
}

}  // namespace

void put_raw(uint8_t* at, uint32_t bpp, uint32_t value) {
  // Low byte first whatever the host's byte order, and without any alignment need: 0xF800 at 16
  // bits is written as 00 F8. get_raw mirrors this.
  for (uint32_t i = 0; i < bpp / 8; ++i) at[i] = uint8_t(value >> (8 * i));
}

uint32_t get_raw(const uint8_t* at, uint32_t bpp) {
  uint32_t value = 0;
  for (uint32_t i = 0; i < bpp / 8; ++i) value |= uint32_t(at[i]) << (8 * i);
  return value;
}

// Red is the lowest byte of the colour and the top byte is ignored. With a red mask of 0xF800,
// colour 0x000000FF becomes 0xF800.
uint32_t pixel_of_colour(const SimPixelFormat& f, uint32_t colour) {
  const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
  if (f.bpp == 8) return (r | g | b) ? 0xFF : 0;  // palettised: white or black
  return place(r, f.redMask) | place(g, f.greenMask) | place(b, f.blueMask);
}

// Leaves the echo switch as it was, so a test run that silenced message boxes stays silent across
// resets.
void reset_services() {
  keysDown.clear();
  dialogScript.clear();
  dialogs.clear();
  boxes.clear();
  shellOpens.clear();
  registry.clear();
  // Frees handles that were never closed; this must come before the set is cleared, since the set
  // holds the only record of them.
  for (PlatKey k : openKeys) delete k;
  openKeys.clear();
  registryFailing = false;
  now = 0;
  sleeps.clear();
}

}  // namespace sim

using namespace sim;

void SIM_Reset() {
  reset_display();
  reset_windows();
  reset_services();
}

// ---------------------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------------------

void SIM_SetKeyDown(int32_t key, bool down) { keysDown[key] = down; }

int16_t PLAT_KeyState(int32_t key) {
  auto it = keysDown.find(key);
  // Only the top bit is set for a key that is down, so the result is negative; a key never set
  // counts as up.
  return it != keysDown.end() && it->second ? int16_t(0x8000) : int16_t(0);
}

// ---------------------------------------------------------------------------------------
// Dialogs
// ---------------------------------------------------------------------------------------

void SIM_ScriptDialog(const std::vector<int32_t>& clicks) { dialogScript = clicks; }
const std::vector<SimDialog>& SIM_Dialogs() { return dialogs; }

// Runs a whole modal dialog before returning: the init message, one command per scripted click,
// then a close request if it is still open. Posted messages are dispatched after each step, so
// their effects are in place before the next click.
intptr_t PLAT_DialogRun(PlatModule, int32_t templateId, PlatWindow owner, PlatDlgProc proc) {
  // The script is taken out before any message is sent, so a dialog opened from within a handler
  // does not replay these clicks.
  const std::vector<int32_t> script = std::move(dialogScript);
  dialogScript.clear();
  PlatWindow handle = SIM_CreateWindow("", PLAT_WS_VISIBLE | PLAT_WS_CAPTION | PLAT_WS_SYSMENU, 0, 0, 400, 300);
  Window* w = window(handle);
  // Both fields must be set before the first delivery, because deliver picks the dialog's
  // procedure for a dialog.
  w->dialog = true;
  w->dialogProc = proc;

  auto open = [&] {
    // Looks the handle up again each time, since a handler may have destroyed the window and left
    // the earlier pointer dangling.
    const Window* d = window(handle);
    return d && !d->ended;
  };
  deliver(handle, PLAT_WM_INITDIALOG, 0, 0);
  SIM_DispatchPosted();
  for (int32_t click : script) {
    if (!open()) break;
    // The control id occupies the low 16 bits and the high word stays zero; a click of -1 arrives
    // as 0xFFFF.
    deliver(handle, PLAT_WM_COMMAND, uintptr_t(uint32_t(click) & 0xFFFFu), 0);
    SIM_DispatchPosted();
  }
  if (open()) {
    deliver(handle, PLAT_WM_CLOSE, 0, 0);
    SIM_DispatchPosted();
  }
  // A dialog that ignores even WM_CLOSE is taken away with result 0 so that no test hangs.
  SimDialog record{templateId, owner, 0, {}};
  // Result and check states are copied out before the window is destroyed below. If a handler
  // already destroyed it, the record keeps result 0 and no checks.
  if (const Window* d = window(handle)) {
    record.result = d->ended ? d->result : 0;
    for (const auto& [control, state] : d->checks) record.checks.emplace_back(control, state);
  }
  dialogs.push_back(record);
  SIM_DestroyWindow(handle);
  return record.result;
}

void PLAT_DialogEnd(PlatWindow dialog, intptr_t result) {
  Window* w = window(dialog);
  if (!w || !w->dialog) return;
  // Only marks the dialog as ended. The window lives on until PLAT_DialogRun has read the result
  // and checks, and the first call's result is replaced if a handler ends it twice.
  w->ended = true;
  w->result = result;
}

void PLAT_DialogSetCheck(PlatWindow dialog, int32_t control, uint32_t state) {
  if (Window* w = window(dialog)) w->checks[control] = state;
}

uint32_t PLAT_DialogGetCheck(PlatWindow dialog, int32_t control) {
  const Window* w = window(dialog);
  if (!w) return 0;
  auto it = w->checks.find(control);
  // A control whose state was never set reads as 0, the same as an unknown window.
  return it == w->checks.end() ? 0 : it->second;
}

// ---------------------------------------------------------------------------------------
// Message boxes and the shell
// ---------------------------------------------------------------------------------------

void PLAT_MessageBox(PlatWindow owner, const char* text, const char* caption) {
  boxes.push_back({owner, text ? text : "", caption ? caption : ""});
  if (echo) std::fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "", text ? text : "");
}

const std::vector<SimMessageBox>& SIM_MessageBoxes() { return boxes; }
void SIM_ClearMessageBoxes() { boxes.clear(); }
void SIM_SetMessageBoxEcho(bool on) { echo = on; }

bool PLAT_ShellOpen(PlatWindow, const char* target) {
  // Nothing is launched; the request is only recorded, with a null target kept as an empty string.
  shellOpens.push_back(target ? target : "");
  return true;
}

const std::vector<std::string>& SIM_ShellOpens() { return shellOpens; }

// ---------------------------------------------------------------------------------------
// Registry
// ---------------------------------------------------------------------------------------

PlatKey PLAT_RegOpen(const char* path) {
  // Opening never creates a key. The failing switch is consulted only here and in PLAT_RegCreate,
  // so handles already open go on reading and writing.
  if (!path || registryFailing || !registry.count(path)) return nullptr;
  PlatKey key = new PlatKeyObject{path};
  openKeys.insert(key);
  return key;
}

PlatKey PLAT_RegCreate(const char* path) {
  if (!path || registryFailing) return nullptr;
  // Indexing inserts an empty key when the path is new and leaves the values of an existing one
  // untouched.
  registry[path];
  PlatKey key = new PlatKeyObject{path};
  openKeys.insert(key);
  return key;
}

// Ignores the stored type and leaves the output untouched on failure. Shorter values are widened
// with zeros: bytes 34 12 read as 0x1234, and an empty value reads as 0.
bool PLAT_RegQueryDword(PlatKey key, const char* name, uint32_t* value) {
  if (!key || !openKeys.count(key) || !name || !value) return false;
  const auto& values = registry[key->path];
  auto it = values.find(name);
  // Like a read into a 4-byte buffer: a longer value does not fit and is not read.
  if (it == values.end() || it->second.bytes.size() > sizeof(uint32_t)) return false;
  uint32_t read = 0;
  for (size_t i = 0; i < it->second.bytes.size(); ++i) read |= uint32_t(it->second.bytes[i]) << (8 * i);
  *value = read;
  return true;
}

bool PLAT_RegSetDword(PlatKey key, const char* name, uint32_t value) {
  if (!key || !openKeys.count(key) || !name) return false;
  registry[key->path][name] = dword_value(value);
  return true;
}

void PLAT_RegClose(PlatKey key) {
  // Closing null, or a handle closed before, is counted as a caller's fault and frees nothing.
  if (!key || !openKeys.count(key)) {
    count_invalid_handle();
    return;
  }
  openKeys.erase(key);
  delete key;
}

void SIM_RegSet(const char* path, const char* name, uint32_t value) { registry[path][name] = dword_value(value); }

void SIM_RegSetValue(const char* path, const char* name, uint32_t type, const void* bytes, size_t size) {
  const auto* at = static_cast<const uint8_t*>(bytes);
  registry[path][name] = RegValue{type, std::vector<uint8_t>(at, at + size)};
}

// Stricter than PLAT_RegQueryDword: the value must have the DWORD type and exactly four bytes.
// SIM_RegSave relies on this to choose the written form.
bool SIM_RegGet(const char* path, const char* name, uint32_t* value) {
  auto key = registry.find(path);
  if (key == registry.end()) return false;
  auto it = key->second.find(name);
  if (it == key->second.end() || it->second.type != kRegDword || it->second.bytes.size() != 4) return false;
  const std::vector<uint8_t>& b = it->second.bytes;
  *value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool SIM_RegKeyExists(const char* path) { return registry.count(path) != 0; }
void SIM_RegSetFailing(bool failing) { registryFailing = failing; }

// A DWORD value is written as its decimal number, any other as "type:hex bytes".
bool SIM_RegLoad(const char* file) {
  std::ifstream in(file);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path, name, value;
    // Lines lacking one of the three tab-separated fields, or with an empty value, are skipped.
    // Loaded values are merged into the registry, which is not cleared first.
    if (!std::getline(fields, path, '\t') || !std::getline(fields, name, '\t') || !std::getline(fields, value)) continue;
    const size_t colon = value.find(':');
    if (colon == std::string::npos) {
      registry[path][name] = dword_value(uint32_t(std::strtoul(value.c_str(), nullptr, 10)));
      continue;
    }
    RegValue typed{uint32_t(std::strtoul(value.substr(0, colon).c_str(), nullptr, 10)), {}};
    // Reads two hex digits per byte, so "3:0aff" gives type 3 with bytes 0A FF; a lone last digit
    // is dropped.
    for (size_t at = colon + 1; at + 1 < value.size(); at += 2)
      typed.bytes.push_back(uint8_t(std::strtoul(value.substr(at, 2).c_str(), nullptr, 16)));
    registry[path][name] = std::move(typed);
  }
  return true;
}

bool SIM_RegSave(const char* file) {
  std::ofstream out(file);
  if (!out) return false;
  for (const auto& [path, values] : registry) {
    for (const auto& [name, value] : values) {
      out << path << '\t' << name << '\t';
      uint32_t dword = 0;
      // A value typed as DWORD but not four bytes long fails this test and takes the hex form,
      // which preserves its exact bytes.
      if (SIM_RegGet(path.c_str(), name.c_str(), &dword)) {
        out << dword << '\n';
        continue;
      }
      // Two digits and the terminating zero.
      char hex[3];
      out << value.type << ':';
      for (uint8_t b : value.bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        out << hex;
      }
      out << '\n';
    }
  }
  return bool(out);
}

// ---------------------------------------------------------------------------------------
// Clock
// ---------------------------------------------------------------------------------------

uint32_t PLAT_TimeMs() { return now; }

// Returns at once: the request is logged and the clock jumps forward. The sum wraps at 32 bits, so
// 0xFFFFFFF0 plus 0x20 gives 0x10.
void PLAT_Sleep(uint32_t ms) {
  sleeps.push_back(ms);
  now += ms;
}

void SIM_SetTime(uint32_t ms) { now = ms; }
void SIM_AdvanceTime(uint32_t ms) { now += ms; }
const std::vector<uint32_t>& SIM_Sleeps() { return sleeps; }
void SIM_ForgetSleeps() { sleeps.clear(); }

// ---------------------------------------------------------------------------------------
// Files: the real file system of the process
// ---------------------------------------------------------------------------------------

std::FILE* PLAT_FileCreateNew(const char* name) {
  // O_EXCL fails on any existing entry of the name, a link included, and never follows one.
#ifdef _WIN32
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
#else
  // O_CLOEXEC keeps the descriptor from leaking into programs started by exec; the process umask
  // still narrows the 0666 mode.
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
#endif
  if (fd < 0) return nullptr;
  std::FILE* file = fdopen(fd, "wb");
  // On success the stream owns the descriptor. On failure it must be closed here, and the new
  // empty file removed, or the next attempt at this name would fail on O_EXCL.
  if (!file) {
    close(fd);
    unlink(name);
  }
  return file;
}
