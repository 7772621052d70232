// CSMUpsBase: base of three-phase UPS drivers (per-phase input, output and
// bypass values, 63 in all); table tbUpsEx. It talks to no device: a class
// derived from it fills the block. The manager never creates it.
#ifndef VEK_SMUPSBASE_H
#define VEK_SMUPSBASE_H

#include "SMBase0.h"

// The value block in memory order; value numbers in the comments.
struct tagUpsExBlock {
    int vals[51];      // 1-51: Vin1 ... v4
    char company[16];  // 52
    char mode[12];     // 53
    char version[12];  // 54
    int bypass[9];     // 55-63: VB1-3, IB1-3, FB1-3
};

class CSMUpsBase : public CSMBase {
public:
    explicit CSMUpsBase(int type);
    ~CSMUpsBase() override;

    int RegDb(IDbBase* db, int force) override;
    int ChkDb(tagSMItem* item) override;
    // 0 gives 0; 1-63 the values, 52-54 the texts' addresses; -1 otherwise.
    intptr_t DataVal(int fld) override;
    int DataUpd(int flags, int* almBits, int* snapId, int sid, IDbBase* his) override;

    // The 47 definition rows when NeedDef says so: the last row's result, 0
    // when none were written.
    virtual int ChkDef(IDbBase* db, int force);

protected:
    // The int of value n (1-51, 55-63), NULL otherwise.
    int* Value(int n);

    tagUpsExBlock m_block;
    // Selects the status text: 100 values in hundredths, 50 without the
    // battery, 1000 with the loads; any other value in tenths.
    int m_nScaleMode;
};

#endif
