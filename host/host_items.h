// The host game's surface: every item the module reads, writes, calls or
// patches, declared once by its fixed address in the host's process.
// The module uses these addresses; the test host places real items there.
#pragma once
#include <cstdint>

// -- Game state words --------------------------------------------------------
constexpr uintptr_t host_game_mode = 0x00898690;      // int32: 2,3 local; 4,5 network; 6 watching
constexpr uintptr_t host_mode_aux1 = 0x00898688;      // int32, compared with 2
constexpr uintptr_t host_mode_aux2 = 0x008A0044;      // int32, compared with 5
constexpr uintptr_t host_main_window = 0x0089FF90;    // HWND of the "th123_110a" window
constexpr uintptr_t host_device = 0x008A0E30;         // IDirect3DDevice9*, null until made
constexpr uintptr_t host_hotkey_gate = 0x0089A88C;    // uint32: the hotkey works only at 0
constexpr uintptr_t host_menu_slide = 0x0089A457;     // uint8: 0..255, settings window slide
constexpr uintptr_t host_module_counter = 0x0085604C; // uint8: modules of this kind started

// -- Input counters: ten int32 words, positive while held -----------------------
constexpr uintptr_t host_input = 0x0089A280;
constexpr uintptr_t host_input_x_axis = host_input + 0;    // < 0 left, > 0 right
constexpr uintptr_t host_input_y_axis = host_input + 4;    // < 0 up, > 0 down
constexpr uintptr_t host_input_button_1 = host_input + 8;
constexpr uintptr_t host_input_button_2 = host_input + 12;
constexpr uintptr_t host_input_button_5 = host_input + 24;
constexpr uintptr_t host_input_button_6 = host_input + 28;
constexpr uintptr_t host_input_button_7 = host_input + 32;
constexpr uintptr_t host_input_button_8 = host_input + 36;

// -- Battle -------------------------------------------------------------------------
constexpr uintptr_t host_battle = 0x008985E4;         // battle object*
constexpr uint32_t host_battle_player1 = 0x0C;        // offset of the player 1 object*
constexpr uint32_t host_battle_player2 = 0x10;        // offset of the player 2 object*
constexpr uint32_t host_player_value = 0x184;         // int16 in each player object

// -- Method-table slots (4-byte code addresses; thiscall methods) ---------------------
constexpr uintptr_t host_game_event_slot = 0x00858920;    // (event word)
constexpr uintptr_t host_reset_scene_slot = 0x00857FBC;   // (args untouched)
constexpr uintptr_t host_menu_scene_slot = 0x00857FB0;    // (args untouched)
constexpr uintptr_t host_vs_select_slot = 0x00857D34;     // ()
constexpr uintptr_t host_net_select_slot_a = 0x008574E4;  // ()
constexpr uintptr_t host_net_select_slot_b = 0x0085753C;  // ()
constexpr uintptr_t host_vs_loading_slot = 0x00857674;    // ()
constexpr uintptr_t host_net_loading_slot_a = 0x00857504; // ()
constexpr uintptr_t host_net_loading_slot_b = 0x0085755C; // ()
constexpr uintptr_t host_watch_loading_slot = 0x00858188; // ()
constexpr uintptr_t host_battle_slot = 0x00857A4C;        // (a, b)

// -- Network ------------------------------------------------------------------------
constexpr uintptr_t host_packet_switch_bound = 0x0041DB06; // uint8 operand of "cmp al, ib"
constexpr uintptr_t host_packet_switch_table = 0x0041DB10; // disp32 of "jmp [eax*4 + table]"
constexpr uintptr_t host_packet_table = 0x0041DFF0;        // the host's own 14 cases
constexpr uintptr_t host_packet_continue = 0x0041DFC2;     // goes on after any datagram
constexpr uintptr_t host_sendto = 0x0081F6C4;              // sendto-shaped stdcall routine
constexpr uintptr_t host_closesocket = 0x0081F6BE;         // closesocket-shaped stdcall routine
constexpr uintptr_t host_closesocket_site = 0x004132A1;    // 6-byte call of closesocket
constexpr uintptr_t host_send_site = 0x004171CD;           // E8 call of the send routine
constexpr uintptr_t host_match_call_site = 0x00446CC0;     // E8 call of host_match_routine
constexpr uintptr_t host_match_routine = 0x00415610;       // third stack arg: byte*, 0 = watching
// State at a case's entry (host_recv_frame): offsets from ESP, and in the object in EDI.
constexpr uint32_t host_recv_length = 0x14;   // uint32 received length
constexpr uint32_t host_recv_sender = 0x44;   // 16-byte sockaddr_in
constexpr uint32_t host_recv_datagram = 0x70; // the datagram, first byte first
constexpr uint32_t host_net_socket = 0x28;    // SOCKET field of the network object (EDI)

// The host's own code around those items (the module does not use these):
constexpr uintptr_t host_packet_switch = 0x0041DAFF;      // movzx eax,[esp+0x70]; dec eax; cmp al,ib; ja; jmp [eax*4+table]
constexpr uintptr_t host_send_routine = 0x004171B8;       // cdecl, sendto's six arguments; its call at host_send_site
constexpr uintptr_t host_close_routine = 0x0041329B;      // stdcall (socket); its call at host_closesocket_site
constexpr uintptr_t host_match_caller = 0x00446CB4;       // cdecl, three arguments; its call at host_match_call_site
constexpr uintptr_t host_closesocket_cell = 0x0081F6D0;   // jumped through by host_closesocket
constexpr uintptr_t host_sendto_cell = 0x0081F6D4;        // jumped through by host_sendto
constexpr uintptr_t host_close_call_cell = 0x0081F6D8;    // called through at host_closesocket_site
constexpr uintptr_t host_send_esp_fault = 0x0081F6E0;     // uint8: the send callee left ESP wrong
constexpr uintptr_t host_close_esp_fault = 0x0081F6E1;    // uint8: the close callee left ESP wrong

// -- Routines (cdecl: 4-byte stack arguments removed by the caller) ----------------------
constexpr uintptr_t host_cue = 0x0043E1E0;             // (int code)
constexpr uintptr_t host_activate_menu = 0x0043E130;   // (IMenu*)
constexpr uintptr_t host_leave_requested = 0x0043DE30; // (1, 0, 0, 0) -> AL non-zero: leave
constexpr uintptr_t host_repeat_test = 0x0041FBF0;     // thiscall on a probe -> AL

// -- Texture manager ---------------------------------------------------------------------
constexpr uintptr_t host_texture_manager = 0x0089FF08;   // object; ECX of host_load_texture
constexpr uintptr_t host_texture_objects = 0x0089FF24;   // begin, end (0x0089FF28) of object*
constexpr uintptr_t host_texture_checks = 0x0089FF34;    // begin, end (0x0089FF38) of uint32
constexpr uintptr_t host_texture_lock = 0x0089FF54;      // CRITICAL_SECTION
constexpr uintptr_t host_load_texture = 0x00405030;      // thiscall (handle*, path, w*, h*)

// The whole fixed range that the test host's image owns.
constexpr uintptr_t host_image_begin = 0x00401000;
constexpr uintptr_t host_image_end = 0x008B0000;

// A host word or object at its fixed address.
template <typename T>
inline T& host_ref(uintptr_t address) {
  return *reinterpret_cast<T*>(address);
}
