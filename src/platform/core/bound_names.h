// Names bound for filter expressions: a procedure binds a name ("glo:status") to a value it
// keeps, and whoever evaluates an expression that names it (an external print format) reads the
// value through the name, as the runtime's BIND and EVALUATE do. Names ignore case.
#pragma once

#include <QString>
#include <functional>

#include "platform/core/export.h"

namespace norva {

/// Binds a name to a value read when asked; binding a name again replaces it.
NORVA_CORE_API void bindName(const QString& name, std::function<QString()> value);
NORVA_CORE_API void unbindName(const QString& name);
NORVA_CORE_API bool isBound(const QString& name);
/// The value of a bound name; empty when the name is not bound.
NORVA_CORE_API QString boundValue(const QString& name);

}  // namespace norva
