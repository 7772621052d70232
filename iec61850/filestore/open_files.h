// The files one association has open, by their FRSM id. At most
// kMaxOpenFiles at a time; whatever is still open closes with the table,
// that is when the association ends.
#ifndef IEC61850_FILESTORE_OPEN_FILES_H
#define IEC61850_FILESTORE_OPEN_FILES_H

#include "filestore/file_names.h"

#include <cstdint>
#include <map>

namespace iec61850::filestore {

constexpr size_t kMaxOpenFiles = 5;

class OpenFiles {
public:
    bool full() const { return files_.size() >= kMaxOpenFiles; }
    size_t count() const { return files_.size(); }
    // Takes the descriptor; the new FRSM id. Only when !full().
    int32_t add(Fd file);
    // -1 for an id that is not open.
    int descriptor(int32_t frsmId) const;
    bool close(int32_t frsmId);

private:
    std::map<int32_t, Fd> files_;
    int32_t next_ = 1;
};

} // namespace iec61850::filestore

#endif
