// Scoped hold of the channel lock that CSerHelper was given (none: no-op).
#ifndef VEK_CHANLOCK_H
#define VEK_CHANLOCK_H

#include "SerHelper.h"

class CChanLock {
public:
    CChanLock() : m_lock(CSerHelper::GetLock()) { if (m_lock) m_lock->lock(); }
    ~CChanLock() { if (m_lock) m_lock->unlock(); }
    CChanLock(const CChanLock&) = delete;
    CChanLock& operator=(const CChanLock&) = delete;

private:
    std::recursive_mutex* m_lock;
};

#endif
