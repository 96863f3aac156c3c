// The tests' one check of an error raised through the host.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ProgAPI.h"

namespace testsupport {

// Runs `f`, which must raise a host error with `code` and, when `text` is given, that text;
// any other outcome fails the test. Answers the error (code 0 when none came).
template <class F>
HostError ExpectHostError(F&& f, uint32_t code, const std::optional<std::string>& text = std::nullopt) {
    try {
        f();
    } catch (const HostError& e) {
        EXPECT_EQ(e.code(), code) << "raised: " << e.what();
        if (text) {
            EXPECT_EQ(e.message(), *text);
        }
        return e;
    }
    ADD_FAILURE() << "no host error raised; expected " << code << (text ? " \"" + *text + "\"" : std::string());
    return HostError(0, 0, "", "");
}

}  // namespace testsupport
