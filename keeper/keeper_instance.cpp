// The one keeper. It is made while the module loads, after the font manager's
// list (which its construction fills) and before the scene patch list.
#include "keeper/marvane.h"

__attribute__((init_priority(1005))) Marvane keeper;
