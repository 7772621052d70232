// A running server on an ephemeral port, over the gateway's model shape.
#ifndef VEKTEST_IEC61850_SERVER_FIXTURE_H
#define VEKTEST_IEC61850_SERVER_FIXTURE_H

#include "gateway_model.h"
#include "iec61850_server.h"
#include "mms_client.h"

#include <memory>
#include <string>

namespace vektest {

constexpr const char* kDomain = "ANIEDMONT";
constexpr const char* kVendor = "QuarixTech";
constexpr const char* kModel = "QX-VRT8";
constexpr const char* kRevision = "1.1.0";

class RunningServer {
public:
    explicit RunningServer(const gwmodel::Shape& shape = gwmodel::smallShape());
    ~RunningServer();

    IedServer server() const { return server_; }
    const gwmodel::Model& model() const { return gw_; }
    int port() const { return port_; }

    // A client connected to the server, not yet associated.
    std::unique_ptr<MmsTestClient> connect() const;
    // A client associated with the server; fails the test when it cannot.
    std::unique_ptr<MmsTestClient> associate(uint32_t maxPduSize = 65000) const;

    DataAttribute* attribute(const char* ln, const char* path) const;

private:
    gwmodel::Model gw_;
    IedServer server_ = nullptr;
    int port_ = -1;
};

// A port that is free now and lies below the kernel's ephemeral range, so
// no outgoing connection of another test takes it while a server restarts.
int freeFixedPort();

// Open descriptors and threads of this process.
int openDescriptors();
int threadCount();

} // namespace vektest

#endif
