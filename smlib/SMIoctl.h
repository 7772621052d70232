// ioctl of the driver library, behind a seam: the alarm outputs switch
// through here, so tests and the fuzz target record the call instead of
// reaching the board's output driver.
#ifndef VEK_SMIOCTL_H
#define VEK_SMIOCTL_H

typedef int (*PFN_SMIoctl)(int fd, unsigned long request, unsigned long arg);

// ioctl(fd, request, arg) through the current hook; its result.
int SMIoctl(int fd, unsigned long request, unsigned long arg);
// Replaces the hook; NULL restores the real ioctl.
void SMSetIoctl(PFN_SMIoctl hook);

// A hook that records each call and returns the result set for it (0 at
// first); it never calls the real ioctl.
struct tagSMIoctlCall {
    int fd;
    unsigned long request;
    unsigned long arg;
};
int SMIoctlRecord(int fd, unsigned long request, unsigned long arg);
// The calls recorded since the last clear, at most max into calls; the number
// recorded (which may exceed max).
int SMIoctlRecorded(tagSMIoctlCall* calls, int max);
// Forgets the calls; result becomes what the recording hook returns.
void SMIoctlClear(int result);

#endif
