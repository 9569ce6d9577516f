// The process's bound names.
#include "platform/core/bound_names.h"

#include <map>
#include <mutex>

namespace norva {

namespace {

// Keeps one process-wide map from trimmed, upper-cased names to functions, so " glo:status" and
// "GLO:STATUS" reach the same entry. The mutex is held for every access to the map.
std::mutex namesMutex;
std::map<QString, std::function<QString()>>& names() {
    static std::map<QString, std::function<QString()>> bound;
    return bound;
}

}  // namespace

void bindName(const QString& name, std::function<QString()> value) {
    std::lock_guard lock(namesMutex);
    names()[name.trimmed().toUpper()] = std::move(value);
}

void unbindName(const QString& name) {
    std::lock_guard lock(namesMutex);
    names().erase(name.trimmed().toUpper());
}

bool isBound(const QString& name) {
    std::lock_guard lock(namesMutex);
    return names().count(name.trimmed().toUpper()) > 0;
}

QString boundValue(const QString& name) {
    std::function<QString()> value;
    {
        std::lock_guard lock(namesMutex);
        const auto it = names().find(name.trimmed().toUpper());
        if (it == names().end()) return {};
        value = it->second;
    }
    // Called after the lock is released: a value function may itself bind or read names, which
    // would deadlock on this non-recursive mutex.
    return value ? value() : QString();
}

}  // namespace norva
