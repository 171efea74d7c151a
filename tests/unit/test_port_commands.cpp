// The trace tools' view of the data port (tools/trace/port_commands.h) against the plugin run
// on the same calls: after every call the tools' role for a word must be what the plugin did
// with it (a pixel reached the video memory, a packet reached its handler, a word was
// dropped), and the transfer mode the tools follow must be the one the plugin reports.
#include "tests/unit/test_support.h"
#include "tools/trace/port_commands.h"

namespace {

using Role = trace::PortCommands::Role;

enum class Call { Gp0, Gp1, SetMode, ReadData, List };

struct Step {
  Call call;
  uint32_t word;        // the word written, the mode, or the list's address
  Role role = Role::Part;  // of a GP0 word
};

constexpr uint32_t kUpload = 0xA0000000u, kDownload = 0xC0000000u;
constexpr uint32_t kStop = 0x04000000u, kResume = 0x04000002u;
constexpr uint32_t kPixels = 0x7C1F03E0u;  // two pixels that differ from the cleared memory
// A display list at this address holds an upload packet of 2 x 1 pixels at (0, 10).
constexpr uint32_t kListUpload = 0x100;

Step gp0(uint32_t word, Role role) { return {Call::Gp0, word, role}; }
Step gp1(uint32_t word) { return {Call::Gp1, word}; }
Step mode(uint32_t m) { return {Call::SetMode, m}; }
Step read() { return {Call::ReadData, 0}; }
Step list(uint32_t address) { return {Call::List, address}; }

struct Case {
  const char* name;
  std::vector<Step> steps;
};

const Case kCases[] = {
    {"a command split across words, then one of a single word",
     {gp0(0x20F80000u, Role::Start), gp0(xy(10, 10), Role::Part), gp0(xy(60, 12), Role::Part),
      gp0(xy(30, 50), Role::Part), gp0(0xE1000020u, Role::Start)}},
    {"words starting no command are dropped; inside a packet any word is part of it",
     {gp0(0x01000000u, Role::Dropped), gp0(0xFF123456u, Role::Dropped), gp0(0x02000000u, Role::Start),
      gp0(0x01000000u, Role::Part), gp0(0xFF000000u, Role::Part), gp0(0x00000000u, Role::Dropped)}},
    {"an upload stopped by GP1 0x04 and resumed: the word between is a command",
     {gp0(kUpload, Role::Start), gp0(xy(0, 0), Role::Part), gp0(xy(2, 2), Role::Part), gp0(kPixels, Role::Pixel),
      gp1(kStop), gp0(0xE5000009u, Role::Start), gp1(0x04000001u), gp0(0xE3000000u, Role::Start),
      gp1(kResume), gp0(kPixels, Role::Pixel), gp0(0xE4000000u, Role::Start)}},
    {"GP1 0x04 resuming after the upload ended routes nothing",
     {gp0(kUpload, Role::Start), gp0(xy(0, 0), Role::Part), gp0(xy(2, 1), Role::Part), gp0(kPixels, Role::Pixel),
      gp1(kResume), gp0(0xE1000000u, Role::Start)}},
    {"an upload stopped and resumed by the host's transfer mode",
     {gp0(kUpload, Role::Start), gp0(xy(4, 4), Role::Part), gp0(xy(4, 1), Role::Part), mode(kTransferNone),
      gp0(0xE2000000u, Role::Start), mode(kTransferUpload), gp0(kPixels, Role::Pixel), gp0(kPixels, Role::Pixel),
      gp0(0xE2000000u, Role::Start)}},
    {"an upload of an odd pixel count: the last word holds one pixel",
     {gp0(kUpload, Role::Start), gp0(xy(10, 20), Role::Part), gp0(xy(3, 1), Role::Part), gp0(kPixels, Role::Pixel),
      gp0(kPixels, Role::Pixel), gp0(0xE6000000u, Role::Start)}},
    {"an odd width over two rows: a word's pixels straddle the rows",
     {gp0(kUpload, Role::Start), gp0(xy(0, 30), Role::Part), gp0(xy(3, 2), Role::Part), gp0(kPixels, Role::Pixel),
      gp0(kPixels, Role::Pixel), gp0(kPixels, Role::Pixel), gp0(0xE6000000u, Role::Start)}},
    {"an upload of no pixels takes no word",
     {gp0(kUpload, Role::Start), gp0(xy(0, 0), Role::Part), gp0(xy(0, 4), Role::Part),
      gp0(0xE1000000u, Role::Start)}},
    {"a download half read, then the upload bit: the words go to its rectangle's rest",
     {gp0(kDownload, Role::Start), gp0(xy(0, 40), Role::Part), gp0(xy(4, 1), Role::Part), read(),
      mode(kTransferUpload), gp0(kPixels, Role::Pixel), gp0(0xE1000000u, Role::Start)}},
    {"an upload opened by a display list takes the data port's next words; the packet begun waits",
     {gp0(0x20F80000u, Role::Start), list(kListUpload), gp0(kPixels, Role::Pixel), gp0(xy(1, 1), Role::Part)}},
};

// Every handler but the transfers' counts its packets instead of running: a packet that
// reaches its handler shows, and nothing but an upload writes the video memory.
int handled = 0;
void count_packet(const uint32_t*) { ++handled; }

class CountedHandlers {
 public:
  CountedHandlers() {
    std::memcpy(saved_, gp0CommandTable.handler, sizeof saved_);
    for (int c = 0; c < 256; ++c)
      if (c != 0xA0 && c != 0xC0) gp0CommandTable.handler[c] = count_packet;
  }
  ~CountedHandlers() { std::memcpy(gp0CommandTable.handler, saved_, sizeof saved_); }
  CountedHandlers(const CountedHandlers&) = delete;
  CountedHandlers& operator=(const CountedHandlers&) = delete;

 private:
  Gp0Handler saved_[256];
};

// Pixels of the PSX plane that differ from 0.
int written() {
  int n = 0;
  for (uint32_t i = 0; i < kVramPixels; ++i) n += psxVram[i] != 0;
  return n;
}

class PortCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { open_core(15); }
  void TearDown() override { close_core(); }
};

TEST_F(PortCommandsTest, TheToolsSeeEachWordAsThePluginTakesIt) {
  HostRam ram;
  ram.node(kListUpload, 0xFFFFFF, {kUpload, xy(0, 10), xy(2, 1)});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    open_core(15);
    const CountedHandlers counted;
    trace::PortCommands tools;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("call " + std::to_string(i));
      const Step& s = c.steps[i];
      const int pixelsBefore = written();
      const int handledBefore = handled;
      const uint32_t modeBefore = GPUgetMode();
      switch (s.call) {
        case Call::Gp0: {
          GPUwriteData(s.word);
          const PortWord w = tools.word(s.word);
          EXPECT_EQ(int(w.role), int(s.role));
          EXPECT_EQ(written() != pixelsBefore, w.role == Role::Pixel);
          const bool transfer = tools.command() == 0xA0 || tools.command() == 0xC0;
          EXPECT_EQ(handled != handledBefore, w.packetDone && !transfer);
          if (w.packetDone && transfer) {
            EXPECT_NE(GPUgetMode(), modeBefore);
          }
          break;
        }
        case Call::Gp1:
          GPUwriteStatus(s.word);
          tools.gp1(s.word);
          break;
        case Call::SetMode:
          GPUsetMode(s.word);
          tools.set_mode(s.word);
          break;
        case Call::ReadData:
          GPUreadData();
          tools.read_data();
          break;
        case Call::List:
          GPUdmaChain(ram.data(), s.word);
          tools.list(ram.data(), s.word);
          break;
      }
      EXPECT_EQ(GPUgetMode(), tools.port.TransferMode);
      EXPECT_EQ(ports.commandPacket.expected != 0, tools.packet_open());
    }
  }
}

}  // namespace
