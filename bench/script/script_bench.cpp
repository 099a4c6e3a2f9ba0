// Script calls against the library's own context pool, and loading verified byte code
// against compiling the same source.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "mkdisc/disc_builder.h"
#include "runtime/archive/archive_reader.h"
#include "runtime/name_hash.h"
#include "script/script_manager.h"

namespace {

using namespace AngelScript;

class ByteSink final : public asIBinaryStream {
 public:
  int Read(void*, asUINT) override { return -1; }
  int Write(const void* source, asUINT size) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size);
    return 0;
  }
  std::vector<uint8_t> bytes;
};

asIScriptModule* Build(asIScriptEngine* engine, const char* name, const std::string& source) {
  asIScriptModule* module = engine->GetModule(name, asGM_ALWAYS_CREATE);
  module->AddScriptSection(name, source.data(), source.size());
  return module->Build() < 0 ? nullptr : module;
}

const char kCallSource[] = "int main() { int sum = 0; for (int i = 0; i < 4; i++) sum += i; return sum; }";

void BM_RunScriptFunction(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  app::system::ScriptModuleRef ref{Build(manager.engine(), "call", kCallSource)};
  for (auto _ : state) {
    asIScriptContext* slot = nullptr;
    benchmark::DoNotOptimize(app::system::RunScriptFunction(&ref, &slot, "main"));
  }
}
BENCHMARK(BM_RunScriptFunction);

void BM_PooledContextCall(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  asIScriptEngine* engine = manager.engine();
  asIScriptFunction* function = Build(engine, "call", kCallSource)->GetFunctionByName("main");
  for (auto _ : state) {
    asIScriptContext* context = engine->RequestContext();
    context->Prepare(function);
    context->Execute();
    benchmark::DoNotOptimize(context->GetReturnDWord());
    engine->ReturnContext(context);
  }
}
BENCHMARK(BM_PooledContextCall);

// The fair peer: the call above holds its function, while RunScriptFunction is handed a
// module and a name and finds the function by name each call (its context keeps the
// module as user data, for the native functions the script calls). This one does both.
void BM_PooledContextCallByName(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  asIScriptEngine* engine = manager.engine();
  app::system::ScriptModuleRef ref{Build(engine, "call", kCallSource)};
  for (auto _ : state) {
    asIScriptFunction* function = ref.module->GetFunctionByName("main");
    asIScriptContext* context = engine->RequestContext();
    context->SetUserData(&ref, 0);
    context->Prepare(function);
    context->Execute();
    benchmark::DoNotOptimize(context->GetReturnDWord());
    engine->ReturnContext(context);
  }
}
BENCHMARK(BM_PooledContextCallByName);

std::string ManyFunctions(int count) {
  std::string source;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    source += "int f" + n + "(int a) { int s = a; for (int i = 0; i < " + n + "; i++) { s += i * 3; } return s + " + n +
              "; }\n";
  }
  return source;
}

void BM_LoadByteCode(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  asIScriptEngine* engine = manager.engine();
  ByteSink sink;
  Build(engine, "source", ManyFunctions(static_cast<int>(state.range(0))))->SaveByteCode(&sink, true);
  engine->DiscardModule("source");
  mkdisc::DiscFile file;
  file.path = "ui/script/many.asb";
  file.bytes = sink.bytes;
  std::vector<uint8_t> image = mkdisc::BuildScriptCatalogue({file});
  qor::util::ArchiveReader catalogue;
  catalogue.Attach(image.data(), image.size());
  const uint32_t id = qor::util::NameHash(file.path);
  for (auto _ : state) {
    const bool ok = app::system::IsCataloguedByteCode(catalogue, id, sink.bytes.data(), sink.bytes.size()) &&
                    app::system::LoadModuleByteCode(engine, "many", sink.bytes.data(), sink.bytes.size());
    if (!ok) state.SkipWithError("the byte code did not load");
    engine->DiscardModule("many");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * sink.bytes.size()));
}
BENCHMARK(BM_LoadByteCode)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_BuildModule(benchmark::State& state) {
  app::system::ScriptManager manager(nullptr);
  const std::string source = ManyFunctions(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (Build(manager.engine(), "many", source) == nullptr) state.SkipWithError("the source did not build");
    manager.engine()->DiscardModule("many");
  }
}
BENCHMARK(BM_BuildModule)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
