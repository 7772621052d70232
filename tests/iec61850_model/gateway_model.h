// The gateway's model shape built through the public builder API, for the
// model tests: LLN0 with its blocks and data sets, and any number of
// device nodes per family.
#pragma once

#include "iec61850_server.h"

#include <array>

namespace gwmodel {

// Families in build order.
enum Family { Env, Img, Ptr, Pdc, Body, Smoke, Light, Fan, Hum, Pump, Air, Door, kFamilyCount };

// Nodes per family; at most 16 each.
using Shape = std::array<int, kFamilyCount>;

// SENV_1_1, lightGGIO_1_1 and airGGIO_1_1.
Shape smallShape();
// 16 of every family, one door: 178 logical nodes with LLN0.
Shape largestShape();

struct Model {
    IedModel* model = nullptr;
    LogicalDevice* device = nullptr;
    LogicalNode* lln0 = nullptr;
    DataSet* dsMeasure = nullptr;
    DataSet* dsState = nullptr;
};

Model build(const Shape& shape);

} // namespace gwmodel
