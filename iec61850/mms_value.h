/* MMS values as the model stores them. The type is opaque to C callers. */
#ifndef MMS_VALUE_H
#define MMS_VALUE_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sMmsValue MmsValue;

/* A new MMS (unicode) string holding a copy of the UTF-8 text; NULL text
 * gives an empty string. Handed to the model, it is freed with the model. */
MmsValue* MmsValue_newMmsString(const char* text);

/* The value of a boolean; false for NULL or any other type. */
bool MmsValue_getBoolean(const MmsValue* self);

#ifdef __cplusplus
}
#endif

#endif
