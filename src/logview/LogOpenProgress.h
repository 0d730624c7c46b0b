#pragma once

// A log read for the viewer off the window's thread: a long one shows how far it has got,
// with a Cancel button, while the windows stay responsive.

#include "LogReader.h"

#include <optional>

class QWidget;

// Reads the file on a worker thread. Past ShowAfterMs a progress dialog (modal to the
// application) shows; nothing when Cancel was pressed.
std::optional<TLogReadResult> ReadLogShowingProgress(const QString& fileName,
                                                     QWidget* parent = nullptr);

constexpr int LogProgressShowAfterMs = 300;
