// The test host: start-up of its image and the items placed in it.
#pragma once
#include <cstdint>
#include <cstddef>
#include <type_traits>

#include "game/host_items.h"

// The host's own code and data around the module's items (the module uses
// none of these).
constexpr uintptr_t host_packet_switch = 0x0041DAFF;      // movzx eax,[esp+0x70]; dec eax; cmp al,ib; ja; jmp [eax*4+table]
constexpr uintptr_t host_send_routine = 0x004171B8;       // cdecl, sendto's six arguments; its call at host_send_site
constexpr uintptr_t host_close_routine = 0x0041329B;      // stdcall (socket); its call at host_closesocket_site
constexpr uintptr_t host_match_caller = 0x00446CB4;       // cdecl, three arguments; its call at host_match_call_site
constexpr uintptr_t host_closesocket_cell = 0x0081F6D0;   // jumped through by host_closesocket
constexpr uintptr_t host_sendto_cell = 0x0081F6D4;        // jumped through by host_sendto
constexpr uintptr_t host_close_call_cell = 0x0081F6D8;    // called through at host_closesocket_site
constexpr uintptr_t host_send_esp_fault = 0x0081F6E0;     // uint8: the send callee left ESP wrong
constexpr uintptr_t host_close_esp_fault = 0x0081F6E1;    // uint8: the close callee left ESP wrong

// The whole fixed range that the test host's image owns.
constexpr uintptr_t host_image_begin = 0x00401000;
constexpr uintptr_t host_image_end = 0x008B0000;

// Makes the whole host range readable, writable and executable and lays the
// fixed code and data items into it. Idempotent; call before anything else.
void host_image_init();

// Writes bytes at a host address (the range is writable after init).
void host_write(uintptr_t address, const void* bytes, size_t size);

// Writes a 32-bit little-endian word at a host address.
void host_write32(uintptr_t address, uint32_t value);

// Writes E9 rel32 at a host address: a jump to code of this program.
void host_write_jump(uintptr_t at, const void* to);

// A crash ends the process at once with exit code 3 and a line on stderr
// ("<label>: exception <code> at <address>") instead of a debugger window.
void host_report_crashes(const char* label);

// Ends the process with the status once standard output and error are
// flushed, without the process-exit path: under Wine, once ExitProcess has
// told the server that the process is ending, the native libraries' exit
// handlers get half a second before the server kills the process with
// SIGKILL, which a loaded machine overruns.
[[noreturn]] void host_end_process(int status);
