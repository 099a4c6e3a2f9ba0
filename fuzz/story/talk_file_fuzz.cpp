// Talk files and the talk conditions archive: the first byte picks which; every record and
// condition read stays inside the image, and a bad image is refused, never read.
#include <cstring>
#include <vector>

#include "story/talk/talk_file.h"
#include "story/talk/talk_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<uint8_t> image(data + 1, data + size);
  if (data[0] & 1) {
    app::game::action::TalkFileView view;
    if (app::game::action::ReadTalkFile(image.data(), image.size(), &view)) {
      uint32_t sum = view.SoundBankId();
      for (uint32_t i = 0; i < view.records.count; ++i)
        sum += view.records.ChoiceCount(i) + view.records.Word(i, 18) + view.records.Word(i, app::game::action::kWordChoiceLabel + 2 * 3);
      volatile uint32_t sink = sum;
      (void)sink;
    }
    return 0;
  }
  static app::game::action::TalkManager* talks = new app::game::action::TalkManager(1, nullptr);
  if (talks->AttachConditions(image.data(), image.size())) {
    for (uint32_t key : {0u, 1u, 0x50u, 0xFFFFFFFFu}) {
      if (const auto* c = talks->SelectTalk(key, key, 1)) (void)c->talk_id;
      if (const auto* c = talks->SelectTalk(0, key, 0)) (void)c->talk_id;
    }
    (void)talks->GetTalkKind(1);
  }
  talks->AttachConditions(nullptr, 0);
  return 0;
}
