// Modem answers as a GSM modem with echo off words them, for scripted lines.
#ifndef VEK_TEST_MODEM_REPLIES_H
#define VEK_TEST_MODEM_REPLIES_H

#include <string>

#include "vektest.h"

namespace smstest {

inline vektest::Bytes B(const std::string& s) { return vektest::Bytes(s.begin(), s.end()); }
inline std::string Ok() { return "\r\nOK\r\n"; }
// An information line and the final OK.
inline std::string Ok(const std::string& info) { return "\r\n" + info + "\r\n\r\nOK\r\n"; }

}  // namespace smstest

#endif
