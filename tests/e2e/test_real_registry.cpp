// The real registry answers the plugin's 4-byte reads as the simulated one does, for values
// of every type and size.
#include <gtest/gtest.h>

#include "platform/host.h"
#include "tests/registry_cases.h"

namespace {

constexpr const char* kKey = "Software\\Lumevo Test\\Registry";

TEST(RealRegistry, ReadsEveryKindOfValueAsTheModelDoes) {
  for (const RegistryCase& c : registry_cases()) {
    ASSERT_TRUE(HOST_RegSetValue(kKey, "value", c.type, c.bytes.data(), uint32_t(c.bytes.size()))) << c.what;
    PlatKey key = PLAT_RegOpen(kKey);
    ASSERT_NE(key, nullptr) << c.what;
    uint32_t value = 0xA5A5A5A5u;
    EXPECT_EQ(PLAT_RegQueryDword(key, "value", &value), c.readable) << c.what;
    EXPECT_EQ(value, c.readable ? c.value : 0xA5A5A5A5u) << c.what;
    PLAT_RegClose(key);
  }
  PlatKey key = PLAT_RegOpen(kKey);
  ASSERT_NE(key, nullptr);
  uint32_t value = 7;
  EXPECT_FALSE(PLAT_RegQueryDword(key, "missing", &value));
  EXPECT_EQ(value, 7u);
  PLAT_RegClose(key);
  EXPECT_TRUE(HOST_RegDeleteKey(kKey));
  EXPECT_EQ(PLAT_RegOpen(kKey), nullptr);
}

}  // namespace
