// What every scheme source needs to be selectable: its class's static Construct, its
// destructor line and the file-local registration (display name, identifier, source name,
// constructor). A scheme takes its base's constructors as they are:
//
//   class BBMgr_Foo : public BBMgr_Skip {
//   public:
//       using BBMgr_Skip::BBMgr_Skip;
//       BB_SCHEME_CONSTRUCT(BBMgr_Foo, 0)      // mark offset passed to the constructor
//       ...                                    // the hooks it answers differently
//       BB_SCHEME_DTOR(BBMgr_Foo)              // "BBMgr_Foo: dtor\n"
//   };
//   BB_SCHEME_REGISTER(BBMgr_Foo, "Foo style", 0x42, "BBMgr_Foo.cpp")   // in BBMgr_Foo.cpp
#pragma once
#include <cstdint>
#include <new>

#include "bbm/BadBlockMgr.h"
#include "lm/LM_Phapi.h"
#include "platform/ose.h"

namespace bbm {

constexpr bool EndsWith(const char* s, const char* tail) {
    std::size_t n = 0, m = 0;
    while (s[n]) ++n;
    while (tail[m]) ++m;
    if (m > n) return false;
    for (std::size_t i = 0; i < m; ++i)
        if (s[n - m + i] != tail[i]) return false;
    return true;
}

// Places a scheme in the aligned pool and runs its constructor with the record's thirteen
// values in record order and the mark offset. Null when the pool had no memory; a
// constructor that raises gives the memory back.
template <class Scheme>
BadBlockMgr* PlaceScheme(BadBlockMgr::BB_SCHEME_PARAMS* p, uint32_t markOffset) {
    if (!p) return nullptr;
    void* mem = BadBlockMgr::operator new(sizeof(Scheme), BadBlockMgr::ALIGNED_BUF);
    if (!mem) return nullptr;
    try {
        return ::new (mem) Scheme(p->m_NumBlocks, p->m_NumImageBlocks, p->m_PagesPerBlock, p->m_BlkBadMax,
                                  p->m_DataWordsPerPage, p->m_SpareWordsPerPage, p->m_pFlashAPI, p->m_BusWidth,
                                  p->m_DieDevStart, p->m_DieImageStart, p->m_DieDevEnd, p->m_DieImageEnd,
                                  p->m_DevMaxAvailSize, markOffset);
    } catch (...) {
        LM_Phapi::AlignedBufFree(mem);
        throw;
    }
}

// The answers of a source's query function.
inline bool AnswerSchemeQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out, const char* name, int id,
                              const char* file, BadBlockMgr::CtorFn ctr) {
    if (!out) return false;
    switch (q) {
    case BadBlockMgr::BBQ_SCHEME_NAME: *out = const_cast<char*>(name); return true;
    case BadBlockMgr::BBQ_UNIQUE_ID: *out = reinterpret_cast<void*>(static_cast<std::intptr_t>(id)); return true;
    case BadBlockMgr::BBQ_FILE_NAME: *out = const_cast<char*>(file); return true;
    case BadBlockMgr::BBQ_SCHEME_CTR: *out = reinterpret_cast<void*>(ctr); return true;
    default: return false;
    }
}

}  // namespace bbm

// Inside the scheme class: `static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)`.
// `markOffset` may read the record `params` (null when the caller gave none); it is taken
// before the scheme's memory is.
#define BB_SCHEME_CONSTRUCT(Class, markOffset) \
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return bbm::PlaceScheme<Class>(params, (markOffset)); }

// Inside the scheme class: the destructor of a scheme that releases nothing of its own,
// writing its class name and ": dtor" to the debug output before its base's destructor runs.
#define BB_SCHEME_DTOR(Class) \
    ~Class() override { dbgprintf(#Class ": dtor\n"); }

// At file scope of the scheme's source: the five statics, QueryBBScheme and the
// registration at static initialisation. `fileName` is the source's own name.
#define BB_SCHEME_REGISTER(Class, displayName, id, fileName)                                              \
    static_assert(bbm::EndsWith(__FILE__, fileName), "BB_SCHEME_REGISTER: fileName is not this source"); \
    namespace {                                                                                           \
    const char* const _BBSchemeName = displayName;                                                        \
    const int _BBUniqueID = (id);                                                                         \
    const char* const _BBFileName = "..\\" fileName;                                                      \
    const BadBlockMgr::CtorFn _fpBBSchemeCtr = &Class::Construct;                                         \
    bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {                                   \
        return bbm::AnswerSchemeQuery(q, out, _BBSchemeName, _BBUniqueID, _BBFileName, _fpBBSchemeCtr);   \
    }                                                                                                     \
    [[maybe_unused]] const int _BBDummy = BadBlockMgr::AddBBScheme(&QueryBBScheme);                       \
    }
