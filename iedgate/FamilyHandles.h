// A handle table of CSvrWrapper (16 attributes of one family), named as a
// member so that the builders and the update pass can share data tables.
#ifndef VEK_FAMILYHANDLES_H
#define VEK_FAMILYHANDLES_H

#include "SvrWrapper.h"

typedef DataAttribute* FamilyHandles[16];
typedef FamilyHandles CSvrWrapper::*HandleTable;

#endif
