/*
 * Keeps one process-wide registry of suite tables keyed by name and version, handed to effects
 * through a basic suite whose acquire and release are static functions that reach the singleton.
 * Every member takes the one mutex, so registering, withholding and counting may happen on any
 * thread. An acquire is counted per name only when it succeeds; a release is counted per name
 * whatever was acquired, and outstanding() is the difference summed over all names.
 */
#include "sim_suites.hpp"

namespace sim {

Suites& Suites::instance() {
    static Suites suites;
    return suites;
}

Suites::Suites() {
    basic_.AcquireSuite = &Suites::acquire;
    basic_.ReleaseSuite = &Suites::release;
}

void Suites::add(const std::string& name, int32_t version, const void* suite) {
    std::lock_guard<std::mutex> lock(mutex_);
    suites_[{name, version}] = suite;
}

void Suites::withhold(const std::string& name, bool withheld) {
    std::lock_guard<std::mutex> lock(mutex_);
    withheld_[name] = withheld;
}

void Suites::reset_counts() {
    std::lock_guard<std::mutex> lock(mutex_);
    acquired_.clear();
    released_.clear();
}

int Suites::outstanding() const {
    std::lock_guard<std::mutex> lock(mutex_);
    int total = 0;
    for (const auto& [name, count] : acquired_) total += count;
    for (const auto& [name, count] : released_) total -= count;
    return total;
}

int Suites::acquired(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = acquired_.find(name);
    return it == acquired_.end() ? 0 : it->second;
}

const void* Suites::registered(const std::string& name, int32_t version) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = suites_.find({name, version});
    return it == suites_.end() ? nullptr : it->second;
}

SPErr Suites::acquire(const char* name, int32_t version, const void** suite) {
    Suites& self = instance();
    std::lock_guard<std::mutex> lock(self.mutex_);
    if (!name || !suite) return kSPSuiteNotFoundError;
    *suite = nullptr;
    // Withholding goes by name alone, so it hides every version of that suite; a name never
    // withheld reads as false here.
    if (self.withheld_[name]) return kSPSuiteNotFoundError;
    auto it = self.suites_.find({name, version});
    if (it == self.suites_.end()) return kSPSuiteNotFoundError;
    *suite = it->second;
    ++self.acquired_[name];
    return kSPNoError;
}

SPErr Suites::release(const char* name, int32_t /*version*/) {
    Suites& self = instance();
    std::lock_guard<std::mutex> lock(self.mutex_);
    if (!name) return kSPSuiteNotFoundError;
    // Counted without checking that a matching acquire happened, so releases beyond the acquires
    // drive outstanding() below zero.
    ++self.released_[name];
    return kSPNoError;
}

}  // namespace sim
