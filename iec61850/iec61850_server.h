/* The IEC 61850 server: serves one data model over MMS/TCP. */
#ifndef IEC61850_SERVER_H
#define IEC61850_SERVER_H

#include "iec61850_cdc.h"
#include "iec61850_common.h"
#include "iec61850_dynamic_model.h"
#include "iec61850_model.h"
#include "mms_server.h"
#include "mms_value.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sIedServer* IedServer;

typedef enum {
    CONTROL_RESULT_FAILED = 0,
    CONTROL_RESULT_OK = 1
} ControlHandlerResult;

/* Called, in the server's event-worker thread, when a client operates a
 * controllable data object. ctlVal belongs to the server. */
typedef ControlHandlerResult (*ControlHandler)(void* parameter, MmsValue* ctlVal, bool test);

/* The model must be complete; it must outlive the server. */
IedServer IedServer_create(IedModel* dataModel);

void IedServer_destroy(IedServer self);

/* Listens on tcpPort; whether that worked shows in IedServer_isRunning. */
void IedServer_start(IedServer self, int tcpPort);

bool IedServer_isRunning(IedServer self);

/* Closes every association and ends the server's threads. */
void IedServer_stop(IedServer self);

MmsServer IedServer_getMmsServer(IedServer self);

void IedServer_setControlHandler(IedServer self, DataObject* node, ControlHandler handler,
                                 void* parameter);

/* The data-model lock: client requests wait while it is held, so the
 * updates made between lock and unlock are seen together. */
void IedServer_lockDataModel(IedServer self);

void IedServer_unlockDataModel(IedServer self);

void IedServer_updateAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                    MmsValue* value);

void IedServer_updateFloatAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                         float value);

void IedServer_updateInt32AttributeValue(IedServer self, DataAttribute* dataAttribute,
                                         int32_t value);

void IedServer_updateBooleanAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                           bool value);

/* value: milliseconds since 1970-01-01 UTC. */
void IedServer_updateUTCTimeAttributeValue(IedServer self, DataAttribute* dataAttribute,
                                           uint64_t value);

/* dataAttribute: a quality attribute ("q"). */
void IedServer_updateQuality(IedServer self, DataAttribute* dataAttribute, Quality quality);

#ifdef __cplusplus
}
#endif

#endif
