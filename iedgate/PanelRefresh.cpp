/*
 * Copies the rows of a database table into panel variables, one record per row. A layout, found by
 * table name or type code, gives the base address, the stride and the columns; SerUpdBy runs the
 * query, SerDatBy turns the current row into words and SerUpdX sends them. Without rows, the first
 * record is set to the no-data state instead.
 */
#include "PanelRefresh.h"

#include <stdio.h>
#include <string.h>

#include "PanelMap.h"
#include "SMTables.h"
#include "SerHelper.h"

namespace {

struct RefreshLayout {
    int type;
    LPCSTR table;  // the table whose name selects the layout, NULL for none
    WORD base;
    int stride;
    // Must not exceed PNL_MAX_WORDS, the size of the row buffers; entries of cols past it stay
    // NULL and are not read.
    int words;
    LPCSTR cols[PNL_MAX_WORDS];
};

const RefreshLayout kLayouts[] = {
    {259, "tbTransf", PNL_XFMR_ROWS, 16, 4, {SM_COL_STATE, SM_COL_TEMA, SM_COL_TEMB, SM_COL_TEMC}},
    {260,
     SM_TB_ENVIR_BWDK,
     PNL_XFMR_ROWS,
     16,
     4,
     {SM_COL_STATE, SM_COL_TEMA, SM_COL_TEMB, SM_COL_TEMC}},
    {1280, SM_TB_ENVIR, PNL_ENVIR_ROWS, 3, 3, {SM_COL_STATE, SM_COL_TEM, SM_COL_HUM}},
    {1286, SM_TB_ENVIR_SF6, PNL_GAS_ROWS, 4, 4, {SM_COL_STATE, SM_COL_SF6, SM_COL_O2, SM_COL_ST}},
    {1287, NULL, PNL_O3_ROWS, 3, 3, {SM_COL_STATE, SM_COL_O3, SM_COL_ST}},
    {1538, SM_TB_LEAK_PV, PNL_LEVEL_ROWS, 2, 2, {SM_COL_STATE, SM_COL_PV}},
    {SM_TYPE_AIRC_SENSOR, NULL, PNL_AIRC, 3, 3, {SM_COL_STATE, SM_COL_TEM, SM_COL_HUM}},
};
const int kLayoutCount = static_cast<int>(sizeof kLayouts / sizeof kLayouts[0]);
// Type 0 marks an unknown layout: SerDatBy refuses it, yet its address still receives the no-data
// record.
const RefreshLayout kDefault = {0, NULL, PNL_ENVIR_ROWS, 3, 3, {NULL}};
const int kNameMax = 64;
const WORD kNoData = 2;  // the State of a device without data

const RefreshLayout& LayoutOf(int itype) {
    // The sign is dropped, so -1280 finds the same layout as 1280.
    if (itype < 0) itype = -itype;
    for (int i = 0; i < kLayoutCount; i++)
        if (kLayouts[i].type == itype) return kLayouts[i];
    return kDefault;
}

int TypeOf(LPCSTR szTable) {
    for (int i = 0; i < kLayoutCount; i++)
        if (kLayouts[i].table != NULL && szTable != NULL && strcmp(kLayouts[i].table, szTable) == 0)
            return kLayouts[i].type;
    return 0;
}

}  // namespace

int SerDatCfg(int itype, int* iaddr, int* isize, int* idat) {
    const RefreshLayout& l = LayoutOf(itype);
    *iaddr = l.base;
    *isize = l.stride;
    *idat = l.words;
    return l.type;
}

int SerDatCfg(LPCSTR szTable, int* iaddr, int* isize, int* idat) {
    return SerDatCfg(TypeOf(szTable), iaddr, isize, idat);
}

bool SerDatBy(IDbBase* pDb, int iqry, int itype, WORD* bufw) {
    const RefreshLayout& l = LayoutOf(itype);
    // bufw is left unfilled here, so the caller must not send it.
    if (l.type == 0) return false;
    for (int i = 0; i < l.words; i++) bufw[i] = static_cast<WORD>(pDb->GetInt(iqry, l.cols[i]));
    return true;
}

bool SerPlainName(LPCSTR name) {
    if (name == NULL) return false;
    const char* p = name;
    for (; *p != '\0'; p++) {
        const bool letter = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || *p == '_';
        // A digit passes anywhere but in first place: "tb2" is accepted, "2tb" is not.
        if (!letter && (p == name || *p < '0' || *p > '9')) return false;
        if (p - name >= kNameMax) return false;
    }
    // False for an empty string, where the loop never ran.
    return p != name;
}

// idest 0 sends all rows, a positive idest only rows of that Type, a negative one the rows of
// other Types. Only a positive idest also selects the layout; otherwise the table name does.
void CSerHelper::SerUpdBy(ISerBase* aSer, IDbBase* pDb, LPCSTR szTable, int idest) {
    int iaddr, isize, idat;
    const int itype = idest <= 0 ? SerDatCfg(szTable, &iaddr, &isize, &idat)
                                 : SerDatCfg(idest, &iaddr, &isize, &idat);
    int iqry = -1;
    try {
        // A name that is no plain identifier is no table of ours and never
        // reaches the SQL text.
        if (pDb != NULL && SerPlainName(szTable) && pDb->TableExists(szTable)) {
            // The name limit keeps the text within bounds: 14 + 64 + 11 + 2 + 10 digits make 101
            // characters.
            char sql[160];
            if (idest == 0)
                snprintf(sql, sizeof sql, "select * from %s", szTable);
            else
                snprintf(sql, sizeof sql, "select * from %s where Type%s%d", szTable,
                         idest > 0 ? "=" : "<>", idest > 0 ? idest : -idest);
            iqry = pDb->Query(sql, -1);
        }
        // iqry is still -1 when pDb is NULL, the name was refused or the table is missing, so the
        // test stops before using pDb.
        if (iqry < 0 || pDb->IsEOF(iqry)) {
            // The remaining words become 0, which clears old values from the first record.
            WORD none[PNL_MAX_WORDS] = {kNoData};
            SerUpdX(aSer, static_cast<WORD>(iaddr), none, static_cast<WORD>(idat));
        } else {
            // Rows past the layout's room would run into other variables.
            for (int r = 0; r < PNL_REFRESH_ROOM && !pDb->IsEOF(iqry); r++) {
                WORD bufw[PNL_MAX_WORDS];
                if (SerDatBy(pDb, iqry, itype, bufw))
                    SerUpdX(aSer, static_cast<WORD>(iaddr + isize * r), bufw,
                            static_cast<WORD>(idat));
                pDb->MoveNext(iqry);
            }
        }
        if (iqry >= 0) pDb->Close(iqry);
    } catch (...) {
        printf("!!! exception in SerUpdBy %s\r\n", szTable != NULL ? szTable : "");
    }
}
