// The trace player: every record becomes its call, in order, whether played whole, a frame at
// a time, or a call at a time and resumed; and a fault met while playing stops it.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/trace/player.h"
#include "tools/trace/trace.h"

namespace {

// The calls as lines, with the record each came from; a list's call shows the RAM word at
// its address, which the RAM write before it must have put there.
class Log : public trace::Visitor {
 public:
  explicit Log(const trace::Player& player) : player_(player) {}
  std::vector<std::string> lines;

  void write_data(uint32_t w) override { add("data", w); }
  void write_status(uint32_t w) override { add("status", w); }
  void read_data(uint32_t v) override { add("read data", v); }
  void read_status(uint32_t v) override { add("read status", v); }
  void get_mode(uint32_t v) override { add("get mode", v); }
  void set_mode(uint32_t m) override { add("set mode", m); }
  void ram_write(uint32_t address, const uint8_t* bytes, uint32_t count) override {
    add("ram", address + count + bytes[0]);
  }
  void dma_chain(uint32_t* ram, uint32_t address) override { add("list", ram[address / 4]); }
  void vblank() override { add("blank", uint32_t(player_.frames())); }
  void key_down(uint32_t key) override { add("key", key); }
  void modifiers(uint8_t bits) override { add("modifiers", bits); }

 private:
  void add(const char* what, uint32_t v) {
    char value[16];
    std::snprintf(value, sizeof value, "%x", static_cast<unsigned>(v));
    lines.push_back(std::to_string(player_.record()) + " " + what + " " + value);
  }
  const trace::Player& player_;
};

trace::Writer every_record() {
  trace::Writer w;
  w.gp0(0xE1000001u);
  w.gp0(std::vector<uint32_t>{0xE2000002u, 0xE3000003u, 0xE4000004u});
  w.gp0(std::vector<uint32_t>{});
  w.gp1(0x08000001u);
  w.vblank();
  w.read_data(5);
  w.read_status(6);
  w.get_mode(7);
  w.set_mode(1);
  const uint8_t node[4] = {0xFF, 0xFF, 0xFF, 0x00};
  w.ram_write(0x100, node, 4);
  w.dma_chain(0x100);
  w.key_down(0x74);
  w.modifiers(trace::kShift);
  w.vblank();
  w.gp0(std::vector<uint32_t>{0xE5000005u, 0xE6000006u});
  return w;
}

const std::vector<std::string> kCalls = {
    "0 data e1000001", "1 data e2000002", "1 data e3000003", "1 data e4000004", "3 status 8000001",
    "4 blank 1",       "5 read data 5",   "6 read status 6",  "7 get mode 7",     "8 set mode 1",
    "9 ram 203",       "10 list ffffff",  "11 key 74",        "12 modifiers 1",   "13 blank 2",
    "14 data e5000005", "14 data e6000006",
};

struct Source {
  trace::Writer w = every_record();
  trace::Reader reader;
  Source() {
    reader.open(w.bytes().data(), w.bytes().size());
    std::string error;
    EXPECT_TRUE(reader.check(error)) << error;
  }
};

TEST(Player, PlaysEveryRecordAsItsCallsInOrder) {
  Source s;
  trace::Player player(s.reader);
  Log log(player);
  EXPECT_EQ(player.play_all(log), trace::Player::Step::End);
  EXPECT_EQ(log.lines, kCalls);
  EXPECT_EQ(player.frames(), 2u);
  EXPECT_EQ(player.step(log), trace::Player::Step::End);
}

// However the playing is cut -- one call, a frame, a condition of the caller's -- the calls
// made are the same, each once, resumed inside a record of several words where it stopped.
TEST(Player, StopsAnywhereAndResumesWhereItStopped) {
  using Step = trace::Player::Step;
  using Play = std::function<Step(trace::Player&, Log&)>;
  const Play call = [](trace::Player& p, Log& l) { return p.step(l); };
  const Play frame = [](trace::Player& p, Log& l) { return p.play_frame(l); };
  const Play twoCalls = [](trace::Player& p, Log& l) {
    const size_t until = l.lines.size() + 2;
    return p.play_until(l, [&] { return l.lines.size() == until; });
  };
  const Play toTheModifiers = [](trace::Player& p, Log& l) {
    return p.play_until(l, [&] { return l.lines.back().find("modifiers") != std::string::npos; });
  };
  struct Piece {
    const Play& play;
    size_t callsAfter;
    Step step;
  };
  const struct {
    const char* name;
    std::vector<Piece> pieces;
  } cuts[] = {
      {"a call at a time", {{call, 1, Step::Played}, {call, 2, Step::Played}, {call, 3, Step::Played},
                            {call, 4, Step::Played}, {call, 5, Step::Played}}},
      {"a frame at a time", {{frame, 6, Step::Played}, {frame, 15, Step::Played}, {frame, 17, Step::End}}},
      {"two calls, a frame, then until the modifiers",
       {{twoCalls, 2, Step::Played}, {frame, 6, Step::Played}, {toTheModifiers, 14, Step::Played},
        {twoCalls, 16, Step::Played}}},
  };
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    Source s;
    trace::Player player(s.reader);
    Log log(player);
    for (size_t i = 0; i < cut.pieces.size(); ++i) {
      EXPECT_EQ(cut.pieces[i].play(player, log), cut.pieces[i].step) << i;
      EXPECT_EQ(log.lines.size(), cut.pieces[i].callsAfter) << i;
    }
    player.play_all(log);
    EXPECT_EQ(log.lines, kCalls);
  }
}

// A source that changed after its check stops the player at the damage, with the reader's
// line, after the calls before it.
TEST(Player, AFaultStopsThePlayerWithTheReadersLine) {
  trace::Writer w;
  w.gp0(0xE1000001u);
  w.gp0(std::vector<uint32_t>{0xE2000002u, 0xE3000003u});
  std::vector<uint8_t> bytes = w.bytes();
  trace::Reader reader(8);  // pieces small enough that the damage is read after it is made
  reader.open(bytes.data(), bytes.size());
  std::string error;
  ASSERT_TRUE(reader.check(error)) << error;
  bytes[trace::kHeaderBytes + 6] = 16;  // the word block now claims 16 words
  trace::Player player(reader);
  Log log(player);
  EXPECT_EQ(player.play_all(log), trace::Player::Step::Fault);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"0 data e1000001", "1 data e2000002", "1 data e3000003"}));
  trace::Reader again;
  again.open(bytes.data(), bytes.size());
  EXPECT_FALSE(again.check(error));
  EXPECT_EQ(reader.error(), error) << "the check's line for the same damage";
}

}  // namespace
