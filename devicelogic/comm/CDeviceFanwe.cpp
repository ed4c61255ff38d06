#include "devicelogic/comm/CDeviceFanwe.h"

// Nothing of its own beyond the family tag.
