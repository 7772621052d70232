// Device profiles: what a driver's table, type row, definition rows, stored
// columns, VarEval keys and status text are, as data. CSMBase derives every
// statement of the common pattern from the profile (SMProfile.cpp builds
// them), so a driver states its device and nothing of the SQL.
#ifndef VEK_SMPROFILE_H
#define VEK_SMPROFILE_H

#include <stddef.h>

// One default tbSMDef row: the positional values a driver chooses; the type
// code, SID 0, group 1 and the fixed fields are added when it is written.
struct tagSMDefRow {
    int fld;
    const char* name;     // the value's key (VarEval key without its point)
    const char* label;    // display name
    int scale;            // stored integer / scale = engineering value
    int chkKind;          // how the host checks the limits
    int minVal;
    const char* minNote;
    int maxVal;
    const char* maxNote;
};

// One VarEval key: io ".Tem" becomes DataVal(fld) / 10^decimals printed with
// that many decimals, or the text DataVal(fld) points to for SM_VAR_TEXT.
struct tagSMVar {
    const char* key;
    int fld;
    int decimals;
};
#define SM_VAR_TEXT (-1)

// One piece of a status text: fmt formatted with stored value val (an index
// into the row's values) times factor, then, when state >= 0, the state
// suffix of the value at index state ("(告警)", "(故障)", "(正常)").
struct tagSMBriefPart {
    const char* fmt;
    int val;
    double factor;
    int state;
};
#define SM_NO_STATE (-1)

struct tagSMProfile {
    int type;                        // the driver's type code
    const char* note;                // model text (m_note); NULL keeps the base's
    const char* table;               // "tbEnvir"
    // Value columns of the table after the common prefix, in CREATE order:
    // "Tem" is an INTEGER column, "Name TEXT" says its type.
    const char* const* tableCols;
    int nTableCols;
    // The columns a store writes, in statement order (NULL: all of the above).
    const char* const* cols;
    int nCols;
    const char* label;               // type row: label, a blank, the model text
    const char* remark;              // type row remark
    int group;                       // group code of the type row
    const tagSMDefRow* defs;         // default tbSMDef rows, in order
    int nDefs;
    const tagSMVar* vars;            // VarEval keys
    int nVars;
    const tagSMBriefPart* brief;     // the status text, when it is this uniform
    int nBrief;
};

// Text columns a store writes after the integer ones: n names and n texts,
// each text quoted.
struct tagSMTexts {
    const char* const* cols;
    const char* const* vals;
    int n;
};

// Every time stamp the drivers write.
#define SM_SQL_NOW "datetime(CURRENT_TIMESTAMP,'localtime')"

#define SM_COUNT(a) static_cast<int>(sizeof(a) / sizeof((a)[0]))

// The statements of the common pattern, formatted into out (size bytes).
// Each returns the length, or -1 when it does not fit (out then holds "").
int SMCreateSql(char* out, int size, const tagSMProfile& p);
int SMTypeRowSql(char* out, int size, const tagSMProfile& p, int type, const char* note);
// A definition row in group (the Grp column).
int SMDefRowSql(char* out, int size, const tagSMDefRow& row, int type, int group = 1);
// The device's row of the table: DateUpd, State, SnapID, the stored columns
// and the texts.
int SMUpdRowSql(char* out, int size, const tagSMProfile& p, int state, int snap,
                const int* vals, int sid, const tagSMTexts* texts = NULL);
// A history row: SID, DateUpd (the SQL time expression stamp), State,
// SnapID, the stored columns and the texts.
int SMInsHisSql(char* out, int size, const tagSMProfile& p, int state, int snap,
                const int* vals, int sid, const char* stamp = SM_SQL_NOW,
                const tagSMTexts* texts = NULL);
// The status text of parts over vals.
int SMBriefText(char* out, int size, const tagSMBriefPart* parts, int n, const int* vals);

#endif
