// Shared pieces of the UPS driver tests: text requests and replies in the
// scripted line's hex, one scripted poll, and a database with one UPS unit
// registered the way smhost does.
#ifndef VEK_TEST_UPS_FIXTURE_H
#define VEK_TEST_UPS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SMUpsCommon.h"
#include "feeder_fixture.h"

namespace ups {

// A text as the hex of its bytes.
inline std::string A(const std::string& text) { return vektest::Hex(text); }

// (request, reply) as texts; the reply "" is silence.
using Talk = std::pair<std::string, std::string>;

// One DataGet against the scripted texts; every request must come, in order.
inline int Poll(ISMBase& sm, const std::vector<Talk>& script, int wait = 0, int addr = 1,
                vektest::FakeSer* record = nullptr) {
    std::vector<feeders::Exchange> hex;
    for (const Talk& t : script) hex.push_back({A(t.first), t.second.empty() ? "" : A(t.second)});
    return feeders::Poll(sm, hex, wait, addr, record);
}

// The text of a DataVal that is a text's address.
inline std::string Text(ISMBase& sm, int fld) {
    return reinterpret_cast<const char*>(sm.DataVal(fld));
}

// Values fld of sm, comma-separated.
inline std::string Vals(ISMBase& sm, const std::vector<int>& flds) {
    std::string s;
    for (size_t i = 0; i < flds.size(); i++)
        s += (i ? "," : "") + std::to_string(sm.DataVal(flds[i]));
    return s;
}

// An identity reply: "#", maker (15), blank, model (10), blank, version
// (10), CR: 39 bytes.
inline std::string Identity(const std::string& maker, const std::string& model,
                            const std::string& version) {
    auto field = [](std::string s, size_t w) { return s.append(w - s.size(), ' ').substr(0, w); };
    return "#" + field(maker, 15) + " " + field(model, 10) + " " + field(version, 10) + "\r";
}

}  // namespace ups

#endif
