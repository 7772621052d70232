// The drivers' tables that the update pass reads, created with their
// drivers' own statements, and one sample row per family.
#ifndef VEK_TEST_FAMILY_TABLES_H
#define VEK_TEST_FAMILY_TABLES_H

#include "IDbBase.h"

namespace vekfam {

// tbEnvir, tbEnvirSF6, tbEnvirO3, tbEnvirBWDK3208E, tbLeakPv; false when a
// statement fails.
bool CreateFamilyTables(IDbBase* db);

// copies of: Tem 253 Hum 615 (and an air conditioner, Tem 26 Hum 48) in
// tbEnvir, SF6 1234 O2 209, TemA 405 TemB 410 TemC -50, O3 85, PV 123; all
// with State 0.
bool InsertSampleRows(IDbBase* db, int copies);

}  // namespace vekfam

#endif
