/*
 * Keeps open files under numeric ids, from add through lookup by descriptor to close.
 */
#include "filestore/open_files.h"

#include <limits>

namespace iec61850::filestore {

int32_t OpenFiles::add(Fd file)
{
    // Ids stay positive and are not reused while still open.
    while (files_.count(next_))
        next_ = next_ == std::numeric_limits<int32_t>::max() ? 1 : next_ + 1;
    const int32_t id = next_;
    // Moving on at once keeps a just closed id from being given to the next file.
    next_ = next_ == std::numeric_limits<int32_t>::max() ? 1 : next_ + 1;
    files_.emplace(id, std::move(file));
    return id;
}

int OpenFiles::descriptor(int32_t frsmId) const
{
    auto it = files_.find(frsmId);
    // The descriptor stays owned by the map; -1 means an unknown id.
    return it == files_.end() ? -1 : it->second.get();
}

bool OpenFiles::close(int32_t frsmId)
{
    // Erasing the entry destroys its Fd, which closes the descriptor.
    return files_.erase(frsmId) > 0;
}

} // namespace iec61850::filestore
