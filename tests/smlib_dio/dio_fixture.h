// The digital drivers' tests: a database set up the way smhost leaves it for
// one digital device (its device row and a row per channel), and the GPIO
// file emulation in a file of the test's own.
#ifndef VEK_TEST_DIO_FIXTURE_H
#define VEK_TEST_DIO_FIXTURE_H

#include <fstream>
#include <string>

#include "HostTables.h"
#include "SMGpio.h"
#include "feeder_fixture.h"

namespace dio {

template <class Driver>
class DioDb : public feeders::DriverDb<Driver> {
protected:
    DioDb(int sid, int type, int mode = 0) : feeders::DriverDb<Driver>(sid, type, mode) {}

    void SetUp() override {
        feeders::DriverDb<Driver>::SetUp();
        ASSERT_EQ(0, HostDigitalRows(this->fx.db(), this->item.SID, this->sm.GetType()));
    }
    // Channel field -> State of the device's channel rows, "f:s" joined by ' '.
    std::string ChannelStates() {
        std::string s;
        for (const auto& row : this->fx.dbRows(
                 "select Fld,State from tbSubSysDetail where SIDD=" +
                 std::to_string(this->item.SID) + " and Fld>0 order by Fld"))
            s += (s.empty() ? "" : " ") + row[0] + ":" + row[1];
        return s;
    }
};

// The GPIO device as a file of two words (group 18, then 17) in the
// platform's byte order, swapped in for the lifetime of the object.
class GpioFile {
public:
    explicit GpioFile(const std::string& path) : m_path(path) { SMSetGpio(path.c_str(), SMGpioFileRead); }
    ~GpioFile() { SMSetGpio(nullptr, nullptr); }
    void Words(unsigned short low, unsigned short high) {
        const unsigned short w[2] = {low, high};
        Bytes(reinterpret_cast<const char*>(w), sizeof w);
    }
    void Bytes(const char* data, size_t n) {
        std::ofstream(m_path, std::ios::binary | std::ios::trunc).write(data, static_cast<long>(n));
    }

private:
    std::string m_path;
};

}  // namespace dio

#endif
