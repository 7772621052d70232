#include "SvrWrapper.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "PanelMap.h"
#include "PlugLib.h"
#include "SerHelper.h"
#include "hal_thread.h"

CSvrWrapper* _svrMain = nullptr;

namespace {

const char DB_PLUGIN[] = "./libvekdb.so";
const char SER_PLUGIN[] = "./libvekser.so";
const char DB_FILE[] = "tmp/dbDat0.db3";
const char PANEL_DEF[] = "ttySP4:9600,n,8,1";
const char AIRC_DEF[] = "ttyUSB2:4800,n,8,1";
const char DIO_DEF[] = "VEKI1:";
const int DIO_TYPE = SER_TYPE_DIO;
const int DEFAULT_TCP_PORT = 102;

// The panel answers within milliseconds; a short wait keeps the key poll of
// every loop turn from stretching the turn when no key comes.
const int PANEL_GAP_MS = 10;
const int PANEL_WAIT_MS = 100;

bool Usable(ISerBase* p) { return p && p->IsOpen(); }

}  // namespace

CSvrWrapper::CSvrWrapper()
{
    for (int k = 0; k < 16; k++) m_aCfgM[16 * k] = 1;  // the first device of every kind
    for (int j = 0; j < 4; j++) m_aCfgC[j] = 1;        // group 0: one of each
    for (WORD& p : m_lstPageRecs) p = 15;
    m_tcpPort = DEFAULT_TCP_PORT;
    CSerHelper::SetLock(&m_chLock);
}

CSvrWrapper::~CSvrWrapper()
{
    if (m_iedInited) {  // an end after a failed server start leaves the model
        IedClose();
        IedFree();
    }
    Free();
    if (CSerHelper::GetLock() == &m_chLock) CSerHelper::SetLock(nullptr);
}

void CSvrWrapper::InitDb()
{
    if (!PlugLoad(m_libDb, DB_PLUGIN, "GetDbManager", "FreeDbManager")) return;
    if (m_libDb.mngr)
        OpenDb();
    else
        std::puts("libDb.mngr==NULL\r");
    if (!m_pDb) {
        PlugRelease(m_libDb);
        std::puts("pDb err\r");
    }
}

// m_pDb is null when the file is not usable. The file's identity is kept
// either way, so that only another file is tried again.
void CSvrWrapper::OpenDb()
{
    m_pDb = m_libDb.mngr->CreateDb(DB_FILE, 0);
    if (m_pDb && !m_pDb->Connect(0, 0)) m_pDb = nullptr;
    struct stat st;
    if (stat(DB_FILE, &st) == 0) {
        m_dbDev = st.st_dev;
        m_dbIno = st.st_ino;
    }
}

void CSvrWrapper::DbFollow()
{
    if (!m_libDb.mngr) return;
    struct stat st;
    // Without a file there is nothing new to open: the old one serves on.
    if (stat(DB_FILE, &st) != 0 || (st.st_dev == m_dbDev && st.st_ino == m_dbIno)) return;
    // The old connection stays with the manager, which frees its connections
    // only all together.
    OpenDb();
    std::puts(m_pDb ? "pDb reopened\r" : "pDb err\r");
}

bool CSvrWrapper::InitSerLib()
{
    if (!PlugLoad(m_libSer, SER_PLUGIN, "GetSerManager", "FreeSerManager")) return false;
    if (!m_libSer.mngr) {
        std::puts("libSer.mngr==NULL\r");
        PlugRelease(m_libSer);  // the library is loaded even without a manager
        return false;
    }
    return true;
}

bool CSvrWrapper::OpenChannel(ISerBase*& p, const char* def, int type, const char* name)
{
    p = m_libSer.mngr->CreateSer(def, type);
    if (!p || !p->Open(0)) return false;
    std::printf("%s = %lx open ok\n", name, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
    return true;
}

void CSvrWrapper::Init()
{
    InitDb();
    if (!InitSerLib()) return;
    if (OpenChannel(m_aSer, PANEL_DEF, 0, "aSer")) {
        m_aSer->SetTimeout(PANEL_GAP_MS, PANEL_WAIT_MS);
        CSerHelper::SerVarSet(m_aSer, PNL_START, 1);
        Thread_sleep(200);
        if (!m_lstOk) LstInit();
        CfgLoad(0);
    }
    OpenChannel(m_aAirc, AIRC_DEF, 0, "aAirc");
    OpenChannel(m_aDio, DIO_DEF, DIO_TYPE, "aDio");
    if (!Usable(m_aSer) || !Usable(m_aAirc) || !Usable(m_aDio)) {
        PlugRelease(m_libSer);  // releases every channel it created
        m_aSer = m_aAirc = m_aDio = nullptr;
        std::puts("aSer or aAirc or aDio err\r");
    }
}

bool CSvrWrapper::IsOk() { return m_aSer && m_aAirc && m_aDio; }

void CSvrWrapper::Free()
{
    std::lock_guard<std::recursive_mutex> lock(m_chLock);
    for (ISerBase* p : {m_aSer, m_aAirc, m_aDio})
        if (p) p->Close();
    if (m_libDb.mngr) {
        PlugRelease(m_libDb);
        m_pDb = nullptr;
    }
    if (m_libSer.mngr) PlugRelease(m_libSer);
    m_aSer = m_aAirc = m_aDio = nullptr;
}

void CSvrWrapper::IedSetPort(int iport) { m_tcpPort = iport; }

bool CSvrWrapper::IedIsOk() { return m_iedIsOk; }
