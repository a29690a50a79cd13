#pragma once
// Calls entry `index` of an object's table the way an MSVC host calls it:
// a plain thiscall pointer taken from the table the object's first four bytes
// point at. The module uses it where the compiler would otherwise bind a call
// to a final class directly; host stand-ins use it to drive a module by slot.
template <typename R, typename... A>
R CallTableEntry(void* object, int index, A... args)
{
#if defined(_MSC_VER)
    using Entry = R(__thiscall*)(void*, A...);
#else
    using Entry = R(__attribute__((thiscall))*)(void*, A...);
#endif
    void** table = *static_cast<void***>(object);
    return reinterpret_cast<Entry>(table[index])(object, args...);
}
