// The host game's surface as the module sees it: every address, offset,
// routine signature and name the module reads, writes, calls or patches,
// declared once. The test host places real items at these addresses.
#pragma once
#include <cstdint>
#include <type_traits>
#include <utility>

struct IMenu;
struct sockaddr;

// -- Typed items ------------------------------------------------------------------
// Each routine, method-table slot and call site is one item: its address and
// its shape (Fn, a function pointer type with its calling convention), so that
// every call through it and every function put in its place is checked by the
// compiler.

// What every item holds: its address and its shape.
template <typename Fn>
struct HostItem {
  static_assert(std::is_function_v<std::remove_pointer_t<Fn>>, "a function pointer type");
  using shape = Fn;
  uintptr_t address;
};

// A routine of the host at its fixed address.
template <typename Fn>
struct HostRoutine : HostItem<Fn> {
  Fn fn() const { return reinterpret_cast<Fn>(this->address); }
  template <typename... Args>
  decltype(auto) operator()(Args&&... args) const {
    return fn()(std::forward<Args>(args)...);
  }
};

// A 4-byte method-table slot that holds the code address of a method of shape Fn.
template <typename Fn>
struct HostSlot : HostItem<Fn> {};

// A call instruction in the host's code whose callee has shape Fn.
template <typename Fn>
struct HostCallSite : HostItem<Fn> {
  // The rel32 of a 5-byte E8 call at the site to callee: callee minus the
  // end of that call, modulo 2^32.
  uint32_t call_displacement(Fn callee) const {
    return uint32_t(reinterpret_cast<uintptr_t>(callee) - (this->address + 5));
  }
};

// The shape of code that the host's own call enters and that leaves by a
// jump on into the code it stands for, with the stack, the arguments and the
// return address as the call left them: it has no arguments of its own and is
// never called from C++.
using host_pass_through_fn = void (*)();

// -- Names ----------------------------------------------------------------------------
constexpr wchar_t host_window_class[] = L"th123_110a";  // class of the host's main window

// -- Game state words -------------------------------------------------------------
constexpr uintptr_t host_game_mode = 0x00898690;      // int32: 2,3 local; 4,5 network; 6 watching
constexpr uintptr_t host_mode_aux1 = 0x00898688;      // int32, compared with 2
constexpr uintptr_t host_mode_aux2 = 0x008A0044;      // int32, compared with 5
constexpr uintptr_t host_main_window = 0x0089FF90;    // HWND of the host_window_class window
constexpr uintptr_t host_device = 0x008A0E30;         // IDirect3DDevice9*, null until made
constexpr uintptr_t host_hotkey_gate = 0x0089A88C;    // uint32: the hotkey works only at 0
constexpr uintptr_t host_menu_slide = 0x0089A457;     // uint8: 0..255, settings window slide
constexpr uintptr_t host_module_counter = 0x0085604C; // uint8: modules of this kind started

// -- Input counters: ten int32 words, positive while held ----------------------------
constexpr uintptr_t host_input = 0x0089A280;
constexpr uintptr_t host_input_x_axis = host_input + 0;    // < 0 left, > 0 right
constexpr uintptr_t host_input_y_axis = host_input + 4;    // < 0 up, > 0 down
constexpr uintptr_t host_input_button_1 = host_input + 8;
constexpr uintptr_t host_input_button_2 = host_input + 12;
constexpr uintptr_t host_input_button_5 = host_input + 24;
constexpr uintptr_t host_input_button_6 = host_input + 28;
constexpr uintptr_t host_input_button_7 = host_input + 32;
constexpr uintptr_t host_input_button_8 = host_input + 36;

// -- Battle ---------------------------------------------------------------------------
constexpr uintptr_t host_battle = 0x008985E4;         // battle object*
constexpr uint32_t host_battle_player1 = 0x0C;        // offset of the player 1 object*
constexpr uint32_t host_battle_player2 = 0x10;        // offset of the player 2 object*
constexpr uint32_t host_player_value = 0x184;         // int16 in each player object

// -- Method-table slots (4-byte code addresses of thiscall methods) ------------------
// The methods' shapes: object in ECX, stack arguments removed by the method.
// The reset and menu methods' arguments are not the module's concern: their
// replacements pass them on untouched.
using host_scene_method_fn = uint32_t(__attribute__((thiscall)) *)(void* self);
using host_game_event_fn = uint32_t(__attribute__((thiscall)) *)(void* self, uint32_t event_word);
using host_battle_method_fn = uint32_t(__attribute__((thiscall)) *)(void* self, uint32_t a, uint32_t b);

constexpr HostSlot<host_game_event_fn> host_game_event_slot{0x00858920};
constexpr HostSlot<host_pass_through_fn> host_reset_scene_slot{0x00857FBC};
constexpr HostSlot<host_pass_through_fn> host_menu_scene_slot{0x00857FB0};
constexpr HostSlot<host_scene_method_fn> host_vs_select_slot{0x00857D34};
constexpr HostSlot<host_scene_method_fn> host_net_select_slot_a{0x008574E4};
constexpr HostSlot<host_scene_method_fn> host_net_select_slot_b{0x0085753C};
constexpr HostSlot<host_scene_method_fn> host_vs_loading_slot{0x00857674};
constexpr HostSlot<host_scene_method_fn> host_net_loading_slot_a{0x00857504};
constexpr HostSlot<host_scene_method_fn> host_net_loading_slot_b{0x0085755C};
constexpr HostSlot<host_scene_method_fn> host_watch_loading_slot{0x00858188};
constexpr HostSlot<host_battle_method_fn> host_battle_slot{0x00857A4C};

// -- Network ----------------------------------------------------------------------------
constexpr uintptr_t host_packet_switch_bound = 0x0041DB06; // uint8 operand of "cmp al, ib"
constexpr uintptr_t host_packet_switch_table = 0x0041DB10; // disp32 of "jmp [eax*4 + table]"
constexpr uintptr_t host_packet_table = 0x0041DFF0;        // the host's own 14 cases
constexpr uintptr_t host_packet_continue = 0x0041DFC2;     // goes on after any datagram

// stdcall routines of the socket interface's shape (socket is a SOCKET).
using host_sendto_fn = int(__stdcall*)(uintptr_t socket, const void* buffer, int length, int flags,
                                       const sockaddr* to, int to_length);
using host_closesocket_fn = int(__stdcall*)(uintptr_t socket);
constexpr HostRoutine<host_sendto_fn> host_sendto{0x0081F6C4};
constexpr HostRoutine<host_closesocket_fn> host_closesocket{0x0081F6BE};

constexpr HostCallSite<host_closesocket_fn> host_closesocket_site{0x004132A1}; // 6-byte call
constexpr HostCallSite<host_sendto_fn> host_send_site{0x004171CD};             // E8 call
constexpr HostCallSite<host_pass_through_fn> host_match_call_site{0x00446CC0}; // E8 call of host_match_routine
// Entered only by the host's call; its third stack argument is a byte*, 0 = watching.
constexpr HostRoutine<host_pass_through_fn> host_match_routine{0x00415610};

// State at a case's entry: offsets from ESP, and in the network object in EDI.
constexpr uint32_t host_recv_length = 0x14;   // uint32 received length
constexpr uint32_t host_recv_sender = 0x44;   // 16-byte sockaddr_in
constexpr uint32_t host_recv_datagram = 0x70; // the datagram, first byte first
constexpr uint32_t host_net_socket = 0x28;    // SOCKET field of the network object (EDI)

// -- Routines (cdecl: 4-byte stack arguments removed by the caller) ----------------------
constexpr HostRoutine<void(__cdecl*)(int32_t code)> host_cue{0x0043E1E0};
constexpr HostRoutine<uint32_t(__cdecl*)(IMenu* menu)> host_activate_menu{0x0043E130};
// Asked with (1, 0, 0, 0); the answer in AL.
constexpr HostRoutine<uint32_t(__cdecl*)(int32_t a, int32_t b, int32_t c, int32_t d)>
    host_leave_requested{0x0043DE30};
// thiscall on a probe whose third word is the counter's address; the answer in AL.
constexpr HostRoutine<uint8_t(__attribute__((thiscall)) *)(void* probe)> host_repeat_test{0x0041FBF0};

// -- Texture manager ---------------------------------------------------------------------
constexpr uintptr_t host_texture_manager = 0x0089FF08;   // object; ECX of host_load_texture
constexpr uintptr_t host_texture_objects = 0x0089FF24;   // begin, end (0x0089FF28) of object*
constexpr uintptr_t host_texture_checks = 0x0089FF34;    // begin, end (0x0089FF38) of uint32
constexpr uintptr_t host_texture_lock = 0x0089FF54;      // CRITICAL_SECTION
// thiscall: the manager in ECX, four stack arguments removed by the routine.
constexpr HostRoutine<void(__attribute__((thiscall)) *)(void* manager, uint32_t* handle, const char* path,
                                                         int32_t* width, int32_t* height)>
    host_load_texture{0x00405030};

// A host word or object at its fixed address.
template <typename T>
inline T& host_ref(uintptr_t address) {
  return *reinterpret_cast<T*>(address);
}
