#include "devicelogic/comm/families/CDeviceGorsk.h"

// Nothing of its own beyond the family tag.
