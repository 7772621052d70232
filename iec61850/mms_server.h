/* The MMS server behind an IedServer. */
#ifndef MMS_SERVER_H
#define MMS_SERVER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sMmsServer* MmsServer;

/* What Identify answers. The texts are copied. */
void MmsServer_setServerIdentity(MmsServer self, const char* vendorName, const char* modelName,
                                 const char* revision);

#ifdef __cplusplus
}
#endif

#endif
