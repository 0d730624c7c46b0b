#pragma once

// The link of demo mode: the link engine on the emulated line.

#include "EcuInterface.h"
#include "FakeEcuPort.h"

class TFakeEcuInterface : public TEcuInterface {
    Q_OBJECT
public:
    TFakeEcuInterface() : TEcuInterface(std::make_unique<TFakeEcuPort>()) {}

    TFakeEcuPort& Line() { return static_cast<TFakeEcuPort&>(Port()); }
    static QString Description() { return TFakeEcuPort::DemoDescription(); }
};
