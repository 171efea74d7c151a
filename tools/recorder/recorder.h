// The recorder: forwards every call of the host to the plugin and writes what the plugin was
// told and what it answered as a trace (tools/README.md), from GPUinit to GPUshutdown. The
// GPU traffic only: the words of the ports, the reads with the values the plugin returned,
// the mode, the vertical blanks, the words of each display list's walk as RAM writes before
// it, and the keys the plugin reacts to with the SHIFT / CTRL state. Portable: the plugin's
// entry points, the file and the messages to the user come in through Services.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tools/plugin_api.h"
#include "tools/trace/trace_stream.h"

namespace recorder {

struct Services {
  // Creates the file `name` only where nothing bears that name yet; none when it cannot.
  std::function<std::unique_ptr<trace::Sink>(const std::string& name)> createNew;
  // Removes the file `name`, closed, that could not take even the trace's header.
  std::function<void(const std::string& name)> remove;
  // Tells the user something once (a message box).
  std::function<void(const std::string& text)> message;
  // The SHIFT / CTRL state now, as trace::kShift | trace::kCtrl bits.
  std::function<uint8_t()> modifiers;
  // The largest trace file written, in bytes, as the user gave it (kLimitVariable); none for
  // no limit.
  std::optional<std::string> limit;
};

// The environment variable that bounds the trace's size.
constexpr const char* kLimitVariable = "LUMEVO_TRACE_LIMIT";

// A size limit as the user writes it: decimal digits only (no sign, no spaces, no unit), at
// most UINT64_MAX. False for anything else, an empty text among it.
bool parse_limit(const std::string& text, uint64_t& bytes);

// The SHIFT / CTRL state of the keyboard, through the platform.
uint8_t held_modifiers();

// The name of trace number n: lumevo-0001.trace.
std::string trace_name(uint32_t n);
constexpr uint32_t kLastNumber = 9999;

class Recorder {
 public:
  // The plugin's entry points it forwards to and records: GPUinit, GPUshutdown and those of
  // the ports and the vertical blank (the others are not recorded).
  Recorder(const PluginExports& plugin, Services services);
  ~Recorder();

  // GPUinit; when the plugin succeeds, the recording starts in the first free trace name.
  int32_t init();
  // GPUshutdown; the trace is closed first.
  int32_t shutdown();
  void write_data(uint32_t word);
  uint32_t read_data();
  void write_status(uint32_t word);
  uint32_t read_status();
  uint32_t get_mode();
  void set_mode(uint32_t mode);
  int32_t dma_chain(uint32_t* ram, uint32_t address);
  void update_lace();

  // A key-down message reaching the host window, from whichever thread owns it: the keys the
  // plugin reacts to are recorded, with the modifiers held then, before the next call.
  void key_down(uint32_t key);

  bool recording() const { return writer_ != nullptr; }
  // The name of the trace being written (or the last one), empty when none was created or
  // it was removed.
  const std::string& name() const { return name_; }

 private:
  struct Key {
    uint32_t key;
    uint8_t modifiers;
  };
  void start();
  // The recording does not start: one message says why.
  void refuse(const std::string& why);
  void stop(const std::string& why);
  // Encodes the GP0 words collected so far as one record.
  void end_gp0_run();
  // Before every call that is not a GP0 word: the pending GP0 words, then the keys.
  void before_call();
  void note_modifiers(uint8_t bits);
  // Ends the records of a call; `flush` hands them to the file.
  void commit(bool flush);

  PluginExports api_;
  Services services_;
  uint64_t limit_ = UINT64_MAX;
  std::unique_ptr<trace::Sink> sink_;
  std::unique_ptr<trace::StreamWriter> writer_;
  std::string name_;
  std::vector<uint32_t> gp0Run_;
  uint8_t modifiers_ = 0;
  std::vector<uint8_t> seenNodes_;     // a bit per RAM word: a node header already captured
  std::vector<uint32_t> seenHeaders_;  // the bits set, cleared after each list

  std::mutex keysLock_;
  std::vector<Key> keys_;
  std::atomic<bool> keysWaiting_{false};  // keys_ is not empty
};

}  // namespace recorder
