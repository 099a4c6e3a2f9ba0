#pragma once
// Event scripts on a disc: sources compiled against the program's script interface (plus
// "void trace(int)", which records into the fixture) and placed as the folder's
// "event/script/00000000/<id>.asb", a script manager over the disc and a script system.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_script_engine_link.h"
#include "script/event/script_system.h"
#include "script/script_interfaces.h"
#include "script_disc.h"

namespace script_test {

inline std::mutex g_trace_lock;
inline std::vector<int> g_trace;

inline void Trace(int value) {
  std::lock_guard<std::mutex> hold(g_trace_lock);
  g_trace.push_back(value);
}

inline bool RegisterEventTestInterface(AngelScript::asIScriptEngine* engine) {
  using namespace AngelScript;
  if (app::system::RegisterScriptInterfaces(engine) < 0) return false;
  return engine->RegisterGlobalFunction("void trace(int)", asFUNCTION(Trace), AngelScript::asCALL_CDECL) >= 0;
}

class EventScriptFixture : public ScriptDiscFixture {
 protected:
  using Script = app::system::script::Script;
  using ScriptSystem = app::system::script::ScriptSystem;

  void SetUp() override {
    std::lock_guard<std::mutex> hold(g_trace_lock);
    g_trace.clear();
  }
  void TearDown() override {
    system_.reset();
    ScriptDiscFixture::TearDown();
  }

  // Compiles `source` and places it as event script `id` (before Begin).
  void AddSource(uint32_t id, const std::string& source) {
    if (!compiler_) {
      compiler_ = std::make_unique<app::system::ScriptManager>(nullptr);
      ASSERT_TRUE(RegisterEventTestInterface(compiler_->engine()));
    }
    const std::string name = asset_test::HexName(id);
    AngelScript::asIScriptModule* module = BuildModule(compiler_->engine(), name.c_str(), source);
    ASSERT_NE(module, nullptr) << source;
    PlaceBytes(id, SaveModule(module));
    module->Discard();
  }
  void PlaceBytes(uint32_t id, const std::vector<uint8_t>& bytes) {
    const std::string path = "event/script/00000000/" + asset_test::HexName(id) + ".asb";
    ASSERT_TRUE(disc_.Write(path, bytes));
    mkdisc::DiscFile file;
    file.path = path;
    file.bytes = bytes;
    listed_.push_back(file);
  }
  // Starts the disc, the manager and the system.
  void Begin() {
    Start();
    ASSERT_TRUE(RegisterEventTestInterface(scripts_->engine()));
    system_ = std::make_unique<ScriptSystem>(scripts_.get());
    ASSERT_TRUE(Settle());
  }
  // Runs the asset and module managers until no module load is pending.
  bool Settle() { return AllLoaded(); }
  void Pass(int count = 1) {
    for (int i = 0; i < count; ++i) system_->Update();
  }
  // Adds a script and lets its module load.
  Script* Add(uint32_t id, uint32_t group = 0, bool delete_when_ended = false) {
    Script* s = system_->AddScript(id, group, 0, delete_when_ended, nullptr);
    EXPECT_TRUE(Settle());
    return s;
  }
  static std::vector<int> TraceNow() {
    std::lock_guard<std::mutex> hold(g_trace_lock);
    return g_trace;
  }
  static void ClearTrace() {
    std::lock_guard<std::mutex> hold(g_trace_lock);
    g_trace.clear();
  }

  app::system::testing::FakeScriptEngineLink engine_;
  std::unique_ptr<app::system::ScriptManager> compiler_;
  std::unique_ptr<ScriptSystem> system_;
};

}  // namespace script_test
