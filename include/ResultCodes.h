// The codes the module and the host share: the error codes the module raises through the
// host, and the results the device operations answer.
#pragma once
#include <cstdint>

// Raised through the host's error call, with a text where one is given.
namespace hosterror {
constexpr uint32_t kSetting = 553;        // configuration, option, job or memory refusal
constexpr uint32_t kUnsupported = 552;    // a case or limit the scheme or the controller does not serve
constexpr uint32_t kWorkSpace = 545;      // the host's work space is too small
constexpr uint32_t kImageTooLarge = 41;   // the image is larger than the space available
constexpr uint32_t kOutOfRange = 40;      // block or page out of range; no text
constexpr uint32_t kArgument = 39;        // argument out of range in the controller set-up; no text
constexpr uint32_t kBoardUnknown = 37;    // controller board generation not recognised
constexpr uint32_t kNotProvided = 33;     // operation not provided, or a pin the controller cannot drive
constexpr uint32_t kAssert = 32;          // failed internal check
constexpr uint32_t kPoolExhausted = 31;   // aligned buffer pool exhausted
constexpr uint32_t kStreamSeek = 689;     // the accelerated pass could not seek the host's stream; no text
}  // namespace hosterror

// What a device operation answers the host.
namespace opresult {
constexpr int kDone = 0;
constexpr int kStopped = 1;             // the host asked to stop (SysEvtChk)
constexpr int kSetupFailed = 2;         // address or read set-up failed; the caller answers its own code
constexpr int kBlankCheckFailed = 3;
constexpr int kProgramFailed = 6;
constexpr int kEraseFailed = 10;
constexpr int kVerifyFailed = 11;
constexpr int kReadFailed = 12;
}  // namespace opresult
