// Inline hook engine: diverts a function to a detour by writing a jump over
// its first instructions, hands out a trampoline that still runs the
// function as it was, and freezes the process's other threads while a jump
// is written. Hooks are created and enabled, never removed.
#pragma once
#include <cstdint>

enum class HookStatus : int32_t {
  ok = 0,                // done (also: enable all with nothing to enable)
  not_initialized = 2,   // hook_init has not made the heap
  already_created = 3,   // hook_create for a target already in the table, or whose
                         // jump would overwrite bytes of another hook's jump
  not_created = 4,       // hook_enable for a target not in the table
  already_enabled = 5,   // hook_enable for a hook whose jump is written
  not_executable = 7,    // target or detour not in committed executable memory
  cannot_relocate = 8,   // the trampoline builder refused the target
  out_of_memory = 9,     // no trampoline slot, or the table could not grow
  protect_failed = 10,   // the place of the jump could not be made writable
};

void hook_init();
HookStatus hook_create(void* target, void* detour, void** trampoline_out);
// Writes the jump of target's hook; a null target enables every hook.
HookStatus hook_enable(void* target);
