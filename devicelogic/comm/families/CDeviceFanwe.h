#pragma once
// Fanwe family: speaks as the Caldra family; its own class so that the
// chip table can name it.

#include "devicelogic/comm/families/CDeviceCaldra.h"

class CDeviceFanwe : public CDeviceCaldra {
public:
    using CDeviceCaldra::CDeviceCaldra;
    ChipFamily Family() const override { return ChipFamily::Fanwe; }
};
