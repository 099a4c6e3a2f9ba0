#pragma once
// The screen fades the copyright, title and boot-up screens share: the overlay (view 3,
// layer 1, slot 1) over everything and the root's cover (view 1, layer 0, slot 1).
#include <cstdint>

namespace app {

class Engine;

inline constexpr float kTransitionSeconds = 0.26666665f;  // 16 frames at 60 per second

// Ends the other fades at once, then covers the screen: when the overlay is fading but not
// towards its colour (clearing, or holding the colour a finished fade left, such as the
// white the title movie and the copyright images end on) only the cover is set (white or
// black by `cover_white`), so the next screen comes out of what is shown; else the overlay
// is set at once (by `overlay_white`) and then the cover.
void ResetScreenFades(Engine& engine, bool cover_white, bool overlay_white);
// The overlay fades to opaque white or black over `seconds` (0: at once).
void FadeOverlay(Engine& engine, bool white, float seconds);
// The overlay clears over `seconds`.
void ClearOverlay(Engine& engine, float seconds);
// True while the overlay is still moving towards its colour or towards clear.
bool IsOverlayMoving(const Engine& engine);

}  // namespace app
