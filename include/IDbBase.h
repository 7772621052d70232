// Database plug-in interface (libvekdb.so).
//
// The plug-in is loaded at run time; callers reach it only through these two
// interfaces. The position of each operation in the virtual table is part of
// the binary contract with the plug-in, so the unused positions are held by
// placeholders and tests pin every slot.
#ifndef VEK_IDBBASE_H
#define VEK_IDBBASE_H

class IDbBase {
public:
    virtual int Unused0() { return 0; }                         // slot 0
    virtual int Unused1() { return 0; }                         // slot 1
    virtual int Unused2() { return 0; }                         // slot 2
    // Non-zero when the database is usable. Called with 0, 0.
    virtual int Connect(int flags, int reserved) = 0;           // slot 3
    virtual int Unused4() { return 0; }                         // slot 4
    virtual int Unused5() { return 0; }                         // slot 5
    // Non-zero when the table exists.
    virtual int TableExists(const char* table) = 0;             // slot 6
    // 0 on success.
    virtual int Exec(const char* sql) = 0;                      // slot 7
    // First column of the first row as int; 0 when there is none.
    virtual int QueryInt(const char* sql) = 0;                  // slot 8
    // First column of the first row as text; never NULL. Valid until the next
    // call on this connection.
    virtual const char* QueryStr(const char* sql) = 0;          // slot 9
    virtual int Unused10() { return 0; }                        // slot 10
    virtual int Unused11() { return 0; }                        // slot 11
    virtual int Unused12() { return 0; }                        // slot 12
    virtual int Unused13() { return 0; }                        // slot 13
    virtual int Unused14() { return 0; }                        // slot 14
    virtual int Unused15() { return 0; }                        // slot 15
    // Handle of a row set positioned on its first row; negative on failure.
    virtual int Query(const char* sql, int reserved) = 0;       // slot 16
    // True when the row set has no current row, also for a failed handle.
    virtual int IsEOF(int handle) = 0;                          // slot 17
    // Advances to the next row; 0 when there is none.
    virtual int MoveNext(int handle) = 0;                       // slot 18
    // Ends the row set; the connection stays open.
    virtual int Close(int handle) = 0;                          // slot 19
    virtual int Unused20() { return 0; }                        // slot 20
    virtual int Unused21() { return 0; }                        // slot 21
    virtual int Unused22() { return 0; }                        // slot 22
    virtual int Unused23() { return 0; }                        // slot 23
    virtual int Unused24() { return 0; }                        // slot 24
    virtual int Unused25() { return 0; }                        // slot 25
    // Column of the current row by name; 0 without a current row.
    virtual int GetInt(int handle, const char* column) = 0;     // slot 26
    virtual int Unused27() { return 0; }                        // slot 27
    virtual int Unused28() { return 0; }                        // slot 28
    virtual int Unused29() { return 0; }                        // slot 29
    // Column of the current row by name; never NULL ("" for NULL or no row).
    virtual const char* GetStr(int handle, const char* column) = 0;  // slot 30

protected:
    ~IDbBase() = default;  // connections are released by FreeDbManager
};

class IDbManager {
public:
    // Opens (creating when missing) a database file relative to the working
    // directory; NULL on failure.
    virtual IDbBase* CreateDb(const char* name, int flags) = 0;  // slot 0

protected:
    ~IDbManager() = default;
};

// Entry points of the plug-in, resolved by name with dlsym.
extern "C" {
typedef IDbManager* (*PFN_GetDbManager)();
typedef void (*PFN_FreeDbManager)();
}

#endif
