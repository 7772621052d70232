// The table-to-panel refresh: the rows of one driver table into
// consecutive records of panel variables (CSerHelper::SerUpdBy). A layout
// says where a table's records begin, how far apart they are and which
// columns fill their words.
#ifndef VEK_PANELREFRESH_H
#define VEK_PANELREFRESH_H

#include "IDbBase.h"
#include "vektypes.h"

// Records a layout has room for: a device kind has 16 slots.
const int PNL_REFRESH_ROOM = 16;

// Base, stride (words) and word count of the layout of code |itype|: the
// code, or 0 for one not known (then 0x0500, 3, 3 and no columns).
int SerDatCfg(int itype, int* iaddr, int* isize, int* idat);
// The same by table name.
int SerDatCfg(LPCSTR szTable, int* iaddr, int* isize, int* idat);
// The columns of layout itype from the current row of row set iqry into
// bufw (at most PNL_MAX_WORDS words), each as its low 16 bits; false for a
// code not known.
bool SerDatBy(IDbBase* pDb, int iqry, int itype, WORD* bufw);
// True for a name that can stand in SQL as it is: a letter or '_', then
// letters, digits and '_', at most 64 characters.
bool SerPlainName(LPCSTR name);

#endif
