// The termios settings a definition stands for, checked on the structure
// (a pty would not keep data bits and parity).
#include <gtest/gtest.h>

#include "SerDef.h"

namespace {

// Each definition is parsed into SLineSettings and then applied to a termios held in memory, so no
// device is opened.
TEST(LineSettings, DefinitionBecomesRawTermios) {
    struct Case {
        const char* text;
        speed_t speed;
        tcflag_t size;
        bool parity, odd, twoStops;
    };
    // The parity letter is taken in either case: n expects both flags clear, E sets PARENB alone,
    // and O sets PARENB and PARODD.
    const Case cases[] = {
        {"9600,n,8,1", B9600, CS8, false, false, false},
        {"4800,e,7,2", B4800, CS7, true, false, true},
        {"19200,O,8,1", B19200, CS8, true, true, false},
        {"115200,n,5,2", B115200, CS5, false, false, true},
        {"1200,E,6,1", B1200, CS6, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SLineSettings settings;
        std::string why;
        ASSERT_TRUE(ParseLineSettings(c.text, &settings, &why)) << why;
        // Start from a cooked line with everything set that must go.
        struct termios tio = {};
        // Flags must be cleared as well as set: "115200,n,5,2" passes only if PARENB, PARODD and
        // the CS8 size bits are removed.
        tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
        tio.c_iflag = ICRNL | IXON | IXOFF;
        tio.c_lflag = ICANON | ECHO | ISIG;
        tio.c_oflag = OPOST | ONLCR;
        tio.c_cc[VMIN] = 1;
        ASSERT_TRUE(ApplyLineSettings(settings, &tio));
        EXPECT_EQ(c.speed, cfgetispeed(&tio));
        EXPECT_EQ(c.speed, cfgetospeed(&tio));
        EXPECT_EQ(c.size, tio.c_cflag & CSIZE);
        EXPECT_EQ(c.parity, (tio.c_cflag & PARENB) != 0);
        EXPECT_EQ(c.odd, (tio.c_cflag & PARODD) != 0);
        EXPECT_EQ(c.twoStops, (tio.c_cflag & CSTOPB) != 0);
        EXPECT_EQ(0u, tio.c_cflag & CRTSCTS);
        // CLOCAL and CREAD are absent from the starting flags, so applying the settings has to add
        // them.
        EXPECT_NE(0u, tio.c_cflag & CLOCAL);
        EXPECT_NE(0u, tio.c_cflag & CREAD);
        EXPECT_EQ(0u, tio.c_iflag & (ICRNL | IXON | IXOFF));
        EXPECT_EQ(0u, tio.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_EQ(0u, tio.c_oflag & OPOST);
        // With VMIN at 0 a read can return without any byte instead of blocking for the first.
        EXPECT_EQ(0, tio.c_cc[VMIN]);
    }
}

}  // namespace
