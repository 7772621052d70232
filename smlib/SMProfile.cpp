/*
 * Turns a driver's profile and current values into SQL text and a short status text; it writes
 * into the caller's buffer and executes nothing. The longer builders append piece by piece while
 * len carries the position, and Done settles the result. Table and column names go in as plain %s
 * and so must come from fixed profile data, while texts go through a quoted %q.
 */
#include "SMProfile.h"

#include <string.h>

#include "SMBase0.h"
#include "SMFormat.h"

namespace {

const char kCommonCols[] =
    "DID INTEGER PRIMARY KEY,SID INTEGER,Type INTEGER,Port INTEGER,Addr INTEGER,"
    "DateUpd DATETIME,State INTEGER,SnapID INTEGER";

// Without a separate cols list every table column is stored; otherwise only the listed subset, as
// with the 5 of 13 columns in the CSMLeakPv profile.
const char* const* StoredCols(const tagSMProfile& p, int* n) {
    *n = p.cols != NULL ? p.nCols : p.nTableCols;
    return p.cols != NULL ? p.cols : p.tableCols;
}

// A negative length marks failure, and emptying the buffer keeps a partial statement from being
// executed.
int Done(char* out, int size, int len) {
    if (len < 0 && size > 0) out[0] = '\0';
    return len;
}

}  // namespace

int SMCreateSql(char* out, int size, const tagSMProfile& p) {
    int len = 0;
    SMAppend(out, size, &len, "create table %s(%s", p.table, kCommonCols);
    // An entry containing a space brings its own type and is copied as it stands; a bare name such
    // as PAH becomes "PAH INTEGER".
    for (int i = 0; i < p.nTableCols; i++)
        SMAppend(out, size, &len, strchr(p.tableCols[i], ' ') != NULL ? ",%s" : ",%s INTEGER",
                 p.tableCols[i]);
    SMAppend(out, size, &len, ")");
    return Done(out, size, len);
}

int SMTypeRowSql(char* out, int size, const tagSMProfile& p, int type, const char* note) {
    return SMFormat(out, size, "insert into tbSMType values(%d,%d,'%q %q','%q')", type, p.group,
                    p.label, note, p.remark);
}

int SMDefRowSql(char* out, int size, const tagSMDefRow& row, int type, int group) {
    // The insert names no columns, so the order and number of values must match tbSMDef. Type
    // 0x602 and group 0x600 are written as 1538 and 1536.
    return SMFormat(out, size,
                    "insert into tbSMDef values(%d,0,%d,'%q',%d,'%q',0,%d,%d,%d,'%q',%d,'%q',0,NULL)",
                    type, row.fld, row.name, group, row.label, row.scale, row.chkKind, row.minVal,
                    row.minNote, row.maxVal, row.maxNote);
}

int SMUpdRowSql(char* out, int size, const tagSMProfile& p, int state, int snap,
                const int* vals, int sid, const tagSMTexts* texts) {
    int n;
    const char* const* cols = StoredCols(p, &n);
    int len = 0;
    SMAppend(out, size, &len, "update %s set DateUpd=%s,State=%d,SnapID=%d", p.table, SM_SQL_NOW, state,
             snap);
    // vals needs at least n entries, in the order of the stored columns.
    for (int i = 0; i < n; i++) SMAppend(out, size, &len, ",%s=%d", cols[i], vals[i]);
    for (int i = 0; texts != NULL && i < texts->n; i++)
        SMAppend(out, size, &len, ",%s='%q'", texts->cols[i], texts->vals[i]);
    SMAppend(out, size, &len, " where sid=%d", sid);
    return Done(out, size, len);
}

int SMInsHisSql(char* out, int size, const tagSMProfile& p, int state, int snap,
                const int* vals, int sid, const char* stamp, const tagSMTexts* texts) {
    int n;
    const char* const* cols = StoredCols(p, &n);
    int len = 0;
    SMAppend(out, size, &len, "insert into %s(SID,DateUpd,State,SnapID", p.table);
    // Names and values come from separate loops that must run in the same order: sd1 and sd2 with
    // 0 and 1 end the lists as ",sd1,sd2" and ",0,1".
    for (int i = 0; i < n; i++) SMAppend(out, size, &len, ",%s", cols[i]);
    for (int i = 0; texts != NULL && i < texts->n; i++)
        SMAppend(out, size, &len, ",%s", texts->cols[i]);
    // stamp goes in unquoted, so it must be an SQL expression such as the datetime(...) call
    // CSMOnOff passes.
    SMAppend(out, size, &len, ") values(%d,%s,%d,%d", sid, stamp, state, snap);
    for (int i = 0; i < n; i++) SMAppend(out, size, &len, ",%d", vals[i]);
    for (int i = 0; texts != NULL && i < texts->n; i++)
        SMAppend(out, size, &len, ",'%q'", texts->vals[i]);
    SMAppend(out, size, &len, ")");
    return Done(out, size, len);
}

int SMBriefText(char* out, int size, const tagSMBriefPart* parts, int n, const int* vals) {
    int len = 0;
    // Makes the result an empty string when there are no parts.
    if (size > 0) out[0] = '\0';
    for (int i = 0; i < n; i++) {
        const tagSMBriefPart& part = parts[i];
        // state is an index into vals, counted from 0; a negative one means the part has no
        // suffix.
        const char* suffix = part.state >= 0 ? CSMBase::StateSuffix(vals[part.state]) : "";
        SMAppend(out, size, &len, part.fmt, vals[part.val] * part.factor, suffix);
    }
    return Done(out, size, len);
}
