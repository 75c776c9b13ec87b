// The host's main window, of class host_window_class.
#pragma once
#include <windows.h>

// Creates the window (once), shows it in front, and stores its handle at
// host_main_window. The client area is width x height pixels.
HWND host_create_window(int width = 640, int height = 480);

// Dispatches every queued message of the calling thread.
void host_pump_messages();
