// A configuration image as the panel keeps it, built field by field.
#ifndef VEK_TEST_PANEL_IMAGE_H
#define VEK_TEST_PANEL_IMAGE_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "vektest.h"

namespace vekroom {

struct PanelImage {
    static const int kSize = 2560;
    std::vector<uint8_t> b = std::vector<uint8_t>(kSize, 0);

    // Device record of slot s (kinds 0 to 6): GBK name and flags.
    PanelImage& Device(int slot, const std::string& utf8Name, uint8_t flags)
    {
        uint8_t* rec = &b[0x200 + 16 * slot];
        std::string name = vektest::Gbk(utf8Name);
        std::memcpy(rec, name.data(), std::min<size_t>(name.size(), 14));
        rec[15] = flags;
        return *this;
    }
    // Lights, fans, dehumidifiers and air conditioners of group g.
    PanelImage& Group(int g, uint8_t lights, uint8_t fans, uint8_t hums, uint8_t aircs)
    {
        uint8_t* rec = &b[0x900 + 32 * g];
        rec[25] = lights;
        rec[27] = fans;
        rec[29] = hums;
        rec[31] = aircs;
        return *this;
    }
};

}  // namespace vekroom

#endif
