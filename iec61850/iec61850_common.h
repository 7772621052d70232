/* Types shared by the model and the server API: functional constraints,
 * trigger options, quality and report options. */
#ifndef IEC61850_COMMON_H
#define IEC61850_COMMON_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Functional constraints. The numbering is ours; the MMS mapping orders the
 * components of a logical node by its own table, not by these values. */
typedef enum {
    IEC61850_FC_ST = 0, /* status */
    IEC61850_FC_MX = 1, /* measurands */
    IEC61850_FC_SP = 2, /* set points */
    IEC61850_FC_SV = 3, /* substitution */
    IEC61850_FC_CF = 4, /* configuration */
    IEC61850_FC_DC = 5, /* description */
    IEC61850_FC_SG = 6, /* setting group */
    IEC61850_FC_SE = 7, /* setting group editable */
    IEC61850_FC_SR = 8, /* service response */
    IEC61850_FC_OR = 9, /* operate received */
    IEC61850_FC_BL = 10, /* blocking */
    IEC61850_FC_EX = 11, /* extended definition */
    IEC61850_FC_CO = 12, /* control */
    IEC61850_FC_RP = 15, /* unbuffered report control block */
    IEC61850_FC_BR = 16, /* buffered report control block */
    IEC61850_FC_GO = 18, /* GOOSE control block */
    IEC61850_FC_NONE = -1
} FunctionalConstraint;

/* Trigger options of data attributes and report control blocks. */
#define TRG_OPT_DATA_CHANGED 1
#define TRG_OPT_QUALITY_CHANGED 2
#define TRG_OPT_DATA_UPDATE 4
#define TRG_OPT_INTEGRITY 8
#define TRG_OPT_GI 16

/* Quality of a data attribute "q" (IEC 61850-7-3): bit n of the value is
 * bit n of the 13-bit string. Validity takes the two lowest bits. */
typedef uint16_t Quality;
typedef uint16_t Validity;

#define QUALITY_VALIDITY_GOOD 0
#define QUALITY_VALIDITY_RESERVED 1
#define QUALITY_VALIDITY_INVALID 2
#define QUALITY_VALIDITY_QUESTIONABLE 3

#define QUALITY_DETAIL_OVERFLOW 4
#define QUALITY_DETAIL_OUT_OF_RANGE 8
#define QUALITY_DETAIL_BAD_REFERENCE 16
#define QUALITY_DETAIL_OSCILLATORY 32
#define QUALITY_DETAIL_FAILURE 64
#define QUALITY_DETAIL_OLD_DATA 128
#define QUALITY_DETAIL_INCONSISTENT 256
#define QUALITY_DETAIL_INACCURATE 512
#define QUALITY_SOURCE_SUBSTITUTED 1024
#define QUALITY_TEST 2048
#define QUALITY_OPERATOR_BLOCKED 4096

/* Optional fields of reports (ReportControlBlock_create "options"). */
#define RPT_OPT_SEQ_NUM 1
#define RPT_OPT_TIME_STAMP 2
#define RPT_OPT_REASON_FOR_INCLUSION 4
#define RPT_OPT_DATA_SET 8
#define RPT_OPT_DATA_REFERENCE 16
#define RPT_OPT_BUFFER_OVERFLOW 32
#define RPT_OPT_ENTRY_ID 64
#define RPT_OPT_CONF_REV 128

#ifdef __cplusplus
}
#endif

#endif
