// The algorithm signature block the host reads.
#include <cstdio>
#include <cstring>

#include "lm/lmcon.h"

namespace {
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// "Mar 11 2012" and "22:30:02" become "March 11 2012 22:30:02".
void buildDate(char* out, std::size_t n) {
    static const char abbrev[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* d = __DATE__;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(d, abbrev + 3 * m, 3) == 0) month = m;
    int day = 0;
    for (const char* p = d + 4; p < d + 6; ++p)
        if (*p >= '0' && *p <= '9') day = day * 10 + (*p - '0');
    std::snprintf(out, n, "%s %d %.4s %s", kMonths[month], day, d + 7, __TIME__);
}

bool build() {
    std::memset(algo_signature, 0, kAlgoSignatureSize);
    std::memcpy(algo_signature, "Quorvant Corporation Algorithm", 30);
    char date[40];
    buildDate(date, sizeof date);
    // Encryption flag and integrity signature are the build tools' to fill in.
    std::snprintf(reinterpret_cast<char*>(algo_signature + 0x28), 1000,
                  "OS=OSE 4.3.1\nCompiler=Diab 4.3F\nBuilddate=%s\nEncryption=0\n"
                  "Signature=0000000000000000000000000000000000000000\n",
                  date);
    return true;
}
}  // namespace

uint8_t algo_signature[kAlgoSignatureSize];
static const bool g_built = build();
