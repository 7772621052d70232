// The driver tables as the gateway reads them: table and column names, and
// the unit each value is stored in. The drivers name their columns with these
// and the gateway queries by them, so the two cannot drift apart; the gateway
// still links no driver code.
#ifndef VEK_SMTABLES_H
#define VEK_SMTABLES_H

// Every driver table.
#define SM_COL_STATE "State"

// Temperature and humidity sensors; the air-conditioner sensor keeps its rows
// here too, under its own type code.
#define SM_TB_ENVIR "tbEnvir"
#define SM_COL_TEM "Tem"
#define SM_COL_HUM "Hum"
#define SM_TYPE_AIRC_SENSOR 1796  // 0x704
#define SM_TYPE_AIRC_SENSOR_TEXT "1796"

// SF6 monitor.
#define SM_TB_ENVIR_SF6 "tbEnvirSF6"
#define SM_COL_SF6 "SF6"
#define SM_COL_O2 "O2"
#define SM_COL_O3 "O3"
#define SM_COL_ST "ST"

// Single-gas sensor.
#define SM_TB_ENVIR_O3 "tbEnvirO3"

// Dry-type transformer temperature controller.
#define SM_TB_ENVIR_BWDK "tbEnvirBWDK3208E"
#define SM_COL_TEMA "TemA"
#define SM_COL_TEMB "TemB"
#define SM_COL_TEMC "TemC"

// Water-level transmitter.
#define SM_TB_LEAK_PV "tbLeakPv"
#define SM_COL_PV "PV"

// Stored integer times the scale is the engineering value.
#define SM_SCALE_TENTHS 0.1      // temperature, humidity, O2, level
#define SM_SCALE_HUNDREDTHS 0.01 // SF6 and O3 in ppm

#endif
