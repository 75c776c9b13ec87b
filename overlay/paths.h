// Paths that the user types or the module's folder gives: UTF-8 as the
// settings keep them, UTF-16 as the file system takes them.
#pragma once
#include <string>

// The UTF-16 form of a UTF-8 text; false (and an empty text) when the text
// is not valid UTF-8.
bool utf8_to_wide(const std::string& utf8, std::wstring* wide);
// The UTF-8 form of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string wide_to_utf8(const std::wstring& wide);

// Whether a path names an existing file on a disk: not a folder, not a
// device ("nul", "com1"). Anything the file system cannot answer (no such
// file, a folder on the way missing, an unreachable share, a text that is no
// valid file name, access denied, a path too long) is a no.
bool is_regular_file(const std::wstring& path);
