// The shared test kit: one include for every part's tests.
//
//   bytes.h      Bytes, hex text, GBK conversion, Modbus CRC for expected frames
//   tempdir.h    TempDir, ScopedEnv
//   plugins.h    BinDir, DbPlugin, SerPlugin (the real plug-ins, dlopen'ed)
//   sqlite.h     SqliteFixture and raw sqlite3 checks on database files
//   pty.h        Pty: a pseudo-terminal standing in for a serial line
//   ports.h      FreePort for servers the tests start
//   fakeser.h    FakeSer: a scripted ISerBase
#ifndef VEKTEST_VEKTEST_H
#define VEKTEST_VEKTEST_H

#include "bytes.h"
#include "fakeser.h"
#include "plugins.h"
#include "ports.h"
#include "pty.h"
#include "sqlite.h"
#include "tempdir.h"

#endif
