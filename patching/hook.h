// Inline hook engine: diverts a function to a detour by writing a jump over
// its first instructions, hands out a trampoline that still runs the
// function as it was, and freezes the process's other threads while a jump
// is written. Hooks are created and enabled, never removed.
#pragma once
#include <cstdint>
#include <type_traits>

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

// The typed forms for a target of shape Fn (a function pointer type): the
// detour must have the target's shape, and the trampoline, which runs the
// target as it was, is handed out as that shape.
template <typename Fn>
using hook_shape_t = std::enable_if_t<std::is_function_v<std::remove_pointer_t<Fn>>, Fn>;

template <typename Fn>
HookStatus hook_create(Fn target, hook_shape_t<Fn> detour, hook_shape_t<Fn>* trampoline_out) {
  void* trampoline = nullptr;
  const HookStatus status = hook_create(reinterpret_cast<void*>(target), reinterpret_cast<void*>(detour),
                                        trampoline_out ? &trampoline : nullptr);
  if (status == HookStatus::ok && trampoline_out) *trampoline_out = reinterpret_cast<Fn>(trampoline);
  return status;
}

template <typename Fn, typename = hook_shape_t<Fn>>
HookStatus hook_enable(Fn target) {
  return hook_enable(reinterpret_cast<void*>(target));
}
