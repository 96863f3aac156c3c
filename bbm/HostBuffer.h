// A host buffer a scheme keeps as a member: taken with the host's BufAlloc, given back with
// BufFree when the scheme goes (or when taken again), so the host's buffer balance is zero
// after every job. A buffer the host cannot give raises 553 at once, before anything is
// written, so no scheme ever works on a null buffer.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "include/ResultCodes.h"
#include "lm/LM_Phapi.h"
#include "platform/ProgAPI.h"

namespace bbm {

template <class T = uint8_t>
class HostBuffer {
public:
    HostBuffer() = default;
    ~HostBuffer() { reset(); }
    HostBuffer(const HostBuffer&) = delete;
    HostBuffer& operator=(const HostBuffer&) = delete;

    // `count` elements from the host. A null answer raises 553 with `failText` when given,
    // else "Allocation of <what> Failed.".
    T* allocate(FlashProgAPI* api, uint32_t count, const char* what, const char* failText = nullptr) {
        reset();
        void* p = api ? api->BufAlloc(static_cast<uint32_t>(count * sizeof(T))) : nullptr;
        if (!p) {
            const std::string msg = failText ? std::string(failText) : strprintf("Allocation of %s Failed.", what);
            if (api) api->ExceptionThrow(hosterror::kSetting, static_cast<uint16_t>(__LINE__), __FILE__, msg.c_str());
            else LM_Phapi::ExceptionThrow(hosterror::kSetting, static_cast<uint16_t>(__LINE__), __FILE__, msg.c_str());
            return nullptr;
        }
        api_ = api;
        p_ = static_cast<T*>(p);
        count_ = count;
        return p_;
    }
    void reset() {
        if (p_ && api_) api_->BufFree(p_);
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
