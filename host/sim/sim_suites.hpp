// The simulated host's suite registry. Suites are registered by name and version;
// tests can withhold any of them, and every acquire and release is counted so that a
// test can check that the effect released what it acquired.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "host_suites.h"

namespace sim {

class Suites {
public:
    static Suites& instance();

    void add(const std::string& name, int32_t version, const void* suite);
    void withhold(const std::string& name, bool withheld = true);
    void reset_counts();

    // Acquisitions not yet released, over all suites.
    int outstanding() const;
    int acquired(const std::string& name) const;
    // The suite registered under this name and version, or null.
    const void* registered(const std::string& name, int32_t version) const;

    SPBasicSuite* basic() { return &basic_; }

private:
    Suites();
    static SPErr acquire(const char* name, int32_t version, const void** suite);
    static SPErr release(const char* name, int32_t version);

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, int32_t>, const void*> suites_;
    std::map<std::string, bool> withheld_;
    std::map<std::string, int> acquired_, released_;
    SPBasicSuite basic_{};
};

}  // namespace sim
