#pragma once
// A script engine with the program's whole interface and the fake engine link, for
// calling the system script functions the way menu scripts do; and a fixture with a
// Database and a settings holder behind them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_script_engine_link.h"
#include "game_data/database.h"
#include "game_data/game_settings.h"
#include "runtime/memory/allocator.h"
#include "script/script_interfaces.h"
#include "script/script_manager.h"
#include "script/ui/ui_manager.h"
#include "script_fixture.h"

namespace script_test {

class ScriptRunner {
 public:
  ScriptRunner() { registered_ = engine_ != nullptr && app::system::RegisterScriptInterfaces(engine_) >= 0; }
  ~ScriptRunner() {
    if (context_ != nullptr) context_->Release();
    app::system::UIManager::SetDatabase(nullptr);
  }
  bool registered() const { return registered_; }
  // The functions find this Database.
  void Use(app::system::Database* db) {
    link.db = db;
    app::system::UIManager::SetDatabase(db);
  }

  // Runs `body` (statements of a function returning `type`) as a script and returns the
  // context after execution, or null when the script does not build or run.
  AngelScript::asIScriptContext* Run(const std::string& type, const std::string& body) {
    const std::string source = type + " test() { " + body + " }";
    AngelScript::asIScriptModule* module = BuildModule(engine_, "system_api_test", source);
    if (module == nullptr) return nullptr;
    AngelScript::asIScriptFunction* f = module->GetFunctionByName("test");
    if (context_ == nullptr) context_ = engine_->CreateContext();
    if (context_->Prepare(f) < 0 || context_->Execute() != AngelScript::asEXECUTION_FINISHED) return nullptr;
    return context_;
  }
  uint32_t RunUint(const std::string& body) {
    AngelScript::asIScriptContext* c = Run("uint", body);
    EXPECT_NE(c, nullptr) << body;
    return c != nullptr ? c->GetReturnDWord() : 0xDEADBEEFu;
  }
  bool RunBool(const std::string& body) {
    AngelScript::asIScriptContext* c = Run("bool", body);
    EXPECT_NE(c, nullptr) << body;
    return c != nullptr && c->GetReturnByte() != 0;
  }
  float RunFloat(const std::string& body) {
    AngelScript::asIScriptContext* c = Run("float", body);
    EXPECT_NE(c, nullptr) << body;
    return c != nullptr ? c->GetReturnFloat() : -1.0f;
  }
  void RunVoid(const std::string& body) { EXPECT_NE(Run("void", body), nullptr) << body; }

  AngelScript::asIScriptEngine* engine() { return engine_; }

  app::system::testing::FakeScriptEngineLink link;

 private:
  app::system::ScriptManager manager_{nullptr};
  AngelScript::asIScriptEngine* engine_ = manager_.engine();
  AngelScript::asIScriptContext* context_ = nullptr;
  bool registered_ = false;
};

class SystemApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(runner_.registered());
    runner_.Use(db_.get());
    SetGameSettings(&settings_);
  }
  void TearDown() override { SetGameSettings(nullptr); }

  AngelScript::asIScriptContext* Run(const std::string& type, const std::string& body) { return runner_.Run(type, body); }
  uint32_t RunUint(const std::string& body) { return runner_.RunUint(body); }
  bool RunBool(const std::string& body) { return runner_.RunBool(body); }
  float RunFloat(const std::string& body) { return runner_.RunFloat(body); }
  void RunVoid(const std::string& body) { runner_.RunVoid(body); }

  std::unique_ptr<app::system::Database> db_ = std::make_unique<app::system::Database>(qor::memory::StaticAllocator());
  ScriptRunner runner_;
  app::system::testing::FakeScriptEngineLink& link_ = runner_.link;
  AngelScript::asIScriptEngine* engine_ = runner_.engine();
  GameSettings settings_{qor::memory::StaticAllocator()};
  app::system::UserDataForSystem& system_ = db_->save_data().system_data.system;
};

}  // namespace script_test
