#pragma once
// Helpers of the script tests: the byte code asbc built from tests/script/scripts/, modules
// built in the test from source (for what asbc refuses), and saved byte code.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "script/script_manager.h"

namespace script_test {

inline std::vector<uint8_t> FixtureByteCode(const std::string& name) {
  std::ifstream in(std::string(SCRIPT_TEST_BYTE_CODE) + "/" + name + ".asb", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline AngelScript::asIScriptModule* BuildModule(AngelScript::asIScriptEngine* engine, const char* name,
                                                 const std::string& source) {
  AngelScript::asIScriptModule* module = engine->GetModule(name, AngelScript::asGM_ALWAYS_CREATE);
  if (module->AddScriptSection(name, source.data(), source.size()) < 0 || module->Build() < 0) {
    module->Discard();
    return nullptr;
  }
  return module;
}

class ByteSink final : public AngelScript::asIBinaryStream {
 public:
  int Read(void*, AngelScript::asUINT) override { return -1; }
  int Write(const void* source, AngelScript::asUINT size) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(source), static_cast<const uint8_t*>(source) + size);
    return 0;
  }
  std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> SaveModule(AngelScript::asIScriptModule* module) {
  ByteSink sink;
  module->SaveByteCode(&sink, true);
  return sink.bytes;
}

}  // namespace script_test
