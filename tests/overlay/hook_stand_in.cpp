// TEMPORARY until the hook engine's sources land: weak stand-ins.
#include "patching/hook.h"
__attribute__((weak)) void hook_init() {}
__attribute__((weak)) HookStatus hook_create(void*, void*, void**) { return HookStatus::not_initialized; }
__attribute__((weak)) HookStatus hook_enable(void*) { return HookStatus::not_initialized; }
