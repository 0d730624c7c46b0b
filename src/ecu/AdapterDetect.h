#pragma once

// Asks the adapter on a serial port what it is, for the port dialog's "Detect": an OpenPort
// answers "ati" with "ari main code version : ...", an ELM327 answers "ATZ" with "ELM327 v...",
// and an STN names itself to "STDI". It waits for each answer on the port itself, for at most
// the time given, without running the event loop; the port is closed again afterwards.

#include "AdapterEcuPort.h"

#include <QString>

class QIODevice;

struct TAdapterDetection {
    bool Found = false;
    QString Text; // what was found ("OpenPort 2.0 (1.17.4877)"), or why nothing was
};

// On a device already open (a test's pipe, or the port below).
TAdapterDetection DetectAdapter(QIODevice& device, TEcuAdapter adapter, int timeoutMs = 2500);
// Opens the port (an ELM327 at elmRate) and asks.
TAdapterDetection DetectAdapter(const QString& port, TEcuAdapter adapter, int elmRate = 38400,
                                int timeoutMs = 2500);

// The USB identity of an OpenPort 2.0 (a CDC-ACM device).
constexpr quint16 OpenPortVendorId = 0x0403;
constexpr quint16 OpenPortProductId = 0xCC4D;
