// Inspection and control of the simulated platform, for tests and tools.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

struct SimMessageBox {
  PlatWindow owner;
  std::string text;
  std::string caption;
};

// Every message box shown since the last clear, oldest first.
const std::vector<SimMessageBox>& SIM_MessageBoxes();
void SIM_ClearMessageBoxes();

// Whether message boxes are echoed on stderr (on by default, so a tool's user sees them).
void SIM_SetMessageBoxEcho(bool on);
