// The stroke shader program (shader/*.wgsl, joined at build time), compiled into the renderer
// as texts.
#pragma once

namespace renderer {

// NUL-terminated WGSL source of the whole program: every pen and pass, with the gradient
// search that reads tiled lists (which also reads plain ones). Its pipelines are built when
// a frame first draws copies that run over a tiled list.
extern const char STROKE_SHADER_SOURCE[];

// The same program with the plain lists' search alone, short and quick to compile: the
// pipelines the context builds at start-up, which every other frame draws with.
extern const char PLAIN_STROKE_SHADER_SOURCE[];

}  // namespace renderer
