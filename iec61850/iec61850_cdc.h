/* Data objects of the common data classes, created with the attributes,
 * functional constraints and trigger options the classes define. */
#ifndef IEC61850_CDC_H
#define IEC61850_CDC_H

#include "iec61850_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Option: add the unicode description "dU" (FC DC). Its value stays NULL
 * until the caller sets one (MmsValue_newMmsString). */
#define CDC_OPTION_DESC_UNICODE (1 << 3)

/* Control models for CDC_SPC_create's controlOptions. */
#define CDC_CTL_MODEL_NONE 0
#define CDC_CTL_MODEL_DIRECT_NORMAL 1

/* Enumerated status. */
DataObject* CDC_ENS_create(const char* dataObjectName, ModelNode* parent, uint32_t options);

/* Single point status. */
DataObject* CDC_SPS_create(const char* dataObjectName, ModelNode* parent, uint32_t options);

/* Integer status. */
DataObject* CDC_INS_create(const char* dataObjectName, ModelNode* parent, uint32_t options);

/* Measured value: "mag.i" (INT32) or "mag.f" (FLOAT32). */
DataObject* CDC_MV_create(const char* dataObjectName, ModelNode* parent, uint32_t options,
                          bool isIntegerNotFloat);

/* Controllable single point. controlOptions holds the control model;
 * CDC_CTL_MODEL_NONE and CDC_CTL_MODEL_DIRECT_NORMAL are built, any other
 * model gives NULL. */
DataObject* CDC_SPC_create(const char* dataObjectName, ModelNode* parent, uint32_t options,
                           uint32_t controlOptions);

/* Analogue setting: "setMag.i" (INT32) or "setMag.f" (FLOAT32), FC SP. */
DataObject* CDC_ASG_create(const char* dataObjectName, ModelNode* parent, uint32_t options,
                           bool isIntegerNotFloat);

#ifdef __cplusplus
}
#endif

#endif
