// The registry of the schemes the module carries: each scheme source registers its query
// function at static initialisation; the algorithm's first Initialize lists them and builds
// the one "Bad block handling type" names.
#include <cstdio>
#include <cstring>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "platform/ose.h"

namespace {

// Built on first use, so registrations from any source's static initialiser find it ready.
struct Registry {
    BadBlockMgr::QueryFn BBQ_Ptrs[BadBlockMgr::kMaxSchemes];
    int iNumBBQEntries;
};

Registry& registry() {
    static Registry r{};
    return r;
}

uint32_t answerAsId(void* v) { return static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(v)); }

void raise(FlashProgAPI* api, uint32_t code, uint16_t line, const char* msg) {
    if (api) api->ExceptionThrow(code, line, __FILE__, msg);
    else LM_Phapi::ExceptionThrow(code, line, __FILE__, msg);
}

}  // namespace

int BadBlockMgr::AddBBScheme(QueryFn query) {
    Registry& r = registry();
    if (r.iNumBBQEntries < kMaxSchemes) {
        r.BBQ_Ptrs[r.iNumBBQEntries++] = query;
        return r.iNumBBQEntries;
    }
    dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", r.iNumBBQEntries);
    return -1;
}

int BadBlockMgr::NumRegistered() { return registry().iNumBBQEntries; }

BadBlockMgr::QueryFn BadBlockMgr::RegisteredAt(int index) {
    Registry& r = registry();
    return index >= 0 && index < r.iNumBBQEntries ? r.BBQ_Ptrs[index] : nullptr;
}

void BadBlockMgr::RegistryTruncate(int count) {
    Registry& r = registry();
    if (count < 0 || count > r.iNumBBQEntries) return;
    for (int i = count; i < r.iNumBBQEntries; ++i) r.BBQ_Ptrs[i] = nullptr;
    r.iNumBBQEntries = count;
}

int BadBlockMgr::GetAllBBSchemes() {
    constexpr std::size_t kBufLen = 2048;
    constexpr std::size_t kFlushAt = 1024;
    struct HeapText {
        char* p = static_cast<char*>(ose::heap_alloc(kBufLen));
        ~HeapText() { ose::heap_free(p); }
    } buf;
    if (!buf.p) {
        ExcErrorMsg(hosterror::kSetting, __LINE__, __FILE__, "No enough memory for the scheme listing");
        return 0;
    }
    std::size_t len = static_cast<std::size_t>(
        std::snprintf(buf.p, kBufLen, "%s", "Registered Bad Blocking schemes are:\n"));
    auto append = [&](const char* fmt, auto... args) {
        int n = std::snprintf(buf.p + len, kBufLen - len, fmt, args...);
        if (n > 0) len += static_cast<std::size_t>(n) < kBufLen - len ? static_cast<std::size_t>(n) : kBufLen - 1 - len;
        if (len >= kFlushAt) {
            dbgprintf("%s", buf.p);
            len = 0;
            buf.p[0] = '\0';
        }
    };
    Registry& r = registry();
    for (int i = 0; i < r.iNumBBQEntries; ++i) {
        QueryFn fpQuery = r.BBQ_Ptrs[i];
        LM_ASSERT(fpQuery!=NULL);
        if (!fpQuery) return r.iNumBBQEntries;
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        bool ok = fpQuery(BBQ_SCHEME_NAME, &name);
        ok = fpQuery(BBQ_UNIQUE_ID, &id) && ok;
        ok = fpQuery(BBQ_FILE_NAME, &file) && ok;
        ok = fpQuery(BBQ_SCHEME_CTR, &ctr) && ok;
        if (ok)
            append("    %-30s\tID=0x%2X  FileName=%-20s\n", name ? static_cast<const char*>(name) : "",
                   answerAsId(id), file ? static_cast<const char*>(file) : "");
        else
            append("%s", "Error querying BadBlocking Scheme\n");
    }
    if (len > 0) dbgprintf("%s", buf.p);
    return r.iNumBBQEntries;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* optionName) {
    FlashProgAPI* api = params ? params->m_pFlashAPI : nullptr;
    if (!api) {
        raise(api, hosterror::kAssert, __LINE__, "assert failed: params->m_pFlashAPI != NULL");
        return nullptr;
    }
    // The override name is cut to the buffer rather than overrunning it.
    char name[100];
    std::snprintf(name, sizeof name, "%s", optionName ? optionName : m_spec_func_BB_type);

    uint32_t value = 0;
    if (!api->SFValueGet(name, &value)) {
        std::string msg = strprintf("Missing parameter: %s", name);
        raise(api, hosterror::kSetting, __LINE__, msg.c_str());
        return nullptr;
    }

    QueryFn chosen = nullptr;
    Registry& r = registry();
    for (int i = 0; i < r.iNumBBQEntries && !chosen; ++i) {
        void* id = nullptr;
        if (r.BBQ_Ptrs[i] && r.BBQ_Ptrs[i](BBQ_UNIQUE_ID, &id) && answerAsId(id) == value) chosen = r.BBQ_Ptrs[i];
    }
    if (!chosen) {
        std::string msg = std::string("Unsupported ") + name + strprintf(" ID=0x%2X", value);
        raise(api, hosterror::kSetting, __LINE__, msg.c_str());
        return nullptr;
    }

    void* schemeName = nullptr;
    if (!chosen(BBQ_SCHEME_NAME, &schemeName) || !schemeName) {
        raise(api, hosterror::kSetting, __LINE__, "Error querying BadBlocking Scheme");
        return nullptr;
    }
    std::string line = std::string("Bad blocking scheme = ") + static_cast<const char*>(schemeName);
    api->Post2EvtLog(line.c_str());

    void* ctr = nullptr;
    if (!chosen(BBQ_SCHEME_CTR, &ctr) || !ctr) {
        raise(api, hosterror::kSetting, __LINE__, "Error constructing BadBlocking Scheme");
        return nullptr;
    }
    return reinterpret_cast<CtorFn>(ctr)(params);
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, QueryFn* out) {
    if (!out) return false;
    *out = nullptr;
    Registry& r = registry();
    for (int i = 0; i < r.iNumBBQEntries; ++i) {
        void* v = nullptr;
        if (r.BBQ_Ptrs[i] && r.BBQ_Ptrs[i](BBQ_UNIQUE_ID, &v) && answerAsId(v) == static_cast<uint32_t>(id)) {
            *out = r.BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(QueryFn query, const char** name) {
    if (!name) return false;
    *name = nullptr;
    if (!query) return false;
    void* v = nullptr;
    if (!query(BBQ_SCHEME_NAME, &v) || !v) return false;
    *name = static_cast<const char*>(v);
    return true;
}

bool BadBlockMgr::BBSchemeContruct(QueryFn query, BB_SCHEME_PARAMS* params, BadBlockMgr** out) {
    if (!query || !out) return false;
    void* ctr = nullptr;
    if (!query(BBQ_SCHEME_CTR, &ctr) || !ctr) return false;
    *out = reinterpret_cast<CtorFn>(ctr)(params);
    return true;
}

