// The translator interface through which windows translate their texts.
#pragma once

#include <QString>

#include "platform/ui/export.h"

namespace norva {

/// Translates window texts (title, prompts, buttons, headers, tips). The module's translator
/// implements it.
class NORVA_UI_API TranslatorBase {
public:
    virtual ~TranslatorBase() = default;
    virtual QString translate(const QString& text) const = 0;
};

}  // namespace norva
