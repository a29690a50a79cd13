#include "standins/host/PassEnds.h"

#include <cwchar>

namespace testhost {
namespace {

struct Ending {
    const wchar_t* text;
    PassEnd end;
};

constexpr Ending kEndings[] = {
    {L"Has change in the content of the ignore rule policy!", PassEnd::Changed},
    {L"No change in the content of the ignore rule policy!!", PassEnd::Unchanged},
    {L"New Policy is empty!m_vecNewPlc.empty() is ture！", PassEnd::EmptyPolicy},
    {L"Policy setting thread exit, ret=", PassEnd::Stopped},
    {L"Policy setting thread: ", PassEnd::Abandoned},
};

} // namespace

PassEnd PassEndOf(const std::wstring& message)
{
    for (const Ending& ending : kEndings) {
        if (message.compare(0, std::wcslen(ending.text), ending.text) == 0)
            return ending.end;
    }
    return PassEnd::None;
}

} // namespace testhost
