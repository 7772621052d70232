// Entry points of libvekser.so and the manager that owns every channel.
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "DioFile.h"
#include "ISerBase.h"
#include "SerDef.h"
#include "SerLine.h"

namespace {

// The channel a definition describes, not yet opened; NULL with the reason
// in *why.
CChannel* MakeChannel(const char* definition, int type, std::string* why) {
    std::string name, rest;
    if (!SplitDefinition(definition, &name, &rest, why)) return nullptr;
    if (type == SER_TYPE_DIO) return new CDioFile(definition, type, name);
    if (type != 0) {
        *why = "unknown channel type " + std::to_string(type);
        return nullptr;
    }
    SLineSettings settings;
    if (!ParseLineSettings(rest, &settings, why)) return nullptr;
    return new CSerLine(definition, name, settings);
}

class CSerManager final : public ISerManager {
public:
    ISerBase* CreateSer(const char* definition, int type) override {
        std::string why;
        CChannel* channel = MakeChannel(definition, type, &why);
        if (!channel) {
            printf("[CSerManager::CreateSer] \"%s\": %s\n", definition ? definition : "(null)", why.c_str());
            return nullptr;
        }
        std::lock_guard<std::mutex> g(m_lock);
        m_channels.emplace_back(channel);
        return channel;
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<CChannel>> m_channels;
};

std::mutex g_managerLock;
CSerManager* g_pManager = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) ISerManager* GetSerManager() {
    std::lock_guard<std::mutex> g(g_managerLock);
    if (!g_pManager) g_pManager = new CSerManager;
    return g_pManager;
}

// Closes and frees every channel and the manager; a second call finds
// nothing to free.
extern "C" __attribute__((visibility("default"))) void FreeSerManager() {
    std::lock_guard<std::mutex> g(g_managerLock);
    delete g_pManager;
    g_pManager = nullptr;
}
