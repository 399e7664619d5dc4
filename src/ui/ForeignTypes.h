#pragma once

// Core types that QML sees as property values; they are created only by the service container.

#include "l10n/LocaleProviders.h"
#include "shell/AuthGate.h"
#include "shell/LinkIntake.h"

#include <QtQml/qqml.h>

struct AuthGateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::AuthGate)
    QML_NAMED_ELEMENT(AuthGateState)
    QML_UNCREATABLE("Use App.authGate")
};

struct LocaleStateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::LocaleState)
    QML_NAMED_ELEMENT(LocaleState)
    QML_UNCREATABLE("Use App.locale")
};

struct StringsStateForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::StringsState)
    QML_NAMED_ELEMENT(StringsState)
    QML_UNCREATABLE("Use App.strings")
};

struct LinkIntakeForeign {
    Q_GADGET
    QML_FOREIGN(zelvo::LinkIntake)
    QML_NAMED_ELEMENT(LinkIntake)
    QML_UNCREATABLE("Use App.links")
};
