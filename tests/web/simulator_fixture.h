// One platform simulator for all tests of a suite, and what the tests read back from it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "tools/simulator.h"

namespace korvalo::test {

using Headers = std::vector<std::pair<std::string, std::string>>;

class SimulatorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim = new sim::Simulator;
        ASSERT_TRUE(sim->start());
    }
    static void TearDownTestSuite() {
        delete sim;
        sim = nullptr;
    }
    void SetUp() override { sim->state().clearRequests(); }

    // The headers of the last request to `path`, Host and what curl adds left out.
    static Headers sentHeaders(const std::string& path) {
        Headers out;
        for (const auto& h :
             sim->state().lastRequest(path).value_or(sim::RecordedRequest{}).headers)
            if (h.first != "Host" && h.first != "Content-Length") out.push_back(h);
        return out;
    }

    static inline sim::Simulator* sim = nullptr;
};

inline double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace korvalo::test
