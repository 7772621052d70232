// CSMDioBase: the digital-input drivers' base (CSMDio, CSMDioFd220,
// CSMDioPd2206). Adds to CSMBase the channel values, channel names users set
// per type (tbSMDef) and per device (tbSMDefVal), the per-channel states in
// tbSubSysDetail with the channel status text, and the .Dn and .Nn keys.
// Its drivers keep their rows in tbDio (SMDioTable.h).
#ifndef VEK_SMDIOBASE_H
#define VEK_SMDIOBASE_H

#include <map>
#include <string>

#include "SMBase0.h"

#define DIO_NVALS 33  // the raw word, then channels 1 to 32

class CSMDioBase : public CSMBase {
public:
    explicit CSMDioBase(const tagSMProfile& profile);

    // Type row; with force the type's definitions are deleted and ChkDef
    // writes them again; then the channel names are loaded.
    int RegDb(IDbBase* db, int force) override;
    // 0 without a current database (a history database alone is not enough).
    int ChkDb(tagSMItem* item) override;
    // m_aVal[n] for 0 <= n <= m_nData, else -1.
    intptr_t DataVal(int fld) override;
    // UpdSt, then the row and the history row of the profile's columns.
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;
    // .Dn: 告警 or 正常 by channel n; .Nn: the type-wide name of channel n.
    int VarEval(char* io) override;
    ~CSMDioBase() override;

    // The default definition rows, when NeedDef says so; the profile's here.
    virtual int ChkDef(IDbBase* db, int force);
    // The name of channel n of device sid: "DI n", the type-wide name, or the
    // device's own (sid > 0), the last one given winning.
    virtual std::string GetNoteX(int n, int sid);
    // The channel states of device sid in tbSubSysDetail (rows the host
    // made) and its channel status text in tbSMBrief.
    virtual void UpdSt(int flags, int* almBits, int sid);

    int m_aVal[DIO_NVALS];
    std::map<long long, std::string> m_mapNote;  // SID x 1000 + field
    int m_nChan;     // channels UpdSt handles
    int m_nAlmChan;  // channels 1 to m_nAlmChan are inputs, the rest outputs

protected:
    // Whether DataUpd without alarm bits clears the values first.
    bool m_clearOnFail;

private:
    void LoadNames(IDbBase* db);
};

#endif
