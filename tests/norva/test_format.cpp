// A print format of the tests, TSTFMT: it writes what the print request handed it
// ("ORDEN|FILTRADO|glo:status") to the file named by NORVA_TEST_FORMAT_OUT, collects an order
// that does not exist, and answers 42.
#include <QFile>

#include "platform/core/bound_names.h"
#include "suite/globals.h"

extern "C" __attribute__((visibility("default"))) norva::Long TSTFMT();

norva::Long TSTFMT() {
    QFile out(qEnvironmentVariable("NORVA_TEST_FORMAT_OUT"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write((suite::GLO.ORDEN.str() + "|" + suite::GLO.FILTRADO.str() + "|" +
                   norva::boundValue("glo:status"))
                      .toUtf8());
    suite::GLO.QTX.push_back({QStringLiteral("NO-ES-UNA-ORDEN")});
    return 42;
}
