/* Drives the built module the way an MSVC host does: by full path, through
 * the export, reading each object's table from its first four bytes and
 * calling entries by index through plain thiscall pointers. Written in C
 * and without the module's headers so that nothing of its own C++
 * declarations can make a wrong layout look right. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#if defined(_MSC_VER)
#define THISCALL __thiscall
#else
#define THISCALL __attribute__((thiscall))
#endif

typedef void* (__cdecl* CreateFn)(int id);
typedef void(THISCALL* VoidIntFn)(void* self, int value);
typedef int(THISCALL* IntFn)(void* self);
typedef long(THISCALL* LongFn)(void* self);
typedef unsigned(THISCALL* UintFn)(void* self);
typedef void(THISCALL* VoidFn)(void* self);
typedef void(THISCALL* SetBusFn)(void* self, void* callback);
typedef int(THISCALL* Hook4Fn)(void* self, unsigned, unsigned, unsigned, unsigned);
typedef void(THISCALL* Notify4Fn)(void* self, unsigned, unsigned, unsigned, unsigned);
typedef void(THISCALL* Signal2Fn)(void* self, unsigned, unsigned);
typedef int(THISCALL* HookInfoFn)(void* self, unsigned, int* out);
typedef int(THISCALL* PtrArgFn)(void* self, void* ptr);
typedef int(THISCALL* Hook5Fn)(void* self, unsigned, unsigned, unsigned, unsigned, unsigned);
typedef void*(THISCALL* DtorFn)(void* self, unsigned flags);
typedef int(THISCALL* QueryFn)(void* self, int id, void** out);

static int g_failures;
static int g_checks;

#define CHECK(cond)                                                            \
    do {                                                                       \
        ++g_checks;                                                            \
        if (!(cond)) {                                                         \
            ++g_failures;                                                      \
            printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);    \
        }                                                                      \
    } while (0)

static void** Table(void* object)
{
    return *(void***)object;
}

#define SLOT(object, index, type) ((type)Table(object)[index])

/* Slot 15 and 4 observed from outside: the test swaps in a copy of the
 * object's table whose entries record the call and forward to the module. */
static void* g_realTable[17];
static void* g_hookTable[17];
static int g_dtorCalls;
static unsigned g_dtorFlags;
static int g_finalReleaseCalls;

static void* THISCALL HookDtor(void* self, unsigned flags)
{
    ++g_dtorCalls;
    g_dtorFlags = flags;
    return ((DtorFn)g_realTable[15])(self, flags);
}

static void THISCALL HookFinalRelease(void* self)
{
    ++g_finalReleaseCalls;
    ((VoidFn)g_realTable[4])(self);
}

/* A host bus that counts the log records it receives. */
static int g_busQueries;
static int g_busWrites;
static wchar_t g_lastText[512];

static int __cdecl Bus(int code, ...)
{
    va_list args;
    va_start(args, code);
    if (code == 0x700003) {
        ++g_busQueries;
    } else if (code == 0x700002) {
        va_list inner;
        const wchar_t* text;
        (void)va_arg(args, int);
        (void)va_arg(args, unsigned);
        (void)va_arg(args, const char*);
        (void)va_arg(args, int);
        (void)va_arg(args, const wchar_t*);
        inner = va_arg(args, va_list);
        text = va_arg(inner, const wchar_t*);
        ++g_busWrites;
        wcsncpy(g_lastText, text ? text : L"", 511);
    }
    va_end(args);
    return 1;
}

static void ToWindowsPath(const char* in, char* out, size_t size)
{
    size_t i = 0, j = 0;
    if (in[0] == '/') {
        out[j++] = 'Z';
        out[j++] = ':';
    }
    for (; in[i] && j + 1 < size; ++i)
        out[j++] = in[i] == '/' ? '\\' : in[i];
    out[j] = '\0';
}

static void CheckCommonEntries(void* object)
{
    int info = 77;
    /* cookie, tag, extension */
    CHECK(SLOT(object, 1, IntFn)(object) == -1);
    SLOT(object, 0, VoidIntFn)(object, 1234);
    CHECK(SLOT(object, 1, IntFn)(object) == 1234);
    SLOT(object, 0, VoidIntFn)(object, -1);
    CHECK(SLOT(object, 6, IntFn)(object) == 0);
    CHECK(SLOT(object, 3, UintFn)(object) == 0);
    /* hooks answer their fixed values and ignore their arguments */
    CHECK(SLOT(object, 8, Hook4Fn)(object, 1, 2, 3, 4) == 0);
    SLOT(object, 9, Notify4Fn)(object, 1, 2, 3, 4);
    SLOT(object, 10, Signal2Fn)(object, 1, 2);
    CHECK(SLOT(object, 11, HookInfoFn)(object, 9, &info) == 4);
    CHECK(info == 0);
    CHECK(SLOT(object, 11, HookInfoFn)(object, 9, NULL) == 4);
    CHECK(SLOT(object, 14, Hook5Fn)(object, 1, 2, 3, 4, 5) == 0);
    /* host context */
    CHECK(SLOT(object, 12, PtrArgFn)(object, NULL) == 1);
    CHECK(SLOT(object, 12, PtrArgFn)(object, &info) == 0);
}

int main(int argc, char** argv)
{
    char path[2048];
    HMODULE module;
    CreateFn create;
    void *a, *b, *s1, *s2, *out;
    int i;

    if (argc < 2) {
        printf("usage: TableTest <full path of the module>\n");
        return 2;
    }
    ToWindowsPath(argv[1], path, sizeof path);
    module = LoadLibraryA(path);
    CHECK(module != NULL);
    if (!module)
        return 1;
    create = (CreateFn)(void*)GetProcAddress(module, "CreateFunPlugin");
    CHECK(create != NULL);
    CHECK((void*)GetProcAddress(module, (LPCSTR)2) == (void*)create);
    if (!create)
        return 1;

    /* ids */
    CHECK(create(0) == NULL);
    CHECK(create(1) == NULL);
    CHECK(create(0x90105) == NULL);
    CHECK(create((int)0xff000002u) == NULL);

    /* the static bus object: the same every time, count unchanged */
    s1 = create((int)0xff000001u);
    s2 = create((int)0xff000001u);
    CHECK(s1 != NULL && s1 == s2);
    CHECK(SLOT(s1, 2, LongFn)(s1) == 2);
    CHECK(SLOT(s1, 5, LongFn)(s1) == 1);
    CheckCommonEntries(s1);
    CHECK(SLOT(s1, 13, PtrArgFn)(s1, NULL) == 0);
    CHECK(SLOT(s1, 13, PtrArgFn)(s1, &out) == 0);

    /* the bus callback installed on the static object serves every object */
    SLOT(s1, 7, SetBusFn)(s1, (void*)Bus);

    /* policy objects: distinct, count 1 each */
    a = create(0x90104);
    b = create(0x90104);
    CHECK(a != NULL && b != NULL && a != b);
    CHECK(Table(a) == Table(b));
    CHECK(Table(a) != Table(s1));
    CheckCommonEntries(a);
    CHECK(SLOT(a, 2, LongFn)(a) == 2);
    CHECK(SLOT(a, 5, LongFn)(a) == 1);

    /* a policy object's log reaches the bus installed on the static object */
    g_busWrites = 0;
    CHECK(SLOT(a, 13, PtrArgFn)(a, NULL) == 5);
    CHECK(g_busWrites == 1);
    CHECK(wcscmp(g_lastText, L"AVIgnoreRulePolicy:pParam is empty or FUNCODE failed!") == 0);

    /* a null callback on a policy object keeps the installed one */
    SLOT(a, 7, SetBusFn)(a, NULL);
    g_busWrites = 0;
    CHECK(SLOT(a, 13, PtrArgFn)(a, NULL) == 5);
    CHECK(g_busWrites == 1);

    /* QueryPlugin: own id adds a reference and hands out the object */
    out = NULL;
    CHECK(SLOT(a, 16, QueryFn)(a, 0x90104, &out) == 0);
    CHECK(out == a);
    CHECK(SLOT(a, 2, LongFn)(a) == 3);
    CHECK(SLOT(a, 5, LongFn)(a) == 2);
    out = &i;
    CHECK(SLOT(a, 16, QueryFn)(a, (int)0xff000001u, &out) == 1);
    CHECK(out == (void*)&i);
    CHECK(SLOT(a, 2, LongFn)(a) == 3);
    CHECK(SLOT(a, 5, LongFn)(a) == 2);
    CHECK(SLOT(a, 5, LongFn)(a) == 1);

    /* the last Release reaches FinalRelease (slot 4) and then the
     * one-slot deleting destructor (slot 15) with flags 1 */
    memcpy(g_realTable, Table(a), sizeof g_realTable);
    memcpy(g_hookTable, g_realTable, sizeof g_hookTable);
    g_hookTable[4] = (void*)HookFinalRelease;
    g_hookTable[15] = (void*)HookDtor;
    *(void***)a = g_hookTable;
    CHECK(SLOT(a, 5, LongFn)(a) == 0);
    CHECK(g_finalReleaseCalls == 1);
    CHECK(g_dtorCalls == 1);
    CHECK(g_dtorFlags == 1);

    /* slot 15 called directly answers the object's address */
    {
        void* c = create(0x90104);
        CHECK(c != NULL);
        CHECK(SLOT(c, 15, DtorFn)(c, 1) == c);
    }
    CHECK(SLOT(b, 5, LongFn)(b) == 0);

    /* releasing the static object more often than it was referenced
     * never frees it: it keeps answering */
    for (i = 0; i < 5; ++i)
        SLOT(s1, 5, LongFn)(s1);
    CHECK(create((int)0xff000001u) == s1);
    CHECK(SLOT(s1, 1, IntFn)(s1) == -1);
    CHECK(SLOT(s1, 11, HookInfoFn)(s1, 0, NULL) == 4);
    for (i = 0; i < 5; ++i)
        SLOT(s1, 2, LongFn)(s1);
    CHECK(SLOT(s1, 2, LongFn)(s1) == 2);
    SLOT(s1, 5, LongFn)(s1);

    printf("%d checks, %d failed\n", g_checks, g_failures);
    return g_failures == 0 ? 0 : 1;
}
