#pragma once
// Aligned columns for a terminal. Widths count East Asian wide characters as
// two columns, so tables with Chinese remarks still line up.
#include <string>
#include <string_view>
#include <vector>

namespace rulehost {

// Columns the text takes on a terminal.
size_t DisplayWidth(std::wstring_view text);

// The text with every control character written as \xNN, so that a file's
// or the module's contents cannot move the cursor or change the terminal.
std::wstring Printable(std::wstring_view text);

class TextTable {
public:
    explicit TextTable(std::vector<std::wstring> header) : m_header(std::move(header)) {}

    // Cells are made printable here.
    void AddRow(const std::vector<std::wstring>& cells);
    // A free line under the last row, outside the columns.
    void AddNote(const std::wstring& text);

    // Header, a rule, the rows; every line starts with `indent`.
    std::wstring Render(const std::wstring& indent = L"  ") const;

private:
    struct Row {
        std::vector<std::wstring> cells;
        std::vector<std::wstring> notes;
    };
    std::vector<std::wstring> m_header;
    std::vector<Row> m_rows;
};

} // namespace rulehost
