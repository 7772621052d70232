// Starting, stopping and freeing the IEC 61850 server.
#include <cstdio>

#include "SvrWrapper.h"

// SPCSO of the first light, fan and dehumidifier; set by the builders.
DataObject* _ctrlLight = nullptr;
DataObject* _ctrlFan = nullptr;
DataObject* _ctrlHum = nullptr;

void CSvrWrapper::IedStart()
{
    if (!m_iedInited || !iedServer) return;
    // Port 0 would let the system pick a port no client knows, and a number
    // beyond 65535 would be cut to another port: neither is started.
    if (m_tcpPort > 0 && m_tcpPort <= 65535) IedServer_start(iedServer, m_tcpPort);
    if (IedServer_isRunning(iedServer)) {
        m_iedIsOk = true;
        std::puts("IedStart ok!");
        return;
    }
    std::puts("Starting server failed! Exit.");
    IedServer_destroy(iedServer);
    iedServer = nullptr;
}

void CSvrWrapper::IedClose()
{
    if (iedServer) IedServer_stop(iedServer);
    m_iedIsOk = false;
}

void CSvrWrapper::IedFree()
{
    if (iedServer) IedServer_destroy(iedServer);
    iedServer = nullptr;
    if (m_iedModel) IedModel_destroy(m_iedModel);
    m_iedModel = nullptr;
    m_lDevice = nullptr;
    for (DataObject*& d : m_lln0DataObj) d = nullptr;
    m_dsMeasure = m_dsState = nullptr;
    _ctrlLight = _ctrlFan = _ctrlHum = nullptr;
    m_iedInited = false;
}
