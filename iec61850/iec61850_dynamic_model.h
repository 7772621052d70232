/* Building a data model at run time. Every create call links the new
 * element into its parent; IedModel_destroy frees the whole model. */
#ifndef IEC61850_DYNAMIC_MODEL_H
#define IEC61850_DYNAMIC_MODEL_H

#include "iec61850_model.h"

#ifdef __cplusplus
extern "C" {
#endif

IedModel* IedModel_create(const char* name);

LogicalDevice* LogicalDevice_create(const char* name, IedModel* parent);

LogicalNode* LogicalNode_create(const char* name, LogicalDevice* parent);

/* A data set of the logical node, empty until entries are added. */
DataSet* DataSet_create(const char* name, LogicalNode* parent);

/* Appends a member: variable as "LN$FC$DO" within the data set's logical
 * device; index -1 for no array element; component NULL for none. */
DataSetEntry* DataSetEntry_create(DataSet* dataSet, const char* variable, int index,
                                  const char* component);

/* rptId NULL: the block's own reference. dataSetName names a data set of
 * the parent logical node; trgOps TRG_OPT_*, options RPT_OPT_*; bufTm and
 * intgPd in ms. */
ReportControlBlock* ReportControlBlock_create(const char* name, LogicalNode* parent,
                                              const char* rptId, bool isBuffered,
                                              const char* dataSetName, uint32_t confRev,
                                              uint8_t trgOps, uint8_t options, uint32_t bufTm,
                                              uint32_t intgPd);

SettingGroupControlBlock* SettingGroupControlBlock_create(LogicalNode* parent, uint8_t actSG,
                                                          uint8_t numOfSGs);

/* minTime and maxTime in ms. The block has no address of its own: the
 * publisher's default applies. */
GSEControlBlock* GSEControlBlock_create(const char* name, LogicalNode* parent,
                                        const char* appId, const char* dataSet,
                                        uint32_t confRev, bool fixedOffs, int minTime,
                                        int maxTime);

void IedModel_destroy(IedModel* model);

#ifdef __cplusplus
}
#endif

#endif
