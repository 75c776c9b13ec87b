// The host's network code, laid at its fixed addresses. Fragments whose
// bytes the module relies on (the switch, the call sites, the thunks) are
// written byte by byte; the rest jumps into routines of this program.
#include "host/network.h"

#include <cstring>
#include <cwchar>
#include <sstream>

#include "host/host.h"
#include "host/scenes.h"

namespace {

constexpr uint32_t match_return = host_match_call_site.address + 5;

struct host_net_object_s {
  uint8_t bytes[0x40];
};
host_net_object_s net_object;
sockaddr_in net_address{};
uint8_t recv_buffer[host_recv_buffer_size];

std::vector<host_case_record_s> case_records;
host_switch_stats_s switch_stats;
std::vector<host_sent_s> sent;
std::vector<host_closed_s> closed;
host_match_record_s match_record;
std::vector<host_message_box_s> message_boxes;

}  // namespace

// -- State shared with the code below -------------------------------------------------
extern "C" {
// The frame image and the registers with which the switch is entered.
struct dispatch_record_s {
  uint32_t image;     // 0
  uint32_t misalign;  // 4
  uint32_t ebx, ecx, edx, esi, ebp, edi;  // 8 .. 28
};
dispatch_record_s host_dispatch_record;
uint8_t host_frame_image[host_recv_frame_size];
static_assert(host_recv_frame_size == 0x1070, "the frame that host_recv_dispatch builds");
uint32_t host_recv_saved_esp;
uint32_t host_recv_switch_esp;
uint32_t host_recv_seen[8];  // EAX, EBX, ECX, EDX, ESI, EDI, EBP, ESP at the continue point
uint32_t host_continue_target = host_packet_continue;
uint32_t host_switch_entry = host_packet_switch;
uint32_t host_match_seen[7];  // EBX, ECX, EDX, ESI, EDI, EBP, ESP at the match routine
uint32_t host_match_impl_target;
extern const uint32_t host_case_entries[14];

void host_recv_dispatch(dispatch_record_s* record);
void host_recv_continue();
void host_match_entry();
void host_recv_check();
void host_case_record(uint32_t first_byte, const uint32_t* saved);
}

// host_recv_dispatch: builds the frame below a misaligned ESP from the image,
// loads the registers and enters the switch. host_recv_continue, reached by
// the jump at host_packet_continue, records the registers, lets the check
// run on the frame, and returns to host_recv_dispatch's caller.
// host_case_N: the host's own case for first byte N; keeps every register.
// host_match_entry: host_match_routine's body records the registers on entry
// and goes on into a stdcall routine with three arguments.
asm(R"(
  .text
  .globl _host_recv_dispatch
_host_recv_dispatch:
  pushl %ebp
  pushl %ebx
  pushl %esi
  pushl %edi
  movl 20(%esp), %edx
  movl %esp, _host_recv_saved_esp
  andl $-16, %esp
  subl 4(%edx), %esp
  subl $0x1070, %esp
  movl %esp, _host_recv_switch_esp
  movl (%edx), %esi
  movl %esp, %edi
  movl $0x1070, %ecx
  cld
  rep movsb
  movl 8(%edx), %ebx
  movl 12(%edx), %ecx
  movl 20(%edx), %esi
  movl 24(%edx), %ebp
  movl 28(%edx), %edi
  movl 16(%edx), %edx
  jmp *_host_switch_entry

  .globl _host_recv_continue
_host_recv_continue:
  movl %eax, _host_recv_seen
  movl %ebx, _host_recv_seen+4
  movl %ecx, _host_recv_seen+8
  movl %edx, _host_recv_seen+12
  movl %esi, _host_recv_seen+16
  movl %edi, _host_recv_seen+20
  movl %ebp, _host_recv_seen+24
  movl %esp, _host_recv_seen+28
  movl _host_recv_switch_esp, %esp
  call _host_recv_check
  movl _host_recv_saved_esp, %esp
  popl %edi
  popl %esi
  popl %ebx
  popl %ebp
  ret

  .irp n, 1,2,3,4,5,6,7,8,9,10,11,12,13,14
_host_case_\n:
  pushfl
  pushal
  cld
  pushl %esp
  pushl $\n
  call _host_case_record
  addl $8, %esp
  popal
  popfl
  jmp *_host_continue_target
  .endr

  .globl _host_match_entry
_host_match_entry:
  movl %ebx, _host_match_seen
  movl %ecx, _host_match_seen+4
  movl %edx, _host_match_seen+8
  movl %esi, _host_match_seen+12
  movl %edi, _host_match_seen+16
  movl %ebp, _host_match_seen+20
  movl %esp, _host_match_seen+24
  jmp *_host_match_impl_target
  .text

  .section .rdata,"dr"
  .globl _host_case_entries
  .p2align 2
_host_case_entries:
  .irp n, 1,2,3,4,5,6,7,8,9,10,11,12,13,14
  .long _host_case_\n
  .endr
  .text
)");

namespace {

// The values that the switch finds in the registers; they change with every
// datagram so that a case that restores a stale value is caught.
uint32_t dispatch_sequence = 0;

void fill_frame_image(uint32_t length, const sockaddr_in& from) {
  for (uint32_t offset = 0; offset < host_recv_datagram; offset += 4) {
    uint32_t word = 0xF7A3E000u | offset | (dispatch_sequence << 24);
    std::memcpy(host_frame_image + offset, &word, 4);
  }
  std::memcpy(host_frame_image + host_recv_length, &length, 4);
  std::memcpy(host_frame_image + host_recv_sender, &from, sizeof from);
  std::memcpy(host_frame_image + host_recv_datagram, recv_buffer, sizeof recv_buffer);
}

void dispatch(uint32_t length, const sockaddr_in& from) {
  ++dispatch_sequence;
  fill_frame_image(length, from);
  dispatch_record_s& record = host_dispatch_record;
  record.image = uint32_t(uintptr_t(host_frame_image));
  record.misalign = (dispatch_sequence * 4) & 12;
  record.ebx = 0x0B0B0000u | (dispatch_sequence & 0xFFFF);
  record.ecx = 0x0C0C0000u | (dispatch_sequence & 0xFFFF);
  record.edx = 0x0D0D0000u | (dispatch_sequence & 0xFFFF);
  record.esi = 0x05050000u | (dispatch_sequence & 0xFFFF);
  record.ebp = 0x0E0E0000u | (dispatch_sequence & 0xFFFF);
  record.edi = uint32_t(uintptr_t(&net_object));
  ++switch_stats.dispatched;
  host_recv_dispatch(&record);
}

void fault(uint64_t& counter, const std::string& what) {
  ++counter;
  switch_stats.last_fault = what;
}

void put32(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// The receive switch, to the byte:
//   41DAFF  0F B6 44 24 70     movzx eax, byte [esp+0x70]   first byte
//   41DB04  48                 dec eax                      index = first byte - 1
//   41DB05  3C 0D              cmp al, 13                   the bound byte at 41DB06
//   41DB07  0F 87 rel32        ja host_packet_continue      unsigned: 0 and above the bound
//   41DB0D  FF 24 85 disp32    jmp [eax*4 + table]          the table operand at 41DB10
void lay_switch() {
  uint8_t code[0x15] = {0x0F, 0xB6, 0x44, 0x24, 0x70, 0x48, 0x3C, 13, 0x0F, 0x87, 0, 0, 0, 0,
                        0xFF, 0x24, 0x85};
  put32(code + 10, uint32_t(host_packet_continue - (host_packet_switch + 14)));
  put32(code + 17, uint32_t(host_packet_table));
  static_assert(host_packet_switch + 7 == host_packet_switch_bound, "bound byte");
  static_assert(host_packet_switch + 17 == host_packet_switch_table, "table operand");
  host_write(host_packet_switch, code, sizeof code);
  for (int i = 0; i < 14; ++i) host_write32(host_packet_table + 4 * i, host_case_entries[i]);
  host_write_jump(host_packet_continue, reinterpret_cast<const void*>(&host_recv_continue));
}

int __stdcall sendto_routine(SOCKET socket, const void* buffer, int length, int flags,
                             const sockaddr* to, int to_length) {
  int result = ::sendto(socket, static_cast<const char*>(buffer), length, flags, to, to_length);
  host_sent_s record{socket, {}, {}, to_length, flags, result};
  if (length > 0) record.data.assign(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + length);
  if (to && to_length >= int(sizeof(sockaddr_in))) std::memcpy(&record.to, to, sizeof record.to);
  sent.push_back(std::move(record));
  return result;
}

int __stdcall closesocket_routine(SOCKET socket) {
  int result = ::closesocket(socket);
  closed.push_back({socket, result});
  return result;
}
static_assert(std::is_same_v<decltype(&sendto_routine), decltype(host_sendto)::shape>, "the module's view");
static_assert(std::is_same_v<decltype(&closesocket_routine), decltype(host_closesocket)::shape>, "the module's view");
static_assert(std::is_same_v<decltype(&host_match_entry), decltype(host_match_routine)::shape>, "the module's view");

extern "C" uint32_t __stdcall host_match_impl(uint32_t a, uint32_t b, const uint8_t* watching) {
  ++match_record.calls;
  match_record.args[0] = a;
  match_record.args[1] = b;
  match_record.args[2] = uint32_t(uintptr_t(watching));
  match_record.byte_seen = *watching;
  uint32_t return_address = *reinterpret_cast<const uint32_t*>(host_match_seen[6]);
  bool kept = host_match_seen[0] == host_call_ebx && host_match_seen[2] == host_call_edx &&
              host_match_seen[3] == host_call_esi && host_match_seen[4] == host_call_edi &&
              host_match_seen[5] == host_call_ebp && return_address == match_return;
  if (!kept) match_record.entry_kept = false;
  return host_match_result_base + uint32_t(match_record.calls);
}

// The thunks, jumps through cells as an import table would have them:
//   81F6BE  FF 25 cell   jmp [closesocket]
//   81F6C4  FF 25 cell   jmp [sendto]
void lay_thunks() {
  uint8_t thunk[6] = {0xFF, 0x25};
  put32(thunk + 2, uint32_t(host_closesocket_cell));
  host_write(host_closesocket.address, thunk, 6);
  put32(thunk + 2, uint32_t(host_sendto_cell));
  host_write(host_sendto.address, thunk, 6);
  host_write32(host_closesocket_cell, uint32_t(uintptr_t(&closesocket_routine)));
  host_write32(host_sendto_cell, uint32_t(uintptr_t(&sendto_routine)));
}

// The send routine (cdecl, the six sendto arguments):
//   4171B8  55 8B EC             push ebp; mov ebp, esp
//   4171BB  FF 75 1C ... 08      push the six arguments, last first
//   4171CD  E8 rel32             call host_sendto
//   4171D2  3B E5                cmp esp, ebp: the callee removed its arguments?
//   4171D4  0F 95 05 abs32       setne [host_send_esp_fault]
//   4171DB  8B E5 5D C3          mov esp, ebp; pop ebp; ret
void lay_send_routine() {
  uint8_t code[] = {0x55, 0x8B, 0xEC, 0xFF, 0x75, 0x1C, 0xFF, 0x75, 0x18, 0xFF, 0x75, 0x14,
                    0xFF, 0x75, 0x10, 0xFF, 0x75, 0x0C, 0xFF, 0x75, 0x08, 0xE8, 0, 0, 0, 0,
                    0x3B, 0xE5, 0x0F, 0x95, 0x05, 0, 0, 0, 0, 0x8B, 0xE5, 0x5D, 0xC3};
  static_assert(host_send_routine + 21 == host_send_site.address, "send call site");
  put32(code + 22, host_send_site.call_displacement(host_sendto.fn()));
  put32(code + 31, uint32_t(host_send_esp_fault));
  host_write(host_send_routine, code, sizeof code);
}

// The close routine (stdcall, the socket):
//   41329B  55 8B EC FF 75 08    push ebp; mov ebp, esp; push socket
//   4132A1  FF 15 cell           call [cell] -> host_closesocket
//   4132A7  3B E5                cmp esp, ebp
//   4132A9  0F 95 05 abs32       setne [host_close_esp_fault]
//   4132B0  8B E5 5D C2 04 00    mov esp, ebp; pop ebp; ret 4
void lay_close_routine() {
  uint8_t code[] = {0x55, 0x8B, 0xEC, 0xFF, 0x75, 0x08, 0xFF, 0x15, 0, 0, 0, 0, 0x3B,
                    0xE5, 0x0F, 0x95, 0x05, 0, 0, 0, 0, 0x8B, 0xE5, 0x5D, 0xC2, 0x04, 0x00};
  static_assert(host_close_routine + 6 == host_closesocket_site.address, "close call site");
  put32(code + 8, uint32_t(host_close_call_cell));
  put32(code + 17, uint32_t(host_close_esp_fault));
  host_write(host_close_routine, code, sizeof code);
  host_write32(host_close_call_cell, uint32_t(host_closesocket.address));
}

// The match call (cdecl, three arguments passed on as copies):
//   446CB4  FF 74 24 0C (3x)     push the three arguments again, last first
//   446CC0  E8 rel32             call host_match_routine (stdcall, removes the copies)
//   446CC5  C3                   ret
// host_match_routine: 415610  E9 rel32 into host_match_entry.
void lay_match() {
  uint8_t code[] = {0xFF, 0x74, 0x24, 0x0C, 0xFF, 0x74, 0x24, 0x0C, 0xFF, 0x74,
                    0x24, 0x0C, 0xE8, 0,    0,    0,    0,    0xC3};
  static_assert(host_match_caller + 12 == host_match_call_site.address, "match call site");
  put32(code + 13, host_match_call_site.call_displacement(host_match_routine.fn()));
  host_write(host_match_caller, code, sizeof code);
  host_write_jump(host_match_routine.address, reinterpret_cast<const void*>(&host_match_entry));
  host_match_impl_target = uint32_t(uintptr_t(&host_match_impl));
}

std::string hex(uint32_t value) {
  std::ostringstream out;
  out << std::hex << value;
  return out.str();
}

}  // namespace

extern "C" void host_recv_check() {
  ++switch_stats.continued;
  const dispatch_record_s& r = host_dispatch_record;
  uint8_t first = host_frame_image[host_recv_datagram];
  uint32_t expected[8] = {uint32_t(first) - 1, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp,
                          host_recv_switch_esp};
  static const char* const names[8] = {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"};
  for (int i = 0; i < 8; ++i) {
    if (host_recv_seen[i] != expected[i]) {
      fault(switch_stats.register_faults, std::string("first byte ") + std::to_string(first) + ": " +
                                              names[i] + " " + hex(host_recv_seen[i]) + " instead of " +
                                              hex(expected[i]));
    }
  }
  const auto* frame = reinterpret_cast<const uint8_t*>(host_recv_switch_esp);
  for (uint32_t i = 0; i < host_recv_frame_size; ++i) {
    if (frame[i] != host_frame_image[i]) {
      fault(switch_stats.frame_faults, std::string("first byte ") + std::to_string(first) +
                                           ": frame byte " + hex(i) + " changed");
      break;
    }
  }
}

extern "C" void host_case_record(uint32_t first_byte, const uint32_t* saved) {
  const uint8_t* stack = reinterpret_cast<const uint8_t*>(saved + 9);
  uint32_t length;
  std::memcpy(&length, stack + host_recv_length, 4);
  const uint8_t* datagram = stack + host_recv_datagram;
  host_case_record_s record{uint8_t(first_byte), length, {}};
  record.datagram.assign(datagram, datagram + (length < host_recv_buffer_size ? length : host_recv_buffer_size));
  case_records.push_back(std::move(record));
  if (first_byte == host_ping_id) {
    static const uint8_t reply[host_ping_reply_size] = {host_ping_id, 'p', 'o', 'n', 'g'};
    SOCKET socket = *reinterpret_cast<const SOCKET*>(saved[0] + host_net_socket);  // EDI
    host_sendto(socket, reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(stack + host_recv_sender), 16);
  }
}

// -- Public side ------------------------------------------------------------------------

void host_network_init() {
  static bool done = false;
  if (done) return;
  done = true;
  host_image_init();
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  lay_switch();
  lay_thunks();
  lay_send_routine();
  lay_close_routine();
  lay_match();
  host_write32(uintptr_t(net_object.bytes) + host_net_socket, uint32_t(INVALID_SOCKET));
}

bool host_net_open() {
  host_network_init();
  SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return false;
  int size = 1 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(s);
    return false;
  }
  int length = sizeof net_address;
  getsockname(s, reinterpret_cast<sockaddr*>(&net_address), &length);
  std::memcpy(net_object.bytes + host_net_socket, &s, sizeof s);
  return true;
}

SOCKET host_net_socket_handle() {
  SOCKET s;
  std::memcpy(&s, net_object.bytes + host_net_socket, sizeof s);
  return s;
}

sockaddr_in host_net_address() { return net_address; }

int host_net_receive(int timeout_ms, int max_count) {
  int count = 0;
  SOCKET s = host_net_socket_handle();
  while (count < max_count) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(0, &readable, nullptr, nullptr, &timeout) <= 0) break;
    sockaddr_in from{};
    int from_length = sizeof from;
    int n = recvfrom(s, reinterpret_cast<char*>(recv_buffer), sizeof recv_buffer, 0,
                     reinterpret_cast<sockaddr*>(&from), &from_length);
    if (n < 0) break;
    dispatch(uint32_t(n), from);
    ++count;
  }
  return count;
}

const std::vector<host_case_record_s>& host_case_records() { return case_records; }
void host_case_records_clear() { case_records.clear(); }
uint32_t host_case_address(int first_byte) { return host_case_entries[first_byte - 1]; }
const host_switch_stats_s& host_switch_stats() { return switch_stats; }
void host_switch_stats_clear() { switch_stats = host_switch_stats_s{}; }
const std::vector<host_sent_s>& host_sent() { return sent; }
void host_sent_clear() { sent.clear(); }
const std::vector<host_closed_s>& host_closed() { return closed; }
const host_match_record_s& host_match_record() { return match_record; }

namespace {

// Makes a call of the host's routine whose callee reports a wrong ESP in the
// byte at esp_fault.
host_routine_s call_routine(host_call_s& call, uintptr_t esp_fault) {
  host_ref<uint8_t>(esp_fault) = 0;
  host_call(call);
  host_routine_s out;
  out.result = int(call.result);
  out.convention_kept = call.convention_kept && host_ref<uint8_t>(esp_fault) == 0;
  return out;
}

}  // namespace

host_routine_s host_net_send(std::vector<uint8_t>& buffer, int length, const sockaddr_in& to) {
  host_call_s call;
  call.function = host_send_routine;
  call.arg_count = 6;
  call.args[0] = uint32_t(host_net_socket_handle());
  call.args[1] = uint32_t(uintptr_t(buffer.data()));
  call.args[2] = uint32_t(length);
  call.args[3] = 0;
  call.args[4] = uint32_t(uintptr_t(&to));
  call.args[5] = sizeof to;
  call.callee_pops = false;
  return call_routine(call, host_send_esp_fault);
}

host_routine_s host_net_close() {
  host_call_s call;
  call.function = host_close_routine;
  call.arg_count = 1;
  call.args[0] = uint32_t(host_net_socket_handle());
  call.callee_pops = true;
  return call_routine(call, host_close_esp_fault);
}

host_routine_s host_match_call(uint8_t watching_byte) {
  static uint8_t byte;
  byte = watching_byte;
  host_call_s call;
  call.function = host_match_caller;
  call.self = 0xCCCC0001;
  call.arg_count = 3;
  call.args[0] = 0x1111AAAA;
  call.args[1] = 0x2222BBBB;
  call.args[2] = uint32_t(uintptr_t(&byte));
  call.callee_pops = false;
  host_call(call);
  host_routine_s out;
  out.result = int(call.result);
  out.convention_kept = call.convention_kept;
  return out;
}

// -- Message boxes ----------------------------------------------------------------------

namespace {

HHOOK box_hook = nullptr;

BOOL CALLBACK read_box_child(HWND child, LPARAM param) {
  auto* box = reinterpret_cast<host_message_box_s*>(param);
  wchar_t class_name[32] = {};
  GetClassNameW(child, class_name, 32);
  wchar_t text[512] = {};
  GetWindowTextW(child, text, 512);
  if (_wcsicmp(class_name, L"Button") == 0) {
    ++box->buttons;
  } else if (_wcsicmp(class_name, L"Static") == 0 && text[0]) {
    if (!box->text.empty()) box->text += L"\n";
    box->text += text;
  }
  return TRUE;
}

LRESULT CALLBACK box_hook_proc(int code, WPARAM wparam, LPARAM lparam) {
  if (code == HCBT_ACTIVATE) {
    HWND window = reinterpret_cast<HWND>(wparam);
    wchar_t class_name[32] = {};
    GetClassNameW(window, class_name, 32);
    if (std::wcscmp(class_name, L"#32770") == 0) {
      host_message_box_s box{L"", L"", GetWindow(window, GW_OWNER), 0};
      wchar_t caption[256] = {};
      GetWindowTextW(window, caption, 256);
      box.caption = caption;
      EnumChildWindows(window, read_box_child, reinterpret_cast<LPARAM>(&box));
      message_boxes.push_back(box);
      PostMessageW(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    }
  }
  return CallNextHookEx(box_hook, code, wparam, lparam);
}

}  // namespace

void host_answer_message_boxes() {
  if (box_hook) return;
  box_hook = SetWindowsHookExW(WH_CBT, box_hook_proc, nullptr, GetCurrentThreadId());
}

const std::vector<host_message_box_s>& host_message_boxes() { return message_boxes; }
