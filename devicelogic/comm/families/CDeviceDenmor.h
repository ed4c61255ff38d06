#pragma once
// Denmor family: speaks as the Brivo family; its own class so that the
// chip table can name it.

#include "devicelogic/comm/families/CDeviceBrivo.h"

class CDeviceDenmor : public CDeviceBrivo {
public:
    using CDeviceBrivo::CDeviceBrivo;
    ChipFamily Family() const override { return ChipFamily::Denmor; }
};
