#pragma once
// The renderer's frame on the rendering thread: every pass of one 3D view in a fixed
// order of 48 steps, recorded into the main command context, and the present of the
// renderer's output into the bound back buffer.
namespace mirra {

void RenderFrame();
// With the back buffer bound by the caller: resolves the output target into it.
void PresentRenderOutput();

}  // namespace mirra
