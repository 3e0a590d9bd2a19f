// The stroke shader program (shader.wgsl), compiled into the renderer as one text.
#pragma once

namespace renderer {

// NUL-terminated WGSL source.
extern const char STROKE_SHADER_SOURCE[];

}  // namespace renderer
