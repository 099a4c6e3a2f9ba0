#pragma once
// A data folder with compiled scripts and their catalogue, the asset manager over it and a
// script manager whose loader reads from it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/asset_test_disc.h"
#include "mkdisc/disc_builder.h"
#include "runtime/async/thread.h"
#include "script/script_manager.h"
#include "script_fixture.h"

namespace script_test {

inline constexpr uint32_t kMenuFolder = 48;  // "ui/script"

class ScriptDiscFixture : public asset_test::AssetFixture {
 protected:
  // Places `bytes` at "ui/script/<name>.asb"; `catalogued` (when given) is what the
  // catalogue lists for that path.
  void Place(const std::string& name, const std::vector<uint8_t>& bytes, const std::vector<uint8_t>* catalogued) {
    const std::string path = "ui/script/" + name + ".asb";
    ASSERT_TRUE(disc_.Write(path, bytes));
    if (catalogued != nullptr) {
      mkdisc::DiscFile file;
      file.path = path;
      file.bytes = *catalogued;
      listed_.push_back(file);
    }
  }
  void Start() {
    if (!listed_.empty()) {
      ASSERT_TRUE(disc_.Write(mkdisc::kScriptCatalogueName, mkdisc::BuildScriptCatalogue(listed_)));
    }
    StartAssets();
    scripts_ = std::make_unique<app::system::ScriptManager>(nullptr);
    ASSERT_NE(scripts_->engine(), nullptr);
  }
  void TearDown() override {
    scripts_.reset();
    AssetFixture::TearDown();
  }
  void Frame() {
    assets_->Update();
    scripts_->Update();
  }
  // Frames until `done`; false when it never happens.
  template <typename Done>
  bool FramesUntil(Done done, int frames = 200000) {
    for (int i = 0; i < frames; ++i) {
      Frame();
      if (done()) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  bool AllLoaded() {
    return FramesUntil([this] { return scripts_->pending_count() == 0; });
  }
  // Runs frames of the asset manager alone until the file is no longer loading.
  bool AssetSettles(const std::string& path) {
    const uint32_t handle = qor::util::NameHash(path);
    for (int i = 0; i < 200000; ++i) {
      assets_->Update();
      if (!assets_->IsAssetLoading(handle)) return true;
      qor::async::Sleep(0);
    }
    return false;
  }
  AngelScript::asIScriptModule* Module(const char* name) {
    return scripts_->engine()->GetModule(name, AngelScript::asGM_ONLY_IF_EXISTS);
  }

  std::vector<mkdisc::DiscFile> listed_;
  std::unique_ptr<app::system::ScriptManager> scripts_;
};

}  // namespace script_test
