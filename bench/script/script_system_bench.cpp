// One pass of the event-script system delivering events to parked scripts, against the
// same handler calls made through cached functions and one reused context.
#include <benchmark/benchmark.h>

#include <string>

#include "script/event/script_system.h"
#include "script/script_interfaces.h"
#include "script/script_manager.h"

namespace {

using namespace AngelScript;

constexpr uint32_t kScripts = 100;
constexpr uint32_t kHandlers = 8;
constexpr uint32_t kEvents = 128;
constexpr uint32_t kScriptId = 0x90;

std::string HandlerSource() {
  std::string source = "int total = 0;\n";
  for (uint32_t h = 0; h < kHandlers; ++h) {
    source += "void on" + std::to_string(h) + "(uint a, uint b, uint c, uint d) { total += int(a + b + c + d); }\n";
  }
  source += "int main() {\n";
  for (uint32_t h = 0; h < kHandlers; ++h) source += "  CInterruptSet(0, \"on" + std::to_string(h) + "\");\n";
  source += "  CYieldSetWaitMode(12);\n  yield();\n  return 0;\n}\n";
  return source;
}

asIScriptModule* BuildHandlers(asIScriptEngine* engine, const char* name) {
  asIScriptModule* module = engine->GetModule(name, asGM_ALWAYS_CREATE);
  const std::string source = HandlerSource();
  module->AddScriptSection(name, source.data(), source.size());
  return module->Build() < 0 ? nullptr : module;
}

void BM_ScriptSystemPass(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  app::system::RegisterScriptInterfaces(manager.engine());
  // Modules built in place: without an asset manager the queued loads end with no file
  // and leave these modules as they are.
  if (BuildHandlers(manager.engine(), "00000090") == nullptr) {
    state.SkipWithError("the handler module did not build");
    return;
  }
  app::system::script::ScriptSystem system(&manager);
  for (uint32_t i = 0; i < kScripts; ++i) system.AddScript(kScriptId, i + 1, 0, false, nullptr);
  manager.Update();
  system.Update();
  if (system.WaitingScripts().size() != kScripts) {
    state.SkipWithError("the scripts did not park");
    return;
  }
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (uint32_t e = 0; e < kEvents; ++e) system.PostEvent(0, round, e, 1, 2);
    system.Update();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kScripts * kHandlers * kEvents);
}
BENCHMARK(BM_ScriptSystemPass)->Unit(benchmark::kMillisecond);

void BM_CachedHandlerCalls(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  app::system::RegisterScriptInterfaces(manager.engine());
  asIScriptModule* module = BuildHandlers(manager.engine(), "cached");
  if (module == nullptr) {
    state.SkipWithError("the handler module did not build");
    return;
  }
  asIScriptFunction* functions[kHandlers];
  for (uint32_t h = 0; h < kHandlers; ++h) {
    functions[h] = module->GetFunctionByName(("on" + std::to_string(h)).c_str());
  }
  asIScriptContext* context = manager.engine()->CreateContext();
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    for (uint32_t e = 0; e < kEvents; ++e) {
      for (uint32_t s = 0; s < kScripts; ++s) {
        for (asIScriptFunction* function : functions) {
          context->Prepare(function);
          context->SetArgDWord(0, round);
          context->SetArgDWord(1, e);
          context->SetArgDWord(2, 1);
          context->SetArgDWord(3, 2);
          context->Execute();
        }
      }
    }
  }
  context->Release();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kScripts * kHandlers * kEvents);
}
BENCHMARK(BM_CachedHandlerCalls)->Unit(benchmark::kMillisecond);

}  // namespace
