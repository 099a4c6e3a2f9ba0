#include "asbc/compiler.h"

#include <cctype>
#include <set>

#include "script/script_interfaces.h"
#include "script/script_manager.h"

namespace asbc {

using namespace AngelScript;

namespace {

class ByteSink final : public asIBinaryStream {
 public:
  explicit ByteSink(std::vector<uint8_t>* out) : out_(out) {}
  int Read(void*, asUINT) override { return asERROR; }
  int Write(const void* source, asUINT size) override {
    const auto* bytes = static_cast<const uint8_t*>(source);
    out_->insert(out_->end(), bytes, bytes + size);
    return 0;
  }

 private:
  std::vector<uint8_t>* out_;
};

void CollectMessage(const asSMessageInfo* message, void* context) {
  if (message->type != asMSGTYPE_ERROR) return;
  auto* text = static_cast<std::string*>(context);
  *text += std::string(message->section) + ":" + std::to_string(message->row) + ": " + message->message + "\n";
}

// A manager with the game's full interface, its messages collected into `messages`.
bool MakeEngine(app::system::ScriptManager& manager, std::string* messages, std::string* error) {
  if (manager.engine() == nullptr || app::system::RegisterScriptInterfaces(manager.engine()) < 0) {
    *error = "the script interface does not register";
    return false;
  }
  manager.engine()->SetMessageCallback(asFUNCTION(CollectMessage), messages, asCALL_CDECL);
  return true;
}

// The line of the second top-level declaration of `name`: outside any braces only
// declarations name a function, so the second "name(" there is the repeated one.
int SecondDeclarationLine(const std::string& source, const std::string& name) {
  int depth = 0, line = 1, seen = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c == '\n') ++line;
    if (c == '{') ++depth;
    if (c == '}' && depth > 0) --depth;
    const bool starts = i == 0 || !(std::isalnum(static_cast<unsigned char>(source[i - 1])) || source[i - 1] == '_');
    if (depth != 0 || !starts || source.compare(i, name.size(), name) != 0) continue;
    size_t j = i + name.size();
    while (j < source.size() && (source[j] == ' ' || source[j] == '\t')) ++j;
    if (j < source.size() && source[j] == '(' && ++seen == 2) return line;
  }
  return 0;
}

}  // namespace

bool CompileScript(const std::string& file_name, const std::string& source, std::vector<uint8_t>* byte_code,
                   std::string* error) {
  app::system::ScriptManager manager(nullptr);
  std::string messages;
  if (!MakeEngine(manager, &messages, error)) return false;
  asIScriptModule* module = manager.engine()->GetModule("asbc", asGM_ALWAYS_CREATE);
  if (module->AddScriptSection(file_name.c_str(), source.data(), source.size()) < 0 || module->Build() < 0) {
    *error = messages.empty() ? file_name + ":0: the script does not build\n" : messages;
    return false;
  }
  // Entry points are looked up by name, so a name declared twice could never be called.
  std::set<std::string> names;
  for (asUINT i = 0; i < module->GetFunctionCount(); ++i) {
    asIScriptFunction* function = module->GetFunctionByIndex(i);
    if (!names.insert(function->GetName()).second) {
      *error += file_name + ":" + std::to_string(SecondDeclarationLine(source, function->GetName())) + ": function name '" +
                function->GetName() + "' is declared more than once\n";
    }
  }
  if (!error->empty()) return false;
  byte_code->clear();
  ByteSink sink(byte_code);
  if (module->SaveByteCode(&sink, true) < 0) {
    *error = file_name + ":0: the byte code cannot be saved\n";
    return false;
  }
  return ValidateByteCode(file_name, *byte_code, error);
}

bool ValidateByteCode(const std::string& file_name, const std::vector<uint8_t>& byte_code, std::string* error) {
  app::system::ScriptManager manager(nullptr);
  std::string messages;
  if (!MakeEngine(manager, &messages, error)) return false;
  asIScriptModule* module = manager.engine()->GetModule("asbc", asGM_ALWAYS_CREATE);
  app::system::ScriptManager::Reader reader(byte_code.data(), byte_code.size());
  if (module->LoadByteCode(&reader) < 0 || module->BindAllImportedFunctions() < 0) {
    *error = file_name + ":0: the byte code does not load back\n" + messages;
    return false;
  }
  std::vector<uint8_t> again;
  ByteSink sink(&again);
  if (module->SaveByteCode(&sink, true) < 0 || again != byte_code) {
    *error = file_name + ":0: the reloaded byte code saves differently\n";
    return false;
  }
  return true;
}

}  // namespace asbc
