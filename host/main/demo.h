// The demo session of testhost.exe, in parts played one after another with
// the module loaded and started. Each part writes its lines to standard
// output and its pictures into the current folder.
#pragma once
#include "host/loader.h"

void demo_keeper(LoadedModule& module);          // what the module wrote beside itself
void demo_online_session(LoadedModule& module);  // games, rounds and the score over UDP
void demo_screens(LoadedModule& module);         // the score on the host's screens
void demo_settings(LoadedModule& module);        // the settings window, tab by tab
