// Driver interface of the driver library (libveksm.so) and the host's record
// of one configured device.
//
// ISMBase has no virtual destructor on purpose: drivers belong to the manager,
// which deletes them through CSMBase. The sixteen slots are the binary
// contract with the host; a test pins them.
#ifndef VEK_ISMBASE_H
#define VEK_ISMBASE_H

#include <stdint.h>

class IDbBase;
class ISerBase;
class ISMManager;

// The host's record of one configured device. The host owns it; a driver
// keeps a pointer to the current one (DoItem).
struct tagSMItem {
    int SID;             // key of the device's rows in every table
    int Type;            // the device's own type code (0x301 for a 0x300 driver)
    char Name[64];       // device name, GBK
    int Mode;            // variant selector: protocol, register map, modem kind
    int DetailMode;      // channel-row keying of the digital-input drivers
    ISerBase* pSer;      // the device's channel, NULL when it has none
    int Port;            // written to the Port column
    char AddrStr[64];    // network address text
    int Addr;            // bus address; written to the Addr column
    int DetailDev;       // device-row flag of the digital-input drivers
    int Param1;          // driver parameters, meaning per driver
    int Param2;
};

// DataUpd flags.
#define SM_UPD_ALARM 0x01   // the device is in alarm
#define SM_UPD_SNAP  0x10   // *snapId holds a snapshot id

// Values of the State column.
#define SM_STATE_NEW    (-1)  // row created, nothing stored yet
#define SM_STATE_OK     0
#define SM_STATE_ALARM  1
#define SM_STATE_NODATA 2     // the last poll failed

class ISMBase {
public:
    virtual int GetType() = 0;                                        // slot 0
    virtual const char* GetNote() = 0;                                // slot 1
    virtual int GetMask() = 0;                                        // slot 2
    virtual void SetManager(ISMManager* manager) = 0;                 // slot 3
    virtual int RegDb(IDbBase* db, int force) = 0;                    // slot 4
    // which 1: history database; any other value: current database.
    virtual void SetDb(IDbBase* db, int which) = 0;                   // slot 5
    virtual int ChkDb(tagSMItem* item) = 0;                           // slot 6
    virtual int DataSize() = 0;                                       // slot 7
    virtual void* Data() = 0;                                         // slot 8
    // Value number fld (1-based), or the address of a text value; -1 when
    // the driver has no such value. Pointer-sized so a text address survives
    // on a 64-bit host.
    virtual intptr_t DataVal(int fld) = 0;                            // slot 9
    // 1 values refreshed, 0 failed.
    virtual int DataGet(ISerBase* port, int addr, int waitMs) = 0;    // slot 10
    // almBits NULL: the poll failed. 1 stored, 0 failed.
    virtual int DataUpd(int flags, int* almBits, int* snapId, int sid,
                        IDbBase* his) = 0;                            // slot 11
    virtual int DoFunc(ISerBase* port, int addr, int cmd, void* data,
                       int len) = 0;                                  // slot 12
    // Slot 12 on the current record's channel and address.
    virtual int DoFunc(int cmd, void* data, int len) = 0;             // slot 13
    virtual int DoItem(tagSMItem* item, int reserved) = 0;            // slot 14
    // io holds a key (".Tem") and must hold SM_VAREVAL_SIZE bytes; the value
    // text replaces the key. Length written, or -1 for an unknown key.
    virtual int VarEval(char* io) = 0;                                // slot 15

protected:
    ~ISMBase() = default;
};

// Smallest buffer VarEval may be given; longer text values are cut to fit.
#define SM_VAREVAL_SIZE 64

#endif
