#include <SDL.h>

#include <algorithm>
#include <vector>

#include "host/input/backend.h"

namespace host::input {
namespace {

// Game controllers and joysticks over SDL. Devices are (re)opened whenever the set
// of attached devices changes; the window's pump delivers the events that keep their
// state current, and without a pump each query updates them itself.
class SdlInput final : public Backend {
 public:
  uint32_t GetPadState(uint32_t user, PadState* state) override {
    Refresh();
    SDL_GameController* c = PadFor(user);
    if (!c || !state) return kNotConnected;
    PadState s;
    static constexpr struct {
      SDL_GameControllerButton button;
      uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, kPadUp},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, kPadDown},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, kPadLeft},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, kPadRight},
        {SDL_CONTROLLER_BUTTON_START, kPadStart},      {SDL_CONTROLLER_BUTTON_BACK, kPadBack},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, kPadLeftThumb}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, kPadRightThumb},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, kPadLeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, kPadRightShoulder},
        {SDL_CONTROLLER_BUTTON_A, kPadA},              {SDL_CONTROLLER_BUTTON_B, kPadB},
        {SDL_CONTROLLER_BUTTON_X, kPadX},              {SDL_CONTROLLER_BUTTON_Y, kPadY},
    };
    for (const auto& b : kButtons) {
      if (SDL_GameControllerGetButton(c, b.button)) s.buttons |= b.bit;
    }
    s.left_trigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    s.right_trigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    s.lx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    s.ly = Flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    s.rx = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    s.ry = Flip(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    Pad& pad = pads_[Index(user)];
    if (s.buttons != pad.last.buttons || s.left_trigger != pad.last.left_trigger ||
        s.right_trigger != pad.last.right_trigger || s.lx != pad.last.lx || s.ly != pad.last.ly ||
        s.rx != pad.last.rx || s.ry != pad.last.ry) {
      ++pad.packet;
    }
    s.packet = pad.packet;
    pad.last = s;
    *state = s;
    return kOk;
  }

  uint32_t SetPadVibration(uint32_t user, uint16_t left, uint16_t right) override {
    Refresh();
    SDL_GameController* c = PadFor(user);
    if (!c) return kNotConnected;
    // The pad interface holds a speed until it is changed; SDL needs a duration,
    // so each call runs for the longest SDL allows and the next call replaces it.
    SDL_GameControllerRumble(c, left, right, (left || right) ? 0xFFFF : 0);
    return kOk;
  }

  uint32_t GetJoyCaps(uint32_t id, JoyCaps* caps) override {
    Refresh();
    SDL_Joystick* j = JoyFor(id);
    if (!caps) return kJoyBadId;
    if (!j) return id < joysticks_.size() ? kJoyUnplugged : kJoyBadId;
    JoyCaps c;
    c.vendor = SDL_JoystickGetVendor(j);
    c.product = SDL_JoystickGetProduct(j);
    c.x_max = c.y_max = c.z_max = c.r_max = 65535;
    c.buttons = static_cast<uint32_t>(std::max(0, SDL_JoystickNumButtons(j)));
    c.has_pov = SDL_JoystickNumHats(j) > 0;
    *caps = c;
    return kJoyOk;
  }

  uint32_t GetJoyPos(uint32_t id, JoyPos* pos) override {
    Refresh();
    SDL_Joystick* j = JoyFor(id);
    if (!j || !pos) return kJoyUnplugged;
    JoyPos p;
    const int axes = SDL_JoystickNumAxes(j);
    uint32_t* out[4] = {&p.x, &p.y, &p.z, &p.r};
    for (int a = 0; a < 4; ++a) {
      // Axes run 0..65535 with the centre at 32768; a missing axis reads centred.
      const int v = a < axes ? SDL_JoystickGetAxis(j, a) : 0;
      *out[a] = static_cast<uint32_t>(v + 32768);
    }
    const int buttons = std::min(32, SDL_JoystickNumButtons(j));
    for (int b = 0; b < buttons; ++b) {
      if (SDL_JoystickGetButton(j, b)) p.buttons |= 1u << b;
    }
    if (SDL_JoystickNumHats(j) > 0) p.pov = Pov(SDL_JoystickGetHat(j, 0));
    *pos = p;
    return kJoyOk;
  }

 private:
  struct Pad {
    SDL_GameController* controller = nullptr;
    PadState last;
    uint32_t packet = 0;
  };

  static uint8_t Trigger(int16_t v) { return static_cast<uint8_t>(std::clamp<int>(v, 0, 32767) * 255 / 32767); }
  static int16_t Flip(int16_t v) { return static_cast<int16_t>(std::clamp(-static_cast<int>(v), -32768, 32767)); }
  static size_t Index(uint32_t user) { return std::min<size_t>(user, kMaxPads - 1); }

  static uint32_t Pov(Uint8 hat) {
    switch (hat) {
      case SDL_HAT_UP: return 0;
      case SDL_HAT_RIGHTUP: return 4500;
      case SDL_HAT_RIGHT: return 9000;
      case SDL_HAT_RIGHTDOWN: return 13500;
      case SDL_HAT_DOWN: return 18000;
      case SDL_HAT_LEFTDOWN: return 22500;
      case SDL_HAT_LEFT: return 27000;
      case SDL_HAT_LEFTUP: return 31500;
      default: return kPovCentred;
    }
  }

  SDL_GameController* PadFor(uint32_t user) {
    if (user >= kMaxPads) return nullptr;
    SDL_GameController* c = pads_[user].controller;
    return c && SDL_GameControllerGetAttached(c) ? c : nullptr;
  }

  SDL_Joystick* JoyFor(uint32_t id) {
    if (id >= joysticks_.size()) return nullptr;
    SDL_Joystick* j = joysticks_[id];
    return j && SDL_JoystickGetAttached(j) ? j : nullptr;
  }

  void Refresh() {
    if (!started_) {
      SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
      if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return;
      started_ = true;
    }
    // Without an event pump (no window yet) device state would never advance.
    if (!(SDL_WasInit(SDL_INIT_VIDEO) & SDL_INIT_VIDEO)) SDL_GameControllerUpdate();
    // A device unplugged and another plugged in between two polls leaves the count
    // alone, so the devices are told apart by their instance ids.
    const int count = std::max(0, SDL_NumJoysticks());
    std::vector<SDL_JoystickID> ids(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) ids[static_cast<size_t>(i)] = SDL_JoystickGetDeviceInstanceID(i);
    if (opened_ && ids == known_ids_) return;
    opened_ = true;
    known_ids_ = std::move(ids);
    Reopen(count);
  }

  void Reopen(int count) {
    for (SDL_Joystick* j : joysticks_) SDL_JoystickClose(j);
    joysticks_.clear();
    for (Pad& p : pads_) {
      if (p.controller) SDL_GameControllerClose(p.controller);
      p = Pad{};
    }
    // Pads take their player index when the device has one, else the next free user.
    std::vector<SDL_GameController*> unplaced;
    for (int i = 0; i < count; ++i) {
      if (SDL_Joystick* j = SDL_JoystickOpen(i)) joysticks_.push_back(j);
      if (!SDL_IsGameController(i)) continue;
      SDL_GameController* c = SDL_GameControllerOpen(i);
      if (!c) continue;
      const int player = SDL_GameControllerGetPlayerIndex(c);
      if (player >= 0 && player < static_cast<int>(kMaxPads) && !pads_[player].controller) {
        pads_[player].controller = c;
      } else {
        unplaced.push_back(c);
      }
    }
    for (SDL_GameController* c : unplaced) {
      auto free_pad = std::find_if(std::begin(pads_), std::end(pads_), [](const Pad& p) { return !p.controller; });
      if (free_pad == std::end(pads_)) {
        SDL_GameControllerClose(c);
      } else {
        free_pad->controller = c;
      }
    }
  }

  bool started_ = false;
  bool opened_ = false;
  std::vector<SDL_JoystickID> known_ids_;
  Pad pads_[kMaxPads];
  std::vector<SDL_Joystick*> joysticks_;
};

Backend* g_backend = nullptr;

}  // namespace

Backend* SdlBackend() {
  static SdlInput backend;
  return &backend;
}

void SetBackend(Backend* backend) { g_backend = backend; }
Backend* CurrentBackend() { return g_backend ? g_backend : SdlBackend(); }

uint32_t GetPadState(uint32_t user, PadState* state) { return CurrentBackend()->GetPadState(user, state); }
uint32_t SetPadVibration(uint32_t user, uint16_t left, uint16_t right) {
  return CurrentBackend()->SetPadVibration(user, left, right);
}
uint32_t GetJoyCaps(uint32_t id, JoyCaps* caps) { return CurrentBackend()->GetJoyCaps(id, caps); }
uint32_t GetJoyPos(uint32_t id, JoyPos* pos) { return CurrentBackend()->GetJoyPos(id, pos); }

}  // namespace host::input
