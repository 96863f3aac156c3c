// The blocks the loader and the host read from the module image, and the process table.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "lm/lmcon.h"

namespace {

void putBe32(std::vector<uint8_t>& b, std::size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v >> 24);
    b[at + 1] = static_cast<uint8_t>(v >> 16);
    b[at + 2] = static_cast<uint8_t>(v >> 8);
    b[at + 3] = static_cast<uint8_t>(v);
}

TEST(ModuleBlocks, ConfigurationBlockByteForByte) {
    const std::string text =
        "OSE_LM_IDENTITY=7D41E0B6\n"
        "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
        "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
        "OSE_LM_POOL_SIZE=0x8000\n"
        "OSE_LM_SUPERVISOR_MODE=YES\n"
        "OSE_LM_MAIN_NAME=7D41E0B6\n"
        "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
        "OSE_LM_MAIN_PRIORITY=20\n";
    std::vector<uint8_t> want(4164, 0);
    putBe32(want, 0x00, 0x2BAD4ADA);
    putBe32(want, 0x04, 0x1000);
    putBe32(want, 0x08, 270);
    std::memcpy(&want[0x24], "OSE load module", 15);
    std::memcpy(&want[0x44], text.data(), text.size());
    ASSERT_EQ(text.size(), 270u);
    ASSERT_EQ(kLmConfigSize, want.size());

    std::vector<uint8_t> got(lm_configuration, lm_configuration + kLmConfigSize);
    // The block's own address is the loader's to relocate.
    for (std::size_t i = 0x14; i < 0x18; ++i) got[i] = 0;
    EXPECT_EQ(got, want);
}

TEST(ModuleBlocks, SignatureBlockByteForByte) {
    ASSERT_EQ(kAlgoSignatureSize, 1040u);
    std::vector<uint8_t> title(40, 0);
    std::memcpy(title.data(), "Quorvant Corporation Algorithm", 30);
    EXPECT_EQ(std::vector<uint8_t>(algo_signature, algo_signature + 40), title);

    const char* text = reinterpret_cast<const char*>(algo_signature + 0x28);
    std::size_t len = strnlen(text, 1000);
    ASSERT_LT(len, 1000u) << "the text is NUL-terminated";
    static const std::regex form(
        "OS=OSE 4\\.3\\.1\n"
        "Compiler=Diab 4\\.3F\n"
        "Builddate=(January|February|March|April|May|June|July|August|September|October|November|"
        "December) [1-9][0-9]? [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\n"
        "Encryption=[0-9]\n"
        "Signature=[0-9A-F]{40}\n");
    EXPECT_TRUE(std::regex_match(std::string(text, len), form)) << text;
    for (std::size_t i = 0x28 + len; i < kAlgoSignatureSize; ++i)
        ASSERT_EQ(algo_signature[i], 0) << "offset " << i;
}

TEST(ModuleBlocks, BuildDateTakesTheCompilersDate) {
    // The compiler's "Mar 11 2012" becomes "March 11 2012": same day and year.
    std::string sig(reinterpret_cast<const char*>(algo_signature + 0x28));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(sig, m, std::regex("Builddate=([A-Za-z]+) ([0-9]+) ([0-9]{4}) ")));
    std::string date = __DATE__;  // this file and the module are built together
    EXPECT_EQ(m[1].str().substr(0, 3), date.substr(0, 3));
    EXPECT_EQ(std::stoi(m[2].str()), std::stoi(date.substr(4, 2)));
    EXPECT_EQ(m[3].str(), date.substr(7, 4));
}

TEST(ModuleBlocks, StaticProcessTableAndSignals) {
    ASSERT_EQ(lm_num_static_processes, 1u);
    const LmProcessEntry& e = lm_static_processes[0];
    EXPECT_STREQ(e.name, "lm_alg_main");
    EXPECT_EQ(e.entry, &lm_alg_main);
    EXPECT_EQ(e.priority, 13u);
    EXPECT_EQ(e.stack, 4000u);
    EXPECT_EQ(kLmHeapSize, 108264u);
    // The pointer of a signal travels in a field of its own size; on the target the
    // signals are the 8 bytes the host expects.
    static_assert(sizeof(LmSigAlgorithm::alg) == sizeof(void*), "pointer-sized field");
    static_assert(sizeof(LmSigProgApi::api) == sizeof(void*), "pointer-sized field");
    if (sizeof(void*) == 4) {
        EXPECT_EQ(sizeof(LmSigAlgorithm), 8u);
        EXPECT_EQ(sizeof(LmSigProgApi), 8u);
    }
}

}  // namespace
