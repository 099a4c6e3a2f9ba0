#include "scene/display/screen_projection.h"

#include <cmath>

namespace qor::gfxt {

void CopyCameraView(CameraView& out, const CameraView& from) {
  out = from;
  if (out.view_kind == CameraView::kExternalView) {
    out.view_kind = CameraView::kOwnerView;
    out.external_view = nullptr;
  }
}

}  // namespace qor::gfxt
