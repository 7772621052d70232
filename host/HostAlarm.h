// Alarm bits from a driver's values and the limits in tbSMDef.
//
// The rows of the driver's type with SID 0 are the defaults; a row with the
// device's SID replaces the default of its field. By check kind (ChkKind):
//   0, 1          status bit, two-state value: alarm when the value is not 0
//   6, 7, 10      alarm when the value is below MinVal or above MaxVal
//   4, any other  no alarm (enumerated states, texts)
// Fields beyond the driver's DataSize and values it does not know (-1) give
// no alarm.
#ifndef VEK_HOSTALARM_H
#define VEK_HOSTALARM_H

#include <stdint.h>

class IDbBase;
class ISMBase;

bool HostValueInAlarm(int kind, intptr_t value, int low, int high);

// Fills bits (words ints, bit n-1 for value n) for the device sid polled last
// by sm; the number of values in alarm.
int HostAlarmBits(IDbBase* db, ISMBase* sm, int sid, int* bits, int words);

#endif
