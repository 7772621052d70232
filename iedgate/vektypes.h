// The gateway's own names for fixed-size types and plug-in handles.
#ifndef VEK_VEKTYPES_H
#define VEK_VEKTYPES_H

#include <cstdint>

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef char TCHAR;
typedef const char* LPCSTR;
typedef void* HMODULE;  // a handle from dlopen

#endif
