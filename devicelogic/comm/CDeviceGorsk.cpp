#include "devicelogic/comm/CDeviceGorsk.h"

// Nothing of its own beyond the family tag.
