// Root of every algorithm: what the host holds a pointer to.
#pragma once
#include <cstdint>
#include "include/AlgorithmTypes.h"
#include "include/DeviceTypes.h"
#include "platform/ProgAPI.h"

class VxAlgorithm {
public:
    VxAlgorithm(DEVPARMS* parms, DEVPINS* pins);
    VxAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type, PROG_API_TYPE_E apiType);

    virtual void ProgApiPtrSet(ProgAPI* p);
    virtual int Initialize();
    virtual DEVPARMS* GetDevParms() { return m_DevParms; }
    virtual DEVPINS* GetDevPins() { return m_DevPins; }
    virtual uint32_t AlgoTypeGet() { return m_AlgoType; }
    virtual uint32_t APITypeGet() { return m_ApiType; }
    virtual int PowerUp();
    virtual int PowerDown();

    static void AlgorithmDestruct(VxAlgorithm* alg);

protected:
    ~VxAlgorithm() = default;

    ProgAPI* m_ProgApi = nullptr;
    DEVPARMS* m_DevParms;
    DEVPINS* m_DevPins;
    uint32_t m_AlgoType;
    uint32_t m_ApiType;
    uint32_t m_HostValue1[3] = {0, 0, 0};
    uint32_t m_GangData[3] = {0, 0, 0};
    uint32_t m_GangCmp = 0;
    uint32_t m_GangCmpMask = 0;
};
