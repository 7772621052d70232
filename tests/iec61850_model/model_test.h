// A test fixture on the gateway's small model shape.
#pragma once

#include "gateway_model.h"
#include "model/mms_mapping.h"
#include "render.h"

#include <gtest/gtest.h>

#include <string>

class SmallModelTest : public ::testing::Test {
protected:
    void SetUp() override { gw = gwmodel::build(gwmodel::smallShape()); }
    void TearDown() override { IedModel_destroy(gw.model); }

    iec61850::VariableRef ref(const std::string& itemId) const
    {
        return iec61850::findVariable(gw.device, itemId);
    }
    // The rendered value, "(none)" when the name resolves to nothing.
    std::string read(const std::string& itemId) const
    {
        MmsValuePtr value = iec61850::readVariable(ref(itemId));
        return value ? renderValue(*value) : "(none)";
    }
    // For item ids that end at a data attribute.
    DataAttribute* attr(const std::string& itemId) const
    {
        return reinterpret_cast<DataAttribute*>(ref(itemId).node);
    }

    gwmodel::Model gw;
};
