// DirectDraw error names: exact lookup, the texts the user reads, and their form.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "POS/dd_errors.h"

namespace {

// Puts n in the low 16 bits of a failure HRESULT, so dd(450) is 0x88760000 | 0x1C2 = 0x887601C2.
// An n of 0x10000 or more would spill into the facility bits.
int32_t dd(uint32_t n) { return int32_t(0x88760000u | n); }

TEST(DdErrorName, QuotedTextsAreExact) {
  struct Case {
    int32_t code;
    const char* text;
  } cases[] = {
      {0, "No error."},
      {int32_t(0x80004005u), "DDERR_GENERIC\nGeneric failure."},
      {dd(120), "DDERR_INVALIDMODE\nDirectDraw does not support the requested mode."},
      {dd(225), "DDERR_NOEXCLUSIVEMODE\nOperation requires the application to have exclusive mode but the application "
                "does not have exclusive mode."},
      {dd(380), "DDERR_OUTOFVIDEOMEMORY\nDirectDraw does not have enough memory to perform the operation."},
      {dd(450), "DDERR_SURFACELOST\nAccess to this surface is being refused because the surface memory is gone. The "
                "DirectDrawSurface object representing this surface should have Restore called on it."},
      {dd(540), "DDERR_WASSTILLDRAWING\nInforms DirectDraw that the previous Blt which is transfering information to or "
                "from this Surface is incomplete."},
      {dd(564), "DDERR_PRIMARYSURFACEALREADYEXISTS\nThis process already has created a primary surface."},
      {dd(451), "Unrecognized error value."},
      {1, "Unrecognized error value."},
      {int32_t(0x88770000u | 450), "Unrecognized error value."},  // another facility
  };
  for (const Case& c : cases) EXPECT_STREQ(DD_ErrorName(c.code), c.text) << std::hex << c.code;
}

// Compares only the part before the newline. 0x887601C2 is dd(450) written out, which also checks
// the helper.
TEST(DdErrorName, NamesTheRightCode) {
  struct Case {
    int32_t code;
    const char* name;
  } cases[] = {
      {int32_t(0x80004001u), "DDERR_UNSUPPORTED"},     {int32_t(0x8007000Eu), "DDERR_OUTOFMEMORY"},
      {int32_t(0x80070057u), "DDERR_INVALIDPARAMS"},   {dd(5), "DDERR_ALREADYINITIALIZED"},
      {dd(316), "DDERR_NOT4BITCOLOR"},                 {dd(317), "DDERR_NOT4BITCOLORINDEX"},
      {dd(537), "DDERR_VERTICALBLANKINPROGRESS"},      {dd(574), "DDERR_BLTFASTCANTCLIP"},
      {dd(589), "DDERR_NOTPALETTIZED"},                {int32_t(0x887601C2u), "DDERR_SURFACELOST"},
  };
  for (const Case& c : cases) {
    const std::string text = DD_ErrorName(c.code);
    // Without a newline find gives npos and substr returns the whole text, so an unrecognized code
    // fails the comparison instead of throwing.
    EXPECT_EQ(text.substr(0, text.find('\n')), c.name);
  }
}

// Every known code: 90 names, each once, each "NAME\nOne sentence."
TEST(DdErrorName, EveryEntryIsANameAndOneSentence) {
  std::set<std::string> names;
  // A failed ASSERT_NE returns from the lambda alone, so the remaining codes are still checked.
  auto check = [&](int32_t code) {
    const std::string text = DD_ErrorName(code);
    // Unknown codes pass silently here; a lost entry shows up only in the final count.
    if (text == "Unrecognized error value.") return;
    const size_t newline = text.find('\n');
    ASSERT_NE(newline, std::string::npos) << text;
    EXPECT_EQ(text.rfind("DDERR_", 0), 0u) << text;
    EXPECT_EQ(text.find('\n', newline + 1), std::string::npos) << text;
    // Requires at least ten characters after the newline, the full stop included.
    EXPECT_GT(text.size(), newline + 10) << text;
    EXPECT_EQ(text.back(), '.') << text;
    // The insert reports false for a name already seen under another code.
    EXPECT_TRUE(names.insert(text.substr(0, newline)).second) << text;
  };
  for (uint32_t n = 0; n < 0x10000; ++n) check(dd(n));
  // These lie outside the range dd() can build. Zero is left out because "No error." has no
  // newline and would fail the check.
  for (uint32_t code : {0x80004001u, 0x80004005u, 0x8007000Eu, 0x80070057u}) check(int32_t(code));
  EXPECT_EQ(names.size(), 90u);
}

}  // namespace
