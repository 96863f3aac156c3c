// Memory a scheme keeps as a member: taken from its source (the host's buffers, the module
// heap), given back when the scheme goes or when taken again, also when the scheme's
// constructor raises after taking it. Memory the source cannot give raises 553 at once,
// before anything is written, so no scheme ever works on a null buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "include/ResultCodes.h"
#include "lm/LM_Phapi.h"
#include "platform/ProgAPI.h"

namespace bbm {

// Raises 553 for memory a scheme could not obtain: `failText` when given, else "Allocation
// of <what> Failed."; through the host services when there is no host.
inline void RaiseAllocationFailed(FlashProgAPI* api, const char* what, const char* failText = nullptr) {
    const std::string msg = failText ? std::string(failText) : strprintf("Allocation of %s Failed.", what);
    if (api) api->ExceptionThrow(hosterror::kSetting, static_cast<uint16_t>(__LINE__), __FILE__, msg.c_str());
    else LM_Phapi::ExceptionThrow(hosterror::kSetting, static_cast<uint16_t>(__LINE__), __FILE__, msg.c_str());
}

// `Source` has static take(api, bytes) -> memory or null, and give(api, memory).
template <class T, class Source>
class KeptArray {
public:
    KeptArray() = default;
    ~KeptArray() { reset(); }
    KeptArray(const KeptArray&) = delete;
    KeptArray& operator=(const KeptArray&) = delete;

    // `count` elements. A null answer raises 553 with `failText` when given, else
    // "Allocation of <what> Failed.".
    T* allocate(FlashProgAPI* api, uint32_t count, const char* what, const char* failText = nullptr) {
        reset();
        void* p = Source::take(api, static_cast<std::size_t>(count) * sizeof(T));
        if (!p) {
            RaiseAllocationFailed(api, what, failText);
            return nullptr;
        }
        api_ = api;
        p_ = static_cast<T*>(p);
        count_ = count;
        return p_;
    }
    void reset() {
        if (p_) Source::give(api_, p_);
        p_ = nullptr;
        api_ = nullptr;
        count_ = 0;
    }

    T* get() const { return p_; }
    uint32_t count() const { return count_; }
    explicit operator bool() const { return p_ != nullptr; }
    T& operator[](std::size_t i) const { return p_[i]; }

private:
    FlashProgAPI* api_ = nullptr;
    T* p_ = nullptr;
    uint32_t count_ = 0;
};

}  // namespace bbm
