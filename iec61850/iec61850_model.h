/* The data model: an IED holds logical devices, which hold logical nodes,
 * which hold data objects and data attributes. Every node begins with the
 * same five fields, so any node may be handled as a ModelNode. */
#ifndef IEC61850_MODEL_H
#define IEC61850_MODEL_H

#include "iec61850_common.h"
#include "mms_value.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
    LogicalDeviceModelType,
    LogicalNodeModelType,
    DataObjectModelType,
    DataAttributeModelType
} ModelNodeType;

/* Basic types of data attributes, as their values travel in MMS. */
typedef enum {
    IEC61850_BOOLEAN,
    IEC61850_INT32,
    IEC61850_INT8U,
    IEC61850_INT16U,
    IEC61850_INT32U,
    IEC61850_FLOAT32,
    IEC61850_ENUMERATED,
    IEC61850_OCTET_STRING_6,
    IEC61850_OCTET_STRING_8,
    IEC61850_OCTET_STRING_64,
    IEC61850_VISIBLE_STRING_129,
    IEC61850_UNICODE_STRING_255,
    IEC61850_TIMESTAMP,
    IEC61850_QUALITY,
    IEC61850_CHECK,
    IEC61850_OPTFLDS,
    IEC61850_TRGOPS,
    IEC61850_ENTRY_TIME,
    IEC61850_CONSTRUCTED
} DataAttributeType;

typedef struct sModelNode ModelNode;
typedef struct sIedModel IedModel;
typedef struct sLogicalDevice LogicalDevice;
typedef struct sLogicalNode LogicalNode;
typedef struct sDataObject DataObject;
typedef struct sDataAttribute DataAttribute;
typedef struct sDataSet DataSet;
typedef struct sDataSetEntry DataSetEntry;
typedef struct sReportControlBlock ReportControlBlock;
typedef struct sGSEControlBlock GSEControlBlock;
typedef struct sSettingGroupControlBlock SettingGroupControlBlock;

#define IEC61850_MODEL_NODE_HEADER \
    ModelNodeType modelType;       \
    char* name;                    \
    ModelNode* parent;             \
    ModelNode* sibling;            \
    ModelNode* firstChild

struct sModelNode {
    IEC61850_MODEL_NODE_HEADER;
};

struct sLogicalDevice {
    IEC61850_MODEL_NODE_HEADER; /* parent is NULL */
    IedModel* model;
};

struct sLogicalNode {
    IEC61850_MODEL_NODE_HEADER; /* parent is the logical device */
};

struct sDataObject {
    IEC61850_MODEL_NODE_HEADER;
};

struct sDataAttribute {
    IEC61850_MODEL_NODE_HEADER;
    FunctionalConstraint fc;
    DataAttributeType type;
    uint8_t triggerOptions; /* TRG_OPT_* */
    MmsValue* mmsValue;     /* leaf value, owned by the model; NULL for
                               constructed attributes and for a description
                               not yet given */
};

struct sDataSetEntry {
    char* variableName;  /* "LN$FC$DO" within the data set's logical device */
    int index;           /* array index, -1 for none */
    char* componentName; /* NULL for the whole FC-constrained data */
    DataSetEntry* sibling;
};

struct sDataSet {
    char* name;
    LogicalNode* parent;
    int elementCount;
    DataSetEntry* fcdas;
    DataSet* sibling;
};

struct sReportControlBlock {
    char* name;
    LogicalNode* parent;
    char* rptId;
    bool buffered;
    char* dataSetName;
    uint32_t confRev;
    uint8_t trgOps;  /* TRG_OPT_* */
    uint8_t options; /* RPT_OPT_* */
    uint32_t bufferTime;
    uint32_t intPeriod;
    /* The block's attributes (RptID, RptEna, ...) as clients read them,
       under FC RP or BR. */
    DataAttribute* attributes;
    ReportControlBlock* sibling;
};

struct sGSEControlBlock {
    char* name;
    LogicalNode* parent;
    char* appId;
    char* dataSetName;
    uint32_t confRev;
    bool fixedOffs;
    int minTime;
    int maxTime;
    DataAttribute* attributes; /* GoEna, GoID, ... under FC GO */
    GSEControlBlock* sibling;
};

struct sSettingGroupControlBlock {
    LogicalNode* parent;
    uint8_t actSG;
    uint8_t numOfSGs;
    DataAttribute* attributes; /* "SGCB" with NumOfSG, ActSG, ... under FC SP */
    SettingGroupControlBlock* sibling;
};

struct sIedModel {
    char* name;
    LogicalDevice* firstChild;
    DataSet* dataSets;
    ReportControlBlock* rcbs;
    GSEControlBlock* gseCBs;
    SettingGroupControlBlock* sgcbs;
};

/* The descendant named by a dotted path ("mag.f", "Oper.origin.orCat"),
 * NULL when there is none. */
ModelNode* ModelNode_getChild(ModelNode* self, const char* childName);

#ifdef __cplusplus
}
#endif

#endif
