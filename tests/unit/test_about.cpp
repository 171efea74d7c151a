// The About box: how it opens and closes, the home-page button, and a second request while
// it is up.
#include <string>
#include <vector>

#include "GPU/present.h"
#include "GPU/resource_ids.h"
#include "test_support.h"

namespace {

class AboutTest : public ::testing::Test {
 protected:
  void SetUp() override { SIM_Reset(); }
  void TearDown() override { EXPECT_EQ(SIM_InvalidHandleCalls(), 0); }
};

TEST_F(AboutTest, OpensWithoutOwnerAndCloses) {
  for (const std::vector<int32_t>& clicks : {std::vector<int32_t>{IDC_OK}, {IDC_CANCEL}, {}, {7, IDC_OK}}) {
    SIM_Reset();
    SIM_ScriptDialog(clicks);
    EXPECT_EQ(GPUabout(), 0);
    ASSERT_EQ(SIM_Dialogs().size(), 1u);
    EXPECT_EQ(SIM_Dialogs()[0].templateId, 133);
    EXPECT_EQ(SIM_Dialogs()[0].owner, nullptr);
    EXPECT_EQ(SIM_Dialogs()[0].result, 0);
    EXPECT_TRUE(SIM_ShellOpens().empty());
  }
}

// The button opens the fixed address, once per click, and leaves the box open.
TEST_F(AboutTest, HomePageButtonOpensTheFixedAddress) {
  SIM_ScriptDialog({IDC_HOME_PAGE, IDC_HOME_PAGE, IDC_OK, IDC_HOME_PAGE});
  EXPECT_EQ(GPUabout(), 0);
  EXPECT_EQ(SIM_ShellOpens(), (std::vector<std::string>{"https://lumevo.example.org", "https://lumevo.example.org"}));
}

// The address comes from nowhere but the library: what the message carries besides the
// control id changes nothing.
TEST_F(AboutTest, HomePageIgnoresTheMessageParameters) {
  const char* elsewhere = "file:///etc/passwd";
  EXPECT_EQ(about_dialog_proc(nullptr, PLAT_WM_COMMAND, uintptr_t(0x12340000u | IDC_HOME_PAGE),
                              reinterpret_cast<intptr_t>(elsewhere)),
            1);
  EXPECT_EQ(SIM_ShellOpens(), std::vector<std::string>{LUMEVO_HOME_PAGE});
}

TEST_F(AboutTest, MessagesHandled) {
  EXPECT_EQ(about_dialog_proc(nullptr, PLAT_WM_INITDIALOG, 0, 0), 1);
  EXPECT_EQ(about_dialog_proc(nullptr, PLAT_WM_COMMAND, 999, 0), 1);
  EXPECT_EQ(about_dialog_proc(nullptr, PLAT_WM_PAINT, 0, 0), 0);
  EXPECT_EQ(about_dialog_proc(nullptr, PLAT_WM_SETCURSOR, 0, 0), 0);
}

// The host asks for the box again from its own window while it is up: no second box, a
// nonzero answer at once; once it has closed, it opens again.
constexpr uint32_t kAskAgain = 0x8001;
intptr_t nestedResult = -100;
intptr_t PLAT_CALLBACK host_proc(PlatWindow, uint32_t message, uintptr_t, intptr_t) {
  if (message == kAskAgain) nestedResult = GPUabout();
  return 0;
}

TEST_F(AboutTest, SecondRequestWhileOpen) {
  PlatWindow host = SIM_CreateWindow("Host", PLAT_WS_VISIBLE | PLAT_WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  PLAT_WindowSetProc(host, host_proc);
  PLAT_WindowPostMessage(host, kAskAgain, 0, 0);  // delivered while the box runs
  SIM_ScriptDialog({IDC_OK});
  EXPECT_EQ(GPUabout(), 0);
  EXPECT_NE(nestedResult, 0);
  EXPECT_NE(nestedResult, -100);
  EXPECT_EQ(SIM_Dialogs().size(), 1u);

  EXPECT_EQ(GPUabout(), 0);
  EXPECT_EQ(SIM_Dialogs().size(), 2u);
  SIM_DestroyWindow(host);
}

}  // namespace
