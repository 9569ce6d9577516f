// The help button of the module's windows.
#include "norva/shell/module_window.h"

#include "platform/core/values.h"
#include "platform/ui/window_description.h"
#include "services/pelmo/pelmo.h"
#include "suite/globals.h"

namespace norva::shell {

bool isHelpControl(const QString& control) {
    return control.compare(QLatin1String("?Help"), Qt::CaseInsensitive) == 0;
}

void showHelp(const WindowManager& window) {
    const WindowDescription* description = window.description();
    const QString help = description ? description->helpId : window.procedureName();
    // The page's file is the help id with '_' for ':' ("Norva_BrwOCP").
    pelmo::O_TRAERTF(QStringLiteral("Norva"), help, clip(suite::PELMO.APLICACION),
                     QString(help).replace(QLatin1Char(':'), QLatin1Char('_')));
}

}  // namespace norva::shell
