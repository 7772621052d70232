/*
 * Copies the whole result of a prepared statement into memory and walks it with a row index. Load
 * takes the column names first and then the rows, each cell as both integer and text, so either
 * getter works on any column. The getters go through At, which yields NULL outside the data, and
 * so fall back to 0 or "".
 */
#include "RowSet.h"

#include <strings.h>

int CRowSet::Load(sqlite3_stmt* stmt) {
    int columns = sqlite3_column_count(stmt);
    for (int i = 0; i < columns; ++i) {
        const char* name = sqlite3_column_name(stmt, i);
        m_names.push_back(name ? name : "");
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        std::vector<Cell> row(columns);
        for (int i = 0; i < columns; ++i) {
            Cell& cell = row[i];
            cell.isNull = sqlite3_column_type(stmt, i) == SQLITE_NULL;
            // Integer first: asking for the text of a number does not change
            // the stored value, the other order could.
            cell.value = sqlite3_column_int(stmt, i);
            const unsigned char* text = sqlite3_column_text(stmt, i);
            // A NULL value has no text and leaves the cell's string empty. The byte count is asked
            // for after the text, so it is the length of that text form.
            if (text)
                cell.text.assign(reinterpret_cast<const char*>(text),
                                 static_cast<size_t>(sqlite3_column_bytes(stmt, i)));
        }
        m_rows.push_back(std::move(row));
    }
    m_nRow = 0;
    return rc;
}

bool CRowSet::MoveNext() {
    // At the end the index stays put. With two rows the calls give true, false, false.
    if (IsEOF()) return false;
    ++m_nRow;
    return !IsEOF();
}

int CRowSet::Index(const char* column) const {
    if (!column) return -1;
    // When two columns share a name, the first one wins.
    for (size_t i = 0; i < m_names.size(); ++i)
        if (strcasecmp(m_names[i].c_str(), column) == 0) return static_cast<int>(i);
    return -1;
}

const CRowSet::Cell* CRowSet::At(int column) const {
    if (column < 0 || static_cast<size_t>(column) >= m_names.size() || IsEOF()) return nullptr;
    return &m_rows[m_nRow][static_cast<size_t>(column)];
}

int CRowSet::GetInt(int column) const {
    const Cell* cell = At(column);
    return cell && !cell->isNull ? cell->value : 0;
}

const char* CRowSet::GetStr(int column) const {
    const Cell* cell = At(column);
    return cell ? cell->text.c_str() : "";
}
