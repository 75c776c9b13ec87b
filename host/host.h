// The test host: start-up of its image and the items placed in it.
#pragma once
#include <cstdint>
#include <cstddef>

#include "host/host_items.h"

// Makes the whole host range readable, writable and executable and lays the
// fixed code and data items into it. Idempotent; call before anything else.
void host_image_init();

// Writes bytes at a host address (the range is writable after init).
void host_write(uintptr_t address, const void* bytes, size_t size);

// Writes a 32-bit little-endian word at a host address.
void host_write32(uintptr_t address, uint32_t value);
