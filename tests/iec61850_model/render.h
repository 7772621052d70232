// Compact text forms of type descriptions and values, so a test can state
// a whole structure in one line.
#pragma once

#include "model/mms_mapping.h"

#include <string>

// {name:type,...}; BOOL, I8, U32, F32, B13 (bit string), O6 / O<=64 (octet
// string), V<=129 (visible string), S<=255 (MMS string), UTC, BT6.
std::string renderType(const iec61850::TypeSpec& spec);

// {a,b}; true/false, -5, u7, 25.3, b'0101', x'0a0b', "text", t:1000.
std::string renderValue(const MmsValue& value);
