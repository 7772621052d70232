// The port a running server listens on (after a start on port 0, the one
// the kernel chose); -1 when it is not running. Not part of the C API.
#ifndef IEC61850_SERVER_IED_SERVER_PORT_H
#define IEC61850_SERVER_IED_SERVER_PORT_H

#include "iec61850_server.h"

namespace iec61850 {
int IedServer_localPort(IedServer server);
}

#endif
