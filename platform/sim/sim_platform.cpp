// The simulated platform: a deterministic stand-in for the system services, recording
// every effect so that tests and tools can inspect it.
#include <cstdio>

#include "platform/sim/sim.h"

namespace {
std::vector<SimMessageBox> boxes;
bool echo = true;
}  // namespace

void PLAT_MessageBox(PlatWindow owner, const char* text, const char* caption) {
  boxes.push_back({owner, text ? text : "", caption ? caption : ""});
  if (echo) std::fprintf(stderr, "[message box] %s: %s\n", caption ? caption : "", text ? text : "");
}

const std::vector<SimMessageBox>& SIM_MessageBoxes() { return boxes; }
void SIM_ClearMessageBoxes() { boxes.clear(); }
void SIM_SetMessageBoxEcho(bool on) { echo = on; }
