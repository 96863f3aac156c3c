#include "include/FlashAlg64.h"

#include "lm/LM_Phapi.h"
#include "platform/ose.h"

VxAlgorithm::VxAlgorithm(DEVPARMS* parms, DEVPINS* pins)
    : VxAlgorithm(parms, pins, AlgorithmTypes::ALGO_TYPE_VX, PROG_API_TYPE_PLAIN) {}

VxAlgorithm::VxAlgorithm(DEVPARMS* parms, DEVPINS* pins, AlgorithmTypes::ALGO_TYPE_E type,
                         PROG_API_TYPE_E apiType)
    : m_DevParms(parms), m_DevPins(pins), m_AlgoType(type), m_ApiType(apiType) {
    dbgprintf("VxAlgorithm Constructed\n");
}

void VxAlgorithm::ProgApiPtrSet(ProgAPI* p) {
    m_ProgApi = p;
    // A flash host is also the programming interface of the host services.
    if (APITypeGet() == PROG_API_TYPE_FLASH) theLM_Phapi.LMRegisterAPI(static_cast<FlashProgAPI*>(p));
}

int VxAlgorithm::Initialize() {
    if (!m_ProgApi) return 0;
    uint32_t v1 = m_ProgApi->HostValue1Get();
    uint32_t gang = m_ProgApi->GangSktBaseAddrGet();
    uint32_t cmp = m_ProgApi->GangCmpAddrGet();
    uint32_t mask = m_ProgApi->GangCmpMaskAddrGet();
    for (int i = 0; i < 3; ++i) {
        m_HostValue1[i] = v1;
        m_GangData[i] = gang;
    }
    m_GangCmp = cmp;
    m_GangCmpMask = mask;
    dbgprintf("VxAlgorithm Initialized\n");
    return 0;
}

int VxAlgorithm::PowerUp() {
    if (!m_ProgApi) return 0;  // no host yet: no supplies to switch
    m_ProgApi->Supply1Set(m_DevParms->PowerValue1, 1);
    m_ProgApi->Supply2Set(m_DevParms->PowerValue2, 1);
    m_ProgApi->Supply3Set(m_DevParms->PowerValue3, 1);
    return 0;
}

int VxAlgorithm::PowerDown() {
    if (!m_ProgApi) return 0;
    m_ProgApi->Supply1Set(0, 1);
    m_ProgApi->Supply2Set(0, 1);
    m_ProgApi->Supply3Set(0, 1);
    return 0;
}

void VxAlgorithm::AlgorithmDestruct(VxAlgorithm* alg) {
    if (!alg) return;
    switch (alg->AlgoTypeGet()) {
    case AlgorithmTypes::ALGO_TYPE_FLASH64:
    case AlgorithmTypes::ALGO_TYPE_8:
    case AlgorithmTypes::ALGO_TYPE_9:
    case AlgorithmTypes::ALGO_TYPE_6: {
        // The VxAlgorithm part is the flash frame's base; the object is a FlashAlg64.
        auto* whole = static_cast<FlashAlg64*>(static_cast<FlashAlg*>(alg));
        bool pooled = (alg->m_AlgoType & AlgorithmTypes::ALGO_TYPE_POOL_PLACED) != 0;
        if (alg->AlgoTypeGet() != AlgorithmTypes::ALGO_TYPE_6 && pooled) {
            dbgprintf("VxAlg Destruct: manual delete from LM_Phapi buffer\n");
            whole->~FlashAlg64();
            LM_Phapi::AlignedBufFree(whole);
        } else {
            delete static_cast<AlgImagePaging*>(whole);
        }
        break;
    }
    default:
        // Kinds 3 and 4 are other frames' algorithms; this module builds none.
        break;
    }
}
