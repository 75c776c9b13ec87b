// Writes into memory whose protection forbids them: the host's code, method
// tables and data. Every write into such memory goes through here, so that
// each page keeps its own protection and a page whose protection cannot be
// changed is never written.
#pragma once
#include <cstdint>

// Copies size bytes from bytes to address, with every page of the range made
// writable for the copy and given back its own protection after it. False,
// with nothing written and every page as it was, when the protection of some
// page of the range cannot be changed.
bool write_protected(void* address, const void* bytes, uint32_t size);

// Makes every page of the range read-write (PAGE_READWRITE, not executable)
// and leaves it so. False, with every page as it was, when the protection of
// some page of the range cannot be changed.
bool make_read_write(void* address, uint32_t size);
