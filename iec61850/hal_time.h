#ifndef HAL_TIME_H
#define HAL_TIME_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Wall-clock time in milliseconds since 1970-01-01 UTC. */
uint64_t Hal_getTimeInMs(void);

#ifdef __cplusplus
}
#endif

#endif
