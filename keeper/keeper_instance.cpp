// The one keeper. It is made while the module loads, after the font manager's
// list (which its construction fills) and before the scene patch list.
#include "keeper/construction_order.h"
#include "keeper/marvane.h"

__attribute__((init_priority(init_order_keeper))) Marvane keeper;
