// The add-on information screen's functions: an installed add-on's entry gives scripts the
// texts its own text source resolved, readable until the list changes.
#include "mission_fixture.h"

#include <map>
#include <string>

#include "game_data/addon_lists.h"
#include "game_data/addon_table_list.h"
#include "script/ui/script_text_pointers.h"

namespace story_test {
namespace {

using Scope = qor::async::ScopedCriticalSection;

class Texts : public app::system::AddonTextSource {
 public:
  bool ResolveText(uint32_t id, std::u16string* out) override {
    const auto found = texts.find(id);
    if (found == texts.end()) return false;
    *out = found->second;
    return true;
  }
  std::map<uint32_t, std::u16string> texts{{0x30, u"Pack"}, {0x31, u"Extras"}};
};

class AddonInformation : public MissionFixture {
 protected:
  // Calls a registered function of the script engine by its declaration.
  AngelScript::asIScriptContext* Prepare(const char* declaration) {
    AngelScript::asIScriptFunction* f = scripts_->engine()->GetGlobalFunctionByDecl(declaration);
    EXPECT_NE(f, nullptr) << declaration;
    if (f == nullptr) return nullptr;
    AngelScript::asIScriptContext* context = scripts_->engine()->CreateContext();
    EXPECT_GE(context->Prepare(f), 0) << declaration;
    return context;
  }
  void Call(const char* declaration) {
    if (AngelScript::asIScriptContext* c = Prepare(declaration)) {
      EXPECT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED);
      c->Release();
    }
  }
  bool Ended() {
    AngelScript::asIScriptContext* c = Prepare("bool is_build_dlc_information_list_end()");
    if (c == nullptr) return true;
    EXPECT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED);
    const bool ended = c->GetReturnByte() != 0;
    c->Release();
    return ended;
  }
  void Information(uint32_t i, uint64_t* first, uint64_t* second) {
    if (AngelScript::asIScriptContext* c = Prepare("void get_dlc_information(uint,vptr &out,vptr &out)")) {
      c->SetArgDWord(0, i);
      c->SetArgAddress(1, first);
      c->SetArgAddress(2, second);
      EXPECT_EQ(c->Execute(), AngelScript::asEXECUTION_FINISHED);
      c->Release();
    }
  }
  static std::u16string Read(uint64_t value) {
    char16_t out[app::system::kScriptTextUnits];
    return app::system::ReadScriptText(value, out) ? std::u16string(out) : std::u16string(u"(unreadable)");
  }
};

TEST_F(AddonInformation, AnEntryGivesTheAddonsOwnTextsUntilTheListChanges) {
  asset_test::PackedArchive archive;
  char path[64];
  ASSERT_TRUE(app::system::AddonTableList::ContentsPath(path, sizeof(path), 1));
  archive.Add(path, game_data_test::Table("record 4\nu32 4 0x30 0x31\n"));
  ASSERT_TRUE(disc_.WriteAddon(3001, archive, 1));
  source_.SetItems({{3001, "one"}});
  Begin({});
  Texts texts;
  db_->SetAddonTextSource(&texts);

  Call("void build_dlc_information_list()");
  ASSERT_TRUE(asset_test::PumpUntil(manager(), [&] {
    db_->Update();
    return Ended();
  }));
  uint64_t first = 0, second = 0;
  Information(0, &first, &second);
  EXPECT_EQ(Read(first), u"Pack") << "the add-on's text, not an engine message";
  EXPECT_EQ(Read(second), u"Extras");
  uint64_t none[2] = {};
  Information(1, &none[0], &none[1]);
  EXPECT_EQ(Read(none[0]), u"") << "no such entry: the empty text";

  Call("void clearnup_dlc_information_list()");
  EXPECT_EQ(Read(first), u"(unreadable)") << "forgotten with the list";
  db_->SetAddonTextSource(nullptr);
}

}  // namespace
}  // namespace story_test
