// The binder and the settings writer of plugin_api.h.
#include "tools/plugin_api.h"

#include <type_traits>

#include "GPU/present.h"
#include "platform/platform.h"

std::vector<std::string> bind_exports(const ExportLookup& lookup, PluginExports& exports) {
  std::vector<std::string> missing;
  // A name without an address does not stop the walk, so the caller gets the complete list of
  // missing exports from one call.
  for_each_export([&](const auto& entry) {
    void* const address = lookup(entry.name);
    using Function = typename std::decay_t<decltype(entry)>::Function;
    // Stored before the null check, so a missing export clears its member instead of leaving an
    // address from an earlier binding.
    exports.*entry.member = reinterpret_cast<Function>(address);
    if (!address) missing.push_back(entry.name);
  });
  return missing;
}

std::array<PluginSetting, 5> replay_settings(bool fullScreen, bool vsync) {
  // The row count must match the array's size: with a row too few, the last entry would have a
  // null name, which write_settings would pass on.
  return {{{"Start Full-screen", fullScreen ? 1u : 0u},
           {"Enable Frame-skip", 0},
           {"Blit Mode", 0},
           {"Enable FPS Display", 0},
           {"Enable VSync", vsync ? 1u : 0u}}};
}

bool write_settings(std::span<const PluginSetting> settings) {
  const PlatKey key = PLAT_RegCreate(kConfigKey);
  if (!key) return false;
  for (const PluginSetting& s : settings) PLAT_RegSetDword(key, s.name, s.value);
  PLAT_RegClose(key);
  return true;
}
