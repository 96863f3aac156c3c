#include "sim/job/Schemes.h"

#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace sim::job {

std::vector<SchemeInfo> registeredSchemes() {
    std::vector<SchemeInfo> out;
    for (int i = 0; i < BadBlockMgr::NumRegistered(); ++i) {
        BadBlockMgr::QueryFn q = BadBlockMgr::RegisteredAt(i);
        if (!q) continue;
        SchemeInfo s;
        void* v = nullptr;
        if (q(BadBlockMgr::BBQ_UNIQUE_ID, &v)) s.id = static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(v));
        v = nullptr;
        if (q(BadBlockMgr::BBQ_SCHEME_NAME, &v) && v) s.name = static_cast<const char*>(v);
        v = nullptr;
        if (q(BadBlockMgr::BBQ_FILE_NAME, &v) && v) s.source = static_cast<const char*>(v);
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace sim::job
