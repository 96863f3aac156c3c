#include "include/FlashAlg64.h"

#include "lm/LM_Phapi.h"

FlashAlg::FlashAlg(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, AlgorithmTypes::ALGO_TYPE_E type,
                   PROG_API_TYPE_E apiType)
    : VxAlgorithm(parms, pins, type, apiType), m_DevSectors(sectors) {}

void FlashAlg::ProgApiPtrSet(ProgAPI* p) {
    VxAlgorithm::ProgApiPtrSet(p);
    m_FlashApi = static_cast<FlashProgAPI*>(p);
}

int FlashAlg::raise33(const char* file, uint16_t line) {
    if (m_FlashApi) m_FlashApi->ExceptionThrow(hosterror::kNotProvided, line, file, nullptr);
    else LM_Phapi::ExceptionThrow(hosterror::kNotProvided, line, file, nullptr);
    return 0;
}

bool AlgImagePaging::IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E query, void** out) {
    if (out) *out = nullptr;
    return query == AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING;
}
