// Dear ImGui configuration of the module.
#pragma once

// A failed Dear ImGui assertion must never end the host: it is reported
// on the standard error stream and counted, and the frame goes on.
void marvane_imgui_assert(const char* expression, const char* file, int line);
extern int marvane_imgui_assert_failures;
#define IM_ASSERT(_EXPR) ((_EXPR) ? (void)0 : marvane_imgui_assert(#_EXPR, __FILE__, __LINE__))
