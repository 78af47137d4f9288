// Direct access to values of the settings store for the tests of its
// users: writing a value as a damaged or foreign one would stand, and
// reading back what the code under test left.
#ifndef VELKARN_TESTS_SUPPORT_REGISTRYVALUES_H
#define VELKARN_TESTS_SUPPORT_REGISTRYVALUES_H

#include <cstdint>
#include <optional>
#include <string>

namespace testing_support {

// Stores the bytes as a value of the type under the key path (created
// when missing); a failure fails the test.
void storeRegistryValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                        const std::string& bytes);

struct StoredRegistryValue {
    std::uint32_t type = 0;
    std::string bytes;
};

// The value under the key path; nullopt when the path or the value is missing.
std::optional<StoredRegistryValue> storedRegistryValue(const std::string& keyPath, const std::string& name);

bool registryKeyExists(const std::string& keyPath);

}  // namespace testing_support

#endif
