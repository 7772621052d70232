// One row set of a Query: every row is read at once, so no statement and no
// read transaction stays open while the caller walks the rows (a writer in
// another process is never held up, and Exec between MoveNext calls works).
#ifndef VEKDB_ROWSET_H
#define VEKDB_ROWSET_H

#include <sqlite3.h>

#include <string>
#include <vector>

class CRowSet {
public:
    // Steps stmt to its end; SQLITE_DONE on success, else the failing code.
    int Load(sqlite3_stmt* stmt);

    bool IsEOF() const { return m_nRow >= m_rows.size(); }
    bool MoveNext();
    // Column of the current row by name (case-insensitive, as SQL names are);
    // 0 and "" without a current row or without such a column.
    int GetInt(const char* column) const { return GetInt(Index(column)); }
    const char* GetStr(const char* column) const { return GetStr(Index(column)); }
    // The same by position; -1 stands for no such column.
    int GetInt(int column) const;
    const char* GetStr(int column) const;

private:
    struct Cell {
        bool isNull;
        int value;
        std::string text;
    };
    int Index(const char* column) const;
    const Cell* At(int column) const;

    std::vector<std::string> m_names;
    std::vector<std::vector<Cell>> m_rows;
    size_t m_nRow = 0;
};

#endif
