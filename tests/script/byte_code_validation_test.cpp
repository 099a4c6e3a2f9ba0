#include <gtest/gtest.h>

#include <string>

#include "asbc/compiler.h"
#include "script_disc.h"

namespace {

using script_test::kMenuFolder;
using namespace AngelScript;

int Probe() { return 1; }

class ByteCodeValidationTest : public script_test::ScriptDiscFixture {};

// Byte code that the catalogue does not vouch for, or that the engine cannot bind, never
// becomes a module; only the intact control does.
TEST_F(ByteCodeValidationTest, OnlyCataloguedLoadableByteCodeBecomesAModule) {
  const std::vector<uint8_t> valid = script_test::FixtureByteCode("yield_twice");
  ASSERT_GT(valid.size(), 16u);
  std::vector<std::string> rejected;
  for (size_t length = 0; length < valid.size(); ++length) {
    const std::string name = "prefix" + std::to_string(length);
    Place(name, std::vector<uint8_t>(valid.begin(), valid.begin() + static_cast<std::ptrdiff_t>(length)), &valid);
    rejected.push_back(name);
  }
  std::vector<uint8_t> flipped = valid;
  flipped[flipped.size() / 2] ^= 0x40;
  Place("flipped", flipped, &valid);
  Place("unlisted", valid, nullptr);
  rejected.insert(rejected.end(), {"flipped", "unlisted"});
  {
    // Built against a native that the game's engine does not declare; catalogued as it is.
    app::system::ScriptManager other(nullptr);
    ASSERT_GE(other.engine()->RegisterGlobalFunction("int probe()", asFUNCTION(Probe), AngelScript::asCALL_CDECL), 0);
    AngelScript::asIScriptModule* module =
        script_test::BuildModule(other.engine(), "lacking", "int main() { return probe(); }");
    ASSERT_NE(module, nullptr);
    const std::vector<uint8_t> lacking = script_test::SaveModule(module);
    Place("lacking", lacking, &lacking);
    rejected.push_back("lacking");
  }
  Place("control", valid, &valid);
  Start();
  for (const std::string& name : rejected) scripts_->AddModule(kMenuFolder, (name + ".asb").c_str(), name.c_str());
  scripts_->AddModule(kMenuFolder, "control.asb", "control");
  ASSERT_TRUE(AllLoaded());
  for (const std::string& name : rejected) {
    EXPECT_EQ(Module(name.c_str()), nullptr) << name;
    EXPECT_TRUE(scripts_->FailedModuleFile(name.c_str(), nullptr)) << name;
  }
  EXPECT_NE(Module("control"), nullptr);
  EXPECT_FALSE(scripts_->FailedModuleFile("control", nullptr));
  bool missing = true;
  ASSERT_TRUE(scripts_->FailedModuleFile("flipped", nullptr, &missing));
  EXPECT_FALSE(missing) << "the file is there; its byte code is not the catalogued one";
}

TEST(ByteCodeLoadTest, TruncatedByteCodeLeavesNoModule) {
  app::system::ScriptManager manager(nullptr);
  const std::vector<uint8_t> valid = script_test::FixtureByteCode("counter");
  ASSERT_FALSE(valid.empty());
  for (size_t length = 0; length < valid.size(); ++length) {
    EXPECT_FALSE(app::system::LoadModuleByteCode(manager.engine(), "cut", valid.data(), length)) << length;
    EXPECT_EQ(manager.engine()->GetModule("cut", AngelScript::asGM_ONLY_IF_EXISTS), nullptr) << length;
  }
  EXPECT_TRUE(app::system::LoadModuleByteCode(manager.engine(), "cut", valid.data(), valid.size()));
}

TEST(AsbcTest, RefusesSyntaxErrorsAndOverloadedNamesWithTheirLines) {
  struct Case {
    const char* source;
    const char* expected;
  };
  const Case cases[] = {
      {"int main() {\n  return 1\n}\n", "bad.as:3"},
      {"int f() { return 1; }\n\nint f(int a) { return a; }\n", "bad.as:3: function name 'f'"},
      {"int main() { return undeclared(); }\n", "bad.as:1"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(asbc::CompileScript("bad.as", c.source, &bytes, &error)) << c.source;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(asbc::CompileScript("good.as", "int main() { yield(); return 2; }\n", &bytes, &error)) << error;
  EXPECT_TRUE(asbc::ValidateByteCode("good.as", bytes, &error)) << error;
  bytes.resize(bytes.size() / 2);
  EXPECT_FALSE(asbc::ValidateByteCode("good.as", bytes, &error));
}

}  // namespace
