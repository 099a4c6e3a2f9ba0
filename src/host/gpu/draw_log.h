#pragma once
// The host switch HOST_DRAW_LOG=<file>: the device notes every draw it performs by its
// pixel-stage container id and the size of the texture bound in pixel slot 0, and at each
// present appends one line to the file when the frame's set of such draws differs from
// the previous frame's: "frame N: <container>/<width>x<height> ..." (sorted, hex ids;
// 0x0 without a texture). Headless runs read it to see what each screen drew.
#include <cstdint>

namespace host::gpu {

bool DrawLogEnabled();
void NoteLoggedDraw(uint32_t pixel_container, uint32_t texture_width, uint32_t texture_height);
void NoteLoggedPresent();

}  // namespace host::gpu
