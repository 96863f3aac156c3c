// A host buffer held across calls that can raise: released on every exit.
#pragma once
#include <cstdint>

#include "platform/ProgAPI.h"

class HostBuf {
public:
    HostBuf(FlashProgAPI* host, uint32_t bytes)
        : host_(host), p_(static_cast<uint8_t*>(host ? host->BufAlloc(bytes) : nullptr)) {}
    ~HostBuf() {
        if (p_) host_->BufFree(p_);
    }
    HostBuf(const HostBuf&) = delete;
    HostBuf& operator=(const HostBuf&) = delete;

    uint8_t* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void reset() {
        if (p_) host_->BufFree(p_);
        p_ = nullptr;
    }

private:
    FlashProgAPI* host_;
    uint8_t* p_;
};

// Sockets an operation left out of one block through the host, given back on every exit.
template <typename Alg>
class DutsLeftOut {
public:
    DutsLeftOut(Alg& alg, uint8_t duts) : alg_(alg), duts_(duts) {}
    ~DutsLeftOut() { giveBack(); }
    DutsLeftOut(const DutsLeftOut&) = delete;
    DutsLeftOut& operator=(const DutsLeftOut&) = delete;
    uint8_t duts() const { return duts_; }
    void giveBack() {
        if (duts_) alg_.GiveBackDuts(duts_);
        duts_ = 0;
    }

private:
    Alg& alg_;
    uint8_t duts_;
};

// Gives every socket back after a page that only some sockets took part in.
template <typename Alg>
class PageDutsScope {
public:
    PageDutsScope(Alg& alg, uint8_t duts) : alg_(alg), partial_((duts & 0xF) != 0xF) {
        if (partial_) alg_.SetDutsState(duts & 0xF);
    }
    ~PageDutsScope() {
        if (partial_) alg_.SetDutsState(0xFF);
    }
    PageDutsScope(const PageDutsScope&) = delete;
    PageDutsScope& operator=(const PageDutsScope&) = delete;

private:
    Alg& alg_;
    bool partial_;
};
