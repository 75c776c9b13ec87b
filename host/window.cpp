/*
 * Makes the host's single main window and keeps its handle in the word at host_main_window, which
 * later calls return without looking at their size arguments. Messages are handled only while
 * host_pump_messages runs on the thread that created the window.
 */
#include "host/window.h"

#include "host/host.h"

static LRESULT CALLBACK host_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CLOSE) return 0;  // the session decides when the host ends
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND host_create_window(int width, int height) {
  HWND existing = host_ref<HWND>(host_main_window);
  if (existing) return existing;
  host_image_init();
  WNDCLASSEXW window_class = {};
  window_class.cbSize = sizeof window_class;
  window_class.style = CS_DBLCLKS;
  window_class.lpfnWndProc = host_window_proc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  window_class.lpszClassName = host_window_class;
  RegisterClassExW(&window_class);
  // The rectangle grows around the client area and its left and top can turn negative, hence the
  // differences below: edges at -3 and 643 give a width of 646 for 640 client pixels.
  RECT rect = {0, 0, width, height};
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  AdjustWindowRect(&rect, style, FALSE);
  HWND window = CreateWindowExW(0, host_window_class, L"test host", style, 0, 0, rect.right - rect.left,
                                rect.bottom - rect.top, nullptr, nullptr, window_class.hInstance,
                                nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  SetFocus(window);
  host_ref<HWND>(host_main_window) = window;
  host_pump_messages();
  return window;
}

void host_pump_messages() {
  MSG message;
  // PeekMessageW does not wait, so the loop ends once the queue is empty.
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
