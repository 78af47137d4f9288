/*
 * Writes and reads values of the current user's settings store through the platform registry
 * calls, so that tests can plant a value and check what the code under test left. Each function
 * opens or creates the key path, does one operation and closes the key before it returns. Writing
 * reports failure through test assertions; reading and checking report a missing key by their
 * return value.
 */
#include "RegistryValues.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace registry = platform::registry;

void storeRegistryValue(const std::string& keyPath, const std::string& name, std::uint32_t type,
                        const std::string& bytes) {
    registry::Key key = 0;
    bool created = false;
    ASSERT_EQ(registry::createKey(registry::currentUser, keyPath, key, created), registry::success);
    ASSERT_EQ(registry::setValue(key, name, type, bytes.data(), static_cast<std::uint32_t>(bytes.size())),
              registry::success);
    registry::closeKey(key);
}

std::optional<StoredRegistryValue> storedRegistryValue(const std::string& keyPath, const std::string& name) {
    registry::Key key = 0;
    if (registry::openKey(registry::currentUser, keyPath, key) != registry::success) return std::nullopt;
    StoredRegistryValue value;
    std::uint32_t size = 0;
    std::optional<StoredRegistryValue> result;
    // The first query passes no buffer and so only learns the value's size; the second reads into
    // bytes resized to exactly that size.
    if (registry::queryValue(key, name, &value.type, nullptr, &size) == registry::success) {
        value.bytes.resize(size);
        if (registry::queryValue(key, name, &value.type, value.bytes.data(), &size) == registry::success) result = value;
    }
    registry::closeKey(key);
    return result;
}

bool registryKeyExists(const std::string& keyPath) {
    registry::Key key = 0;
    if (registry::openKey(registry::currentUser, keyPath, key) != registry::success) return false;
    registry::closeKey(key);
    return true;
}

}  // namespace testing_support
