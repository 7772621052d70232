// What the four UPS drivers share: the value block, table tbUps, the
// definition rows they draw from, the VarEval keys, ChkDb, DataVal, the
// reply parsers and the store.
//
// The block belongs to the device: each SID keeps its own (ratings, identity
// texts and their read flags included), so one driver object serving several
// units never reports one unit's maker or ratings for another. Data() and
// DataVal give the current record's block.
#ifndef VEK_SMUPSCOMMON_H
#define VEK_SMUPSCOMMON_H

#include "SMBase0.h"
#include "SMUpsDefs.h"
#include "SMUpsText.h"

// The value block in memory order; value numbers in the comments.
struct tagUpsBlock {
    int Vin1, Vin2, Vin3, Fin, Vout, Aout, Fout, Pout, Tem;  // 1-9
    unsigned char status;                                    // 10
    unsigned char b[8];                                      // 11-18: b7 ... b0
    int Vbatt, Pbatt, Mbatt;                                 // 19-21
    int Ved, Aed, VAed, Vdc, Fed;                            // 22-26: ratings
    char company[16];                                        // 31
    char mode[12];                                           // 32
    char version[12];                                        // 33
    int v[16];                                               // 27-30: v1 ... v4
    unsigned char infoRead;                                  // 34
    unsigned char ratingRead;                                // 35
    int spare;                                               // 36
};

// Value columns of tbUps, in CREATE order.
extern const char* const kUpsTableCols[];
extern const int kUpsNTableCols;
// The three text columns of tbUps and tbUpsEx, in CREATE order.
extern const char* const kUpsTextCols[];
// The integer columns CSMUps and CSMUpsEast store, in statement order.
extern const char* const kUpsCols[];
extern const int kUpsNCols;
// The VarEval keys of CSMUps, CSMUpsEast and CSMUpsSmart.
extern const tagSMVar kUpsVars[];
extern const int kUpsNVars;

// The definition rows of CSMUps and CSMUpsEast, from the rows of
// SMUpsDefs.h; the other drivers take some of those.
extern const tagSMDefRow kUpsDefs[];
extern const int kUpsNDefs;

class CSMUpsCommon : public CSMBase {
public:
    CSMUpsCommon(const tagSMProfile& profile, int nData, const tagUpsBlock& initial);
    ~CSMUpsCommon() override;

    int ChkDb(tagSMItem* item) override;
    void* Data() override;
    // 0 gives 0; 1-30 the values, 31-33 the texts' addresses, 34 and 35 the
    // read flags; -1 otherwise.
    intptr_t DataVal(int fld) override;

    // Numbers of a reply in hundredths (UpsGetVals).
    int GetVals(int* values, const char* text, int& pos, int len, int count);
    int IvalTrim(char* dst, const char* src, int width);

protected:
    // The current record's block (without a record, the object's own).
    tagUpsBlock& Block();
    // The block for a store: cleared, read flags included, without alarm
    // bits, so ratings and identity are asked for again.
    tagUpsBlock& OpenStore(const int* almBits);
    // The store of the block on the profile's columns and the three texts,
    // with the status text head followed by the notes of at most notes
    // alarmed values; St of tbSMBrief is written when briefSt.
    int StoreUps(int flags, const int* almBits, const int* snapId, int sid, IDbBase* his,
                 const char* head, int notes, bool briefSt);

    // The eight status flags (b7 the most significant bit) and status.
    static void SetFlags(tagUpsBlock& b, unsigned bits);
    // The int of value n (1-30), NULL for the status byte and the flags.
    static int* IntField(tagUpsBlock& b, int n);
    // The flags of eight status characters: 1 for anything but '0'.
    static unsigned FlagsOf(const char* chars);
    static void ClearRatings(tagUpsBlock& b);
    static void ClearTexts(tagUpsBlock& b);
    // The identity reply's fields (at least 39 bytes): maker at offsets
    // 1-15, or the record's name when that is blank, model 17-26, version
    // 28-37; then the identity counts as read.
    void TakeIdentity(tagUpsBlock& b, const char* reply);
    // One command text without a reply: 1 when it went out whole.
    static int SendCommand(ISerBase* port, const char* text);

private:
    tagUpsBlock m_initial;
    tagUpsBlock m_block;
};

// head followed by the alarm notes of sm's values (at most notes of them)
// into out: its length, or -1 when it does not fit.
int UpsBriefText(CSMBase& sm, char* out, int size, const char* head, const int* almBits,
                 int notes);

// The block of a Q1 unit not yet polled: battery capacity 1000 and time
// 120, every other value 0.
tagUpsBlock UpsBatteryUnread();

// v as an int, false when it does not fit.
bool UpsFitInt(long long v, int* out);

#endif
