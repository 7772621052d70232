// CSvrWrapper: all state of the gateway, from the plug-ins and channels to
// the configuration image, the log lists and the IEC 61850 server.
#ifndef VEK_SVRWRAPPER_H
#define VEK_SVRWRAPPER_H

#include <sys/types.h>

#include <ctime>
#include <mutex>

#include "IDbBase.h"
#include "ISerBase.h"
#include "PanelRx.h"
#include "PassOutbox.h"
#include "iec61850_dynamic_model.h"
#include "iec61850_model.h"
#include "iec61850_server.h"
#include "vektypes.h"

typedef IDbManager* (*FuncGetDbManager)();
typedef void (*FuncFreeDbManager)();
typedef ISerManager* (*FuncGetSerManager)();
typedef void (*FuncFreeSerManager)();

// Binding of one outside plug-in: library handle, entry points, manager.
template <class Manager, class FuncGet, class FuncFree>
struct TPlugLib {
    HMODULE hDll;
    FuncGet fnGet;
    FuncFree fnFree;
    Manager* mngr;
};
typedef TPlugLib<IDbManager, FuncGetDbManager, FuncFreeDbManager> TDbLib;
typedef TPlugLib<ISerManager, FuncGetSerManager, FuncFreeSerManager> TSerLib;

const int CFG_IMAGE_SIZE = 2560;
const int CFG_SLOTS = 256;
const int CFG_DEVICE_SLOTS = 112;  // kinds 0 to 6 have device records

class CSvrWrapper {
public:
    CSvrWrapper();
    ~CSvrWrapper();
    CSvrWrapper(const CSvrWrapper&) = delete;
    CSvrWrapper& operator=(const CSvrWrapper&) = delete;

    // Plug-ins, database and channels; the panel's log-list state and
    // configuration are read as soon as the panel channel is open.
    void Init();
    bool IsOk();
    void Free();
    // Opens the database file again once it has been replaced (another
    // inode than the one opened), through the plug-in as at start-up.
    void DbFollow();

    void IedSetPort(int iport);
    bool IedIsOk();
    void IedInit();
    void IedStart();
    void IedClose();
    void IedFree();

    // One panel frame; 2 when a configuration-saved key reloaded the image.
    int OnSer();
    // Digital inputs and outputs; every tenth call the air conditioners.
    void UpdSer();
    // Switches output docmd[0] to docmd[1]; iby: 1 remote, 2 linkage. True
    // when the two bytes went out whole to m_aDio.
    bool UpdDio(const BYTE* docmd, int iby);
    static ControlHandlerResult controlHandlerForBinaryOutput(void* parameter, MmsValue* value, bool test);

    // One update pass of all device families under the data-model lock.
    void UpdIed();
    void IedUpdEnv();
    void IedUpdImg();
    void IedUpdPtr();
    void IedUpdPdc();
    void IedUpdBody();
    void IedUpdSmoke();
    void IedUpdLight();
    void IedUpdFan();
    void IedUpdHum();
    void IedUpdPump();
    void IedUpdAir();
    void IedUpdDoor();

    // Logical nodes of the device families, built by IedInit in this order.
    void IedModelEnv();
    void IedModelImg();
    void IedModelPtr();
    void IedModelPdc();
    void IedModelBody();
    void IedModelSmoke();
    void IedModelLight();
    void IedModelFan();
    void IedModelHum();
    void IedModelPump();
    void IedModelAir();
    void IedModelDoor();

    // Alarm engine: bits 1 in alarm, 2 episode started, 4 linkage fired.
    int AlmChk(int* ival, int idx, int ikind, BYTE bmask);
    int AlmLog(int imode, int idx, int ikind);
    int AlmChkVal(int idx, int ikind, int* ival, BYTE bmask, const WORD* iCfg, bool bv2);
    int AlmChkOn(int idx, int ikind, bool bAlm, BYTE bmask, WORD iCfg);
    int AlmDo(const WORD* iCfg);

    void CfgLoad(int iOnSer);
    void CfgView();

    void LstInit();
    void LstPage(BYTE ilst, BYTE inext);

    TDbLib m_libDb{};
    TSerLib m_libSer{};
    IDbBase* m_pDb{};
    dev_t m_dbDev{};  // the database file last opened
    ino_t m_dbIno{};
    ISerBase* m_aSer{};   // touch panel
    ISerBase* m_aAirc{};  // air-conditioner controller (Modbus RTU)
    ISerBase* m_aDio{};   // digital inputs and outputs

    bool m_bCfg{};
    BYTE m_aCfg[CFG_IMAGE_SIZE + 64]{};  // + the header of the last block's reply
    BYTE m_aCfgM[CFG_SLOTS]{};           // flags by slot: bit 0 present, 1 alarm check, 2 linkage
    BYTE m_aCfgC[16]{};                  // [4g] lights, fans, dehumidifiers, air conditioners
    BYTE m_stDi[16]{};
    BYTE m_stDo[16]{};
    BYTE m_almLast[CFG_SLOTS]{};
    BYTE m_almTst[CFG_SLOTS]{};
    time_t m_almT0[CFG_SLOTS]{};

    bool m_lstOk{};
    WORD m_lstRecs[3]{};
    WORD m_lstPage[3]{};
    WORD m_lstPageRecs[3]{};

    int m_tcpPort{};
    bool m_iedIsOk{};
    bool m_iedInited{};
    IedModel* m_iedModel{};
    LogicalDevice* m_lDevice{};
    DataObject* m_lln0DataObj[3]{};  // Beh, Health, Mod
    DataSet* m_dsMeasure{};
    DataSet* m_dsState{};
    IedServer iedServer{};

    DataAttribute* asenv_tmpv[16]{};
    DataAttribute* asenv_tmpt[16]{};
    DataAttribute* asenv_humv[16]{};
    DataAttribute* asenv_humt[16]{};
    DataAttribute* asimg_sf6v[16]{};
    DataAttribute* asimg_sf6t[16]{};
    DataAttribute* asimg_o2v[16]{};
    DataAttribute* asimg_o2t[16]{};
    DataAttribute* asptr_tmpav[16]{};
    DataAttribute* asptr_tmpat[16]{};
    DataAttribute* asptr_tmpbv[16]{};
    DataAttribute* asptr_tmpbt[16]{};
    DataAttribute* asptr_tmpcv[16]{};
    DataAttribute* asptr_tmpct[16]{};
    DataAttribute* aspdc_o3v[16]{};
    DataAttribute* aspdc_o3t[16]{};
    DataAttribute* abody_s[16]{};
    DataAttribute* abody_t[16]{};
    DataAttribute* abody_sps[16]{};
    DataAttribute* abody_spt[16]{};
    DataAttribute* asmoke_s[16]{};
    DataAttribute* asmoke_t[16]{};
    DataAttribute* asmoke_sps[16]{};
    DataAttribute* asmoke_spt[16]{};
    DataAttribute* alight_s[16]{};
    DataAttribute* alight_t[16]{};
    DataAttribute* alight_sA[16]{};
    DataAttribute* alight_tA[16]{};
    DataAttribute* alight_sC[16]{};
    DataAttribute* alight_tC[16]{};
    DataAttribute* afan_s[16]{};
    DataAttribute* afan_t[16]{};
    DataAttribute* afan_sA[16]{};
    DataAttribute* afan_tA[16]{};
    DataAttribute* afan_sC[16]{};
    DataAttribute* afan_tC[16]{};
    DataAttribute* ahum_s[16]{};
    DataAttribute* ahum_t[16]{};
    DataAttribute* ahum_sA[16]{};
    DataAttribute* ahum_tA[16]{};
    DataAttribute* ahum_sC[16]{};
    DataAttribute* ahum_tC[16]{};
    DataAttribute* apump_av[16]{};
    DataAttribute* apump_at[16]{};
    DataAttribute* apump_s[16]{};
    DataAttribute* apump_t[16]{};
    DataAttribute* apump_sA[16]{};
    DataAttribute* apump_tA[16]{};
    DataAttribute* aair_pwrv[16]{};
    DataAttribute* aair_pwrt[16]{};
    DataAttribute* aair_modev[16]{};
    DataAttribute* aair_modet[16]{};
    DataAttribute* aair_tmpv[16]{};
    DataAttribute* aair_tmpt[16]{};
    DataAttribute* aair_fanv[16]{};
    DataAttribute* aair_fant[16]{};

    // Held for every exchange on m_aSer, m_aAirc and m_aDio, by the main loop
    // and the control thread alike. Taken only after the data-model lock.
    std::recursive_mutex m_chLock;
    // Key reports of the panel not yet handled; used under m_chLock.
    CPanelRx m_panelRx;
    // Open while UpdIed holds the data-model lock; main thread only.
    CPassOutbox m_passOut;

private:
    void InitDb();
    void OpenDb();
    bool InitSerLib();
    bool OpenChannel(ISerBase*& p, const char* def, int type, const char* name);
};

extern CSvrWrapper* _svrMain;
extern DataObject* _ctrlLight;
extern DataObject* _ctrlFan;
extern DataObject* _ctrlHum;

#endif
