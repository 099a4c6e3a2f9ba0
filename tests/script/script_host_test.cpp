#include <gtest/gtest.h>

#include "script/script_manager.h"
#include "script_fixture.h"

namespace {

using app::system::ScriptManager;
using namespace AngelScript;

class ScriptHostTest : public ::testing::Test {
 protected:
  ScriptManager manager_{nullptr};
  app::system::ScriptModuleRef ref_;
};

TEST_F(ScriptHostTest, YieldKeepsTheContextUntilTheResult) {
  ASSERT_NE(manager_.engine(), nullptr);
  const std::vector<uint8_t> bytes = script_test::FixtureByteCode("yield_twice");
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(app::system::LoadModuleByteCode(manager_.engine(), "yield", bytes.data(), bytes.size()));
  ref_.module = manager_.engine()->GetModule("yield");
  asIScriptContext* slot = nullptr;
  EXPECT_EQ(app::system::RunScriptFunction(&ref_, &slot, "main"), 0u);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(app::system::ExecuteScriptContext(&slot), 0u);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(app::system::ExecuteScriptContext(&slot), 42u);
  EXPECT_EQ(slot, nullptr);
}

TEST_F(ScriptHostTest, OverloadedMissingOrThrowingEntryGivesNoContext) {
  const std::vector<uint8_t> bytes = script_test::FixtureByteCode("throws");
  ASSERT_TRUE(app::system::LoadModuleByteCode(manager_.engine(), "throws", bytes.data(), bytes.size()));
  // asbc refuses overloads, so this module is built here.
  ASSERT_NE(script_test::BuildModule(manager_.engine(), "overloaded",
                                     "int main() { return 1; }\nint main(int a) { return a; }\n"),
            nullptr);
  struct Case {
    const char* module;
    const char* function;
  };
  for (const Case& c : {Case{"throws", "main"}, Case{"overloaded", "main"}, Case{"throws", "absent"}}) {
    SCOPED_TRACE(std::string(c.module) + "." + c.function);
    ref_.module = manager_.engine()->GetModule(c.module);
    ASSERT_NE(ref_.module, nullptr);
    asIScriptContext* slot = reinterpret_cast<asIScriptContext*>(&ref_);  // must be overwritten
    EXPECT_EQ(app::system::RunScriptFunction(&ref_, &slot, c.function), 0u);
    EXPECT_EQ(slot, nullptr);
  }
  ref_.module = manager_.engine()->GetModule("overloaded");
  EXPECT_EQ(app::system::PrepareScriptFunction(&ref_, "main"), nullptr);
}

// An owner object begins with its module, as menu screens do.
struct Owner {
  asIScriptModule* module;
  int tag;
};

int OwnerTag() { return static_cast<Owner*>(app::system::GetActiveScriptOwner())->tag; }

TEST_F(ScriptHostTest, NativeFindsThePrepareTimeOwner) {
  ASSERT_GE(manager_.engine()->RegisterGlobalFunction("int owner_tag()", asFUNCTION(OwnerTag), asCALL_CDECL), 0);
  asIScriptModule* module =
      script_test::BuildModule(manager_.engine(), "owner", "int main() { yield(); return owner_tag(); }");
  ASSERT_NE(module, nullptr);
  Owner first{module, 7};
  Owner second{module, 9};
  asIScriptContext* a = nullptr;
  asIScriptContext* b = nullptr;
  EXPECT_EQ(app::system::RunScriptFunction(&first, &a, "main"), 0u);
  EXPECT_EQ(app::system::RunScriptFunction(&second, &b, "main"), 0u);
  EXPECT_EQ(app::system::ExecuteScriptContext(&b), 9u);
  EXPECT_EQ(app::system::ExecuteScriptContext(&a), 7u);
  EXPECT_EQ(app::system::GetActiveScriptOwner(), nullptr);

  app::system::ScriptFunctionHolder holder;
  app::system::BindScriptFunction(&second, &holder, "main");
  ASSERT_NE(holder.context, nullptr);
  EXPECT_EQ(holder.context->GetUserData(0), &second);
  app::system::UnbindScriptFunction(&holder);
  EXPECT_EQ(holder.context, nullptr);
}

TEST(ScriptReaderTest, ReadsWithinTheImageOnly) {
  const uint8_t image[4] = {1, 2, 3, 4};
  ScriptManager::Reader reader(image, sizeof(image));
  uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
  EXPECT_EQ(reader.Read(out, 0), 0);
  EXPECT_EQ(reader.left(), 4u);
  EXPECT_EQ(reader.Read(out, 3), 0);
  EXPECT_EQ(out[2], 3);
  EXPECT_LT(reader.Read(out + 3, 2), 0);  // one byte left: nothing of the image is copied
  EXPECT_EQ(out[3], 0);
  EXPECT_EQ(out[4], 0);
  EXPECT_LT(reader.Read(out + 3, 1), 0);  // the stream stays failed
  EXPECT_EQ(out[3], 0);
}

}  // namespace
