#pragma once

// The dash screen designer's window and the "In Car Dashboard..." opening.

#include "DashGaugeForm.h"

// The screen designer's window: its only content is the built-in default dash.
class TDashDesignForm : public TDashGaugeForm {
    Q_OBJECT
  public:
    explicit TDashDesignForm(const TToolWindowHost& host, QWidget* parent = nullptr);
};

// "In Car Dashboard...": writes the default screens when there are none, then opens a new
// window on screen 0. Null (with the message shown) when screen 0 has no file.
TDashGaugeForm* OpenInCarDash(const TToolWindowHost& host);
