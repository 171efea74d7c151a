// The plugin's exports as the tools see them, in one place: the record of the nineteen entry
// points (each typed from its declaration in GPU/exports.h), the table that gives each its
// export name, its ordinal and its member of the record, the one binder that fills the record
// from a loaded library, and the settings a replay writes before it opens the plugin. The
// replay hosts, the recorder and the end-to-end host all hold the plugin as this record.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "GPU/exports.h"

// Every export, in the order of its ordinal; a member not filled is null.
struct PluginExports {
  decltype(&::CVNgetLibType) libType = nullptr;
  decltype(&::CVNgetLibName) libName = nullptr;
  decltype(&::CVNgetLibVersion) libVersion = nullptr;
  decltype(&::GPUinit) init = nullptr;
  decltype(&::GPUshutdown) shutdown = nullptr;
  decltype(&::GPUopen) open = nullptr;
  decltype(&::GPUclose) close = nullptr;
  decltype(&::GPUconfigure) configure = nullptr;
  decltype(&::GPUabout) about = nullptr;
  decltype(&::GPUtest) test = nullptr;
  decltype(&::GPUwriteData) writeData = nullptr;
  decltype(&::GPUwriteStatus) writeStatus = nullptr;
  decltype(&::GPUreadData) readData = nullptr;
  decltype(&::GPUreadStatus) readStatus = nullptr;
  decltype(&::GPUdmaChain) dmaChain = nullptr;
  decltype(&::GPUgetMode) getMode = nullptr;
  decltype(&::GPUsetMode) setMode = nullptr;
  decltype(&::GPUupdateLace) updateLace = nullptr;
  decltype(&::GPUgetUserData) getUserData = nullptr;
};

// One export: the name a library gives it, its ordinal there (GPU/gpuLumevo.def), and the
// member of the record that holds it.
template <class Fn>
struct ExportEntry {
  using Function = Fn;
  const char* name;
  int32_t ordinal;
  Fn PluginExports::*member;
};
template <class Fn>
ExportEntry(const char*, int32_t, Fn PluginExports::*) -> ExportEntry<Fn>;

// The members are of nineteen types of their own, so the table is a tuple; for_each_export
// walks it.
inline constexpr std::tuple kExportTable{
    ExportEntry{"CVNgetLibType", 2, &PluginExports::libType},
    ExportEntry{"CVNgetLibName", 3, &PluginExports::libName},
    ExportEntry{"CVNgetLibVersion", 4, &PluginExports::libVersion},
    ExportEntry{"GPUinit", 5, &PluginExports::init},
    ExportEntry{"GPUshutdown", 6, &PluginExports::shutdown},
    ExportEntry{"GPUopen", 7, &PluginExports::open},
    ExportEntry{"GPUclose", 8, &PluginExports::close},
    ExportEntry{"GPUconfigure", 9, &PluginExports::configure},
    ExportEntry{"GPUabout", 10, &PluginExports::about},
    ExportEntry{"GPUtest", 11, &PluginExports::test},
    ExportEntry{"GPUwriteData", 12, &PluginExports::writeData},
    ExportEntry{"GPUwriteStatus", 13, &PluginExports::writeStatus},
    ExportEntry{"GPUreadData", 14, &PluginExports::readData},
    ExportEntry{"GPUreadStatus", 15, &PluginExports::readStatus},
    ExportEntry{"GPUdmaChain", 16, &PluginExports::dmaChain},
    ExportEntry{"GPUgetMode", 17, &PluginExports::getMode},
    ExportEntry{"GPUsetMode", 18, &PluginExports::setMode},
    ExportEntry{"GPUupdateLace", 19, &PluginExports::updateLace},
    ExportEntry{"GPUgetUserData", 20, &PluginExports::getUserData},
};

// Calls `f` with each entry of the table, in the order of the ordinals.
template <class F>
void for_each_export(F&& f) {
  std::apply([&f](const auto&... entry) { (f(entry), ...); }, kExportTable);
}

// Where a tool finds an export: its address in the library the tool loaded, null when the
// library has no export of that name.
using ExportLookup = std::function<void*(const char* name)>;

// Fills every member of `exports` with what `lookup` gives for its name. The names it gave
// no address for, in the table's order: none when every member is filled.
std::vector<std::string> bind_exports(const ExportLookup& lookup, PluginExports& exports);

// The exports of the plugin linked into the program itself: the native tools and the unit
// tests, which run it on the simulated platform. Inline, so that only a program that calls it
// needs the plugin.
inline PluginExports linked_exports() {
  return {.libType = CVNgetLibType,
          .libName = CVNgetLibName,
          .libVersion = CVNgetLibVersion,
          .init = GPUinit,
          .shutdown = GPUshutdown,
          .open = GPUopen,
          .close = GPUclose,
          .configure = GPUconfigure,
          .about = GPUabout,
          .test = GPUtest,
          .writeData = GPUwriteData,
          .writeStatus = GPUwriteStatus,
          .readData = GPUreadData,
          .readStatus = GPUreadStatus,
          .dmaChain = GPUdmaChain,
          .getMode = GPUgetMode,
          .setMode = GPUsetMode,
          .updateLace = GPUupdateLace,
          .getUserData = GPUgetUserData};
}

// A value of the plugin's settings (GPU/config.cpp reads them at GPUinit).
struct PluginSetting {
  const char* name;
  uint32_t value;
};

// The settings a replay runs with: windowed unless `fullScreen`, stretch, no frame skip (what
// is drawn must not depend on how fast the machine runs), no statistics drawn over the picture
// (its screenshots must not depend on what the user last chose), VSync as asked. Each is
// written whatever its value: the registry keeps what an earlier run left.
std::array<PluginSetting, 5> replay_settings(bool fullScreen, bool vsync);

// Writes the values into the plugin's settings key (GPU/present.h), the key created if
// needed, through the platform's registry; false, and nothing written, when the key cannot be
// created.
bool write_settings(std::span<const PluginSetting> settings);
