#include "devicelogic/comm/CDeviceDenmor.h"

// Nothing of its own beyond the family tag.
