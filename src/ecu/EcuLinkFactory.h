#pragma once

// The link on a serial port for the interface the settings name: the K-line cable framed by
// the program itself, or an OpenPort 2.0 or an ELM327/STN with the framing of the bus it
// reaches. Raises nothing: opening the port is the link's SetActive.

#include "EcuInterface.h"
#include "EcuLinkSettings.h"

#include <memory>

std::unique_ptr<TEcuInterface> MakeSerialLink(const QString& port,
                                              const TEcuLinkSettings& settings);
