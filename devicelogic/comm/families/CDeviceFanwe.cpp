#include "devicelogic/comm/families/CDeviceFanwe.h"

// Nothing of its own beyond the family tag.
