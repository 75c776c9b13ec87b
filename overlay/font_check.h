// The check that keeps a font file out of the atlas when Dear ImGui's atlas
// builder could not build it safely.
#pragma once
#include <cstddef>

// Whether the first face of a font file (TrueType or CFF outlines) can be
// built at size_pixels, with the oversampling given, without the builder
// reading outside the file, recursing without end, working far beyond what
// real faces ask of it, or asking for an atlas that no texture holds, and
// whether it maps at least the ten digits. The builder (stb_truetype)
// trusts every offset and count in the file; this reads the same fields in
// the same way, with bounds, first.
bool font_face_buildable(const void* data, size_t size, float size_pixels, int oversample_h, int oversample_v);
