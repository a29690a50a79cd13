#pragma once
// What the module calls of the antivirus engine's service library. The
// records cross into a library built by another compiler, so their layout
// is fixed to the byte and checked below.
#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "the engine is a 32-bit library");
static_assert(sizeof(wchar_t) == 2, "the engine's texts are UTF-16");

enum : int32_t {
    AV_CMD_SET_IGNORE_RULE = 9,
};

// Bits of AV_IGNORE_RULE_INFO::modType: the protection modules a rule is for.
enum : int32_t {
    MOD_FILE_MON = 0x1,
    MOD_HIPS = 0x2,
    MOD_NEGLESUO = 0x4,
    MOD_FILE_BACKUP = 0x8,
};

// UTF-16 units of each text field, the terminating NUL included.
inline constexpr size_t AV_RULE_TEXT_UNITS = 260;

struct AV_IGNORE_RULE_INFO {
    wchar_t path[AV_RULE_TEXT_UNITS];
    wchar_t fileExtCon[AV_RULE_TEXT_UNITS];
    int32_t fileType;
    int32_t modType;
    int32_t msgType;
};
static_assert(sizeof(AV_IGNORE_RULE_INFO) == 1052);
static_assert(offsetof(AV_IGNORE_RULE_INFO, path) == 0);
static_assert(offsetof(AV_IGNORE_RULE_INFO, fileExtCon) == 520);
static_assert(offsetof(AV_IGNORE_RULE_INFO, fileType) == 1040);
static_assert(offsetof(AV_IGNORE_RULE_INFO, modType) == 1044);
static_assert(offsetof(AV_IGNORE_RULE_INFO, msgType) == 1048);

struct AV_SERVICE_CMD {
    int32_t nCmd;
    void* pData;
};
static_assert(sizeof(AV_SERVICE_CMD) == 8);
static_assert(offsetof(AV_SERVICE_CMD, nCmd) == 0);
static_assert(offsetof(AV_SERVICE_CMD, pData) == 4);

// The engine's service object, reached through its table; entries are
// thiscall member functions in table order. The module calls only ExecCmd;
// the five entries before it hold its place. No C++ destructor is declared:
// GCC would add two slots that the engine's table does not have.
struct IAVService {
    virtual int Reserved0() = 0;               // 0
    virtual int Reserved1() = 0;               // 1
    virtual int Reserved2() = 0;               // 2
    virtual int Reserved3() = 0;               // 3
    virtual int Reserved4() = 0;               // 4
    virtual int ExecCmd(AV_SERVICE_CMD* cmd) = 0; // 5
};

// The library's export, found by this name.
typedef IAVService*(__cdecl* GetKtaServiceProc)();
inline constexpr char GET_KTA_SERVICE_NAME[] = "GetKtaService";
