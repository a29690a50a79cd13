#include "tools/rulehost/TextTable.h"

#include <algorithm>
#include <cstdio>

namespace rulehost {
namespace {

bool IsWide(wchar_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6);
}

void AppendLine(std::wstring& out, const std::wstring& indent, const std::vector<std::wstring>& cells,
                const std::vector<size_t>& widths)
{
    std::wstring line = indent;
    for (size_t i = 0; i < widths.size(); ++i) {
        const std::wstring cell = i < cells.size() ? cells[i] : std::wstring();
        line += cell;
        if (i + 1 < widths.size())
            line.append(widths[i] - DisplayWidth(cell) + 2, L' ');
    }
    while (!line.empty() && line.back() == L' ')
        line.pop_back();
    out += line + L"\n";
}

} // namespace

size_t DisplayWidth(std::wstring_view text)
{
    size_t width = 0;
    for (wchar_t c : text) {
        if (c >= 0xDC00 && c <= 0xDFFF)
            continue; // the second half of a pair was counted with the first
        width += IsWide(c) ? 2 : 1;
    }
    return width;
}

std::wstring Printable(std::wstring_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            wchar_t escape[8];
            std::swprintf(escape, std::size(escape), L"\\x%02X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

void TextTable::AddRow(const std::vector<std::wstring>& cells)
{
    Row row;
    for (const std::wstring& cell : cells)
        row.cells.push_back(Printable(cell));
    m_rows.push_back(std::move(row));
}

void TextTable::AddNote(const std::wstring& text)
{
    if (!m_rows.empty())
        m_rows.back().notes.push_back(Printable(text));
}

std::wstring TextTable::Render(const std::wstring& indent) const
{
    std::vector<size_t> widths(m_header.size(), 0);
    for (size_t i = 0; i < m_header.size(); ++i)
        widths[i] = DisplayWidth(m_header[i]);
    for (const Row& row : m_rows) {
        for (size_t i = 0; i < row.cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(row.cells[i]));
    }
    std::wstring out;
    AppendLine(out, indent, m_header, widths);
    std::vector<std::wstring> rule;
    for (size_t i = 0; i < widths.size(); ++i)
        rule.emplace_back(m_header[i].empty() ? 0 : widths[i], L'-');
    AppendLine(out, indent, rule, widths);
    for (const Row& row : m_rows) {
        AppendLine(out, indent, row.cells, widths);
        for (const std::wstring& note : row.notes)
            out += indent + note + L"\n";
    }
    return out;
}

} // namespace rulehost
