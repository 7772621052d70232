// What every channel of the plug-in shares: its definition text and type,
// the timeouts, and WriteStr over Write.
#ifndef VEKSER_CHANNEL_H
#define VEKSER_CHANNEL_H

#include <string>

#include "ISerBase.h"

class CChannel : public ISerBase {
public:
    CChannel(const char* definition, int type, const std::string& name);
    virtual ~CChannel() = default;  // the manager deletes through this class

    int GetType() override { return m_nType; }
    const char* GetDef() override { return m_strDef.c_str(); }
    // gapMs below 1 or waitMs below 0 are refused (0) and change nothing.
    int SetTimeout(int gapMs, int waitMs) override;
    int WriteStr(const char* text) override;

protected:
    const std::string m_strDef;
    const int m_nType;
    const std::string m_strName;  // NAME of "NAME:..." for the channel map
    int m_nGapMs;
    int m_nWaitMs;
};

#endif
