// "NFC MPF": the layout of "Generic Multiple Partition" (16 partitions by block number in
// any order, each written over its own good blocks from its Start, only the partitions'
// data blocks programmed). On every page size the target finds a block's bad mark in spare
// bytes 0 and 53 of a 64-byte spare area (8-bit devices) or spare words 0 and 5 (16-bit
// devices), both marked; pages 0 and 1 of every bad block are filled with zeros before the
// image is programmed.
#include "bbm/partition/BBMgr_GenericMPF.h"
#include "bbm/partition/QmpMarkDescriptor.h"

class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    template <class... Args>
    explicit BBMgr_NFC_ECC_Multiple_Parition(Args... args) : BBMgr_GenericMPF(args...) {
        bbm::partition::FillNfcMarks(m_NfcMarks, m_pFlashAPI, m_BytesPerWord);
    }
    BB_SCHEME_CONSTRUCT(BBMgr_NFC_ECC_Multiple_Parition, 0)

    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_NfcMarks; }
    bool FillBadBlocksWithZeros() override { return true; }
    BB_SCHEME_DTOR(BBMgr_NFC_ECC_Multiple_Parition)

private:
    uint16_t m_NfcMarks[bbm::partition::kNfcMarkEntries] = {};
};

BB_SCHEME_REGISTER(BBMgr_NFC_ECC_Multiple_Parition, "NFC MPF", 0x81, "BBMgr_NFC_ECC_Multiple_Partition.cpp")
