#include "devicelogic/comm/families/CDeviceDenmor.h"

// Nothing of its own beyond the family tag.
