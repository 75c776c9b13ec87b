// What the keeper calls outside the store when it is built into a test
// program: the display face and the background loader.
#include "keeper/marvane.h"
#include "tests/keeper/keeper_support.h"

const unsigned char embedded_font_data[] = {0x57, 0xBC, 0x00, 0x00};
const uint32_t embedded_font_size = sizeof(embedded_font_data);

namespace keeper_test {
std::vector<IDirect3DDevice9*> load_background_calls;
}

void Marvane::load_background(IDirect3DDevice9* device) { keeper_test::load_background_calls.push_back(device); }
