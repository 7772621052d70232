// A current and a history database through the real libvekdb, with the host
// tables created by the host's own code, as smhost leaves them.
#ifndef VEK_TEST_HOST_DB_H
#define VEK_TEST_HOST_DB_H

#include <gtest/gtest.h>

#include "HostTables.h"
#include "vektest.h"

class HostDb : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(0, HostTablesCreate(fx.db())); }

    vektest::SqliteFixture fx;
};

#endif
