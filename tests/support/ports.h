// TCP ports for servers that tests start.
#ifndef VEKTEST_PORTS_H
#define VEKTEST_PORTS_H

namespace vektest {

// A TCP port that was free a moment ago (the kernel's pick); -1 on failure.
// Another process may take it before the caller binds it, so callers retry.
int FreePort();

}  // namespace vektest

#endif
