// The order in which the module's global objects are made while it loads
// (and destroyed, in reverse, when it unloads), as GCC's init_priority
// numbers: lower first, and all of them before any global without one.
#pragma once

constexpr int init_order_end_scene_callback = 1001;    // the overlay's two device callbacks
constexpr int init_order_device_ready_callback = 1002;
constexpr int init_order_font_cache = 1003;            // the font manager's requests
constexpr int init_order_net_patches = 1004;
constexpr int init_order_keeper = 1005;                // its construction requests fonts
constexpr int init_order_scene_patches = 1006;
