// Entry points of libvekdb.so and the manager that owns every connection.
#include <memory>
#include <mutex>
#include <vector>

#include "DbSqlite.h"
#include "IDbBase.h"

namespace {

class CDbManager final : public IDbManager {
public:
    IDbBase* CreateDb(const char* name, int) override {
        CDbSqlite* db = CDbSqlite::Open(name);
        if (!db) return nullptr;
        std::lock_guard<std::mutex> g(m_lock);
        m_dbs.emplace_back(db);
        return db;
    }

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<CDbSqlite>> m_dbs;
};

std::mutex g_managerLock;
CDbManager* g_pManager = nullptr;

}  // namespace

extern "C" __attribute__((visibility("default"))) IDbManager* GetDbManager() {
    std::lock_guard<std::mutex> g(g_managerLock);
    if (!g_pManager) g_pManager = new CDbManager;
    return g_pManager;
}

// Frees the manager and every database it handed out; a second call finds
// nothing to free.
extern "C" __attribute__((visibility("default"))) void FreeDbManager() {
    std::lock_guard<std::mutex> g(g_managerLock);
    delete g_pManager;
    g_pManager = nullptr;
}
