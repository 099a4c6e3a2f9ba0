// The engine's per-frame pieces besides the hook itself: the broadcast check, the user
// state, the input-kind choice, the screen items' step, and the suspend, resume, resize
// and view-camera hooks; the boot state and the decide and skip inputs.
#include <cmath>

#include "app_shell/engine.h"
#include "app_shell/engine_scheme.h"
#include "app_shell/font_assets.h"
#include "control/camera/game_camera_manager.h"
#include "effects_sound/game_sound/game_sound_controller.h"
#include "effects_sound/service/effect_service.h"
#include "engine/assets/asset_new_manager.h"
#include "engine/assets/data_path.h"
#include "engine/core/keyboard_layout_language.h"
#include "engine/objects/engine_object.h"
#include "game_data/database.h"
#include "host/client/client.h"
#include "platform/input_device.h"
#include "platform/input_devices.h"
#include "platform/keyboard_state.h"
#include "platform/mouse_state.h"
#include "runtime/memory/linear_allocator.h"
#include "runtime/message/message_manager.h"
#include "host/kit/movie/movie_kit.h"
#include "ui/movie/movie_slots.h"
#include "ui/text/font_manager.h"
#include "ui/text/text_object.h"
#include "world/action/action_world.h"

namespace app {

namespace {

constexpr uint32_t kNoUserFlag = 0x80000000u;
constexpr uint32_t kDecidePadButtons = 0x2u | 0x40u;
constexpr uint32_t kLeftMouseButton = 0x1u;
constexpr uint32_t kDecideKeys[2] = {87, 174};
constexpr float kAxisDeadZone = 1.1920929e-07f;
constexpr uint32_t kNoLanguage = 15;
constexpr uint32_t kSkipMenuKeys[2] = {0, 1};
constexpr const char16_t kNotFound[] = u"Not Found";
constexpr uint32_t kNoticeTextStyle = 0x9F24D5BBu;

}  // namespace

void Engine::set_current_world(system::GameWorld* world) {
  if (world == nullptr && current_world_ != nullptr &&
      static_cast<system::GameWorld*>(action_world_) == current_world_)
    action_world_ = nullptr;
  current_world_ = world;
}

void* Engine::GetViewCamera(uint32_t view) {
  if (view != 0 || camera_manager_ == nullptr) return nullptr;
  if (core::CameraViewRecord* record = camera_manager_->GetViewCamera(1)) return record;
  return camera_manager_->GetViewCamera(0);
}

void Engine::OnViewsResized(float width, float height) {
  if (camera_manager_ != nullptr)
    camera_manager_->OnViewResized(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
}

void Engine::OnSuspend(uint32_t reason) {
  if (reason != 0) return;
  if (effect_service_ != nullptr) effect_service_->SetEventListenerFlag(1);
  if (action_world_ != nullptr) action_world_->SetSuspended(true);
}

void Engine::OnResume(uint32_t reason) {
  if (reason != 0) return;
  if (action_world_ != nullptr) action_world_->SetSuspended(false);
  if (effect_service_ != nullptr) effect_service_->SetEventListenerFlag(0);
}

void Engine::CompleteBootNotice() {
  boot_state_ = 4;
  if (database_ != nullptr) {
    database_->lock().Enter();
    uint32_t& flags = database_->save_data().state_flags;
    flags = user_present_ != 0 ? flags & ~kNoUserFlag : flags | kNoUserFlag;
    database_->lock().Leave();
  }
  user_changed_ = 0;
}

bool Engine::IsDecidePressed() const {
  const qor::system::InputDevice* pad = qor::system::GetInputDevice(0);
  if (pad != nullptr && (pad->pressed() & kDecidePadButtons) != 0) return true;
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  if (mouse != nullptr && (mouse->pressed() & kLeftMouseButton) != 0) return true;
  const qor::system::KeyboardState* keyboard = qor::system::GetKeyboardState();
  return keyboard != nullptr && (keyboard->IsPressed(kDecideKeys[0]) || keyboard->IsPressed(kDecideKeys[1]));
}

bool Engine::IsSkipInputPressed() const {
  if (database_ == nullptr) return false;
  const qor::system::InputDevice* pad = qor::system::GetInputDevice(0);
  const qor::system::MouseState* mouse = qor::system::GetMouseState(0);
  const qor::system::KeyboardState* keyboard = qor::system::GetKeyboardState();
  database_->lock().Enter();
  const auto& keys = database_->save_data().system_data.system.menu_keys;
  bool pressed = false;
  for (uint32_t slot : kSkipMenuKeys) {
    const uint32_t pad_mask = keys[system::Database::kKeyDevicePad][slot];
    const uint32_t mouse_mask = keys[system::Database::kKeyDeviceMouse][slot];
    const uint32_t key = keys[system::Database::kKeyDeviceKeyboard][slot];
    if (pad != nullptr && pad_mask != 0 && (pad->pressed() & pad_mask) != 0) pressed = true;
    if (mouse != nullptr && mouse_mask != 0 && (mouse->pressed() & mouse_mask) != 0) pressed = true;
    if (keyboard != nullptr && key != 0 && keyboard->IsPressed(key)) pressed = true;
  }
  database_->lock().Leave();
  return pressed;
}

void Engine::StepBroadcastCheck() {
  const uint8_t now = host::client::IsRunning() && host::client::IsBroadcasting() ? 1 : 0;
  if (now != broadcasting_) {
    broadcasting_ = now;
    if (sound_controller_ != nullptr) {
      const float volume = now != 0 ? 0.0f : 1.0f;
      sound_controller_->SetVolume(1, volume, 0.0f);
      sound_controller_->SetVolume(2, volume, 0.0f);
    }
  }
  movie_playing_ = movie_flags_ != 0 ? 1 : 0;
}

void Engine::StepVolumeOptions() {
  if (database_ == nullptr || sound_controller_ == nullptr) return;
  uint32_t volumes[4];
  database_->lock().Enter();
  const auto& options = database_->save_data().system_data.system;
  for (uint32_t i = 0; i < 4; ++i) volumes[i] = options.volumes[i];
  database_->lock().Leave();
  for (uint32_t i = 0; i < 4; ++i) {
    if (volumes[i] == applied_volumes_[i]) continue;
    applied_volumes_[i] = volumes[i];
    sound_controller_->SetVolume(2 * i, static_cast<float>(volumes[i]) * 0.1f, 0.0f);
  }
}

void Engine::StepUserState() {
  if (first_frame_done_ == 0) {
    first_frame_done_ = 1;
    user_present_ = 1;
    user_changed_ = 1;
    RefreshPrompt();
  } else if (user_changed_ != 0) {
    user_changed_ = 0;
    RefreshPrompt();
  }
  if (user_changed_ != 0 && database_ != nullptr && database_->loaded()) {
    database_->lock().Enter();
    database_->save_data().state_flags |= kNoUserFlag;
    database_->lock().Leave();
  }
}

// Asked until it is ready; a notice 1 that exists then is withdrawn (its request bit
// goes, so it leaves and is deleted instead of being built again).
void Engine::StepMainArchive() {
  if (main_archive_ready_) return;
  main_archive_ready_ = IsMainArchiveReady(1);
  if (main_archive_ready_ && notices_[1].exists()) HideNotice(1);
  // An archive that can never mount would leave the title waiting for it for ever.
  if (main_archive_ready_) return;
  if (const int failure = MainArchiveFailure(1); failure == 1) {
    FailDataFile("chunk0001.cpk", "is missing or cannot be read");
  } else if (failure == 2) {
    FailDataFile("chunk0001.bin", "(the table of chunk0001.cpk) is missing or cannot be read");
  }
}

void Engine::StepInputKind() {
  if (database_ == nullptr || !database_->loaded()) return;
  const qor::system::InputDevice* pad = qor::system::GetInputDevice(0);
  const bool pad_present = pad != nullptr && !pad->not_connected();
  bool pad_used = database_->HasAnyInputBinding(system::Database::kKeyDevicePad);
  if (pad_present) {
    const qor::system::PadRawState& sticks = pad->sticks();
    for (float axis : {sticks.left_x, sticks.left_y, sticks.right_x, sticks.right_y})
      if (std::fabs(axis) > kAxisDeadZone) pad_used = true;
  }
  const bool desk_used = mouse_delta_x() != 0 || mouse_delta_y() != 0 ||
                         database_->HasAnyInputBinding(system::Database::kKeyDeviceMouse) ||
                         database_->HasAnyInputBinding(system::Database::kKeyDeviceKeyboard);
  uint32_t kind = database_->GetInputDeviceType();
  if (input_kind_latched_ == 0) kind = pad_present ? 0 : 2;
  if (pad_used) {
    kind = 0;
    input_kind_latched_ = 1;
  } else if (desk_used) {
    kind = 2;
    input_kind_latched_ = 1;
  }
  uint32_t language = kNoLanguage;
  if (!zk::GetKeyboardLayoutLanguage(&language)) language = kNoLanguage;
  database_->SetInputKind(kind, language);
}

void Engine::DeleteAtNextFrame(zk::EngineObject* object) {
  delete delete_next_frame_;
  delete_next_frame_ = object;
}

bool Engine::PlayMovie(uint32_t slot, uint32_t view, uint32_t folder, const char* name, uint8_t flag) {
  movie_flags_ |= 1u;
  // A registered archive names the file by its 8-hex-digit id; else the plain path.
  qor::memory::LinearAllocator scratch;
  const char* file = zk::ResolveDataPath(folder, name, &scratch);
  if (file == nullptr) return false;
  float volume = 1.0f;
  if (sound_controller_ != nullptr)
    volume = sound_controller_->mute() != 0 ? 0.0f : sound_controller_->output(system::GameSoundController::kMovie);
  return OpenMovie(slot, view, file, flag, volume);
}

bool Engine::IsMovieFailed(uint32_t slot) {
  const auto* slots = dynamic_cast<const qor::movie::MovieSlots*>(movie_slots());
  const qor::movie::MovieSlots::Slot* s = slots != nullptr ? slots->slot(slot) : nullptr;
  return s != nullptr && s->player != nullptr && s->player->last_status() == host::kit::movie::kStatusError;
}

const char16_t* Engine::FirstSetText(uint32_t id) const {
  const char16_t* text = first_set_messages_ != nullptr ? first_set_messages_->FindText(id) : nullptr;
  return text != nullptr ? text : kNotFound;
}

void Engine::ScreenSize(float* width, float* height) {
  uint32_t w = 0, h = 0;
  game_scheme_->GetClientSize(&w, &h);
  *width = static_cast<float>(w);
  *height = static_cast<float>(h);
}

void Engine::RequestNotice(uint32_t i) {
  if (i >= 2) return;
  notice_request_ |= 1u << i;
  BuildNotice(i);
}

void Engine::HideNotice(uint32_t i) {
  if (i >= 2) return;
  notice_request_ &= ~(1u << i);
  notices_[i].set_dismiss(false);
}

void Engine::BuildNotice(uint32_t i) {
  constexpr uint32_t kNoticeTexts[2] = {0x373787B0u, 0xAA36474Du};
  constexpr uint32_t kArchiveMountingText = 0x43BAD913u;
  const uint32_t id = i == 0 ? kNoticeTexts[0] : main_archive_ready_ ? kNoticeTexts[1] : kArchiveMountingText;
  const std::u16string text = FirstSetText(id);
  Notice::Screen screen{0.0f, 0.0f, ui_pixel_scale()};
  ScreenSize(&screen.width, &screen.height);
  float width = 0.0f, height = 0.0f;
  MeasureNoticeText(text, &width, &height);
  notices_[i].Build(i, text, width, height, screen);
}

// The notices' text size in the main font with their text style at size 24, scaled by
// the user-interface scale; 0 without the font.
void Engine::MeasureNoticeText(const std::u16string& text, float* width, float* height) {
  *width = *height = 0.0f;
  qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Get();
  qor::gfxt::Font* font = fonts != nullptr ? fonts->Find(kMainFontId) : nullptr;
  if (font == nullptr) return;
  qor::gfxt::TextObject measure;
  measure.Init(font, nullptr);
  measure.ApplyTextStyleById(kNoticeTextStyle);
  measure.SetFontSize(24);
  measure.SetScale(ui_pixel_scale(), ui_pixel_scale());
  *width = measure.MeasureTextWidth(text.c_str());
  bool ruby = false;
  float total = 0.0f;
  *height = measure.MeasureLineHeight(text.c_str(), &ruby, &total);
  measure.Release();
}

void Engine::StepScreenItems(float seconds) {
  Notice::Screen screen{0.0f, 0.0f, ui_pixel_scale()};
  ScreenSize(&screen.width, &screen.height);
  for (uint32_t i = 0; i < 2; ++i) {
    const bool bit = (notice_request_ & (1u << i)) != 0;
    const bool counts = bit && notice_suppress_ == 0;
    Notice& notice = notices_[i];
    if (notice.state() == 0) {
      if (!bit) {
        if (notice.exists()) notice.Delete();
      } else if (notice_suppress_ == 0) {
        BuildNotice(i);
      }
      continue;
    }
    notice.Step(seconds, counts, notice_suppress_ != 0, screen);
  }
  qor::gfxt::FontManager* fonts = qor::gfxt::FontManager::Get();
  qor::gfxt::Font* font = fonts != nullptr ? fonts->Find(kMainFontId) : nullptr;
  for (uint32_t i = 0; i < 2; ++i) screen_item_set_.ShowNotice(i, notices_[i], graphics_item_list(), font, screen.ui_scale);
}

void Engine::RefreshPrompt() {
  prompt_present_ = 1;
  screen_item_set_.RefreshPrompt(graphics_item_list());
}

void Engine::RemovePrompt() {
  prompt_present_ = 0;
  screen_item_set_.RemovePrompt();
}

void Engine::StepSpinner(float seconds) {
  LoadingSpinner::Layout layout;
  layout.ui_scale = ui_pixel_scale();
  float width = 0.0f;
  ScreenSize(&width, &layout.view_height);
  if (views().size() > 3 && views()[3].height > 0.0f) layout.view_height = views()[3].height;
  layout.texture_width = spinner_texture_size_[0];
  layout.texture_height = spinner_texture_size_[1];
  spinner_.Step(seconds, layout);
  screen_item_set_.ShowSpinner(spinner_);
}

}  // namespace app
