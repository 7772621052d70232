// Writes seeds for fuzz_records into a folder: the record request and an
// access-record reply, both sound frames.
#include <stdio.h>

#include <string>

#include "SMRecord.h"

// Writes r0 from get_monitor_req and r1 from get_cmd_data, ending with 1 at the first frame that
// cannot be built or stored.
int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    unsigned char frame[SM_RECORD_FRAME_MAX];
    int len = 0;
    const unsigned char access[SM_RECORD_ACCESS_LEN] = {0,    0x12, 0x34, 0x56, 0x78, 0x20, 0x22,
                                                        0x01, 0x31, 0x23, 0x59, 0x58, 0,    0};
    for (int i = 0; i < 2; i++) {
        const int ok = i == 0 ? get_monitor_req(frame, &len)
                              : get_cmd_data(frame, &len, 1, 0x80, 0, access, sizeof access);
        const std::string path = std::string(argv[1]) + "/r" + std::to_string(i);
        // A failed build leaves f null, so no file is created and the check below ends the run.
        FILE* f = ok ? fopen(path.c_str(), "wb") : NULL;
        const bool written = f != NULL && fwrite(frame, 1, static_cast<size_t>(len), f) ==
                                              static_cast<size_t>(len);
        // fclose is tested before written, so the file is closed even after a short write, and an
        // error that shows only when buffered bytes are flushed also counts.
        if (f == NULL || fclose(f) != 0 || !written) return 1;
    }
    printf("2 seeds\n");
    return 0;
}
